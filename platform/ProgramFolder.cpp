/*
 * The executable's folder, read from /proc/self/exe, unless an override set by SetProgramFolder is
 * in place.
 */
#include "ProgramFolder.h"

#include <climits>
#include <unistd.h>

namespace {

std::string& OverriddenFolder()
{
    static std::string folder;
    return folder;
}

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::string ProgramFolder()
{
    if (!OverriddenFolder().empty())
        return OverriddenFolder();
    char path[PATH_MAX];
    // readlink adds no NUL; only n bytes are used.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // "./" when the link cannot be read.
    if (n <= 0)
        return "./";
    std::string exe(path, static_cast<std::size_t>(n));
    return WithTrailingSlash(exe.substr(0, exe.find_last_of('/')));
}

void SetProgramFolder(const std::string& folder)
{
    // An empty folder removes the override.
    OverriddenFolder() = folder.empty() ? std::string() : WithTrailingSlash(folder);
}
