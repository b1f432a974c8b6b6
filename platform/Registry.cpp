/*
 * Keeps a registry key tree as folders under RegistryRoot()/HKEY_CURRENT_USER, one folder per key
 * name and one file per value, named ".v" plus the hex of the folded name. TRegistry holds the
 * open key in FCurrent and FOpen. OpenKey must succeed before values are read or written. A key
 * text is relative to the open key unless it starts with a backslash. Symbolic links are refused
 * for each key folder and each value file.
 */
#include "Registry.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TrimAndFold.h"

namespace fs = std::filesystem;

namespace {

const char* const RootKeyFolder = "HKEY_CURRENT_USER";

std::string& OverriddenRoot()
{
    static std::string root;
    return root;
}

std::string ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only as an absolute path.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.config";
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return std::string(user->pw_dir) + "/.config";
    return ".config";
}

bool ValidName(const std::string& name)
{
    // A leading "." is refused, so a key name cannot be ".", "..", or clash with a ".v" value
    // file.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

fs::path StoreFolder()
{
    return fs::path(RegistryRoot()) / RootKeyFolder;
}

// Names compare without regard to case, so the folders of the keys and the
// files of the values hold the names folded.
fs::path KeyFolder(const std::vector<std::string>& names)
{
    fs::path folder = StoreFolder();
    for (const std::string& name : names)
        folder /= FoldedAscii(name);
    return folder;
}

bool IsRealFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// Every folder of the key must be a real folder: a symbolic link planted in
// the store does not lead a deletion somewhere else.
bool KeyFolderExists(const std::vector<std::string>& names)
{
    fs::path folder = StoreFolder();
    for (const std::string& name : names) {
        folder /= FoldedAscii(name);
        if (!IsRealFolder(folder))
            return false;
    }
    return true;
}

bool CreateKeyFolder(const std::vector<std::string>& names)
{
    std::error_code ec;
    // Errors are ignored here; the mkdir calls below report any failure.
    fs::create_directories(RegistryRoot(), ec);
    fs::path folder = StoreFolder();
    // An existing entry is accepted only if it is a real folder and not a link or a file.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!IsRealFolder(folder))
        return false;
    for (const std::string& name : names) {
        folder /= FoldedAscii(name);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!IsRealFolder(folder))
            return false;
    }
    return true;
}

}  // namespace

bool TRegistry::Resolve(const std::string& key, std::vector<std::string>& names) const
{
    // With "Software" open, "A\B" gives Software, A, B, while "\A" gives just A. An empty text, an
    // empty part ("A\\B") or a trailing backslash makes it false.
    std::string rest = key;
    if (!rest.empty() && rest[0] == '\\') {
        names.clear();
        rest.erase(0, 1);
    } else {
        names = FOpen ? FCurrent : std::vector<std::string>();
    }
    if (rest.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find('\\', start);
        const std::string name = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!ValidName(name))
            return false;
        names.push_back(name);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    std::vector<std::string> names;
    if (!Resolve(key, names))
        return false;
    if (!KeyFolderExists(names) && !(canCreate && CreateKeyFolder(names)))
        return false;
    // On failure FCurrent stays as it was, so the key opened before stays open.
    FCurrent = std::move(names);
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrent.clear();
    FOpen = false;
}

std::string TRegistry::CurrentPath() const
{
    std::string path;
    for (const std::string& name : FCurrent)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

bool TRegistry::KeyExists(const std::string& key) const
{
    std::vector<std::string> names;
    return Resolve(key, names) && KeyFolderExists(names);
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::vector<std::string> names;
    if (!Resolve(key, names) || !KeyFolderExists(names))
        return false;
    // remove_all removes links it meets inside, never what they point to.
    std::error_code ec;
    // The checks above ensure every folder on the way is real before the tree is removed.
    fs::remove_all(KeyFolder(names), ec);
    return !ec;
}

std::string TRegistry::ValueFile(const std::string& name) const
{
    // The value's name in hex: any name makes a safe file name, and the "."
    // in front keeps values apart from the folders of subkeys.
    static const char digits[] = "0123456789abcdef";
    std::string file = ".v";
    for (unsigned char c : FoldedAscii(name)) {
        // Each byte of the folded name gives two lowercase hex digits: the byte 0x6B gives ".v6b",
        // and an empty name gives ".v".
        file += digits[c >> 4];
        file += digits[c & 0xF];
    }
    return (KeyFolder(FCurrent) / file).string();
}

bool TRegistry::ValueExists(const std::string& name) const
{
    if (!FOpen)
        return false;
    std::error_code ec;
    // Only a regular file counts; a link is not followed.
    return fs::symlink_status(ValueFile(name), ec).type() == fs::file_type::regular;
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    const std::string failure = "Failed to set data for '" + name + "'";
    if (!FOpen)
        throw ERegistryException(failure);
    // O_TRUNC replaces the old value; 0600 applies only to a newly created file.
    const int handle = ::open(ValueFile(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        throw ERegistryException(failure);
    std::size_t done = 0;
    while (done < value.size()) {
        const ssize_t n = ::write(handle, value.data() + done, value.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero count stops the loop, and the short total then throws after the close.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (::close(handle) != 0 || done != value.size())
        throw ERegistryException(failure);
}

std::string TRegistry::ReadString(const std::string& name) const
{
    if (!FOpen)
        return std::string();
    // A missing file reads as "", the same as an empty value.
    const int handle = ::open(ValueFile(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return std::string();
    std::string value;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(handle, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        value.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(handle);
    return value;
}

std::string RegistryRoot()
{
    // SetRegistryRoot("") brings back the default root.
    if (!OverriddenRoot().empty())
        return OverriddenRoot();
    return ConfigFolder() + "/VelsoraAmbivar/registry";
}

void SetRegistryRoot(const std::string& folder)
{
    OverriddenRoot() = folder;
}
