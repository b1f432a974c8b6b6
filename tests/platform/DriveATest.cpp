// Where drive A: lands: the folder the user names, or the default beside the
// home folder, and never a folder whose clearing would hurt.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "DriveA.h"
#include "ProgramFolder.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Canonical(const std::string& path)
{
    return fs::canonical(path).string() + "/";
}

class DriveA : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Dir.File("home/user"));
        fs::create_directories(Dir.File("programs/VelsoraAmbivar"));
        fs::create_directories(Dir.File("stick"));
        fs::create_directory_symlink(Dir.File("home/user"), Dir.File("link-to-home"));
        fs::create_directory_symlink(Dir.File("stick"), Dir.File("link-to-stick"));
        Dir.Write("a-file", "x");
        SetProgramFolder(Dir.File("programs/VelsoraAmbivar"));
    }
    void TearDown() override { SetProgramFolder(""); }

    TTempFolder Dir;
    TScopedEnvironment Home{"HOME", Dir.File("home/user")};
};

}  // namespace

TEST_F(DriveA, TheFolderNamedByTheVariableOrTheDefault)
{
    struct TCase {
        std::optional<std::string> Variable;  // relative to the temporary folder
        std::optional<std::string> Folder;    // expected, relative; none: no diskette
    };
    const TCase cases[] = {
        {"stick", "stick"},
        {"stick/", "stick"},
        {"link-to-stick", "stick"},
        {"missing", std::nullopt},
        {"a-file", std::nullopt},
        // Never a folder whose clearing would hurt.
        {"home/user", std::nullopt},
        {"link-to-home", std::nullopt},
        {"programs/VelsoraAmbivar", std::nullopt},
        {"programs", std::nullopt},
        {"", std::nullopt},  // the temporary folder holds the program folder too
        {"home", "home"},
        // Unset: the default beside the home folder, once it exists.
        {std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        const std::optional<std::string> variable =
            c.Variable ? std::optional<std::string>(Dir.File(*c.Variable)) : std::nullopt;
        SCOPED_TRACE(variable.value_or("(unset)"));
        TScopedEnvironment drive("VA_DRIVE_A", variable);
        EXPECT_EQ(DriveFolder(), c.Folder ? Canonical(Dir.File(*c.Folder)) : "");
    }

    TScopedEnvironment unset("VA_DRIVE_A", std::nullopt);
    fs::create_directory(Dir.File("home/user/VelsoraAmbivar-A"));
    EXPECT_EQ(DriveFolder(), Canonical(Dir.File("home/user/VelsoraAmbivar-A")));
    TScopedEnvironment empty("VA_DRIVE_A", "");
    EXPECT_EQ(DriveFolder(), Canonical(Dir.File("home/user/VelsoraAmbivar-A")));
}

TEST_F(DriveA, TheRootIsNoDiskette)
{
    TScopedEnvironment drive("VA_DRIVE_A", "/");
    EXPECT_EQ(DriveFolder(), "");
    EXPECT_EQ(DrivePath("A:\\"), "");
}

TEST_F(DriveA, NamesOnTheDriveStayInItsFolder)
{
    TScopedEnvironment drive("VA_DRIVE_A", Dir.File("stick"));
    const std::string folder = Canonical(Dir.File("stick"));
    struct TCase {
        std::string Text;
        std::string Path;  // relative to the drive's folder; "-" for refused
    };
    const TCase cases[] = {
        {"A:\\", ""},
        {"A:", ""},
        {"a:\\", ""},
        {"A:\\{0A1B}.TXT", "{0A1B}.TXT"},
        {"A:{0A1B}.TXT", "{0A1B}.TXT"},
        {"A:\\nome com espa\xE7o #1%.pri", "nome com espa\xE7o #1%.pri"},
        {"A:\\..", "-"},
        {"A:\\..\\x", "-"},
        {"A:\\x..y", "-"},
        {"A:\\.", "-"},
        {"A:\\sub\\x", "-"},
        {"A:\\sub/x", "-"},
        {"A:\\/etc/passwd", "-"},
        {std::string("A:\\x\0y", 6), "-"},
        {"B:\\x", "-"},
        {"/tmp/x", "-"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DrivePath(c.Text), c.Path == "-" ? "" : folder + c.Path);
    }
    EXPECT_EQ(LocalPath("/tmp/x"), "/tmp/x");
    EXPECT_EQ(LocalPath("A:\\x"), folder + "x");
    EXPECT_EQ(LocalPath("A:\\..\\x"), "");
    EXPECT_TRUE(IsDrivePath("a:"));
    EXPECT_FALSE(IsDrivePath("A"));
    EXPECT_FALSE(IsDrivePath("AB:"));

    // The diskette taken out: every drive path goes with it.
    fs::remove(Dir.File("stick"));
    EXPECT_EQ(DrivePath("A:\\{0A1B}.TXT"), "");
}
