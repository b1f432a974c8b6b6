#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sets or clears inode attributes (immutable, append-only) of a file or a
// folder; false where the file system or the user cannot.
inline bool SetInodeFlags(const std::string& file, int flags, bool on)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int current = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
    if (ok) {
        current = on ? (current | flags) : (current & ~flags);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
    }
    ::close(fd);
    return ok;
}

// A folder in which nobody can make a file, root included: the immutable
// attribute when the tests run as root (who ignores mode bits), else the
// mode bits. Undone when the object goes. Where neither works (a file system
// without the attribute), Effective() is false and the test skips that case.
class TUnwritable {
public:
    explicit TUnwritable(std::string folder) : FFolder(std::move(folder))
    {
        if (::geteuid() == 0)
            FImmutable = SetImmutable(true);
        else
            FModeSet = ::chmod(FFolder.c_str(), 0555) == 0;
        const std::string probe = FFolder + "/.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        FEffective = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~TUnwritable()
    {
        if (FImmutable)
            SetImmutable(false);
        if (FModeSet)
            ::chmod(FFolder.c_str(), 0755);
    }
    TUnwritable(const TUnwritable&) = delete;
    TUnwritable& operator=(const TUnwritable&) = delete;

    bool Effective() const { return FEffective; }

private:
    bool SetImmutable(bool on) const { return SetInodeFlags(FFolder, FS_IMMUTABLE_FL, on); }

    std::string FFolder;
    bool FImmutable = false;
    bool FModeSet = false;
    bool FEffective = false;
};
