// A move never replaces another file: within a folder, across folders, across
// file systems, and by the copy road on its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "FailingFolderFlush.h"
#include "NoReplaceMove.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// lstat describes a symlink itself, not its target. A failing call is recorded as a test failure
// and a zeroed struct is returned.
struct stat StatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Each test starts with key.PRI holding "sealed key" at mode 0600 and an empty folder "other".
class NoReplaceMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Dir.File("other"));
        Dir.Write("key.PRI", "sealed key");
        ::chmod(Dir.File("key.PRI").c_str(), 0600);
    }

    std::string Source() const { return Dir.File("key.PRI"); }
    // Each path handed to the discard callback is logged and then removed, so tests can check
    // which files a move threw away and in what order.
    TDiscardFile Recorder()
    {
        return [this](const std::string& path) {
            Discarded.push_back(path);
            fs::remove(path);
        };
    }

    TTempFolder Dir;
    std::vector<std::string> Discarded;
};

}  // namespace

TEST_F(NoReplaceMove, RenamesWithinAFileSystem)
{
    // The source is rewritten on each pass because the previous pass moved it away.
    for (const char* name : {"CERT.PRI", "other/CERT.PRI"}) {
        SCOPED_TRACE(name);
        Dir.Write("key.PRI", "sealed key");
        const ino_t inode = StatOf(Source()).st_ino;
        ASSERT_EQ(MoveFileNoReplace(Source(), Dir.File(name), Recorder()), 0);
        EXPECT_FALSE(fs::exists(Source()));
        EXPECT_EQ(Dir.Read(name), "sealed key");
        // Renamed, not copied: no second copy of the bytes was ever made.
        EXPECT_EQ(StatOf(Dir.File(name)).st_ino, inode);
        // An empty log shows that a rename within one file system never calls the discard
        // callback.
        EXPECT_TRUE(Discarded.empty());
        fs::remove(Dir.File(name));
    }
}

TEST_F(NoReplaceMove, AnotherEntryAtTheTargetIsNeverReplaced)
{
    Dir.Write("taken.PRI", "someone else's");
    fs::create_symlink(Dir.File("nowhere"), Dir.File("link.PRI"));
    fs::create_directory(Dir.File("folder.PRI"));
    // A regular file, a dangling symlink and a folder at the target all give EEXIST, through both
    // the rename and the copy road.
    for (const char* name : {"taken.PRI", "link.PRI", "folder.PRI"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MoveFileNoReplace(Source(), Dir.File(name), Recorder()), EEXIST);
        EXPECT_EQ(MoveFileByCopy(Source(), Dir.File(name), Recorder()), EEXIST);
        EXPECT_EQ(Dir.Read("key.PRI"), "sealed key");
    }
    EXPECT_EQ(Dir.Read("taken.PRI"), "someone else's");
    EXPECT_TRUE(fs::is_symlink(Dir.File("link.PRI")));
    // The link's target was never created, so the link was not followed.
    EXPECT_FALSE(fs::exists(Dir.File("nowhere")));
    EXPECT_TRUE(Discarded.empty());
}

TEST_F(NoReplaceMove, TheSameFileIsASuccessThatChangesNothing)
{
    fs::create_hard_link(Source(), Dir.File("other/second-name.PRI"));
    // The same path, spelt with "." or "..", and a hard link to the same inode are all taken as
    // the same file and give 0.
    for (const std::string& target : {Source(), Dir.File("./key.PRI"), Dir.File("other/../key.PRI"),
                                      Dir.File("other/second-name.PRI")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(MoveFileNoReplace(Source(), target, Recorder()), 0);
        EXPECT_EQ(Dir.Read("key.PRI"), "sealed key");
    }
    // The second name is still there and nothing was discarded, so neither name was unlinked even
    // though both point to the same inode.
    EXPECT_EQ(Dir.Read("other/second-name.PRI"), "sealed key");
    EXPECT_TRUE(Discarded.empty());
}

TEST_F(NoReplaceMove, FailuresLeaveTheSourceWhereItWas)
{
    // A missing source or a missing target folder gives ENOENT; a folder as source gives EINVAL.
    EXPECT_EQ(MoveFileNoReplace(Dir.File("missing.PRI"), Dir.File("x.PRI")), ENOENT);
    EXPECT_EQ(MoveFileNoReplace(Source(), Dir.File("no/such/folder/x.PRI")), ENOENT);
    EXPECT_EQ(MoveFileByCopy(Source(), Dir.File("no/such/folder/x.PRI")), ENOENT);
    EXPECT_EQ(MoveFileNoReplace(Dir.File("other"), Dir.File("x")), EINVAL);
    EXPECT_EQ(Dir.Read("key.PRI"), "sealed key");
    EXPECT_FALSE(fs::exists(Dir.File("x.PRI")));
}

TEST_F(NoReplaceMove, AFolderThatCannotBeFlushedFailsTheMoveAndTakesItBack)
{
    // Until its folders are on the device the move may not survive a power
    // cut; the caller then believes it failed, so nothing may be at target.
    struct TCase {
        const char* Name;
        bool ByCopy;
        int FailingFlush;  // the first folder flush that fails
        bool SourceLeft;
        std::vector<std::string> Discarded;
    };
    const std::string target = Dir.File("other/CERT.PRI");
    // In the last case the flush of the target's folder succeeds, the source is discarded, then
    // the second flush, on the source's folder, fails, so the copy at the target is discarded too:
    // the log holds {Source, target} and neither file remains.
    const TCase cases[] = {
        {"renamed", false, 1, true, {}},
        {"renamed, the source's folder fails", false, 2, true, {}},
        {"copied", true, 1, true, {target}},
        {"copied, the source's folder fails once it is discarded", true, 2, false, {Source(), target}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dir.Write("key.PRI", "sealed key");
        Discarded.clear();
        // This makes folder flush number c.FailingFlush fail, for this pass only.
        TFailingFolderFlush failing(c.FailingFlush);
        const int error = c.ByCopy ? MoveFileByCopy(Source(), target, Recorder())
                                   : MoveFileNoReplace(Source(), target, Recorder());
        EXPECT_EQ(error, EIO);
        EXPECT_EQ(fs::exists(Source()), c.SourceLeft);
        if (c.SourceLeft)
            EXPECT_EQ(Dir.Read("key.PRI"), "sealed key");
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(Discarded, c.Discarded);
        // The target's folder ends up empty, with no copy and no temporary file left behind.
        EXPECT_EQ(EntryNames(Dir.File("other")), std::vector<std::string>{});
    }
}

TEST_F(NoReplaceMove, TheCopyRoadKeepsBytesAndModeAndDiscardsTheSource)
{
    ASSERT_EQ(MoveFileByCopy(Source(), Dir.File("other/CERT.PRI"), Recorder()), 0);
    EXPECT_EQ(Dir.Read("other/CERT.PRI"), "sealed key");
    // Only the permission bits are compared; 0600 shows the copy kept the source's mode.
    EXPECT_EQ(StatOf(Dir.File("other/CERT.PRI")).st_mode & 07777, mode_t{0600});
    EXPECT_EQ(Discarded, std::vector<std::string>{Source()});
    EXPECT_FALSE(fs::exists(Source()));

    // A discard that fails still leaves no source behind.
    Dir.Write("key.PRI", "sealed key");
    // The exception from the discard does not escape: the move still returns 0.
    ASSERT_EQ(MoveFileByCopy(Source(), Dir.File("CERT2.PRI"),
                             [](const std::string&) { throw std::runtime_error("cannot wipe"); }),
              0);
    EXPECT_FALSE(fs::exists(Source()));
    EXPECT_EQ(Dir.Read("CERT2.PRI"), "sealed key");
}

TEST_F(NoReplaceMove, AcrossFileSystemsTheBytesAreCopiedAndTheSourceDiscarded)
{
    const std::string shm = "/dev/shm";
    struct stat here {};
    struct stat there {};
    // The test is skipped unless /dev/shm exists, is writable and lies on a different device from
    // the test folder, since only then must the move cross file systems.
    if (::stat(shm.c_str(), &there) != 0 || ::stat(Dir.Path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
        ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    char pattern[] = "/dev/shm/va-move-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then names the folder it created.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    const std::string target = folder + "CERT.PRI";

    std::string taken = folder + "taken.PRI";
    { TFileStream(taken, fmCreate).WriteBuffer("x", 1); }
    // Across file systems an occupied target still gives EEXIST and keeps its own single byte.
    EXPECT_EQ(MoveFileNoReplace(Source(), taken, Recorder()), EEXIST);
    EXPECT_EQ(ReadFileBytes(taken), "x");

    ASSERT_EQ(MoveFileNoReplace(Source(), target, Recorder()), 0);
    EXPECT_EQ(ReadFileBytes(target), "sealed key");
    EXPECT_EQ(StatOf(target).st_mode & 07777, mode_t{0600});
    // The move across devices discards the source, just as the copy road does.
    EXPECT_EQ(Discarded, std::vector<std::string>{Source()});
    EXPECT_FALSE(fs::exists(Source()));
    // The folder lies outside TTempFolder, so it is removed here by hand.
    fs::remove_all(folder);
}
