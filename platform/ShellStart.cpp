#include "ShellStart.h"

#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "SysUtils.h"

#include <utility>

extern char** environ;

namespace {

TShellLauncher& Launcher()
{
    static TShellLauncher launcher;
    return launcher;
}

// 0, or the error number of the failed start.
int SpawnDetached(const std::string& file, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0)
        return error;
    posix_spawnattr_t attributes;
    error = posix_spawnattr_init(&attributes);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    error = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // The started program must not inherit what the GUI toolkit blocked or
    // ignored in this process, and gets a session of its own so that it is no
    // part of this process's group when this one ends.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes,
                                         POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) {
        std::string path = file;
        char* argv[] = {path.data(), nullptr};
        pid_t child = 0;
        // A program that cannot be run (missing, not executable, a folder
        // that is not there) is reported here: the C library waits for the
        // child's exec before it returns.
        error = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

void ShellOpen(const std::string& file, const std::string& folder)
{
    // The result is ignored on purpose: the caller is about to end and has no
    // one to report a failed start to.
    (void)ShellOpenChecked(file, folder);
}

std::string ShellOpenChecked(const std::string& file, const std::string& folder)
{
    if (Launcher()) {
        Launcher()(file, folder);
        return {};
    }
    const int error = SpawnDetached(file, folder);
    return error == 0 ? std::string() : SysErrorMessage(error);
}

void SetShellLauncher(TShellLauncher launcher)
{
    Launcher() = std::move(launcher);
}
