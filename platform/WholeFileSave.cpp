#include "WholeFileSave.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"
#include "UniqueFile.h"

void SaveWholeFile(const std::string& path, const std::string& bytes, const TWholeFileSave& options)
{
    const std::string folder = FolderOfPath(path);
    mode_t mode = options.Mode;
    struct stat old {};
    if (options.KeepStricterMode && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode &= old.st_mode;

    // A name of its own, not one made from the file's: that would be longer
    // than the file system takes once the file's name is near the limit.
    std::string temporary;
    const int fd = CreateUniqueFile(folder, kSavePrefix, options.Mode, temporary);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(errno));

    auto fail = [&](int reason) {
        ::unlink(temporary.c_str());
        throw EWriteError("Cannot write file \"" + path + "\". " + SysErrorMessage(reason));
    };

    // A file system without modes (a diskette's) may refuse this, which is
    // no reason to fail.
    if (options.KeepStricterMode)
        (void)::fchmod(fd, mode);
    if (!WriteAll(fd, bytes.data(), bytes.size()) || (options.Flush && ::fsync(fd) != 0)) {
        const int reason = errno;
        ::close(fd);
        fail(reason);
    }
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(reason));
    }
    // Only the folder's flush makes the new name durable; until then a power
    // cut may bring back the old file, so a save whose folder does not reach
    // the device is no save.
    if (options.Flush && !SyncFolder(folder))
        throw EWriteError("Cannot write file \"" + path + "\". " + SysErrorMessage(errno));
}
