/*
 * Byte streams over a shared TStream interface: the base builds Size, and ReadBuffer and
 * WriteBuffer that throw on short transfers, from the virtual Read, Write and Seek. TMemoryStream
 * keeps bytes in a buffer, THandleStream works on a POSIX descriptor, and TFileStream opens that
 * descriptor from a name and mode flags. Free helpers write fully to a descriptor, find a path's
 * folder, flush a folder through a replaceable hook and read a whole file.
 */
#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PathNames.h"

int64_t TStream::Size()
{
    // The position is restored after measuring, so Size leaves the stream where it was.
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    // A zero count skips Read; any short read throws.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // A position past the end, left by Seek, reads as end of data.
    if (FPosition >= FData.size())
        return 0;
    const std::size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return 0;
    // Writing past the end grows the buffer, and resize zero-fills any gap before the position.
    if (FPosition + count > FData.size())
        FData.resize(FPosition + count);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    // For example, at position 10, Seek(-20, soCurrent) gives 0, and Seek(5, soEnd) on 8 bytes
    // gives 13.
    switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = static_cast<int64_t>(FPosition); break;
    case TSeekOrigin::soEnd: base = static_cast<int64_t>(FData.size()); break;
    }
    // A position past the end is allowed (a later write fills the gap with
    // zeros), one before the start is not.
    FPosition = static_cast<std::size_t>(std::max<int64_t>(0, base + offset));
    return static_cast<int64_t>(FPosition);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : FFileName(fileName)
{
    int flags = O_CLOEXEC;
    // fmCreate is matched against the whole mode, so a created file is never locked; otherwise the
    // low two bits choose the access.
    const bool create = mode == fmCreate;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
        // With O_NOFOLLOW the open fails when the last path component is a symbolic link.
        if (mode & fmOpenNoFollow)
            flags |= O_NOFOLLOW;
    }
    // The 0644 permissions apply only when the file is created.
    FHandle = ::open(fileName.c_str(), flags, 0644);
    if (FHandle < 0) {
        const int error = errno;
        if (create)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(error));
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(error));
    }
    struct stat info {};
    // Opening a directory for reading succeeds, so fstat catches it and reports EISDIR.
    if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(EISDIR));
    }
    // Sharing modes become advisory locks: exclusive for writers, shared for
    // readers that deny writing. Other programs that ignore them are not stopped.
    const unsigned share = mode & 0xF0;
    if (!create && (share == fmShareExclusive || share == fmShareDenyWrite)) {
        // A writer takes the exclusive lock even under deny-write, so no locked reader shares the
        // file while it is written; LOCK_NB makes a held lock fail the open at once.
        const int lock = (share == fmShareExclusive || (mode & 0x3) != fmOpenRead) ? LOCK_EX : LOCK_SH;
        if (::flock(FHandle, lock | LOCK_NB) != 0) {
            const int error = errno;
            ::close(FHandle);
            FHandle = -1;
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(error));
        }
    }
}

THandleStream::~THandleStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::size_t THandleStream::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
    // Retries after EINTR and stops at end of file or an error, so a return below count is the
    // only sign of either.
    while (done < count) {
        const ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t THandleStream::Write(const void* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    return ::lseek(FHandle, offset, whence);
}

bool WriteAll(int handle, const void* data, std::size_t count)
{
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::write(handle, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero-byte write sets no errno, so EIO gives the caller a reason.
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOfPath(const std::string& path)
{
    // "a/b" gives "a", "/c" gives "/", and "c" gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// When set, SyncFolder calls this hook in place of fsync.
TFolderFlush FolderFlush = nullptr;

}  // namespace

void SetFolderFlush(TFolderFlush flush)
{
    FolderFlush = flush;
}

bool SyncFolder(const std::string& folder)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for lack of permission counts as synced; any other failure
    // returns false with errno set.
    if (handle < 0)
        return errno == EACCES;
    const bool synced = (FolderFlush ? FolderFlush(handle) : ::fsync(handle)) == 0;
    // The flush's errno is kept across close so the caller sees why it failed.
    const int reason = errno;
    ::close(handle);
    errno = reason;
    return synced;
}

std::string ReadFileBytes(const std::string& fileName)
{
    // Deny-write takes a shared lock, so writers using these locks cannot hold the file during the
    // read.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        // Read returns 0 both at end of file and on an error, and either ends the loop.
        const std::size_t n = stream.Read(chunk, sizeof chunk);
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    return bytes;
}

bool FileExists(const std::string& fileName)
{
    return IsRegularFile(fileName);
}
