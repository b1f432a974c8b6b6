// What the fuzz targets over key files and the request road share: a scratch
// folder with a program folder, a drive and a folder outside them, bystander
// files and a snapshot of every file below a folder, and certificates whose
// key files the kit opens with one PBKDF2 iteration, so that an input costs
// milliseconds rather than the ~150 ms of the kit's own count.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Repeatable.h"
#include "RepeatableRandom.h"
#include "TestKeyFile.h"

namespace fs = std::filesystem;

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    Check(std::fclose(f) == 0);
}

inline std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Every entry below the folder: a file with its bytes, a link with where it
// points, a folder as itself.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const std::string path = it->path().string();
        if (it->is_symlink(ignored))
            entries[path] = "link to " + fs::read_symlink(it->path(), ignored).string();
        else if (it->is_regular_file(ignored))
            entries[path] = ReadWhole(path);
        else
            entries[path] = "folder";
    }
    return entries;
}

// Placeholders of an input ("%K0", say) replaced by the fixture's own texts,
// which an input cannot know in advance.
inline std::string Substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [placeholder, value] : values) {
        for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

// A scratch folder, removed when the process ends: program/, drive/ and
// outside/, with files of someone else's beside and outside the program
// folder.
class TScratch {
public:
    TScratch()
    {
        Root = RepeatableFolder(fs::temp_directory_path(), "va-fuzz") + "/";
        Program = Root + "program/";
        Drive = Root + "drive/";
        Outside = Root + "outside/";
    }
    ~TScratch()
    {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // Empties the three folders and puts the bystanders back.
    void Reset() const
    {
        for (const std::string& folder : {Program, Drive, Outside}) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            fs::create_directories(folder);
        }
        WriteFile(Program + "HELP.DAT", "the help pages");
        WriteFile(Program + "ENTITY.DAT", "[General]\r\nCountAll=1\r\n");
        WriteFile(Outside + "CHAVE.PRI", "a key file of someone else's");
        fs::create_directories(Outside + "sub");
        WriteFile(Outside + "sub/OLD.TXT", "old");
    }

    std::string Root, Program, Drive, Outside;
};

inline const char* const FixturePassword = "SENHA2024";

// A certificate as the storage file keeps it, with a real key file of one
// PBKDF2 iteration under FixturePassword.
struct TFixtureCertificate {
    std::string Id;
    std::string PrivateKey;     // DER
    std::string PublicKeyHex;   // 280 hex digits
    std::string InfoHex;        // 200 hex digits
    std::string KeyFileHex;
    std::string ResealedHex;    // another key file of the same key pair
};

inline std::string UpperHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// userInfo is the 100-byte block the key file carries.
inline TFixtureCertificate MakeFixtureCertificate(const std::string& id, const std::string& userInfo)
{
    TFixtureCertificate c;
    c.Id = id;
    c.PrivateKey = NewPrivateKeyDer();
    TKeyFileParts parts;
    parts.PrivateKeyDer = c.PrivateKey;
    parts.UserInfo = userInfo;
    parts.Notice = "Aviso.";
    c.PublicKeyHex = UpperHex(PublicKeyBlockOf(c.PrivateKey));
    c.InfoHex = UpperHex(userInfo);
    c.KeyFileHex = UpperHex(SealKeyFile(parts, FixturePassword));
    c.ResealedHex = UpperHex(SealKeyFile(parts, FixturePassword));
    return c;
}
