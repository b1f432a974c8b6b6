#include "SysUtils.h"

#include <cstring>

std::string DescribeException(const Exception& e)
{
    return std::string(e.ClassName()) + " - " + e.Message();
}

std::string SysErrorMessage(int errorNumber)
{
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}
