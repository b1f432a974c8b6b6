// A folder in which nobody can make a file, root included: the immutable
// attribute when the tests run as root (who ignores mode bits), else the
// mode bits. Undone when the object goes. Where neither works (a file system
// without the attribute), Effective() is false and the test skips that case.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string FFolder;
    bool FImmutable = false;
    bool FModeSet = false;
    bool FEffective = false;
};
