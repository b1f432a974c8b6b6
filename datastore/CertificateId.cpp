/*
 * Checks that a text read from a data file has the braced GUID form of a certificate id. When it
 * does not, it raises an error that names the file and shows a printable copy of the id, cut to 80
 * characters.
 */
#include "CertificateId.h"

#include <cstdio>

#include "Request.h"

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The id as the message can show it: a damaged one may hold anything, a
// line break or a NUL included, and be of any length.
std::string Shown(const std::string& id)
{
    constexpr std::size_t Longest = 80;
    std::string text;
    for (std::size_t i = 0; i < id.size() && i < Longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        // Control codes and DEL become \xNN, which fits escaped[5] with its terminator; for
        // example, a line break shows as \x0A. Bytes from 0x80 up pass through unchanged.
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    if (id.size() > Longest)
        text += "...";
    return text;
}

}  // namespace

bool IsCertificateId(const std::string& text)
{
    // Positions 0 and 37 hold the braces. Positions 1 to 36 hold hex digits, with dashes at 9, 14,
    // 19 and 24, which gives the 8-4-4-4-12 groups.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !IsHexDigit(text[i]))
            return false;
    }
    return true;
}

void CheckCertificateId(const TCustomRequestFile& file, const std::string& id)
{
    if (!IsCertificateId(id))
        throw EInvalidCertificateId("The data file \"" + file.FilePath() + "\" is damaged: \"" + Shown(id) +
                                    "\" is not a certificate id.");
}
