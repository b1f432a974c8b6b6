// One client per program folder. Two clients on one folder each hold the
// data files in memory and write them back at their end, so whichever ends
// last undoes what the other changed. A client holds an advisory lock on a
// file of its own in the program folder for its whole life; the system lets
// it go when the process ends, killed or not.
//
// The lock is on a file, not on the folder: the restore locks the folder
// itself, and two locks of one process on one file conflict as those of two
// processes do.
#pragma once

#include <chrono>
#include <string>

// The lock file, in the program folder. It stays there between runs; the
// restore's clean-up leaves it alone.
inline constexpr const char* kClientLockName = ".~va-client.lock";

class TClientLock {
public:
    // Takes the lock of the folder (with or without its trailing "/"). While
    // another client holds it, tries again until wait has passed: the client
    // that the restart program brings back after a restore may start while
    // the one that ran the restore is still ending.
    TClientLock(const std::string& folder, std::chrono::milliseconds wait);
    ~TClientLock();
    TClientLock(const TClientLock&) = delete;
    TClientLock& operator=(const TClientLock&) = delete;

    // This client holds the folder.
    bool Held() const { return FHandle >= 0; }
    // Another client held it all the time waited: this one must end.
    bool Busy() const { return FBusy; }

private:
    int FHandle = -1;
    bool FBusy = false;
};
