#include "ClientLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetryPause{50};
// The lock file's content while its holder ends for a restart; empty
// otherwise.
constexpr char kRestartMark[] = "restart\n";
constexpr std::size_t kRestartMarkLength = sizeof kRestartMark - 1;

bool TryLock(int handle)
{
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool MarkedForRestart(int handle)
{
    char text[kRestartMarkLength + 1];
    ssize_t count = 0;
    do
        count = ::pread(handle, text, sizeof text, 0);
    while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(kRestartMarkLength) && std::memcmp(text, kRestartMark, kRestartMarkLength) == 0;
}

int OpenLockFile(const std::string& path)
{
    // Never through a link, and never blocked by something that is not a
    // file (a named pipe put there). Open for writing, so that the holder
    // can mark it; a lock file this user may only read still locks.
    constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int handle = ::open(path.c_str(), O_RDWR | flags, 0600);
    if (handle < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        handle = ::open(path.c_str(), O_RDONLY | flags, 0600);
    return handle;
}

}  // namespace

TClientLock::TClientLock(const std::string& folder, std::chrono::milliseconds wait,
                         std::chrono::milliseconds restartWait)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kClientLockName;
    // A lock file that cannot be made or is not a file leaves the client
    // without the lock, as the restore goes on without its folder lock: the
    // data files decide then whether it can work.
    const int handle = OpenLockFile(path);
    if (handle < 0)
        return;
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (TryLock(handle)) {
            FHandle = handle;
            // The mark of the client that ended for this start, or of one
            // killed after it marked: it is no longer true.
            if (::fstat(handle, &info) == 0 && info.st_size > 0)
                (void)!::ftruncate(handle, 0);
            return;
        }
        if (errno != EWOULDBLOCK)
            break;
        // Looked at again each time: the holder may mark itself meanwhile.
        const auto allowed = MarkedForRestart(handle) ? restartWait : wait;
        if (std::chrono::steady_clock::now() - start >= allowed) {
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

bool TClientLock::MarkEndingForRestart()
{
    if (FHandle < 0)
        return false;
    ssize_t count = 0;
    do
        count = ::pwrite(FHandle, kRestartMark, kRestartMarkLength, 0);
    while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(kRestartMarkLength) && ::ftruncate(FHandle, kRestartMarkLength) == 0;
}
