// Makes the platform's folder flushes fail with EIO while it lives, as a
// device that takes a file's bytes but then refuses to write a folder would,
// so that each save can be seen to report it. The flushes before the first
// failing one, and those of other folders when one is named, reach the
// device as usual.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"

class TFailingFolderFlush {
public:
    // The failures start at the first flush, or at the flush numbered from.
    explicit TFailingFolderFlush(int from = 1)
    {
        Calls() = 0;
        From() = from;
        Only() = {};
        SetFolderFlush(&Flush);
    }
    // Only the flushes of this folder fail, from the first one, or from the
    // one numbered from, on.
    explicit TFailingFolderFlush(const std::string& folder, int from = 1) : TFailingFolderFlush(from)
    {
        // A folder that is not there would leave every folder's flush failing.
        if (::stat(folder.c_str(), &Only()) != 0)
            std::abort();
    }
    ~TFailingFolderFlush() { SetFolderFlush(nullptr); }
    TFailingFolderFlush(const TFailingFolderFlush&) = delete;
    TFailingFolderFlush& operator=(const TFailingFolderFlush&) = delete;

    // How many flushes of the folders that fail were asked for so far.
    static int& Calls()
    {
        static int calls = 0;
        return calls;
    }

private:
    static int& From()
    {
        static int from = 1;
        return from;
    }
    static struct stat& Only()
    {
        static struct stat only {};
        return only;
    }
    static int Flush(int handle)
    {
        struct stat info {};
        if (Only().st_ino != 0 &&
            (::fstat(handle, &info) != 0 || info.st_dev != Only().st_dev || info.st_ino != Only().st_ino))
            return ::fsync(handle);
        if (++Calls() < From())
            return ::fsync(handle);
        errno = EIO;
        return -1;
    }
};
