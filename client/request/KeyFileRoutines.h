// The certificate actions' routines that need no window: a certificate's
// stored key file written back to disk as a file, and two list operations
// (membership of a certificate id, two-digit reference numbers).
#pragma once

#include <string>

#include "Classes.h"

class TRequestFile;

// Writes the certificate's key file, kept as hex text under [id] "KeyFile"
// of the storage file, to folder + id + ".PRI" (folder used as given: it ends
// with its separator) and returns the written file's local path. An empty or
// missing stored key file gives "" and leaves no file behind. The file is
// made with mode 0600, never through a symbolic link; one that fails halfway
// is wiped before the failure goes on. An id that is not of the
// certificate-id form raises EInvalidCertificateId before anything is
// opened or created.
std::string ExtractKeyFile(const TRequestFile& storage, const std::string& id, const std::string& folder);
// The same into the program folder: the temporary key file that the caller
// wipes after use.
std::string ExtractKeyFileToAppDir(const TRequestFile& storage, const std::string& id);

// True when the list holds the id, ASCII letter case ignored.
bool ContainsKey(const std::string& id, const TStringList& list);
// The decimal text of number, left-padded with "0" to width.
std::string ZeroPad(int number, int width);
