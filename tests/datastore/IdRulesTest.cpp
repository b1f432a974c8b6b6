/*
 * Tests the check-digit rules for the three registration numbers, the plausibility and
 * zero-padding helpers, and TIdRules, a list that hands rules back by the index they were added
 * under. A valid number must have exactly the rule's length and hold digits only. The CNPJ and CPF
 * rules also reject a number made of one repeated digit, while CEI trusts its check digit alone.
 */
#include "IdRules.h"

#include <gtest/gtest.h>

#include "ListError.h"

namespace {

struct NumberCase {
    const char* number;
    bool valid;
};

// Runs each case through the rule and traces the number, so a failing case is named in the output.
void ExpectRule(TIdRule rule, std::initializer_list<NumberCase> cases)
{
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(rule(c.number), c.valid);
    }
}

TEST(IdRules, Cnpj)
{
    ExpectRule(IsValidCnpj, {
        {"98765432000198", true},
        {"98765432000189", false},
        {"98765432000199", false},
        {"00000000000000", false},   // check digits right, one repeated digit
        {"11111111111111", false},
        {"9876543200019", false},
        {"987654320001980", false},
        {"9876543200019A", false},
        {" 8765432000198", false},
        {"", false},
    });
    // The digit helpers take the number without the digit being computed. The first twelve digits
    // give the first check digit, 9; those twelve plus that 9 give the second, 8, which together
    // match the valid 98765432000198.
    EXPECT_EQ(CnpjCheckDigit("987654320001"), 9);
    EXPECT_EQ(CnpjCheckDigit("9876543200019"), 8);
    // An empty prefix yields 0 rather than failing.
    EXPECT_EQ(CnpjCheckDigit(""), 0);
}

TEST(IdRules, Cpf)
{
    ExpectRule(IsValidCpf, {
        {"13579246828", true},
        {"13579246827", false},
        {"11111111111", false},
        {"00000000000", false},
        {"1357924682", false},
        {"135792468280", false},
        {"1357924682x", false},
    });
    // Nine digits give the first check digit, 2, and those nine plus the 2 give the second, 8,
    // which together match the valid 13579246828.
    EXPECT_EQ(CpfCheckDigit("135792468"), 2);
    EXPECT_EQ(CpfCheckDigit("1357924682"), 8);
    // Weights past 10 do not wrap as the CNPJ's do.
    EXPECT_NE(CpfCheckDigit("1234567890"), CnpjCheckDigit("1234567890"));
}

TEST(IdRules, Cei)
{
    ExpectRule(IsValidCei, {
        {"102030405067", true},
        {"102030405031", true},      // a check of 10 becomes 1
        {"102030405030", false},     // a last digit of 0 is never valid
        {"000000000000", false},     // sum 0 gives check 1
        {"000000000012", false},     // sum 4: check 6
        {"000000000016", true},
        {"555555555555", false},
        {"888888888888", true},      // no plausibility test: the check digit alone decides
        {"00102030405067", false},   // 14 characters: as stored, not as checked
        {"10203040506", false},
        {"10203040506A", false},
        {"10203040506 ", false},
    });
}

TEST(IdRules, PlausibilityAndPadding)
{
    // The string must have exactly the given length, hold digits only and not repeat a single
    // digit; an empty string or a negative length never qualifies.
    EXPECT_FALSE(IsPlausibleDigitString("", 0));
    EXPECT_FALSE(IsPlausibleDigitString("777", 3));
    EXPECT_FALSE(IsPlausibleDigitString("123", 4));
    EXPECT_FALSE(IsPlausibleDigitString("12-", 3));
    EXPECT_TRUE(IsPlausibleDigitString("778", 3));
    EXPECT_FALSE(IsPlausibleDigitString("1", -1));

    // ZeroPadLeft only lengthens: a longer string, or a negative width, comes back unchanged.
    EXPECT_EQ(ZeroPadLeft("12345", 12), "000000012345");
    EXPECT_EQ(ZeroPadLeft("98765432000198", 12), "98765432000198");
    EXPECT_EQ(ZeroPadLeft("", 3), "000");
    EXPECT_EQ(ZeroPadLeft("1", -5), "1");
}

TEST(IdRules, RulesAreIndexedLikeTheInscriptionTypes)
{
    TIdRules rules;
    rules.Add(IsValidCnpj);
    rules.Add(IsValidCei);
    rules.Add(IsValidCpf);
    // GetRule returns the function pointer itself, so each index maps back to the rule added in
    // that order; an index out of range on either side raises EListError.
    EXPECT_EQ(rules.GetRule(0), &IsValidCnpj);
    EXPECT_EQ(rules.GetRule(1), &IsValidCei);
    EXPECT_EQ(rules.GetRule(2), &IsValidCpf);
    EXPECT_THROW(rules.GetRule(3), EListError);
    EXPECT_THROW(rules.GetRule(-1), EListError);
}

}  // namespace
