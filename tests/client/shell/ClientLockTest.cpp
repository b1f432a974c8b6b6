// The lock that keeps a second client off a program folder: taken and held,
// refused to a second holder after a short wait, or a long one while the
// holder is marked as ending for a restart, taken once the holder lets go or
// dies with the mark cleared, and made without following a link or hanging
// on a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ClientLock.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ClientLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = fs::temp_directory_path() / ("clientlock-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    fs::path LockFile() const { return Folder / kClientLockName; }

    // Another process that takes the lock, marks it as ending for a restart
    // when asked to, and keeps it until it is killed or holdFor has passed;
    // returns once it holds the lock.
    pid_t StartHolder(std::chrono::milliseconds holdFor, bool marked = false)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            TClientLock lock(Folder.string(), 0ms);
            const char held = lock.Held() && (!marked || lock.MarkEndingForRestart()) ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            ::usleep(static_cast<useconds_t>(holdFor.count() * 1000));
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = '0';
        (void)!::read(ready[0], &held, 1);
        ::close(ready[0]);
        EXPECT_EQ(held, '1');
        return child;
    }

    std::string LockFileText() const
    {
        std::ifstream in(LockFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path Folder;
};

// The time a constructor took, in milliseconds.
template <typename F>
long long Elapsed(F&& make)
{
    const auto start = std::chrono::steady_clock::now();
    make();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(ClientLockTest, AFreeFolderIsHeldThroughAnOwnerOnlyFile)
{
    const mode_t old = ::umask(0);
    {
        TClientLock lock(Folder.string() + "/", 0ms);
        EXPECT_TRUE(lock.Held());
        EXPECT_FALSE(lock.Busy());
    }
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::lstat(LockFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(ClientLockTest, ASecondHolderWaitsTheShortTimeOrTheLongOneWhileTheHolderEndsForARestart)
{
    // Within one process as between two: the main routine can be tried
    // against a lock that a test holds.
    TClientLock first(Folder.string(), 0ms);
    ASSERT_TRUE(first.Held());
    struct TCase {
        bool Marked;
        std::chrono::milliseconds Wait, RestartWait, Waited;
    };
    const TCase cases[] = {
        {false, 0ms, 0ms, 0ms},
        {false, 200ms, 1500ms, 200ms},
        {true, 200ms, 1500ms, 1500ms},
    };
    std::string mark;
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Marked << " " << c.Wait.count() << " " << c.RestartWait.count());
        EXPECT_EQ(LockFileText(), mark);
        if (c.Marked) {
            ASSERT_TRUE(first.MarkEndingForRestart());
            mark = LockFileText();
            ASSERT_NE(mark, "");
        }
        bool held = true;
        bool busy = false;
        const long long took = Elapsed([&] {
            TClientLock second(Folder.string(), c.Wait, c.RestartWait);
            held = second.Held();
            busy = second.Busy();
        });
        EXPECT_FALSE(held);
        EXPECT_TRUE(busy);
        EXPECT_GE(took, c.Waited.count());
        EXPECT_LT(took, c.Waited.count() + 1000);
    }
    // Refused, the second start left the mark as it was.
    EXPECT_EQ(LockFileText(), mark);
}

TEST_F(ClientLockTest, OnlyTheHolderMarksTheFolderAndTheNextHolderClearsTheMark)
{
    {
        TClientLock first(Folder.string(), 0ms);
        ASSERT_TRUE(first.Held());
        TClientLock refused(Folder.string(), 0ms);
        ASSERT_TRUE(refused.Busy());
        EXPECT_FALSE(refused.MarkEndingForRestart());
        EXPECT_EQ(LockFileText(), "");
        EXPECT_TRUE(first.MarkEndingForRestart());
        EXPECT_NE(LockFileText(), "");
    }
    // Left by a client that ended, or was killed, after it marked: the
    // next start takes the folder at once and clears it.
    bool held = false;
    const long long took = Elapsed([&] { held = TClientLock(Folder.string(), 0ms, 5s).Held(); });
    EXPECT_TRUE(held);
    EXPECT_LT(took, 500);
    EXPECT_EQ(LockFileText(), "");
}

TEST_F(ClientLockTest, TheLockGoesWithItsHolderEndedOrKilled)
{
    {
        TClientLock first(Folder.string(), 0ms);
        ASSERT_TRUE(first.Held());
    }
    EXPECT_TRUE(TClientLock(Folder.string(), 0ms).Held());

    const pid_t killed = StartHolder(60s);
    ASSERT_GT(killed, 0);
    EXPECT_TRUE(TClientLock(Folder.string(), 0ms).Busy());
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    EXPECT_TRUE(TClientLock(Folder.string(), 0ms).Held());
}

TEST_F(ClientLockTest, AStartWaitsForAHolderEndingForARestartAndGivesUpSoonOnAnyOther)
{
    // A holder that ends 600 ms after it took the folder, as the client that
    // ran a restore does after it started the restart program, and one that
    // runs on as the user's first client does.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        const pid_t holder = StartHolder(marked ? 600ms : 60s, marked);
        ASSERT_GT(holder, 0);
        bool held = false;
        bool busy = false;
        const long long took = Elapsed([&] {
            TClientLock lock(Folder.string(), 100ms, 5s);
            held = lock.Held();
            busy = lock.Busy();
        });
        if (!marked)
            ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        EXPECT_EQ(held, marked);
        EXPECT_EQ(busy, !marked);
        if (marked) {
            EXPECT_GE(took, 400);
            EXPECT_LT(took, 3000);
        } else {
            EXPECT_LT(took, 1000);
        }
        // The start that took the folder cleared the mark.
        EXPECT_EQ(LockFileText(), "");
    }
}

TEST_F(ClientLockTest, WhatIsNotAFileInTheLockFilesPlaceIsLeftAsItIs)
{
    const fs::path outside = Folder / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "notes.txt") << "not the client's";
    fs::permissions(outside / "notes.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct Case {
        const char* what;
        void (*make)(const fs::path& lockFile, const fs::path& outside);
    };
    const Case cases[] = {
        {"a link to a file", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "notes.txt", f); }},
        {"a link to no file", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "made", f); }},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
        {"a named pipe", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(LockFile());
        c.make(LockFile(), outside);
        const auto type = fs::symlink_status(LockFile()).type();
        TClientLock lock(Folder.string(), 0ms);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.Busy());
        EXPECT_EQ(fs::symlink_status(LockFile()).type(), type);
        EXPECT_FALSE(fs::exists(outside / "made"));
        std::ifstream in(outside / "notes.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the client's");
        EXPECT_EQ(fs::status(outside / "notes.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}
