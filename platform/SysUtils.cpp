#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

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

std::vector<std::string> FolderEntries(const std::string& folder, int* failure)
{
    std::vector<std::string> names;
    if (failure)
        *failure = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (failure)
            *failure = errno;
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // A list cut short is no list of what the folder holds.
            if (errno != 0) {
                if (failure)
                    *failure = errno;
                names.clear();
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
