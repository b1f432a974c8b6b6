// "Criar Disquete": a signed certificate handed over to its user. Its key
// file goes from the storage file to the diskette in drive A:, under a name
// the user chooses; the user replaces the key file's provisional password by
// a new one; and the certificate then leaves the storage file for good.
#pragma once

#include <string>

#include "RequestWorkspace.h"

// At most this many password changes are tried in one run.
inline constexpr int MaxPasswordAttempts = 3;

// The name the save dialog proposes: the drive's folder, the certificate's
// name in the file system's encoding and ".PRI". A "/" of the name, which
// would make it a path, becomes "-".
std::string ProposedKeyFileName(const std::string& certificateName);
// The chosen name, with ".PRI" appended unless it ends in ".PRI" already
// (letter case ignored): "X" and "X.txt" get it, "X.pri" stays.
std::string KeyFileTarget(const std::string& chosen);

class TKeyDiskette {
public:
    explicit TKeyDiskette(TRequestWorkspace& workspace) : FWorkspace(workspace) {}

    void FileDiskExecute();

private:
    TRequestWorkspace& FWorkspace;
};
