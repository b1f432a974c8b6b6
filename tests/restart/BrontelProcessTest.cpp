// Brontel as a real program, copied into a folder beside a stand-in client
// that writes down how it was started: its path, its arguments, its working
// folder and the time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Classes.h"
#include "FileVersion.h"
#include "TempFolder.h"

// Runs the Brontel program as a process of its own, beside a shell script named Quenvar that
// stands in for the client. The script writes its path, argument count, working folder and a
// nanosecond stamp to a part file, then renames it to started.log, so the log appears only once it
// is whole. The test waits for Brontel to exit, then reads that log; a second test reads the
// program's file version. environ passes the test's own environment to the child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Nanoseconds since the Unix epoch, the same count that date +%s%N prints, so the two readings can
// be subtracted.
int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Brontel, StartsTheClientOnceFromItsOwnFolderWithoutArgumentsAfterItsCourse)
{
    TTempFolder folder;
    const std::string brontel = folder.File("Brontel");
    fs::copy_file(BRONTEL_PROGRAM, brontel);
    const std::string client = folder.File("Quenvar");
    folder.Write("Quenvar",
                 "#!/bin/sh\n"
                 "log=\"$(dirname \"$0\")/started.log\"\n"
                 "printf '%s\\n%s\\n%s\\n%s\\n' \"$0\" \"$#\" \"$(pwd)\" \"$(date +%s%N)\" >> \"$log.part\"\n"
                 "mv \"$log.part\" \"$log\"\n");
    fs::permissions(client, fs::perms::owner_all);

    // Started from elsewhere, as the client starts it, with no argument.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in the root folder, so a client that reports the temporary folder as its
    // working folder shows that Brontel changed it.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    char* argv[] = {const_cast<char*>(brontel.c_str()), nullptr};
    pid_t child = 0;
    const int64_t started = NowNanoseconds();
    ASSERT_EQ(posix_spawn(&child, brontel.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    pid_t done = 0;
    // Polls up to 300 times, 100 ms apart, about 30 seconds in all, without blocking.
    for (int i = 0; i < 300 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Killed and reaped so that no stray process outlives the failed test.
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "Brontel did not end";
    }
    const int64_t ended = NowNanoseconds();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string log = folder.File("started.log");
    for (int i = 0; i < 100 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second start would show by now
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 4u) << "started more than once, or not at all";
    // Compared in canonical form, since the temporary folder's path may pass through a link.
    EXPECT_EQ(lines[0], fs::canonical(client).string());
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], fs::canonical(folder.Path()).string());
    // Seconds from spawn to the client's stamp: a stamp 5.2 seconds after spawn gives 5.2, which
    // falls inside the 4.4 to 9.0 window.
    const double after = static_cast<double>(std::stoll(lines[3]) - started) / 1e9;
    EXPECT_GE(after, 4.4);
    EXPECT_LT(after, 9.0);
    // Brontel itself lasts at least as long, so it does not exit before its course ends.
    EXPECT_GE(static_cast<double>(ended - started) / 1e9, 4.4);
}

TEST(Brontel, CarriesItsOwnFileVersion)
{
    EXPECT_EQ(ReadFileVersion(BRONTEL_PROGRAM), "1.0.0.29");
}

}  // namespace
