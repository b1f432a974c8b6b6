// What the archive tests share: files of known content, a folder's content
// to compare before and after, archive bytes written by hand for the cases no
// writer makes, and a reader of our own that takes an archive apart, so that
// the layout is checked by something other than the component's own reader.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "BackupFile.h"
#include "Classes.h"
#include "TempFolder.h"

namespace archive_test {

namespace fs = std::filesystem;

inline std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Text that compresses as a data file does.
inline std::string TextBytes(std::size_t count, unsigned seed)
{
    std::string text;
    unsigned n = seed;
    while (text.size() < count) {
        text += "[Section" + std::to_string(n % 97) + "]\r\nKey" + std::to_string(n % 13) + "=" +
                std::to_string(n * 2654435761u) + "\r\n";
        ++n;
    }
    text.resize(count);
    return text;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// Every file, folder and link under folder, by relative path: a file by its
// bytes, a link by its target, a folder by a mark.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> content;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (auto it = fs::recursive_directory_iterator(prefix); it != fs::recursive_directory_iterator(); ++it) {
        // By name, a link too: a relative path worked out on the disk would
        // be the path of what the link names.
        const std::string relative = it->path().string().substr(prefix.size());
        if (it->is_symlink())
            content[relative] = "link -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            content[relative] = "<folder>";
        else
            content[relative] = ReadFileBytes(it->path().string());
    }
    return content;
}

inline void SetModified(const std::string& path, std::time_t time)
{
    struct timespec times[2] = {{time, 0}, {time, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::time_t Modified(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtime;
}

inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Archive bytes put together by hand.
class TArchiveBytes {
public:
    TArchiveBytes& Int(int32_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            FBytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    TArchiveBytes& Raw(const std::string& bytes)
    {
        FBytes += bytes;
        return *this;
    }
    TArchiveBytes& Header(int32_t total, int32_t count, const std::string& title = "")
    {
        return Int(static_cast<int32_t>(title.size())).Raw(title).Int(total).Int(count);
    }
    TArchiveBytes& Name(const std::string& name) { return Int(static_cast<int32_t>(name.size())).Raw(name); }
    TArchiveBytes& Entry(const std::string& name, int32_t date = 0x58000000) { return Name(name).Int(date); }
    TArchiveBytes& Marker() { return Raw(std::string("EC2\0", 4)); }
    // A compressed chunk of the data (level 1, as the component writes).
    TArchiveBytes& Compressed(const std::string& data) { return Stream(Compress(data)); }
    TArchiveBytes& Stream(const std::string& stream)
    {
        return Int(static_cast<int32_t>(stream.size())).Raw(stream);
    }
    TArchiveBytes& Stored(const std::string& data) { return Int(-static_cast<int32_t>(data.size())).Raw(data); }
    TArchiveBytes& Zero() { return Int(0); }
    // An entry whose data is one section of compressed chunks of 16384 bytes.
    TArchiveBytes& File(const std::string& name, const std::string& data, int32_t date = 0x58000000)
    {
        Entry(name, date).Marker();
        for (std::size_t at = 0; at < data.size(); at += 16384)
            Compressed(data.substr(at, 16384));
        return Zero();
    }
    const std::string& Bytes() const { return FBytes; }

    static std::string Compress(const std::string& data, int level = 1)
    {
        uLongf size = compressBound(data.size());
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), level);
        out.resize(size);
        return out;
    }

private:
    std::string FBytes;
};

// One archive taken apart by a reader of the tests' own.
struct TParsedChunk {
    int32_t Length = 0;
    std::string Payload;
};
struct TParsedSection {
    std::vector<TParsedChunk> Chunks;
};
struct TParsedEntry {
    std::string Name;
    int32_t Date = 0;
    std::vector<TParsedSection> Sections;  // more than one across volumes
};
struct TParsedArchive {
    std::string Title;
    int32_t Total = 0;
    int32_t Count = 0;
    std::vector<TParsedEntry> Entries;
    std::vector<std::string> VolumeChanges;
    bool Ended = false;
};

class TArchiveParser {
public:
    // Walks the volumes of the archive file (further volumes found by name).
    static TParsedArchive ParseFile(const std::string& archive)
    {
        TParsedArchive parsed;
        std::vector<std::string> volumes{ReadFileBytes(archive)};
        TArchiveParser parser(volumes.front());
        parser.Header(parsed);
        parser.Entries(parsed, archive);
        return parsed;
    }

private:
    explicit TArchiveParser(std::string bytes) : FBytes(std::move(bytes)) {}

    int32_t Int()
    {
        if (FAt + 4 > FBytes.size())
            throw std::runtime_error("archive cut short");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(FBytes[FAt + i])) << (8 * i);
        FAt += 4;
        return static_cast<int32_t>(v);
    }
    std::string Take(std::size_t count)
    {
        if (FAt + count > FBytes.size())
            throw std::runtime_error("archive cut short");
        std::string out = FBytes.substr(FAt, count);
        FAt += count;
        return out;
    }
    void Header(TParsedArchive& parsed)
    {
        parsed.Title = Take(static_cast<std::size_t>(Int()));
        parsed.Total = Int();
        parsed.Count = Int();
    }
    TParsedSection Section()
    {
        if (Take(4) != std::string("EC2\0", 4))
            throw std::runtime_error("no section marker");
        TParsedSection section;
        for (int32_t length = Int(); length != 0; length = Int())
            section.Chunks.push_back({length, Take(static_cast<std::size_t>(std::abs(length)))});
        return section;
    }
    void Entries(TParsedArchive& parsed, const std::string& archive)
    {
        for (;;) {
            const int32_t length = Int();
            if (length == 0) {
                parsed.Ended = FAt == FBytes.size();
                return;
            }
            const std::string name = Take(static_cast<std::size_t>(length));
            if (name.rfind("NEXT:DISK", 0) == 0) {
                if (FAt != FBytes.size())
                    throw std::runtime_error("a volume change that is not the end of its volume");
                parsed.VolumeChanges.push_back(name);
                const std::string stem = archive.substr(0, archive.find_last_of('.'));
                FBytes = ReadFileBytes(stem + "." + name.substr(9));
                FAt = 0;
                parsed.Entries.back().Sections.push_back(Section());
                continue;
            }
            TParsedEntry entry;
            entry.Name = name;
            entry.Date = Int();
            entry.Sections.push_back(Section());
            parsed.Entries.push_back(entry);
        }
    }

    std::string FBytes;
    std::size_t FAt = 0;
};

inline std::string Inflate(const std::string& stream)
{
    std::string out(16384, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                   stream.size()) != Z_OK)
        throw std::runtime_error("chunk does not inflate");
    out.resize(size);
    return out;
}

// A file's data put together from the chunks of its entry.
inline std::string EntryData(const TParsedEntry& entry)
{
    std::string data;
    for (const TParsedSection& section : entry.Sections)
        for (const TParsedChunk& chunk : section.Chunks)
            data += chunk.Length > 0 ? Inflate(chunk.Payload) : chunk.Payload;
    return data;
}

// The names in a folder made by the component itself (staged files, files
// kept aside, unfinished volumes): none may be left after a run.
inline std::vector<std::string> TemporaryNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".~va-", 0) == 0)
            names.push_back(it->path().string());
    }
    return names;
}

// When VA_TEST_ARTIFACTS names a folder: the archive's volumes, each by its
// name, and a copy of the files it holds under files/, in a subfolder.
inline void KeepArtifacts(const std::string& subfolder, const std::vector<std::string>& volumes,
                          const std::vector<std::string>& files)
{
    const char* root = std::getenv("VA_TEST_ARTIFACTS");
    if (!root || !*root)
        return;
    const fs::path folder = fs::path(root) / subfolder;
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
    for (const std::string& volume : volumes)
        fs::copy_file(volume, folder / fs::path(volume).filename(), fs::copy_options::overwrite_existing);
    for (const std::string& file : files)
        fs::copy_file(file, folder / "files" / fs::path(file).filename(), fs::copy_options::overwrite_existing);
}

// Records what a run reports.
struct TRunLog {
    std::vector<std::pair<std::string, int>> Progress;
    std::vector<int> Errors;
    std::vector<std::string> ErrorTexts;
    std::vector<int> DiskPrompts;

    void Attach(TBackupFile& backup)
    {
        backup.OnProgress = [this](TBackupFile*, const std::string& name, TPercentage percent, bool&) {
            Progress.emplace_back(name, percent);
        };
        backup.OnError = [this](TBackupFile*, int code, const std::string& text) {
            Errors.push_back(code);
            ErrorTexts.push_back(text);
        };
        backup.OnNeedDisk = [this](TBackupFile*, uint16_t disk, bool&) { DiskPrompts.push_back(disk); };
    }
};

// Runs the work in a child process until it calls the stop function it is
// given, kills the child there and returns once it is gone: true when it got
// there and was killed, false when it ended on its own.
inline bool KillIfItGetsWhere(const std::function<void(const std::function<void()>& stopHere)>& work)
{
    int ready[2];
    if (::pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe to the child";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        ADD_FAILURE() << "no child";
        return false;
    }
    if (child == 0) {
        ::close(ready[0]);
        const std::function<void()> stopHere = [fd = ready[1]] {
            const char byte = 1;
            (void)!::write(fd, &byte, 1);
            for (;;)
                ::pause();
        };
        try {
            work(stopHere);
        } catch (...) {
        }
        ::_exit(3);  // never reached the point: the parent sees no byte
    }
    ::close(ready[1]);
    char byte = 0;
    const bool reached = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (reached)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WIFSIGNALED(status) != 0, reached);
    return reached;
}

// The same for work that must get to the point.
inline void KillWhere(const std::function<void(const std::function<void()>& stopHere)>& work)
{
    ASSERT_TRUE(KillIfItGetsWhere(work)) << "the child did not reach the point where it is killed";
}

}  // namespace archive_test
