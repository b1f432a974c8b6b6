// The Certification Authority's reply taken into the entity's storage file,
// from the reply as read to the storage file's final save:
//
//   [General]       Dir=<the reply marker>
//   [Certificates]  NewId<ref>=26 characters holding the entity's inscription
//                   Crt<ref>=384 hex digits, the signed certificate
//   [Keys]          Key<ref>=the public key block as sent, in hex
//                   Info<ref>=the user-information block as sent, in hex
//
// Each certificate's key file takes in its identifier and certificate
// through the kit and goes back into the storage file, marked signed. It
// needs no window: "Receber" runs it after its diskette prompt and open
// dialog, and so does the fuzz target.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ActionGuards.h"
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

// Raises EInvalidCertificateId, naming the storage file, for the first id
// recorded under [RequestReference] that the intake would write a key file
// for (not empty, not signed, still among the entity's certificates) and
// that is not a certificate id.
void CheckReferencedIds(const TRequestFile& storage);

// How an intake ended.
struct TReplyOutcome {
    // Every reference was gone through and the storage file saved.
    bool Completed = false;
    // The certificates taken in, the ones before a stop included.
    int Count = 0;
    // What the action shows; "" for a stop without a message (a cancelled
    // password dialog).
    std::string Message;
    // A wipe of the stopping certificate's key file that failed, for the
    // action to raise once Message is shown.
    TPendingFailure FailedWipe;
};

class TReplyIntake {
public:
    // signedItem hears the name of each certificate as it is taken in, so
    // that its list item can show the signed image.
    TReplyIntake(TRequestWorkspace& workspace, std::function<void(const std::string& name)> signedItem)
        : FWorkspace(workspace), FSignedItem(std::move(signedItem))
    {
    }

    // The reply's certificates into the storage file, reference by
    // reference. A stop leaves the certificates taken in before it as they
    // are, in memory only; each certificate's three changes ("KeyFile",
    // "Info", "Signed") are made together or not at all. A failure that is
    // not one of the reply's (a key file that cannot be wiped, the final
    // save, a damaged storage file) leaves here as it came, except a wipe
    // that fails at a stop with a message, which waits in FailedWipe.
    TReplyOutcome TakeIn(TRequestFile& storage, const TRequestFile& reply);

private:
    // One certificate, from its temporary key file to its signed mark;
    // false when the intake stops there, with outcome.Message set.
    bool TakeInCertificate(TRequestFile& storage, const TRequestFile& reply, const std::string& reference,
                           const std::string& id, TReplyOutcome& outcome);

    TRequestWorkspace& FWorkspace;
    std::function<void(const std::string& name)> FSignedItem;
};
