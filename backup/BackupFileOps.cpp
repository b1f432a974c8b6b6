/*
 * Sends each file-system call of the backup through one process-wide table: a wrapper calls the
 * table's member when one is set and the system call otherwise, so either way the answer is 0 or
 * -1 with errno set.
 */
#include "BackupFileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

TBackupFileOps& Ops()
{
    static TBackupFileOps ops;
    return ops;
}

}  // namespace

void SetBackupFileOps(TBackupFileOps ops)
{
    Ops() = std::move(ops);
}

int BackupRename(const std::string& from, const std::string& to)
{
    if (Ops().Rename)
        return Ops().Rename(from, to);
    return std::rename(from.c_str(), to.c_str());
}

int BackupFlush(int handle)
{
    if (Ops().Flush)
        return Ops().Flush(handle);
    return ::fsync(handle);
}

bool BackupFlushFolder(const std::string& folder)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool flushed = BackupFlush(handle) == 0;
    // The flush's errno is kept across close, which may change it, so a false return reports why
    // the flush failed.
    const int reason = errno;
    ::close(handle);
    errno = reason;
    return flushed;
}

int BackupSyncFileSystem(int handle)
{
    if (Ops().SyncFileSystem)
        return Ops().SyncFileSystem(handle);
    return ::syncfs(handle);
}

int BackupClose(int handle)
{
    if (Ops().Close)
        return Ops().Close(handle);
    return ::close(handle);
}

int BackupUnlink(const std::string& path)
{
    if (Ops().Unlink)
        return Ops().Unlink(path);
    return ::unlink(path.c_str());
}
