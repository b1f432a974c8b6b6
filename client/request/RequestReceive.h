// "Receber": the Certification Authority's reply to a signed request, read
// from the diskette in drive A: and taken into the active entity's storage
// file (ReplyIntake.h holds the reply's form and the intake itself).
#pragma once

#include "ReplyIntake.h"
#include "RequestWorkspace.h"

class TRequestReceive {
public:
    explicit TRequestReceive(TRequestWorkspace& workspace) : FWorkspace(workspace) {}

    void RequestReceiveExecute();

private:
    TRequestWorkspace& FWorkspace;
};
