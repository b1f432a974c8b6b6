// A fresh folder under the system's temporary folder, removed with its
// content when the test ends.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes.h"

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
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string FPath;
};
