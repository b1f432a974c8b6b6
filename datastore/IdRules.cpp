#include "IdRules.h"

#include <cstdint>

#include "ListError.h"

namespace {

bool AllDigits(const std::string& s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int DigitAt(const std::string& s, std::size_t position)
{
    return s[position - 1] - '0';
}

// Sum of digit times weight, from the rightmost character, mod 11, turned
// into a check digit: 0 for a remainder of 0 or 1, otherwise 11 minus it.
// The sum is kept mod 11 as it goes, so no length of text overflows it.
template <typename NextWeight>
int ModElevenCheckDigit(const std::string& s, NextWeight nextWeight)
{
    int64_t sum = 0;
    int weight = 2;
    for (auto c = s.rbegin(); c != s.rend(); ++c) {
        sum = (sum + static_cast<int64_t>(*c - '0') * weight) % 11;
        weight = nextWeight(weight);
    }
    const int r = static_cast<int>((sum + 11) % 11);
    return r < 2 ? 0 : 11 - r;
}

}  // namespace

bool IsPlausibleDigitString(const std::string& s, int len)
{
    if (len < 0 || s.size() != static_cast<std::size_t>(len) || s.empty() || !AllDigits(s))
        return false;
    return s.find_first_not_of(s[0]) != std::string::npos;
}

int CnpjCheckDigit(const std::string& s)
{
    return ModElevenCheckDigit(s, [](int w) { return w == 9 ? 2 : w + 1; });
}

bool IsValidCnpj(const std::string& s)
{
    return IsPlausibleDigitString(s, 14)
        && CnpjCheckDigit(s.substr(0, 12)) == DigitAt(s, 13)
        && CnpjCheckDigit(s.substr(0, 13)) == DigitAt(s, 14);
}

int CpfCheckDigit(const std::string& s)
{
    // Only the weight mod 11 matters, which keeps it small on any length.
    return ModElevenCheckDigit(s, [](int w) { return (w + 1) % 11; });
}

bool IsValidCpf(const std::string& s)
{
    return IsPlausibleDigitString(s, 11)
        && CpfCheckDigit(s.substr(0, 9)) == DigitAt(s, 10)
        && CpfCheckDigit(s.substr(0, 10)) == DigitAt(s, 11);
}

bool IsValidCei(const std::string& s)
{
    if (s.size() != 12 || !AllDigits(s))
        return false;
    static const char weights[] = "74185216374";
    int sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum += DigitAt(s, i + 1) * (weights[i] - '0');
    const int tens = sum / 10 % 10;
    const int units = sum % 10;
    const int d = (tens + units) % 10;
    const int check = d == 0 ? 1 : 10 - d;
    return DigitAt(s, 12) == check;
}

std::string ZeroPadLeft(const std::string& s, int width)
{
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        return std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
    return s;
}

TIdRule TIdRules::GetRule(int index) const
{
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return FRules[static_cast<std::size_t>(index)];
}
