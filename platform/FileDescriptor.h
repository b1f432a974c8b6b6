// An open file descriptor that closes itself when the scope ends, however it
// ends: the reads that may throw halfway leave no descriptor behind.
#pragma once

#include <unistd.h>

class TFileDescriptor {
public:
    // fd as open() gave it; a negative one (a failed open) is kept and never closed.
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};
