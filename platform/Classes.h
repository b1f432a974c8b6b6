// Streams and string lists, the small part of a class library that the data
// store, the key media and the wiping code share. Streams carry bytes only;
// nothing here converts text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SysUtils.h"

using TStringList = std::vector<std::string>;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads or writes up to count bytes and returns how many moved.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();

    // Move exactly count bytes or raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    const std::string& Bytes() const { return FData; }
    void Clear();

private:
    std::string FData;
    std::size_t FPosition = 0;
};

// Open modes: one access mode, optionally combined with one sharing mode
// and with fmOpenNoFollow, which refuses (EFOpenError) a path that is a
// symbolic link instead of opening the file it names. fmCreate creates the
// file or truncates it and opens it for writing.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmOpenNoFollow = 0x0100,
    fmCreate = 0xFF00,
};

// A stream over an open file handle, which it owns and closes. Reads and
// writes go on through interruptions and short counts until count bytes
// moved, the end of the file or an error.
class THandleStream : public TStream {
public:
    explicit THandleStream(int handle = -1) : FHandle(handle) {}
    ~THandleStream() override;
    THandleStream(const THandleStream&) = delete;
    THandleStream& operator=(const THandleStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int Handle() const { return FHandle; }

protected:
    int FHandle;
};

// Writes every byte to the handle, going on after interruptions and short
// writes; false (errno set) when the system refuses the rest.
bool WriteAll(int handle, const void* data, std::size_t count);

// The folder part of a path, without its trailing "/" ("." for a bare name,
// "/" for a name right under the root).
std::string FolderOfPath(const std::string& path);

// Puts the folder's entries (a new name, a rename) on the device; false
// (errno set) when that fails. A folder its user may write but not read
// (mode 0300) cannot be opened for a flush at all, by this program or any
// other: its entries reach the device as the system writes them back, and
// that is no failure here.
bool SyncFolder(const std::string& folder);

// The fsync with which SyncFolder flushes the open folder. Tests put one in
// its place that fails, to see every save report it; nullptr brings back the
// system's.
using TFolderFlush = int (*)(int handle);
void SetFolderFlush(TFolderFlush flush);

class TFileStream : public THandleStream {
public:
    // Raises EFOpenError (or EFCreateError with fmCreate) with the system's reason.
    TFileStream(const std::string& fileName, unsigned mode);

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// The whole content of a file, or EFOpenError.
std::string ReadFileBytes(const std::string& fileName);
bool FileExists(const std::string& fileName);
