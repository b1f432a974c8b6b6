/*
 * Tests the stream classes, the exception description and the program folder override. Files are
 * written through TFileStream and read back in a temporary folder for each process, TMemoryStream
 * is tested at and past its end, and SetProgramFolder is set and then reset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes.h"
#include "ProgramFolder.h"

namespace fs = std::filesystem;

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id stops parallel test processes from sharing, and removing, one another's
        // folder.
        FDir = fs::temp_directory_path() / ("va-platform-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }
    std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

    fs::path FDir;
};

TEST_F(FileStreamTest, CreateWritesAndReadBackGivesTheSameBytes)
{
    // Six bytes with a NUL, CR LF and 0xFF, so cutting at the NUL or translating line endings
    // would change what is read back.
    const std::string bytes("a\0b\r\n\xff", 6);
    {
        TFileStream out(PathOf("f"), fmCreate);
        out.WriteBuffer(bytes.data(), bytes.size());
    }
    // The block above ends the stream's life before the file is read.
    EXPECT_EQ(ReadFileBytes(PathOf("f")), bytes);
}

TEST_F(FileStreamTest, OpeningAMissingFileRaisesTheOpenError)
{
    try {
        TFileStream in(PathOf("missing"), fmOpenRead);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.ClassName(), "EFOpenError");
        EXPECT_NE(e.Message().find("missing"), std::string::npos);
    }
}

TEST_F(FileStreamTest, AFolderIsNotAFile)
{
    EXPECT_THROW(TFileStream(FDir.string(), fmOpenRead), EFOpenError);
    EXPECT_FALSE(FileExists(FDir.string()));
}

TEST(MemoryStreamTest, ReadBufferPastTheEndRaisesTheReadError)
{
    TMemoryStream stream(std::string("abc"));
    char buffer[4];
    EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
}

TEST(MemoryStreamTest, WritingAfterASeekPastTheEndFillsWithZeros)
{
    TMemoryStream stream;
    stream.Seek(2, TSeekOrigin::soBeginning);
    stream.WriteBuffer("x", 1);
    EXPECT_EQ(stream.Bytes(), std::string("\0\0x", 3));
    EXPECT_EQ(stream.Position(), 3);
}

TEST(ExceptionTest, DescribeGivesClassNameDashMessage)
{
    EXPECT_EQ(DescribeException(EWriteError("Stream write error")), "EWriteError - Stream write error");
}

TEST(ProgramFolderTest, EndsWithASlashAndCanBeOverridden)
{
    EXPECT_EQ(ProgramFolder().back(), '/');
    SetProgramFolder("/tmp/somewhere");
    EXPECT_EQ(ProgramFolder(), "/tmp/somewhere/");
    // An empty folder ends the override; the test only checks that the result differs from the
    // override.
    SetProgramFolder("");
    EXPECT_NE(ProgramFolder(), "/tmp/somewhere/");
}
