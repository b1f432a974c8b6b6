#include "ClientLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetryPause{50};

bool TryLock(int handle)
{
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

TClientLock::TClientLock(const std::string& folder, std::chrono::milliseconds wait)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kClientLockName;
    // Never through a link, and never blocked by something that is not a
    // file (a named pipe put there). A lock file that cannot be made or is
    // not a file leaves the client without the lock, as the restore goes on
    // without its folder lock: the data files decide then whether it can work.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (handle < 0)
        return;
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (TryLock(handle)) {
            FHandle = handle;
            return;
        }
        if (errno != EWOULDBLOCK)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            FBusy = true;
            break;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    ::close(handle);
}

TClientLock::~TClientLock()
{
    if (FHandle >= 0)
        ::close(FHandle);
}
