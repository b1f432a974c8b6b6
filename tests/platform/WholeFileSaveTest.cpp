// A whole-file save: the modes it gives, and a folder flush that fails is a
// failed save, while a folder its user cannot read is none.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "FailingFolderFlush.h"
#include "TempFolder.h"
#include "UserNotRoot.h"
#include "WholeFileSave.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WholeFileSave, TheModeIsTheOptionsOrAStricterOneKept)
{
    TTempFolder folder;
    struct TCase {
        const char* Name;
        TWholeFileSave Options;
        int OldMode;  // -1: no file there before
        mode_t Umask;
        mode_t Mode;
    };
    const TCase cases[] = {
        {"owner only, new", {0600, true, true}, -1, 022, 0600},
        {"owner only, past the umask", {0600, true, true}, -1, 0277, 0600},
        {"owner only, over a wider file", {0600, true, true}, 0644, 022, 0600},
        {"owner only, over a read-only file", {0600, true, true}, 0400, 022, 0400},
        {"readable, new", {0644, false, true}, -1, 022, 0644},
        {"readable, under a stricter umask", {0644, false, false}, -1, 027, 0640},
    };
    const mode_t mask = ::umask(022);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = folder.File("f.dat");
        fs::remove(path);
        if (c.OldMode >= 0) {
            folder.Write("f.dat", "old");
            ::chmod(path.c_str(), static_cast<mode_t>(c.OldMode));
        }
        ::umask(c.Umask);
        SaveWholeFile(path, "new bytes", c.Options);
        ::umask(022);
        EXPECT_EQ(folder.Read("f.dat"), "new bytes");
        EXPECT_EQ(ModeOf(path), c.Mode);
        EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"f.dat"});
    }
    ::umask(mask);
}

TEST(WholeFileSave, AFolderFlushThatFailsIsAFailedWrite)
{
    TTempFolder folder;
    const std::string path = folder.File("f.dat");
    folder.Write("f.dat", "old");
    {
        TFailingFolderFlush failing;
        try {
            SaveWholeFile(path, "new bytes", {0600, true, true});
            ADD_FAILURE() << "the save counted as done";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Cannot write file \"" + path + "\". " + SysErrorMessage(EIO));
        }
        EXPECT_EQ(TFailingFolderFlush::Calls(), 1);
        // A save that is not to be flushed asks for no flush at all.
        SaveWholeFile(path, "unflushed", {0600, true, false});
        EXPECT_EQ(TFailingFolderFlush::Calls(), 1);
    }
    // The new file took the name, and no temporary file is left.
    EXPECT_EQ(folder.Read("f.dat"), "unflushed");
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"f.dat"});
}

TEST(WholeFileSave, AFolderItsUserCannotReadIsNoFailedFlush)
{
    // Nobody but root can open such a folder to flush it; its saves go on.
    TTempFolder folder;
    const std::string path = folder.File("f.dat");
    folder.Write("f.dat", "old");
    const int outcome = RunAsUserNotRoot({folder.Path(), path}, [&] {
        if (::chmod(folder.Path().c_str(), 0300) != 0)
            return 10;
        int result = 0;
        try {
            SaveWholeFile(path, "new bytes", {0600, true, true});
        } catch (const Exception&) {
            result = 11;
        }
        ::chmod(folder.Path().c_str(), 0700);
        return result;
    });
    if (outcome == kNoUserNotRoot)
        GTEST_SKIP() << "no user who is not root to run as";
    EXPECT_EQ(outcome, 0) << "10 no mode 0300, 11 the save failed";
    EXPECT_EQ(folder.Read("f.dat"), "new bytes");
}

}  // namespace
