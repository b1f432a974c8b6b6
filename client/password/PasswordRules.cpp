/*
 * Defines the password rules: a length rule that records why it refused, a per-key filter mapping
 * small letters to capitals, and a whole-text check for the edit's validator.
 */
#include "PasswordRules.h"

#include <cstdio>

#include "StringTable.h"

// Overwritten by each failing rule; ButtonOKClick shows it right after a refusal.
std::string RuleMessage;

bool MinLengthRule(std::string_view password)
{
    if (password.size() >= static_cast<std::size_t>(MinPasswordLength))
        return true;
    char text[256];
    std::snprintf(text, sizeof text, LoadStr(65285).c_str(), MinPasswordLength);
    RuleMessage = text;
    return false;
}

char FilterPasswordChar(char c)
{
    // Backspace and 127 pass so that the caller can tell them apart from the 0 that means a
    // refused character.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == 8 || c == 127)
        return c;
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return 0;
}

bool IsAdmissiblePassword(std::u16string_view text)
{
    if (text.size() > static_cast<std::size_t>(MaxPasswordLength))
        return false;
    for (char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}
