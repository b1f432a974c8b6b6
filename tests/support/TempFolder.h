// A fresh folder under the system's temporary folder, removed with its
// content when the test ends.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Classes.h"

// The sorted names of a folder's entries; none when there is no such folder.
inline std::vector<std::string> EntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The paths of the folder's entries whose names end with the extension, such
// as ".PRI", sorted.
inline std::vector<std::string> PathsWithExtension(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every entry at the top of a folder: a file with its bytes, a link with the
// path it holds, a folder as such. Read without a lock of its own, since a
// client may hold one on its lock file there.
inline std::map<std::string, std::string> FolderContent(const std::string& folder)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            state[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            state[name] = "<folder>";
        else
            state[name] = std::string(std::istreambuf_iterator<char>(std::ifstream(entry.path(), std::ios::binary).rdbuf()), {});
    }
    return state;
}

class TTempFolder {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "va-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw EOSError("mkdtemp failed");
        FPath = pattern + "/";
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder's path, ending with "/".
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        TFileStream stream(File(name), fmCreate);
        stream.WriteBuffer(bytes.data(), bytes.size());
    }
    std::string Read(const std::string& name) const { return ReadFileBytes(File(name)); }

    // Names of the entries of the folder, sorted.
    std::vector<std::string> Entries() const { return EntryNames(FPath); }

private:
    std::string FPath;
};
