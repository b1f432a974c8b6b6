// Small text helpers that several units share: trimming a set of characters
// from a text. They look at single bytes only, so texts in the single-byte
// form of the messages and in UTF-8 pass through unchanged except for the
// characters named.
#pragma once

#include <string>

// text without the characters of set (each byte of it counts alone) at its
// start and at its end; "" when it holds nothing else.
std::string Trim(const std::string& text, const char* set);
// text without the characters of set at its end only.
std::string TrimRight(const std::string& text, const char* set);
