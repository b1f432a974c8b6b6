#include "TrimAndFold.h"

std::string Trim(const std::string& text, const char* set)
{
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string TrimRight(const std::string& text, const char* set)
{
    const std::size_t last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}
