// Checks of the registration numbers typed into the entity form: the CNPJ
// (14 digits) and CEI (12 digits) of an entity, the CPF (11 digits) of a
// person. Pure functions: no state, and no input makes them raise.
#pragma once

#include <string>
#include <vector>

using TIdRule = bool (*)(const std::string& number);

// Len decimal digits that are not all the same digit.
bool IsPlausibleDigitString(const std::string& s, int len);
// Check digit over s, weights 2..9 from the right, repeating.
int CnpjCheckDigit(const std::string& s);
bool IsValidCnpj(const std::string& s);
// Check digit over s, weights 2, 3, 4, ... from the right, never repeating.
int CpfCheckDigit(const std::string& s);
bool IsValidCpf(const std::string& s);
// A repeated digit is not refused here: the check digit alone decides.
bool IsValidCei(const std::string& s);
// Zeros in front up to width; a longer text is never cut.
std::string ZeroPadLeft(const std::string& s, int width);

// The checks in the order of the form's inscription types, which append
// them: IsValidCnpj, IsValidCei, IsValidCpf.
class TIdRules {
public:
    void Add(TIdRule rule) { FRules.push_back(rule); }
    int Count() const { return static_cast<int>(FRules.size()); }
    // The rule at a 0-based index; EListError outside the list.
    TIdRule GetRule(int index) const;

private:
    std::vector<TIdRule> FRules;
};
