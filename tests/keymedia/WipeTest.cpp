#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

#include "Wipe.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stream that records the file as it is just before it is closed (and so
// just before WipeFile deletes it), and can make its writes fail.
class TProbeStream : public TFlushedFileStream {
public:
    enum class TFault { None, WritesNothing, Raises };

    TProbeStream(const std::string& fileName, unsigned mode, TFault fault, std::size_t goodBytes, std::string& seen)
        : TFlushedFileStream(fileName, mode), FFault(fault), FGoodBytes(goodBytes), FSeen(seen)
    {
    }
    ~TProbeStream() override { FSeen = Contents(FileName()); }

    std::size_t Write(const void* buffer, std::size_t count) override
    {
        if (FFault != TFault::None && FWritten + count > FGoodBytes) {
            // What still fits lands, as on a device that fills up mid-write.
            const std::size_t fits = FGoodBytes - FWritten;
            FWritten += fits;
            const std::size_t written = fits == 0 ? 0 : TFlushedFileStream::Write(buffer, fits);
            if (FFault == TFault::Raises)
                throw EInOutError("I/O error 21");
            return written;
        }
        FWritten += count;
        return TFlushedFileStream::Write(buffer, count);
    }

private:
    TFault FFault;
    std::size_t FGoodBytes;
    std::size_t FWritten = 0;
    std::string& FSeen;
};

class WipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDir = fs::temp_directory_path() / ("va-wipe-" + std::to_string(::getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override
    {
        SetWipeStreamOpener(nullptr);
        fs::remove_all(FDir);
    }
    std::string MakeFile(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Probe(TProbeStream::TFault fault = TProbeStream::TFault::None, std::size_t goodBytes = 0)
    {
        SetWipeStreamOpener([this, fault, goodBytes](const std::string& fileName, unsigned mode) {
            return std::make_unique<TProbeStream>(fileName, mode, fault, goodBytes, FSeen);
        });
    }

    fs::path FDir;
    std::string FSeen;
};

}  // namespace

TEST_F(WipeTest, WipeFileOverwritesEveryByteWithOneValueThenDeletes)
{
    // Sizes about the overwrite's block, and a data file of some megabytes,
    // which a byte per write call took most of a minute to wipe.
    for (const std::size_t size : {0u, 1u, 1000u, 65535u, 65536u, 65537u, 3000001u}) {
        SCOPED_TRACE(size);
        Probe();
        FSeen = "unset";
        const std::string path = MakeFile("key.PRI", std::string(size, '\xFF'));
        const auto started = std::chrono::steady_clock::now();
        WipeFile(path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(FSeen.size(), size);
        if (size > 0) {
            EXPECT_NE(static_cast<unsigned char>(FSeen[0]), 255);
            EXPECT_EQ(FSeen, std::string(size, FSeen[0]));
        }
    }
}

TEST_F(WipeTest, TheWipeValueIsDrawnAfreshEachTime)
{
    Probe();
    std::set<char> values;
    for (int i = 0; i < 20; ++i) {
        WipeFile(MakeFile("key.PRI", "x"));
        values.insert(FSeen.at(0));
    }
    EXPECT_GT(values.size(), 1u);
}

TEST_F(WipeTest, WipeWithWritesTheGivenValueAndKeepsTheLength)
{
    for (const uint8_t value : {0x00, 0x7F, 0xFF}) {
        const std::string path = MakeFile("f", "secret key bytes");
        {
            TFlushedFileStream stream(path, fmOpenReadWrite);
            stream.Seek(5, TSeekOrigin::soBeginning);  // the overwrite starts at 0 wherever the stream stands
            stream.WipeWith(value);
            stream.Flush();
        }
        EXPECT_EQ(Contents(path), std::string(16, static_cast<char>(value)));
    }
}

// Whatever stops the overwrite, the file is gone afterwards and the failure
// reaches the caller as EWipeError naming the original error.
TEST_F(WipeTest, AnOverwriteThatFailsMidwayStillDeletesTheFile)
{
    struct TCase {
        TProbeStream::TFault Fault;
        std::size_t GoodBytes;
        const char* Message;
    };
    const TCase cases[] = {
        {TProbeStream::TFault::WritesNothing, 0, "EWriteError: Stream write error"},
        {TProbeStream::TFault::WritesNothing, 3, "EWriteError: Stream write error"},
        {TProbeStream::TFault::Raises, 3, "EInOutError: I/O error 21"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message + std::to_string(c.GoodBytes));
        Probe(c.Fault, c.GoodBytes);
        const std::string path = MakeFile("key.PRI", "0123456789");
        try {
            WipeFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EWipeError& e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_STREQ(e.ClassName(), "EWipeError");
        }
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(FSeen.size(), 10u);
        EXPECT_EQ(FSeen.substr(c.GoodBytes), std::string("0123456789").substr(c.GoodBytes));
        EXPECT_EQ(FSeen.substr(0, c.GoodBytes), std::string(c.GoodBytes, FSeen[0]));
    }
}

TEST_F(WipeTest, WipeFileOnAMissingPathRaisesTheOpenErrorAndChangesNothing)
{
    const std::string other = MakeFile("other", "keep");
    EXPECT_THROW(WipeFile((FDir / "missing.PRI").string()), EFOpenError);
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), {}), 1);
    EXPECT_EQ(Contents(other), "keep");
}

// A file that is in use cannot be opened for the wipe and is not overwritten;
// its name is still removed, as the deletion is tried whatever happened.
TEST_F(WipeTest, AFileInUseIsNotOverwritten)
{
    const std::string path = MakeFile("key.PRI", "secret");
    TFileStream holder(path, fmOpenRead | fmShareExclusive);
    EXPECT_THROW(WipeFile(path), EFOpenError);
    EXPECT_FALSE(fs::exists(path));
    std::string bytes(6, '\0');
    holder.ReadBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, "secret");
}

// A key file's name that is a symbolic link (to a file of the program
// folder or anywhere else) is not followed: the link goes, its target keeps
// every byte, and the caller hears of the refused open.
TEST_F(WipeTest, ALinkIsRemovedAndItsTargetLeftAlone)
{
    const std::string target = MakeFile("HELP.DAT", "help archive");
    const std::string targets[] = {target, (FDir / "missing").string()};
    for (const std::string& to : targets) {
        SCOPED_TRACE(to);
        const std::string link = (FDir / "key.PRI").string();
        fs::create_symlink(to, link);
        EXPECT_THROW(WipeFile(link), EFOpenError);
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(Contents(target), "help archive");
        EXPECT_FALSE(fs::exists(FDir / "missing"));
    }
}

TEST_F(WipeTest, AFailedFlushRaisesEFlushErrorWithTheErrorNumber)
{
    // fsync is refused for a character device such as /dev/null.
    TFlushedFileStream stream("/dev/null", fmOpenWrite);
    try {
        stream.Flush();
        FAIL() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.ClassName(), "EFlushError");
        EXPECT_EQ(e.Message(), "A " + std::to_string(EINVAL) + " Windows error occurred.");
    }
}

TEST(WipeMemoryTest, ZeroesExactlyCountBytes)
{
    for (const int32_t count : {32, 1, 0, -1}) {
        SCOPED_TRACE(count);
        unsigned char block[40];
        std::memset(block, 0xAA, sizeof block);
        WipeMemory(block, count);
        const std::size_t zeroed = count > 0 ? static_cast<std::size_t>(count) : 0;
        for (std::size_t i = 0; i < sizeof block; ++i)
            ASSERT_EQ(block[i], i < zeroed ? 0x00 : 0xAA) << "byte " << i;
    }
}
