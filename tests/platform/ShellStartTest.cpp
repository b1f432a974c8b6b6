// The detached start of the other program: working folder, no arguments, the
// file taken literally, and the seam that tests put in its place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "ShellStart.h"

namespace fs = std::filesystem;

namespace {

class ShellStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A name of its own: ctest runs these tests side by side, each in a
        // process of its own, where the fixture may well lie at the same
        // address (the sanitizers' allocator places it so).
        std::string pattern = (fs::temp_directory_path() / "shellstart-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    void TearDown() override
    {
        SetShellLauncher({});
        fs::remove_all(Folder);
    }

    // A program that records where it runs and how many arguments it got.
    fs::path WriteProgram(const std::string& name)
    {
        const fs::path file = Folder / name;
        std::ofstream(file) << "#!/bin/sh\n{ pwd; echo \"$#\"; } > started.tmp && mv started.tmp started\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    std::string WaitForStarted()
    {
        const fs::path started = Folder / "started";
        for (int i = 0; i < 500 && !fs::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(started);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path Folder;
};

TEST_F(ShellStartTest, RunsTheFileInTheFolderWithoutArguments)
{
    const fs::path program = WriteProgram("Brontel");
    ShellOpen(program.string(), Folder.string());
    EXPECT_EQ(WaitForStarted(), fs::canonical(Folder).string() + "\n0\n");
}

TEST_F(ShellStartTest, TakesTheFileNameLiterallyWithoutAShell)
{
    const fs::path program = WriteProgram("Brontel; touch injected");
    ShellOpen(program.string(), Folder.string());
    EXPECT_EQ(WaitForStarted(), fs::canonical(Folder).string() + "\n0\n");
    EXPECT_FALSE(fs::exists(Folder / "injected"));
}

TEST_F(ShellStartTest, AMissingFileOrFolderIsIgnored)
{
    ShellOpen((Folder / "missing").string(), Folder.string());
    const fs::path program = WriteProgram("Brontel");
    ShellOpen(program.string(), (Folder / "no-such-folder").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Folder / "started"));
}

TEST_F(ShellStartTest, TheSeamTakesTheStartInstead)
{
    const fs::path program = WriteProgram("Brontel");
    std::string seenFile, seenFolder;
    SetShellLauncher([&](const std::string& file, const std::string& folder) {
        seenFile = file;
        seenFolder = folder;
    });
    ShellOpen(program.string(), Folder.string());
    EXPECT_EQ(seenFile, program.string());
    EXPECT_EQ(seenFolder, Folder.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Folder / "started"));
}

TEST_F(ShellStartTest, TheCheckedStartGivesTheReasonOfAFailure)
{
    EXPECT_EQ(ShellOpenChecked((Folder / "missing").string(), Folder.string()), "No such file or directory");
    const fs::path program = WriteProgram("Quenvar");
    EXPECT_EQ(ShellOpenChecked(program.string(), (Folder / "no-such-folder").string()), "No such file or directory");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ShellOpenChecked(program.string(), Folder.string()), "Permission denied");
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(ShellOpenChecked(program.string(), Folder.string()), "");
    EXPECT_EQ(WaitForStarted(), fs::canonical(Folder).string() + "\n0\n");
}

}  // namespace
