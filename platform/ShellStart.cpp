#include "ShellStart.h"

#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <utility>

extern char** environ;

namespace {

TShellLauncher& Launcher()
{
    static TShellLauncher launcher;
    return launcher;
}

void SpawnDetached(const std::string& file, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    bool ready = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;

    // The started program must not inherit what the GUI toolkit blocked or
    // ignored in this process, and gets a session of its own so that it is no
    // part of this process's group when this one ends.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                          POSIX_SPAWN_SETSIGDEF) == 0;
    if (ready) {
        std::string path = file;
        char* argv[] = {path.data(), nullptr};
        pid_t child = 0;
        // The result is ignored on purpose: the caller is about to end and
        // has no one to report a failed start to.
        (void)posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

void ShellOpen(const std::string& file, const std::string& folder)
{
    if (Launcher()) {
        Launcher()(file, folder);
        return;
    }
    SpawnDetached(file, folder);
}

void SetShellLauncher(TShellLauncher launcher)
{
    Launcher() = std::move(launcher);
}
