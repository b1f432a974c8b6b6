/*
 * Recognizes and wipes the files an interrupted action leaves in the program folder: names with
 * the save's unique prefix, and key files named by a certificate id plus ".PRI".
 */
#include "ActionLeftovers.h"

#include "CertificateId.h"
#include "SysUtils.h"
#include "UniqueFile.h"
#include "Wipe.h"

namespace {

// The key files' extension, as the actions write it into the program folder.
constexpr const char* kKeyFileExtension = ".PRI";

bool IsTemporaryKeyFileName(const std::string& name)
{
    const std::string extension = kKeyFileExtension;
    // The name must be longer than the extension; the match is case-sensitive, so ".pri" is no
    // leftover.
    return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
           IsCertificateId(name.substr(0, name.size() - extension.size()));
}

}  // namespace

bool IsActionLeftoverName(const std::string& name)
{
    return IsUniqueName(name, kSavePrefix) || IsTemporaryKeyFileName(name);
}

void RemoveActionLeftovers(const std::string& folder)
{
    // Only names are tested; each match is wiped by its full path.
    for (const std::string& name : FolderEntries(folder)) {
        if (IsActionLeftoverName(name))
            WipeLeftover(InFolder(folder, name));
    }
}
