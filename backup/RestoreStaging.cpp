#include "RestoreStaging.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveStreams.h"
#include "BackupFileOps.h"

THandleStream::~THandleStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::size_t THandleStream::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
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

bool THandleStream::Close()
{
    const int handle = FHandle;
    FHandle = -1;
    return handle < 0 || BackupClose(handle) == 0;
}

TRestoreStaging::~TRestoreStaging()
{
    Discard();
}

void TRestoreStaging::CleanFolder(const std::string& folder)
{
    if (!FCleanedFolders.insert(folder).second)
        return;
    RemoveLeftovers(folder, {kStagedPrefix, kAsidePrefix});
}

bool TRestoreStaging::MakeFolders(const std::string& target)
{
    std::string folder = FolderOfPath(target);
    if (FFolders.count(folder) != 0)
        return true;
    const std::string targetFolder = folder;
    std::vector<std::string> missing;
    struct stat info {};
    while (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        missing.push_back(folder);
        const std::string parent = FolderOfPath(folder);
        if (parent == folder)
            return false;
        folder = parent;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0)
            FMadeFolders.push_back(*it);
        else if (errno != EEXIST)
            return false;
    }
    if (!missing.empty() && (::stat(targetFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return false;
    FFolders.insert(targetFolder);
    return true;
}

int TRestoreStaging::Stage(const std::string& target, std::size_t& index)
{
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(EISDIR));
    std::string path;
    const int handle = CreateUniqueFile(FolderOfPath(target), kStagedPrefix, 0600, path);
    if (handle < 0)
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    // A replaced file keeps its permissions; a new one stays private to the
    // user, as the data it holds may be key files.
    if (exists && S_ISREG(old.st_mode))
        ::fchmod(handle, old.st_mode & 0777);

    for (TStaged& staged : FStaged) {
        if (!staged.Dropped && staged.Target == target) {
            ::unlink(staged.Path.c_str());
            staged.Dropped = true;
        }
    }
    FStaged.push_back({target, path, false});
    index = FStaged.size() - 1;
    return handle;
}

int TRestoreStaging::OpenAgain(std::size_t index) const
{
    if (index >= FStaged.size() || FStaged[index].Dropped)
        return -1;
    const int handle = ::open(FStaged[index].Path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    return handle;
}

int TRestoreStaging::StagedCount() const
{
    return static_cast<int>(std::count_if(FStaged.begin(), FStaged.end(), [](const TStaged& s) { return !s.Dropped; }));
}

void TRestoreStaging::PutBack(std::vector<TReplaced>& replaced)
{
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (it->Aside.empty())
            ::unlink(it->Target.c_str());
        else
            BackupRename(it->Aside, it->Target);
    }
    replaced.clear();
}

bool TRestoreStaging::Commit(std::string& reason)
{
    FCommitted = 0;
    // The staged data goes to the disk in one step for all files, before any
    // name changes: one file-system sync costs far less than one per file.
    std::set<std::string> folders;
    for (const TStaged& staged : FStaged) {
        if (!staged.Dropped)
            folders.insert(FolderOfPath(staged.Target));
    }
    for (const std::string& folder : folders) {
        const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0 || BackupSyncFileSystem(handle) != 0) {
            reason = SysErrorMessage(errno);
            if (handle >= 0)
                ::close(handle);
            return false;
        }
        ::close(handle);
    }

    std::vector<TReplaced> replaced;
    for (auto it = FStaged.rbegin(); it != FStaged.rend(); ++it) {
        if (it->Dropped)
            continue;
        const std::string folder = FolderOfPath(it->Target);
        struct stat old {};
        TReplaced step{it->Target, {}};
        bool linked = false;
        if (::lstat(it->Target.c_str(), &old) == 0) {
            // A second name for the old file keeps it whole and in place
            // until the new one takes over its name in one step.
            for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
                step.Aside = UniqueName(folder, kAsidePrefix);
                if (::link(it->Target.c_str(), step.Aside.c_str()) == 0)
                    linked = true;
                else if (errno != EEXIST)
                    break;
            }
            if (!linked && BackupRename(it->Target, step.Aside) != 0) {
                // A file system without hard links: the old file moves aside.
                reason = SysErrorMessage(errno);
                PutBack(replaced);
                return false;
            }
        }
        if (BackupRename(it->Path, it->Target) != 0) {
            reason = SysErrorMessage(errno);
            if (linked)
                ::unlink(step.Aside.c_str());
            else if (!step.Aside.empty())
                BackupRename(step.Aside, it->Target);
            PutBack(replaced);
            return false;
        }
        replaced.push_back(step);
    }

    for (const TReplaced& step : replaced) {
        if (!step.Aside.empty())
            ::unlink(step.Aside.c_str());
    }
    for (const std::string& folder : folders) {
        const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle >= 0) {
            BackupFlush(handle);
            ::close(handle);
        }
    }
    FCommitted = static_cast<int>(replaced.size());
    FStaged.clear();
    FMadeFolders.clear();
    return true;
}

void TRestoreStaging::Discard()
{
    for (const TStaged& staged : FStaged) {
        if (!staged.Dropped)
            ::unlink(staged.Path.c_str());
    }
    FStaged.clear();
    for (auto it = FMadeFolders.rbegin(); it != FMadeFolders.rend(); ++it)
        ::rmdir(it->c_str());
    FMadeFolders.clear();
}
