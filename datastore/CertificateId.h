// The certificate id: a GUID text in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// with hexadecimal digits of either letter case. It names a certificate's
// section of the storage file, its list item and its key file.
#pragma once

#include <string>

bool IsCertificateId(const std::string& text);
