#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <regex>

#include "Digests.h"
#include "FormatHex.h"
#include "KitDoubleFixture.h"

using ::testing::ElementsAreArray;

using DigestsTest = KitDoubleTest;

// The text reaches the kit in blocks of 512 bytes, the last one short, and a
// length that is a multiple of 512 (none included) ends with a call of none.
TEST_F(DigestsTest, HashStringFeedsTheKitIn512ByteBlocks)
{
    const struct {
        std::size_t Length;
        std::vector<std::string> Calls;
    } cases[] = {
        {0, {"len=0"}},
        {1, {"len=1"}},
        {512, {"len=512", "len=0"}},
        {1000, {"len=512", "len=488"}},
        {1024, {"len=512", "len=512", "len=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        ClearCalls();
        HashString(std::string(c.Length, 'a'));
        std::vector<std::string> expected = {"px_on mode=100 path=null", "px_get_hash_alg_details h=6 alg=1 size=80",
                                             "px_init_hash h=6 alg=1"};
        for (const std::string& call : c.Calls)
            expected.push_back("px_cont_hash " + call);
        expected.push_back("px_end_hash");
        expected.push_back("px_off h=6");
        EXPECT_THAT(Calls(), ElementsAreArray(expected));
    }
}

// Whatever the text, the fingerprint is 32 upper-case hex digits, the same
// every time, and tells texts apart.
TEST_F(DigestsTest, FingerprintsAreStableUpperCaseHex)
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const std::vector<std::string> texts = {"", "a", "b", allBytes, std::string(1000, '\0')};
    const std::regex form("[0-9A-F]{32}");
    std::vector<std::string> fingerprints;
    for (const std::string& text : texts) {
        const std::string fingerprint = HashString(text);
        EXPECT_TRUE(std::regex_match(fingerprint, form)) << fingerprint;
        EXPECT_EQ(HashString(text), fingerprint);
        fingerprints.push_back(fingerprint);
    }
    std::sort(fingerprints.begin(), fingerprints.end());
    EXPECT_EQ(std::unique(fingerprints.begin(), fingerprints.end()), fingerprints.end());
}

// The digest covers the whole stream wherever it stood, and leaves it at its end.
TEST_F(DigestsTest, HashStreamStartsAtTheBeginningAndEndsAtTheEnd)
{
    TMemoryStream stream(std::string(700, 'z'));
    unsigned char fromStart[16];
    HashStream(0, stream, fromStart);
    EXPECT_EQ(stream.Position(), 700);

    stream.SetPosition(300);
    unsigned char fromMiddle[16];
    HashStream(0, stream, fromMiddle);
    EXPECT_EQ(std::string(fromStart, fromStart + 16), std::string(fromMiddle, fromMiddle + 16));
    EXPECT_EQ(stream.Position(), 700);
}

namespace {

class TFailingStream : public TMemoryStream {
public:
    TFailingStream() : TMemoryStream(std::string(2000, 'x')) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        if (Position() >= 1024)
            throw EReadError("Stream read error");
        return TMemoryStream::Read(buffer, count);
    }
};

}  // namespace

// A read error midway is reported as a signing error naming the caught one.
TEST_F(DigestsTest, AReadErrorWhileDigestingIsASignError)
{
    TFailingStream stream;
    unsigned char digest[16];
    EXPECT_EQ(RaisedMessage<ERSASign>([&] { HashStream(0, stream, digest); }), "EReadError: Stream read error");
}

// A context that cannot be had (a size below zero, or none at all from a
// kit that failed to describe the digest) fails the digest before the kit
// is handed a block too small for it, and HashString still closes its
// connection before the very same error goes on.
TEST_F(DigestsTest, HashStringClosesItsConnectionWhenTheDigestFails)
{
    for (const char* size : {"-1", "0"}) {
        SCOPED_TRACE(size);
        ClearCalls();
        ::setenv("KITDOUBLE_CONTEXT_SIZE", size, 1);
        EXPECT_EQ(RaisedMessage<ERSAMemoryAlloc>([] { HashString("texto"); }), "EOutOfMemory: Out of memory");
        EXPECT_THAT(CallNames(), ElementsAreArray({"px_on", "px_get_hash_alg_details", "px_off"}));
    }
}

// Only bytes 32-63, the legal name and its NUL, decide; every entry must be
// a whole block first.
TEST(UserInfoConsistentTest, ComparesTheLegalNameOfWholeBlocks)
{
    std::string block(100, '\0');
    block.replace(0, 24, "011234567800019500000001");
    block.replace(32, 9, "ACME LTDA");
    const auto changed = [&](std::size_t at, char c) {
        std::string other = block;
        other[at] = c;
        return StrToHex(other);
    };
    const std::string hex = StrToHex(block);
    const struct {
        const char* Name;
        TStringList Blocks;
        bool Consistent;
    } cases[] = {
        {"no entry", {}, false},
        {"one entry", {hex}, false},
        {"two equal", {hex, hex}, true},
        {"identifiers differ", {hex, changed(5, '9'), changed(31, 'X')}, true},
        {"byte 64 differs", {hex, changed(64, 'X')}, true},
        {"the name differs", {hex, changed(40, 'X')}, false},
        {"the name's case differs", {hex, changed(32, 'a')}, false},
        {"byte 63 differs in the third", {hex, hex, changed(63, 'X')}, false},
        {"one block is short", {hex, hex.substr(0, 198)}, false},
        {"one block is long", {hex + "00", hex}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserInfoConsistent(c.Blocks), c.Consistent) << c.Name;
}
