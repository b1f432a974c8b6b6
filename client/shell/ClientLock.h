// One client per program folder. Two clients on one folder each hold the
// data files in memory and write them back at their end, so whichever ends
// last undoes what the other changed. A client holds an advisory lock on a
// file of its own in the program folder for its whole life; the system lets
// it go when the process ends, killed or not.
//
// The lock is on a file, not on the folder: the restore locks the folder
// itself, and two locks of one process on one file conflict as those of two
// processes do.
//
// A start that finds the folder held gives up at once, after a short wait,
// unless the holder has marked itself as ending for a restart: the client
// that ran a restore starts the restart program and then ends, and the
// client the restart program brings back may come while that one is still
// ending. Only then does a start wait the long bound. The mark is the lock
// file's content; it means something only while the lock is held, and the
// next holder clears it, so one left by a client killed after marking does
// no harm.
#pragma once

#include <chrono>
#include <string>

// The lock file, in the program folder. It stays there between runs; the
// restore's clean-up leaves it alone.
inline constexpr const char* kClientLockName = ".~va-client.lock";

class TClientLock {
public:
    // Takes the lock of the folder (with or without its trailing "/"). While
    // another client holds it, tries again until wait has passed, or
    // restartWait while the holder is marked as ending for a restart. The
    // lock taken, a mark left in the file is cleared.
    TClientLock(const std::string& folder, std::chrono::milliseconds wait, std::chrono::milliseconds restartWait);
    // The same wait whether the holder is marked or not.
    TClientLock(const std::string& folder, std::chrono::milliseconds wait) : TClientLock(folder, wait, wait) {}
    ~TClientLock();
    TClientLock(const TClientLock&) = delete;
    TClientLock& operator=(const TClientLock&) = delete;

    // This client holds the folder.
    bool Held() const { return FHandle >= 0; }
    // Another client held it all the time waited: this one must end.
    bool Busy() const { return FBusy; }

    // Marks the held folder as ending for a restart, before the restart
    // program is started; false when it cannot be marked (the lock not held,
    // a lock file this user may not write), and a start then waits only
    // the short time.
    bool MarkEndingForRestart();

private:
    int FHandle = -1;
    bool FBusy = false;
};
