// Reading and writing archive volumes: a buffered reader that knows how many
// bytes are left (so that no length read from an archive makes it read or
// allocate past the end), a buffered writer that writes each volume under a
// temporary name until it is whole on the disk (TVolumeChain then gives it
// its own), and the temporary names that both sides leave beside real files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Classes.h"
#include "UniqueFile.h"

// Hidden names of our own in a folder, all starting with kOwnPrefix: the
// restore's staged files, the old files it keeps aside and its journal, and
// the backup's unfinished volumes. What a stopped process leaves under them
// is removed, or for a journal acted on, by the next run. The new copy that
// a save writes beside a file (kSavePrefix) starts with kOwnPrefix too, so
// that no restored file takes such a name, but none of the prefixes here
// matches it: the client's start clears a killed save's copy in the program
// folder, as its own leftover, not the backup.
inline constexpr const char* kOwnPrefix = ".~va-";
inline constexpr const char* kStagedPrefix = ".~va-restore-";
inline constexpr const char* kAsidePrefix = ".~va-aside-";
inline constexpr const char* kJournalName = ".~va-journal";
inline constexpr const char* kVolumePrefix = ".~va-backup-";

// The names in folder that start with one of the prefixes.
std::vector<std::string> NamesWithPrefix(const std::string& folder, std::initializer_list<const char*> prefixes);
// Removes the regular files of folder whose names start with one of the prefixes.
void RemoveLeftovers(const std::string& folder, std::initializer_list<const char*> prefixes);

DECLARE_EXCEPTION(EArchiveRead, EReadError);

// Reads one volume from the current position of a stream to its end.
class TArchiveInput {
public:
    explicit TArchiveInput(TStream& stream);

    // Exactly count bytes, or false (and nothing more is read) when fewer are left.
    bool Read(void* buffer, std::size_t count);
    bool ReadInt32(int32_t& value);
    bool Skip(int64_t count);
    int64_t Left() const { return FLeft; }

private:
    TStream& FStream;
    std::vector<unsigned char> FBuffer;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
    int64_t FLeft = 0;
};

// Writes one volume: to a file (under a temporary name beside it), to a
// stream the owner gave, or nowhere, counting bytes only.
class TArchiveOutput {
public:
    TArchiveOutput() = default;
    ~TArchiveOutput();
    TArchiveOutput(const TArchiveOutput&) = delete;
    TArchiveOutput& operator=(const TArchiveOutput&) = delete;

    // Each raises EFCreateError when the volume cannot be begun.
    void BeginFile(const std::string& path);
    void BeginStream(TStream& stream);
    void BeginCounting();

    // Raises EWriteError.
    void Write(const void* buffer, std::size_t count);
    void WriteInt32(int32_t value);
    // Bytes written to this volume so far.
    int64_t Position() const { return FPosition; }

    // Puts the volume on the disk (EWriteError). A file volume stays under
    // its temporary name, which is given back, for its owner to name; a
    // stream only gets what is still buffered, and "" comes back.
    std::string Commit();
    // Drops an unfinished volume file; never raises.
    void Abandon();

private:
    void FlushBuffer();

    enum class TTarget { None, File, Stream, Counting };
    TTarget FTarget = TTarget::None;
    int FHandle = -1;
    std::string FPath;
    std::string FTempPath;
    TStream* FStream = nullptr;
    std::vector<unsigned char> FBuffer;
    int64_t FPosition = 0;
};
