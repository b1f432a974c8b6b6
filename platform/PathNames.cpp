/*
 * Builds and splits paths as text. IsRegularFile is the only part here that asks the file system.
 */
#include "PathNames.h"

#include <algorithm>
#include <sys/stat.h>

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : JoinPath(folder, name);
}

std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    // start may equal the size, so "a/" gives "a" and then an empty last part, and "" gives one
    // empty part.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsRegularFile(const std::string& path, struct stat* info)
{
    struct stat local {};
    // Without info, stat writes to a local struct.
    struct stat& st = info ? *info : local;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
