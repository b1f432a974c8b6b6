/*
 * Converts between Windows-1252 bytes and code points through the table for 0x80 to 0x9F; every
 * other byte is the code point of the same value.
 */
#include "Ansi.h"

namespace {

// The characters of the bytes 0x80 to 0x9F.
constexpr char16_t HighControls[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

}  // namespace

// For example, 0x85 reads HighControls[5], while 0x41 and 0xE9 come back unchanged.
char32_t AnsiToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

bool CharToAnsi(char32_t c, unsigned char& byte)
{
    // Values equal to their own byte pass directly; others are searched for in the table, so 0x80
    // to 0x9F converts only where the table holds that value.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<unsigned char>(c);
        return true;
    }
    for (unsigned i = 0; i < 32; ++i) {
        if (HighControls[i] == c) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

unsigned char AnsiUpperCase(unsigned char byte)
{
    // Latin-1 small letters sit 0x20 above their capitals, so 0xE9 becomes 0xC9; 0xF7, the
    // division sign, is left out.
    if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
        return static_cast<unsigned char>(byte - 0x20);
    switch (byte) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return byte;
    }
}

std::u16string AnsiToUtf16(std::string_view text)
{
    std::u16string utf16(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        utf16[i] = static_cast<char16_t>(AnsiToChar(static_cast<unsigned char>(text[i])));
    return utf16;
}

bool Utf16ToAnsi(std::u16string_view utf16, std::string& text)
{
    // Built in a local string so that text is replaced only once every unit has converted.
    std::string bytes(utf16.size(), '\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        unsigned char byte;
        if (!CharToAnsi(utf16[i], byte))
            return false;
        bytes[i] = static_cast<char>(byte);
    }
    text = std::move(bytes);
    return true;
}

bool IsAnsiText(std::u16string_view utf16)
{
    unsigned char byte;
    for (const char16_t c : utf16)
        if (!CharToAnsi(c, byte))
            return false;
    return true;
}
