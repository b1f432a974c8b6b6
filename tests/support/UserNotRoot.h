// Runs a check in a child process as a user who is not root: root passes
// every permission check of the file system, so a folder of mode 0300 is
// one it can list all the same. The paths handed over become that user's
// first, so that the child may change them.
#pragma once

#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The child's exit code when this process can take no other identity.
inline constexpr int kNoUserNotRoot = 125;

// The child's exit code: what check returned, 126 when it raised.
inline int RunAsUserNotRoot(const std::vector<std::string>& handOver, const std::function<int()>& check)
{
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        for (const std::string& path : handOver) {
            if (::chown(path.c_str(), kNobody, kNobody) != 0)
                return kNoUserNotRoot;
        }
    }
    const pid_t child = ::fork();
    if (child < 0)
        return kNoUserNotRoot;
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(kNoUserNotRoot);
        // A temporary folder below one only root may enter is out of reach.
        for (const std::string& path : handOver) {
            if (::access(path.c_str(), F_OK) != 0)
                ::_exit(kNoUserNotRoot);
        }
        // _exit: the child must not run the destructors of the parent's
        // objects, such as the temporary folder's removal.
        try {
            ::_exit(check());
        } catch (...) {
            ::_exit(126);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
