#include "NoReplaceMove.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"

namespace {

// A rename or a new name is durable only once its folder is on the device;
// 0 or the errno of the flush.
int SyncFolderOf(const std::string& path)
{
    return SyncFolder(FolderOfPath(path)) ? 0 : errno;
}

// Both folders of a move; the first failure's errno.
int SyncFoldersOf(const std::string& target, const std::string& source)
{
    const int error = SyncFolderOf(target);
    const int sourceError = SyncFolderOf(source);
    return error != 0 ? error : sourceError;
}

// Takes back a move whose names could not be put on the device: the file
// goes back to source and target is free again, as after any other failure.
void MoveBack(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, source.c_str(), RENAME_NOREPLACE) != 0 &&
        ::link(target.c_str(), source.c_str()) != 0)
        return;
    ::unlink(target.c_str());
    SyncFoldersOf(source, target);
}

void Discard(const TDiscardFile& discard, const std::string& path) noexcept
{
    if (discard) {
        try {
            discard(path);
            return;
        } catch (...) {
        }
    }
    ::unlink(path.c_str());
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// 0 when every byte of in reached out and out is on the device.
int CopyBytes(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n)))
            return errno;
    }
    return ::fsync(out) == 0 ? 0 : errno;
}

// The file systems that cannot rename without replacing, nor make a second
// name (FAT among them), answer with one of these.
bool RefusedByFileSystem(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

}  // namespace

int MoveFileByCopy(const std::string& source, const std::string& target, const TDiscardFile& discard)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat from {};
    if (::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
        const int error = S_ISREG(from.st_mode) ? errno : EINVAL;
        ::close(in);
        return error;
    }
    const mode_t mode = from.st_mode & 0777;
    // O_EXCL makes the refusal of an existing target part of the creation
    // itself: no file that appears meanwhile is ever overwritten.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    // Past the umask, to the source's own bits; a file system without modes
    // (FAT) refuses that, and its files simply keep what it gives them.
    ::fchmod(out, mode);
    int error = CopyBytes(in, out);
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        Discard(discard, target);
        return error;
    }
    if (const int flushError = SyncFolderOf(target); flushError != 0) {
        Discard(discard, target);
        return flushError;
    }
    Discard(discard, source);
    // The source is gone by now; a failure that leaves the copy as well
    // keeps the promise that a failed move leaves nothing new at target.
    if (const int flushError = SyncFolderOf(source); flushError != 0) {
        Discard(discard, target);
        return flushError;
    }
    return 0;
}

int MoveFileNoReplace(const std::string& source, const std::string& target, const TDiscardFile& discard)
{
    struct stat from {};
    if (::lstat(source.c_str(), &from) != 0)
        return errno;
    if (!S_ISREG(from.st_mode))
        return EINVAL;
    struct stat to {};
    if (::lstat(target.c_str(), &to) == 0)
        return SameFile(from, to) ? 0 : EEXIST;
    if (errno != ENOENT)
        return errno;

    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        const int flushError = SyncFoldersOf(target, source);
        if (flushError != 0)
            MoveBack(source, target);
        return flushError;
    }
    int error = errno;
    if (error == EXDEV)
        return MoveFileByCopy(source, target, discard);
    if (!RefusedByFileSystem(error))
        return error;

    if (::link(source.c_str(), target.c_str()) == 0) {
        if (::unlink(source.c_str()) != 0) {
            error = errno;
            ::unlink(target.c_str());
            return error;
        }
        const int flushError = SyncFoldersOf(target, source);
        if (flushError != 0)
            MoveBack(source, target);
        return flushError;
    }
    error = errno;
    if (error == EXDEV || error == EMLINK || RefusedByFileSystem(error))
        return MoveFileByCopy(source, target, discard);
    return error;
}
