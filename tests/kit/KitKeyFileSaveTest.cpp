// The order in which a save puts a key file on the disk, followed through
// the system calls it makes: the new file flushed, renamed over the old
// one, the folder flushed so that the new name is on the disk, and only
// then the replaced file overwritten. A power cut or a stick pulled out
// between any two of them leaves the name on a whole key file, old or new.
#include "KeyFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// What the calls of a save met, by what each handle is: the folder, the
// file the save replaces, or the new one.
std::vector<std::string> Trace;
ino_t Replaced = 0;
bool FolderFlushFails = false;

std::string HandleKind(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "a closed handle";
    if (S_ISDIR(st.st_mode))
        return "the folder";
    return Replaced != 0 && st.st_ino == Replaced ? "the old file" : "the new file";
}

int RecordRename(const char* from, const char* to)
{
    Trace.push_back("rename");
    return ::rename(from, to);
}

int RecordFsync(int fd)
{
    const std::string kind = HandleKind(fd);
    Trace.push_back("flush " + kind);
    if (FolderFlushFails && kind == "the folder") {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

ssize_t RecordPwrite(int fd, const void* data, size_t count, off_t offset)
{
    const std::string step = "overwrite " + HandleKind(fd);
    if (Trace.empty() || Trace.back() != step)
        Trace.push_back(step);
    return ::pwrite(fd, data, count, offset);
}

class KitKeyFileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSystem = KeyFileCalls();
        KeyFileCalls() = {RecordRename, RecordFsync, RecordPwrite};
    }
    void TearDown() override { KeyFileCalls() = FSystem; }

    TKeyFileCalls FSystem{};
};

}  // namespace

TEST_F(KitKeyFileSave, TheNewNameIsOnTheDiskBeforeTheReplacedFileIsOverwritten)
{
    enum TBefore { Nothing, AKeyFile, AKeyFileWithASecondName };
    struct TCase {
        const char* Name;
        TBefore Before;
        bool FolderFlushFails;
        std::vector<std::string> Steps;
    };
    const TCase cases[] = {
        {"a new key file", Nothing, false, {"flush the new file", "rename", "flush the folder"}},
        {"a key file replaced",
         AKeyFile,
         false,
         {"flush the new file", "rename", "flush the folder", "overwrite the old file", "flush the old file"}},
        // The other name still wants the old file as it is.
        {"a key file with a second name",
         AKeyFileWithASecondName,
         false,
         {"flush the new file", "rename", "flush the folder"}},
        // The new name may not be on the disk: the old file must stay whole.
        {"a key file replaced in a folder that fails its flush",
         AKeyFile,
         true,
         {"flush the new file", "rename", "flush the folder"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const std::string path = folder.File("k.PRI");
        Replaced = 0;
        if (c.Before != Nothing) {
            folder.Write("k.PRI", std::string(600, 'K'));
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            Replaced = st.st_ino;
        }
        if (c.Before == AKeyFileWithASecondName)
            fs::create_hard_link(path, folder.File("second.PRI"));
        Trace.clear();
        FolderFlushFails = c.FolderFlushFails;
        TKeyFile().Save(path);
        FolderFlushFails = false;
        EXPECT_EQ(Trace, c.Steps);
        EXPECT_FALSE(TKeyFile::Load(path).HasKeyPair);
        const std::vector<std::string> expected =
            c.Before == AKeyFileWithASecondName ? std::vector<std::string>{"k.PRI", "second.PRI"}
                                                : std::vector<std::string>{"k.PRI"};
        EXPECT_EQ(EntryNames(folder.Path()), expected);
    }
}
