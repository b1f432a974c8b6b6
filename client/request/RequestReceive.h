// "Receber": the Certification Authority's reply to a signed request, read
// from the diskette in drive A:. For each certificate the request carried,
// the reply holds its new identifier, the signed certificate and an echo of
// the public key and user-information block that were sent:
//
//   [General]       Dir=<the reply marker>
//   [Certificates]  NewId<ref>=26 characters holding the entity's inscription
//                   Crt<ref>=384 hex digits, the signed certificate
//   [Keys]          Key<ref>=the public key block as sent, in hex
//                   Info<ref>=the user-information block as sent, in hex
//
// Each certificate's key file takes in its identifier and certificate
// through the kit and goes back into the storage file, marked signed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RequestWorkspace.h"

class TRequestFile;

// Larger than any reply the authority makes by far; a file above it is no
// reply and is not read at all.
inline constexpr std::int64_t MaxReplyFileSize = 16 * 1024 * 1024;

// The reply file as a sectioned file; nullptr for a file that cannot be a
// reply: one that is not a regular file, is larger than MaxReplyFileSize or
// holds a NUL byte. A file that exists but cannot be read raises EFOpenError.
std::unique_ptr<TRequestFile> ReadReplyFile(const std::string& path);

// True when [General] "Dir" is the reply marker, letter case included.
bool IsAuthorityReply(const TRequestFile& reply);

class TRequestReceive {
public:
    explicit TRequestReceive(TRequestWorkspace& workspace) : FWorkspace(workspace) {}

    void RequestReceiveExecute();

private:
    // One certificate taken in, from its temporary key file to its signed
    // mark; false when the action stops there (its message shown, if any).
    bool TakeIn(TRequestFile& storage, const TRequestFile& reply, const std::string& reference,
                const std::string& id);

    TRequestWorkspace& FWorkspace;
};
