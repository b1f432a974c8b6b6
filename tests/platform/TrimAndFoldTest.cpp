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

}  // namespace
