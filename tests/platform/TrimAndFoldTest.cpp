#include "TrimAndFold.h"

#include <gtest/gtest.h>

namespace {

// The sets the callers trim: a file specification (blanks and tabs at both
// ends), a file-dialog filter (blanks only at both ends) and the messages a
// style sheet left (line ends and blanks at the end only).
TEST(TrimAndFold, EachCallerTrimsOnlyItsOwnCharactersAtItsOwnEnds)
{
    struct Case {
        const char* text;
        const char* set;
        bool rightOnly;
        const char* expected;
    };
    const Case cases[] = {
        {" \t*.dat /s\t ", " \t", false, "*.dat /s"},
        {"a \t b", " \t", false, "a \t b"},
        {" \t \t", " \t", false, ""},
        {"", " \t", false, ""},
        {" Arquivos (*.req) ", " ", false, "Arquivos (*.req)"},
        {"\t*.req ", " ", false, "\t*.req"},
        {"   ", " ", false, ""},
        {"  error: bad\r\n \n", "\n\r ", true, "  error: bad"},
        {"error\t\n", "\n\r ", true, "error\t"},
        {"\r\n ", "\n\r ", true, ""},
        {"", "\n\r ", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.rightOnly ? TrimRight(c.text, c.set) : Trim(c.text, c.set), c.expected);
    }
}

// Only the 26 capitals fold; the accented letters of the single-byte form
// and the bytes of UTF-8 stay as they are, whole names and single bytes alike.
TEST(TrimAndFold, OnlyTheAsciiCapitalsFold)
{
    EXPECT_EQ(FoldedAscii("STORAGE.1.DAT"), "storage.1.dat");
    EXPECT_EQ(FoldedAscii("A\xC7\xC3O"), "a\xC7\xC3o");
    EXPECT_EQ(FoldedAscii("\xC3\x87"), "\xC3\x87");
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_EQ(FoldedAscii(c), byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c) << byte;
        EXPECT_EQ(FoldedAscii(std::string(1, c)), std::string(1, FoldedAscii(c)));
    }
}

}  // namespace
