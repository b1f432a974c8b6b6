// Small text helpers that several units share: trimming a set of characters
// from a text and folding the ASCII capitals to small letters. Both work on
// single bytes and leave every byte they are not about as it is, so texts in
// the single-byte form of the messages and in UTF-8 alike keep their accents.
#pragma once

#include <string>

// text without the characters of set (each byte of it counts alone) at its
// start and at its end; "" when it holds nothing else.
std::string Trim(const std::string& text, const char* set);
// text without the characters of set at its end only.
std::string TrimRight(const std::string& text, const char* set);

// c with 'A' to 'Z' made 'a' to 'z'; every other byte, accented letters
// included, as it is.
char FoldedAscii(char c);
// text with each byte folded so.
std::string FoldedAscii(std::string text);
