// Windows-1252, the single-byte character set of every text the data files
// hold: the original program wrote its names and messages in it, so a byte
// 0x80 is "€", not a control character. Bytes 0xA0 to 0xFF are Latin-1; the
// 32 bytes from 0x80 to 0x9F carry their own letters and marks, and the five
// of them that the character set leaves unassigned stand for the control
// characters of the same value, so that every byte comes back unchanged.
#pragma once

#include <string>
#include <string_view>

// The character that the byte stands for.
char32_t AnsiToChar(unsigned char byte);
// The byte that stands for c; false when Windows-1252 cannot hold it.
bool CharToAnsi(char32_t c, unsigned char& byte);

// The capital of a small letter, the byte itself otherwise: ASCII, Latin-1
// and the four pairs of 0x80-0x9F (Š, Œ, Ž, Ÿ), as the window compares
// names without regard to letter case.
unsigned char AnsiUpperCase(unsigned char byte);

// The text as UTF-16, one unit per byte.
std::u16string AnsiToUtf16(std::string_view text);
// The UTF-16 text as bytes; false, and text left as it was, when any of its
// characters cannot be held (a surrogate pair always counts as such).
bool Utf16ToAnsi(std::u16string_view utf16, std::string& text);
// True when every character of the UTF-16 text can be held.
bool IsAnsiText(std::u16string_view utf16);
