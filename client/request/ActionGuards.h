// What every action of the request road keeps tidy on its way out: the busy
// cursor it showed and the temporary key file it wrote.
#pragma once

#include <exception>
#include <string>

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

// The temporary key file is never left behind, whichever way the action goes.
class TTemporaryKeyFile {
public:
    explicit TTemporaryKeyFile(std::string path) : FPath(std::move(path)) {}
    ~TTemporaryKeyFile() { Discard(); }
    TTemporaryKeyFile(const TTemporaryKeyFile&) = delete;
    TTemporaryKeyFile& operator=(const TTemporaryKeyFile&) = delete;

    const std::string& Path() const { return FPath; }
    void Wipe()
    {
        std::string path;
        path.swap(FPath);
        WipeFile(path);
    }
    // On a failure's way out: that failure is the one reported.
    void Discard() noexcept
    {
        if (FPath.empty())
            return;
        try {
            Wipe();
        } catch (const std::exception&) {
        }
    }

private:
    std::string FPath;
};
