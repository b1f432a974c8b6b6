#include "BackupFileOps.h"

#include <cstdio>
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
