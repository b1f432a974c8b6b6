/*
 * Maps the drive texts of the diskette prompts to a local folder. DriveFolder takes VA_DRIVE_A or
 * a folder under the home folder, makes it canonical and turns down the root, the home folder and
 * the program folder or any folder above it. DrivePath then adds one plain file name to that
 * folder. Every call reads the environment and the file system again; nothing is kept between
 * calls.
 */
#include "DriveA.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

std::string HomeFolder()
{
    // HOME wins when set and not empty, then the password entry of the user; "" makes DriveFolder
    // report no diskette and makes IsRefused skip the home test.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "";
}

// The path with links and "." and ".." resolved as far as it exists.
fs::path Resolved(const std::string& path)
{
    std::error_code ignored;
    // Errors are ignored; when weakly_canonical gives an empty path, the lexically normalized text
    // is used instead.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
    return resolved.empty() ? fs::path(path).lexically_normal() : resolved;
}

// True when inner is outer or lies somewhere below it.
bool Contains(const fs::path& outer, const fs::path& inner)
{
    // Compares part by part: outer /a/b holds /a/b/c, but not /a/bc, since "b" differs from "bc".
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;  // the empty last part of a path that ends in "/"
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

bool IsRefused(const fs::path& folder)
{
    if (folder == folder.root_path())
        return true;
    const std::string home = HomeFolder();
    if (!home.empty() && Resolved(home) == folder)
        return true;
    // True also when the drive folder is the program folder itself.
    return Contains(folder, Resolved(ProgramFolder()));
}

}  // namespace

std::string DriveFolder()
{
    std::string configured;
    if (const char* value = std::getenv("VA_DRIVE_A"); value != nullptr && *value != '\0') {
        configured = value;
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return "";
        configured = home + "/VelsoraAmbivar-A";
    }
    std::error_code error;
    // canonical fails for a folder that does not exist, and that error turns into "" (no
    // diskette).
    const fs::path folder = fs::canonical(fs::absolute(configured, error), error);
    if (error || !fs::is_directory(folder, error) || IsRefused(folder))
        return "";
    std::string text = folder.string();
    // The trailing "/" lets DrivePath append a name directly.
    if (text.back() != '/')
        text += '/';
    return text;
}

bool IsDrivePath(const std::string& path)
{
    return path.size() >= 2 && (path[0] == 'A' || path[0] == 'a') && path[1] == ':';
}

std::string DrivePath(const std::string& path)
{
    if (!IsDrivePath(path))
        return "";
    std::string name = path.substr(2);
    // Only one leading backslash is dropped, so "A:" and "A:\" both give an empty name and thus
    // the folder itself.
    if (!name.empty() && name[0] == '\\')
        name.erase(0, 1);
    // Any "..", even inside a name like "a..b", is refused, as are separators, NUL and ".", so the
    // result is always a direct entry of the folder.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos
        || name.find("..") != std::string::npos || name.find('\0') != std::string::npos || name == ".")
        return "";
    const std::string folder = DriveFolder();
    return folder.empty() ? "" : folder + name;
}

std::string LocalPath(const std::string& path)
{
    return IsDrivePath(path) ? DrivePath(path) : path;
}
