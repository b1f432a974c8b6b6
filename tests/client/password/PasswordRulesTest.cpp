// The password filter, the validator's admissible texts and the length rule.
#include <gtest/gtest.h>

#include "PasswordRules.h"
#include "StringTable.h"

namespace {

// Digits and capitals come back as they are, lower-case ASCII letters as capitals, and the codes 8
// and 127 are kept. Every other character gives 0, including the other control codes, punctuation
// next to the letter and digit ranges, and bytes above 127.
TEST(PasswordRules, FilterKeepsDigitsCapitalsAndEditingKeys)
{
    struct Case {
        char in;
        char out;
    };
    const Case cases[] = {
        {'0', '0'}, {'9', '9'}, {'A', 'A'}, {'Z', 'Z'}, {'a', 'A'}, {'z', 'Z'}, {'m', 'M'},
        {8, 8},     {127, 127}, {'-', 0},   {' ', 0},   {'/', 0},   {':', 0},   {'@', 0},
        {'[', 0},   {'`', 0},   {'{', 0},   {22, 0},    {3, 0},     {13, 0},    {'\xE9', 0},
        {'\xC7', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterPasswordChar(c.in), c.out) << "character " << int(static_cast<unsigned char>(c.in));
}

// Admissible texts hold at most 16 characters, each a digit or an ASCII capital, and the empty
// text is admissible. Lower case, spaces, non-ASCII letters and a NUL inside the text are refused;
// the length argument keeps that NUL in the string.
TEST(PasswordRules, AdmissibleTextsAreShortRunsOfDigitsAndCapitals)
{
    EXPECT_TRUE(IsAdmissiblePassword(u""));
    EXPECT_TRUE(IsAdmissiblePassword(u"ABC123"));
    EXPECT_TRUE(IsAdmissiblePassword(u"0123456789ABCDEF"));
    EXPECT_FALSE(IsAdmissiblePassword(u"0123456789ABCDEFG"));
    EXPECT_FALSE(IsAdmissiblePassword(u"abc"));
    EXPECT_FALSE(IsAdmissiblePassword(u"AB C"));
    EXPECT_FALSE(IsAdmissiblePassword(u"\u00C9"));
    EXPECT_FALSE(IsAdmissiblePassword(u"\uFF21"));  // a full-width A
    EXPECT_FALSE(IsAdmissiblePassword(std::u16string(u"AB\0C", 4)));
}

// Eight characters pass and seven fail. Only a failure sets RuleMessage, so it is cleared before
// each check that expects the message.
TEST(PasswordRules, LengthRuleRefusesFewerThanEightWithItsMessage)
{
    RuleMessage.clear();
    EXPECT_TRUE(MinLengthRule("12345678"));
    EXPECT_TRUE(RuleMessage.empty());
    EXPECT_FALSE(MinLengthRule("1234567"));
    EXPECT_EQ(RuleMessage, "A senha deve conter pelo menos 8 caracteres!");
    RuleMessage.clear();
    EXPECT_FALSE(MinLengthRule(""));
    EXPECT_EQ(RuleMessage, "A senha deve conter pelo menos 8 caracteres!");
}

}  // namespace
