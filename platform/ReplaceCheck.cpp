#include "ReplaceCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"
#include "SysUtils.h"
#include "UniqueFile.h"

namespace {

[[noreturn]] void FailFor(const std::string& path, int reason)
{
    throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(reason));
}

// An immutable or append-only file cannot be renamed over, whoever asks.
// A file system that keeps no such attributes (or a FUSE one that answers
// the question with an error) has none set.
bool FixedInPlace(const std::string& path)
{
    // Never through a link (the save replaces the link itself), and a fifo
    // in the file's place cannot stall the open.
    const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    int flags = 0;
    const bool fixed = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(handle);
    return fixed;
}

}  // namespace

void CheckFileReplaceable(const std::string& path)
{
    // The folder is asked by doing what the save does there: access(W_OK)
    // answers yes for root on a read-only mount, and some FUSE file systems
    // answer it wrongly either way.
    std::string probe;
    const int handle = CreateUniqueFile(FolderOfPath(path), kSavePrefix, S_IRUSR | S_IWUSR, probe);
    if (handle < 0)
        FailFor(path, errno);
    ::close(handle);
    // A folder that takes new names but gives none up (append-only) fails
    // the save's rename, which takes the old file's name away.
    if (::unlink(probe.c_str()) != 0)
        FailFor(path, errno);
    if (FixedInPlace(path))
        FailFor(path, EPERM);
}
