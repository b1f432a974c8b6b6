// What every action of the request road keeps tidy on its way out: the busy
// cursor it showed, the temporary key file it wrote, and the failure of a
// wipe that must wait until the action has shown its own message.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "RequestWorkspace.h"
#include "Wipe.h"

// The busy cursor, shown and hidden on demand, and never left on screen.
class TBusyCursor {
public:
    explicit TBusyCursor(TRequestWorkspace& workspace) : FWorkspace(workspace) {}
    ~TBusyCursor() { Set(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void Set(bool busy)
    {
        if (busy != FBusy)
            FWorkspace.SetBusyCursor(busy);
        FBusy = busy;
    }

private:
    TRequestWorkspace& FWorkspace;
    bool FBusy = false;
};

// A failure held back until the action has shown its own message: a wipe
// that failed on the way out of another failure. Raise passes it on then,
// so that it reaches the general error display after that message, as a
// wipe that fails anywhere else does.
class TPendingFailure {
public:
    // The first failure kept is the one raised.
    void Keep(std::exception_ptr failure)
    {
        if (!FFailure)
            FFailure = std::move(failure);
    }
    void Raise()
    {
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
    }

private:
    std::exception_ptr FFailure;
};

// The temporary key file is never left behind, whichever way the action goes.
class TTemporaryKeyFile {
public:
    explicit TTemporaryKeyFile(std::string path) : FPath(std::move(path)) {}
    // Reached with the file still there only while another failure leaves
    // the action; that failure is the one reported.
    ~TTemporaryKeyFile()
    {
        TPendingFailure ignored;
        Discard(ignored);
    }
    TTemporaryKeyFile(const TTemporaryKeyFile&) = delete;
    TTemporaryKeyFile& operator=(const TTemporaryKeyFile&) = delete;

    const std::string& Path() const { return FPath; }
    void Wipe()
    {
        std::string path;
        path.swap(FPath);
        WipeFile(path);
    }
    // On the way out of a failure that the action reports with a message of
    // its own: the file goes at once, before the message, and a wipe that
    // fails goes to pending, for the action to raise after the message.
    void Discard(TPendingFailure& pending) noexcept
    {
        if (FPath.empty())
            return;
        try {
            Wipe();
        } catch (...) {
            pending.Keep(std::current_exception());
        }
    }

private:
    std::string FPath;
};
