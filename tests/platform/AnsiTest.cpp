#include "Ansi.h"

#include <gtest/gtest.h>

namespace {

TEST(Ansi, TheHighControlBytesCarryTheirOwnCharacters)
{
    struct Case {
        unsigned char byte;
        char32_t c;
    };
    const Case cases[] = {
        {0x80, U'\u20AC'}, {0x82, U'\u201A'}, {0x8A, U'\u0160'}, {0x8C, U'\u0152'}, {0x93, U'\u201C'},
        {0x96, U'\u2013'}, {0x99, U'\u2122'}, {0x9F, U'\u0178'},
        // Unassigned in the character set: the control character of that value.
        {0x81, U'\u0081'}, {0x8D, U'\u008D'}, {0x8F, U'\u008F'}, {0x90, U'\u0090'}, {0x9D, U'\u009D'},
        // Latin-1 and ASCII as they are.
        {0x00, U'\0'}, {'A', U'A'}, {0xA0, U'\u00A0'}, {0xE7, U'\u00E7'}, {0xFF, U'\u00FF'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(AnsiToChar(c.byte), c.c);
        unsigned char byte = 0;
        ASSERT_TRUE(CharToAnsi(c.c, byte));
        EXPECT_EQ(byte, c.byte);
    }
}

TEST(Ansi, EveryByteComesBackUnchanged)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::u16string utf16 = AnsiToUtf16(all);
    ASSERT_EQ(utf16.size(), 256u);
    std::string back;
    ASSERT_TRUE(Utf16ToAnsi(utf16, back));
    EXPECT_EQ(back, all);
    EXPECT_TRUE(IsAnsiText(utf16));
}

TEST(Ansi, CharactersItCannotHoldAreRefusedWhole)
{
    const std::u16string refused[] = {
        u"A\u0100",           // Latin Extended-A outside the set
        u"\u0080",            // the control character whose byte stands for the euro sign
        u"\u009F",
        u"\uFFFD",
        u"\u4E2D",
        u"x\U0001F600",       // a surrogate pair
        std::u16string(1, static_cast<char16_t>(0xD800)),
    };
    for (const std::u16string& text : refused) {
        SCOPED_TRACE(text.size());
        std::string out = "kept";
        EXPECT_FALSE(Utf16ToAnsi(text, out));
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(IsAnsiText(text));
    }
    std::string out;
    ASSERT_TRUE(Utf16ToAnsi(u"CERTIFICADO \u20AC \u00C7", out));
    EXPECT_EQ(out, "CERTIFICADO \x80 \xC7");
}

TEST(Ansi, CapitalsOfSmallLetters)
{
    const std::pair<unsigned char, unsigned char> pairs[] = {
        {'a', 'A'}, {'z', 'Z'}, {0xE7, 0xC7}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F},
    };
    for (const auto& [small, capital] : pairs) {
        EXPECT_EQ(AnsiUpperCase(small), capital) << int(small);
        EXPECT_EQ(AnsiUpperCase(capital), capital) << int(capital);
    }
    // No capital in the set: the division sign, sharp s, micro sign.
    for (const unsigned char same : {0xF7, 0xDF, 0xB5, 0x80, 0x31})
        EXPECT_EQ(AnsiUpperCase(same), same) << int(same);
}

}  // namespace
