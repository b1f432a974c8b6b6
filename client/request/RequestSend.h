// "Enviar": the active entity's certificate request, signed with the key of
// its first certificate, written to the diskette in drive A: for the
// Certification Authority. The request carries the entity's registration
// data and, for every certificate not yet signed, its public key block and
// its user-information block under a two-digit reference; the storage file
// records which certificate went under which reference, so that the
// authority's reply can be matched later.
#pragma once

#include <string>
#include <vector>

#include "Classes.h"
#include "RequestWorkspace.h"

class TUserData;

// The request up to its signature.
struct TRequestDraft {
    // The certificates listed, in reference order: the first certificate,
    // then those of [General] Keys, the signed ones left out.
    std::vector<std::string> Ids;
    // The sections General and Keys as lines, each section ending in an
    // empty line.
    TStringList SignedLines;
    // Exactly the bytes signed: every signed line followed by CR LF.
    std::string SignedText;
};

// No certificate left to list gives an empty Ids.
TRequestDraft DraftRequest(const TUserData& user, const TRequestFile& storage);
// The whole request file: the signed text, then the Signatures section with
// the signature as hex text.
std::string SignedRequest(const TRequestDraft& draft, const std::string& signature);

class TRequestSend {
public:
    explicit TRequestSend(TRequestWorkspace& workspace) : FWorkspace(workspace) {}

    void RequestSendExecute();

private:
    // The agreement offer at the end of a send that got as far as the
    // diskette, unless the entity's profile is "04".
    void OfferAgreement(const std::string& profile);

    TRequestWorkspace& FWorkspace;
};
