// What a key-file password may hold and the rules a new one must pass.
// Passwords are 8 to 16 digits and capital letters; the filter and the
// validator of the password edits and the dialog's checks share these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int MinPasswordLength = 8;
inline constexpr int MaxPasswordLength = 16;

// A rule takes the new password and, when it refuses it, first leaves its
// message in RuleMessage.
using TPasswordRule = bool (*)(std::string_view password);

// The message (Latin-1) of the last rule that failed.
extern std::string RuleMessage;

// At least MinPasswordLength characters.
bool MinLengthRule(std::string_view password);

class TRules {
public:
    void Add(TPasswordRule rule) { FItems.push_back(rule); }
    TPasswordRule Get(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<TPasswordRule> FItems;
};

// The key filter: a digit or an ASCII letter passes, a small letter as its
// capital; backspace (8) and 127 pass unchanged; every other character
// becomes 0, which inserts nothing.
char FilterPasswordChar(char c);

// Whether a whole text may stand in a password edit: at most
// MaxPasswordLength digits and capital letters.
bool IsAdmissiblePassword(std::u16string_view text);
