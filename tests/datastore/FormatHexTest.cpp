/*
 * Tests the hex codec. StrToHex writes two upper-case digits per byte. HexToStr and HexToStream
 * read pairs back without rejecting bad input. StreamToHex encodes a whole stream from its start
 * and leaves it rewound. A stream that delivers fewer bytes than it claims must surface as
 * EConvertToHexException, which can also be caught as EFormatHexException; its message is the
 * loaded resource text followed by the read error's class and message.
 */
#include "FormatHex.h"

#include <gtest/gtest.h>

#include "StringTable.h"

namespace {

// Builds a 256-byte string that holds each value from 0 to 255 once, in order, so a round trip
// covers every possible byte.
std::string AllByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

TEST(FormatHex, EncodesUpperCaseTwoDigitsPerByte)
{
    EXPECT_EQ(StrToHex(""), "");
    EXPECT_EQ(StrToHex(std::string("\x00\x0A\xFF", 3)), "000AFF");
    EXPECT_EQ(StrToHex("\x12\xab"), "12AB");
}

TEST(FormatHex, EveryByteValueSurvivesARoundTrip)
{
    const std::string bytes = AllByteValues();
    const std::string text = StrToHex(bytes);
    // Two digits for each of the 256 bytes gives 512 characters.
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(HexToStr(text), bytes);
    EXPECT_EQ(HexToStream(text)->Bytes(), bytes);
}

TEST(FormatHex, DecodesWithoutValidating)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    // Pairs are read left to right, and a last unpaired digit is dropped. Lower-case digits are
    // accepted, and the other characters shown decode as 0 instead of failing, so "G1 1\r\n" gives
    // 01 01 00.
    const Case cases[] = {
        {"", ""},
        {"0", ""},                          // odd length loses the last digit
        {"ABC", "\xAB"},
        {"7F80F", "\x7F\x80"},
        {":;<=>?@0", std::string(4, '\0')},  // the characters between 9 and A count as 0
        {"ab", "\xAB"},
        {"G1 1\r\n", std::string("\x01\x01\x00", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexToStr(c.text), c.bytes);
    }
    EXPECT_EQ(HexPairToByte('F', 'F'), 0xFF);
    // '@' counts as 0, so the pair gives 0x09.
    EXPECT_EQ(HexPairToByte('@', '9'), 0x09);
}

TEST(FormatHex, StreamIsEncodedWholeAndRewound)
{
    TMemoryStream stream(std::string("\x01\x02\x03", 3));
    // Moving to the end first shows that StreamToHex seeks back to the start before reading,
    // rather than encoding from the current position.
    stream.Seek(0, TSeekOrigin::soEnd);
    EXPECT_EQ(StreamToHex(stream), "010203");
    EXPECT_EQ(stream.Position(), 0);

    const auto decoded = HexToStream("0102");
    EXPECT_EQ(decoded->Position(), 0);
    EXPECT_EQ(decoded->Size(), 2);
}

// A stream that claims more bytes than it can deliver.
class TBrokenStream : public TStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    // A seek to the end reports 10 bytes while Read delivers none, so the encoder's read of the
    // claimed size falls short.
    int64_t Seek(int64_t, TSeekOrigin origin) override { return origin == TSeekOrigin::soEnd ? 10 : 0; }
};

TEST(FormatHex, ReadFailureBecomesConversionError)
{
    TBrokenStream stream;
    try {
        StreamToHex(stream);
        FAIL() << "no exception";
    } catch (const EConvertToHexException& e) {
        EXPECT_STREQ(e.ClassName(), "EConvertToHexException");
        EXPECT_EQ(e.Message(), LoadStr(65266) + "EReadError - Stream read error");
        EXPECT_EQ(LoadStr(65266), "Ocorreu um erro durante a convers\xE3o para hexadecimal, a saber: ");
    }
    // A second call checks that the exception is also caught through its base class; the pointer
    // only records that this handler ran.
    const EFormatHexException* base = nullptr;
    try {
        StreamToHex(stream);
    } catch (const EFormatHexException& e) {
        base = &e;
    }
    EXPECT_NE(base, nullptr);
}

}  // namespace
