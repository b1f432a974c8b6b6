/*
 * Trims a set of bytes from a text's ends and folds ASCII capitals to small letters, one byte at a
 * time.
 */
#include "TrimAndFold.h"

std::string Trim(const std::string& text, const char* set)
{
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return {};
    // For " ab " with set " ", first is 1 and the last kept byte is 2, so the result is "ab".
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string TrimRight(const std::string& text, const char* set)
{
    const std::size_t last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

char FoldedAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedAscii(std::string text)
{
    for (char& c : text)
        c = FoldedAscii(c);
    return text;
}
