// The version a program carries in its own file, and what is read from
// files that carry none or a damaged one.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FileVersion.h"

namespace {

class FileVersionTest : public ::testing::Test {
protected:
    // The folder name joins the process id with the test's name, so parallel test processes and
    // consecutive tests never share a folder.
    void SetUp() override
    {
        FDir = std::filesystem::temp_directory_path() /
               ("va-fileversion-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    // Binary mode keeps NUL bytes as written. The temporary stream is flushed and closed at the
    // end of its statement, so the file is complete before its path is returned.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const auto path = FDir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path FDir;
};

TEST_F(FileVersionTest, RunningProgramGivesTheBuildsVersionBack)
{
    // /proc/self/exe resolves to this test program's file. Both reading that file and the embedded
    // value must give the version expected for the build.
    EXPECT_EQ(ReadFileVersion(std::filesystem::read_symlink("/proc/self/exe").string()), VA_EXPECTED_VERSION);
    EXPECT_EQ(EmbeddedFileVersion(), VA_EXPECTED_VERSION);
}

struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Expected;
};

TEST_F(FileVersionTest, BlocksAreReadOnlyWhenWhole)
{
    const std::string m = "VAFILEVERSION:";
    // Each pad is longer than 65536 bytes, so "far into the file" puts the block past 140000 bytes
    // and "none" searches more than one 65536-byte span.
    const std::string pad(70000, 'x');
    const TCase cases[] = {
        {"plain", "abc" + m + "1.0.0.34" + std::string(1, '\0') + "def", "1.0.0.34"},
        {"leading zeros", m + "01.002.0.034" + std::string(1, '\0'), "1.2.0.34"},
        {"largest", m + "65535.0.65535.1" + std::string(1, '\0'), "65535.0.65535.1"},
        {"too large", m + "65536.0.0.1" + std::string(1, '\0'), ""},
        {"three parts", m + "1.0.0" + std::string(1, '\0'), ""},
        {"no NUL at the end", m + "1.0.0.34", ""},
        {"bare marker first", m + std::string(1, '\0') + m + "2.3.4.5" + std::string(1, '\0'), "2.3.4.5"},
        {"across two reads", std::string(65536 - 20, 'y') + m + "7.8.9.10" + std::string(1, '\0'), "7.8.9.10"},
        {"far into the file", pad + pad + m + "3.0.0.1" + std::string(1, '\0'), "3.0.0.1"},
        {"none", pad, ""},
        {"empty", "", ""},
    };
    // Every case writes the same name "f", replacing the previous case's file.
    for (const auto& c : cases)
        EXPECT_EQ(ReadFileVersion(Write("f", c.Bytes)), c.Expected) << c.Name;
}

TEST_F(FileVersionTest, NoFileOrTooLongPathGivesNoVersion)
{
    // Put together at run time: a whole block as one literal would be a
    // version of this test program itself.
    const std::string block = std::string("VAFILEVERSION:") + "1.0.0.34" + std::string(1, '\0');
    // A missing file and a folder both give an empty version instead of failing.
    EXPECT_EQ(ReadFileVersion((FDir / "missing").string()), "");
    EXPECT_EQ(ReadFileVersion(FDir.string()), ""); // a folder
    const std::string shortPath = Write("v", block);
    // Folder, "/" and name: exactly 256 characters.
    const std::string longPath = Write(std::string(256 - FDir.string().size() - 1, 'n'), block);
    // The name's length is 256 minus the folder's length minus one for "/", so a 40-character
    // folder gets a 215-character name and a 256-character path.
    ASSERT_EQ(longPath.size(), 256u);
    EXPECT_EQ(ReadFileVersion(shortPath), "1.0.0.34");
    // The same block is found through the short path but not through the 256-character one, so a
    // path of that length yields no version.
    EXPECT_EQ(ReadFileVersion(longPath), "");
}

} // namespace
