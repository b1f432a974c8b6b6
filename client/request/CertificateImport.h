// The import of a certificate export file ("*.CRT") into the current storage
// file, from the file as read to the last certificate copied. It needs no
// window: the action "Importar" runs it after its open dialog, and so does
// the fuzz target.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ActionGuards.h"
#include "CertificateId.h"
#include "TransferWorkspace.h"

class TRequestFile;

inline constexpr const char* ExportFileId = "ExportRSACertificates";
// The keys of a certificate's section that travel as text, in the order
// they are written.
inline constexpr const char* ExportedKeys[] = {"PublicKey", "Info", "KeyFile", "Name"};
// A bigger file is no export file: a hundred certificates take well under
// one MiB.
inline constexpr std::size_t MaxExportFileSize = 16u << 20;

// True when [General] "Id" is exactly "ExportRSACertificates" and
// [Fingerprint] "Value" is exactly the fingerprint of the rest of the file.
// Takes [Fingerprint] out of the file in memory.
bool IsValidExportFile(TRequestFile& file);

// Whether the file's certificate id may be imported into the storage file:
// a certificate the entity holds only as a signed version of the same key
// (the same "PublicKey"), a new one only unsigned; and only an id of the
// certificate-id form, which cannot name one of the storage file's own
// sections.
bool CanImportCertificate(const std::string& id, const TRequestFile& file, const TRequestFile& storage);

// True when the key file that the export file carries for id holds the
// public key that the storage file holds for it, read from the key file
// itself through the kit: the fingerprint has no key, so anyone can write a
// file whose "PublicKey" text repeats the held one. The key file is written
// to a temporary key file in the program folder and wiped again. A key file
// the kit cannot read holds no key. When the answer is no, a wipe that
// fails goes to failedWipe, to be raised once the refusal is shown.
bool CarriesHeldKeyPair(const TRequestFile& file, const std::string& id, const TRequestFile& storage,
                        TPendingFailure& failedWipe);

// The export file read whole; EFOpenError for anything that is not a
// regular file of at most MaxExportFileSize bytes that can be read.
std::unique_ptr<TRequestFile> ReadExportFile(const std::string& path);

class TCertificateImport {
public:
    explicit TCertificateImport(TTransferWorkspace& workspace) : FWorkspace(workspace) {}

    // Takes the file's certificates into the storage file and the view.
    // The result is the string-table id of the message that ends the
    // import, 0 when there is none. Every refusal (65230, 65184, 65200)
    // comes before anything is changed; the limit (65190) keeps what was
    // taken before it.
    int Import(TRequestFile& storage, TRequestFile& file);
    // A wipe that failed on the way to a refusal, raised by the action once
    // it has shown the refusal's message; nothing when there was none.
    void RaiseFailedWipe() { FFailedWipe.Raise(); }

private:
    TTransferWorkspace& FWorkspace;
    TPendingFailure FFailedWipe;
};
