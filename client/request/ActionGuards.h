// What every action of the request road keeps tidy on its way out: the busy
// cursor it showed, and (from TemporaryKeyFile.h, shared with the creation
// of a certificate) the temporary key file it wrote and the failure of a
// wipe that must wait until the action has shown its own message.
#pragma once

#include "RequestWorkspace.h"
#include "TemporaryKeyFile.h"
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
