#include "VolumeChain.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveFormat.h"
#include "ArchiveStreams.h"
#include "BackupFileOps.h"
#include "Classes.h"

namespace {

[[noreturn]] void Fail(const std::string& path, int reason)
{
    throw EWriteError("Cannot write to \"" + path + "\". " + SysErrorMessage(reason));
}

// The folder's entries on the disk: only then are the volumes' new names
// durable. False (errno set) when the flush fails. A folder its user may
// write but not read cannot be opened for a flush at all; the system writes
// its entries back in its own time, and that is no failure.
bool FlushFolder(const std::string& folder)
{
    return BackupFlushFolder(folder) || errno == EACCES;
}

}  // namespace

bool TVolumeChain::TIdentity::operator==(const TIdentity& other) const
{
    return Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
}

TVolumeChain::TVolumeChain(std::string archiveName, bool removable)
    : FArchive(std::move(archiveName)), FFolder(FolderOfPath(FArchive)), FRemovable(removable)
{
}

TVolumeChain::~TVolumeChain()
{
    if (!FComplete)
        Abandon();
}

std::string TVolumeChain::Name(int volume) const
{
    return volume == 1 ? FArchive : VolumeFileName(FArchive, volume);
}

bool TVolumeChain::IdentityOf(const std::string& path, TIdentity& identity)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return true;
}

bool TVolumeChain::IsVolume(const std::string& path)
{
    // A further volume starts with the marker of a data section; any other
    // file of such a name is no volume, and not ours to remove.
    const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    struct stat info {};
    char start[sizeof kSectionMarker] = {};
    const bool volume = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
                        ::read(handle, start, sizeof start) == static_cast<ssize_t>(sizeof start) &&
                        std::memcmp(start, kSectionMarker, sizeof start) == 0;
    ::close(handle);
    return volume;
}

bool TVolumeChain::OnSameMedium() const
{
    // The folder alone could be another medium's under the same mount
    // point; the volume placed last, unchanged, is ours.
    TIdentity folder, volume;
    return !FPlaced.empty() && IdentityOf(FFolder, folder) && folder.Device == FFolderIdentity.Device &&
           folder.Inode == FFolderIdentity.Inode && IdentityOf(Name(FPlaced.back().first), volume) &&
           volume == FPlaced.back().second;
}

void TVolumeChain::Add(int volume, const std::string& temporaryPath)
{
    FPending.emplace_back(volume, temporaryPath);
}

void TVolumeChain::BeforeChange()
{
    // The medium may go with the volumes on it: there they need their names.
    if (FRemovable)
        Place(false);
}

void TVolumeChain::AfterChange()
{
    if (FRemovable && !FPlaced.empty() && !OnSameMedium()) {
        // Another medium: what went to the one before stays there as it is.
        FPlaced.clear();
        FAside.clear();
    }
}

void TVolumeChain::Complete()
{
    Place(true);
    FComplete = true;
}

void TVolumeChain::MoveAside(const std::string& path, bool keepName)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return;
    const std::string aside = UniqueName(FFolder, kVolumePrefix);
    // A second name keeps the file under its own until the new one takes
    // it over in one step; where the file system has no hard links, the
    // file moves.
    if (!(keepName && S_ISREG(info.st_mode) && ::link(path.c_str(), aside.c_str()) == 0) &&
        BackupRename(path, aside) != 0)
        Fail(path, errno);
    FAside.emplace_back(path, aside);
}

void TVolumeChain::Place(bool last)
{
    if (FPending.empty())
        return;
    std::sort(FPending.begin(), FPending.end());
    const int end = FPending.back().first;
    if (FPlaced.empty() && !IdentityOf(FFolder, FFolderIdentity))
        Fail(FArchive, errno);
    if (FPending.size() > 1) {
        // Several volumes change their names: the files at those names leave
        // them first, the first volume's first, so that at no moment does a
        // new volume follow an old one.
        for (const auto& pending : FPending)
            MoveAside(Name(pending.first), false);
    } else {
        // One volume: what it replaces stays at hand, should the backup not
        // complete on this medium after a prompt, or should the new name not
        // reach the device.
        MoveAside(Name(end), true);
    }
    // Nor may a volume of an earlier archive follow the new ones.
    if (!last && end < kLastVolume && IsVolume(Name(end + 1)))
        MoveAside(Name(end + 1), false);
    // The new volumes take their names from the end, the first one last.
    while (!FPending.empty()) {
        const auto [volume, path] = FPending.back();
        if (BackupRename(path, Name(volume)) != 0)
            Fail(Name(volume), errno);
        FPending.pop_back();
        TIdentity identity;
        IdentityOf(Name(volume), identity);
        FPlaced.emplace_back(volume, identity);
    }
    // Until the names are on the device the archive is not made, and a
    // medium taken out now could hold the earlier files under them: the
    // failure takes the new volumes back.
    if (!FlushFolder(FFolder))
        Fail(FArchive, errno);
    if (!last)
        return;
    // Volumes of an earlier, longer archive of the name lead nowhere now;
    // they go, and so do the files the new volumes replaced.
    for (int volume = end + 1; volume <= kLastVolume; ++volume) {
        if (IsVolume(Name(volume)))
            ::unlink(Name(volume).c_str());
    }
    for (const auto& moved : FAside)
        ::unlink(moved.second.c_str());
    FAside.clear();
    FPlaced.clear();
    // Only what the new archive replaced goes here, and it names nothing
    // the archive needs: should the removals not reach the device, what a
    // power cut brings back is what the next backup clears.
    FlushFolder(FFolder);
}

void TVolumeChain::Abandon()
{
    for (const auto& pending : FPending)
        ::unlink(pending.second.c_str());
    FPending.clear();
    // Files moved aside before any volume took its name on this medium were
    // moved by the step that failed, with no prompt since: they are here.
    if (!FRemovable || FPlaced.empty() || OnSameMedium()) {
        std::sort(FPlaced.begin(), FPlaced.end(),
                  [](const auto& one, const auto& other) { return one.first < other.first; });
        for (const auto& placed : FPlaced)
            ::unlink(Name(placed.first).c_str());
        // What left its name comes back in the reverse order, the earlier
        // archive's first volume last. One that still has its name, as its
        // new volume never took it, loses only its second one: a rename
        // between two names of one file leaves both.
        for (auto it = FAside.rbegin(); it != FAside.rend(); ++it) {
            TIdentity at, aside;
            if (IdentityOf(it->first, at) && IdentityOf(it->second, aside) && at.Device == aside.Device &&
                at.Inode == aside.Inode)
                ::unlink(it->second.c_str());
            else
                BackupRename(it->second, it->first);
        }
        // On a failure's way out already; the next backup clears what a
        // power cut may bring back.
        FlushFolder(FFolder);
    }
    FPlaced.clear();
    FAside.clear();
}
