// The certificate id: a GUID text in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// with hexadecimal digits of either letter case. It names a certificate's
// section of the storage file, its list item and its key file, in the
// program folder and on the diskette; so it is the one text read from a
// data file that becomes part of a path. A storage file may come from a
// backup that anyone can hand the user: an id of any other form is damage,
// and it stops the action before anything is opened or created.
#pragma once

#include <string>

#include "SysUtils.h"

class TCustomRequestFile;

DECLARE_EXCEPTION(EInvalidCertificateId, Exception);

bool IsCertificateId(const std::string& text);

// Raises EInvalidCertificateId, naming the data file and the id, when the
// id is not of the certificate-id form.
void CheckCertificateId(const TCustomRequestFile& file, const std::string& id);
