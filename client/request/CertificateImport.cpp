#include "CertificateImport.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "ActionGuards.h"
#include "ActionState.h"
#include "Classes.h"
#include "Digests.h"
#include "FormatHex.h"
#include "KeyFileRoutines.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Request.h"

namespace {

enum : int {
    sNothingToImport = 65184,
    sCertificateLimit = 65190,
    sUserInfoInconsistent = 65200,
    sInvalidExportFile = 65230,
};

// The view's batch update ends on every way out of the import.
class TBatchUpdate {
public:
    explicit TBatchUpdate(TTransferWorkspace& workspace) : FWorkspace(workspace) { FWorkspace.BeginUpdate(); }
    ~TBatchUpdate() { End(); }
    TBatchUpdate(const TBatchUpdate&) = delete;
    TBatchUpdate& operator=(const TBatchUpdate&) = delete;

    void End()
    {
        if (FOpen)
            FWorkspace.EndUpdate();
        FOpen = false;
    }

private:
    TTransferWorkspace& FWorkspace;
    bool FOpen = true;
};

// The id as ContainsKey compares it: ASCII letters in one case.
std::string FoldedId(std::string id)
{
    for (char& c : id) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return id;
}

}  // namespace

bool IsValidExportFile(TRequestFile& file)
{
    if (file.ReadString("General", "Id", "") != ExportFileId)
        return false;
    const std::string fingerprint = file.ReadString("Fingerprint", "Value", "");
    file.RemoveSection("Fingerprint");
    return fingerprint == HashString(file.Text());
}

bool CanImportCertificate(const std::string& id, const TRequestFile& file, const TRequestFile& storage)
{
    // "General", "Request" or "RequestReference" would otherwise write into
    // the storage file's own sections.
    if (!IsCertificateId(id))
        return false;
    const bool present = ContainsKey(id, HeldCertificates(storage));
    const bool fileSigned = file.ReadBoolean(id, "Signed", false);
    if (present != fileSigned)
        return false;
    if (!present)
        return true;
    // The signed version of another key pair would replace the private key
    // the entity holds for this id.
    const std::string held = storage.ReadString(id, "PublicKey", "");
    return !held.empty() && held == file.ReadString(id, "PublicKey", "");
}

bool CarriesHeldKeyPair(const TRequestFile& file, const std::string& id, const TRequestFile& storage,
                        TPendingFailure& failedWipe)
{
    const std::string path = ExtractKeyFileToAppDir(file, id);
    if (path.empty())
        return false;
    TTemporaryKeyFile keyFile(path);
    std::string publicKey;
    try {
        TRSAMedia media(keyFile.Path());
        media.Open();
        publicKey = media.GetPublicKey();
        media.Close();
    } catch (const ERSAMediaAccess&) {
        // Not a key file of the kit, or a damaged one.
        keyFile.Discard(failedWipe);
        return false;
    }
    const std::string held = storage.ReadString(id, "PublicKey", "");
    if (held.empty() || StrToHex(publicKey) != held) {
        keyFile.Discard(failedWipe);
        return false;
    }
    keyFile.Wipe();
    return true;
}

std::unique_ptr<TRequestFile> ReadExportFile(const std::string& path)
{
    const auto fail = [&path](int reason) {
        return EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(reason));
    };
    // Not blocking: a pipe chosen in the dialog must not hang the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > MaxExportFileSize) {
        const int reason = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        ::close(fd);
        throw fail(reason);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    // A file that grows past the limit while it is read is refused too.
    while (bytes.size() <= MaxExportFileSize) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int reason = errno;
            ::close(fd);
            throw fail(reason);
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (bytes.size() > MaxExportFileSize)
        throw fail(EFBIG);
    return TRequestFile::CreateFromLines(SplitTextLines(bytes));
}

int TCertificateImport::Import(TRequestFile& storage, TRequestFile& file)
{
    TTransferWorkspace& ws = FWorkspace;
    if (!IsValidExportFile(file))
        return sInvalidExportFile;

    // Every decision is taken before anything is copied. An id the file
    // lists twice is taken once: twice in "Keys" it would be two
    // certificates over one section. The ids taken are looked up in a set:
    // a file of the largest size admitted lists some 400,000 ids, and a scan
    // of the list for each of them would hold the window for minutes.
    TStringList candidates;
    std::unordered_set<std::string> taken;
    for (const std::string& id : CertificateKeys(file)) {
        if (CanImportCertificate(id, file, storage) && taken.insert(FoldedId(id)).second)
            candidates.push_back(id);
    }
    if (candidates.empty())
        return sNothingToImport;
    TStringList blocks{storage.ReadString(storage.ReadString("General", "MasterKey", ""), "Info", "")};
    for (const std::string& id : candidates)
        blocks.push_back(file.ReadString(id, "Info", ""));
    if (!UserInfoConsistent(blocks))
        return sUserInfoInconsistent;
    // A replacement whose key file holds another key pair is a file changed
    // by someone: the whole file is refused, as one whose fingerprint fails.
    for (const std::string& id : candidates) {
        if (file.ReadBoolean(id, "Signed", false) && !CarriesHeldKeyPair(file, id, storage, FFailedWipe))
            return sInvalidExportFile;
    }

    TBatchUpdate batch(ws);
    for (const std::string& id : candidates) {
        // A held certificate comes only as its signed version, a new one
        // only unsigned; replacing a held one adds nothing to the count.
        const bool fileSigned = file.ReadBoolean(id, "Signed", false);
        if (!fileSigned && !CanAddCertificate(&storage)) {
            // What was imported before the stop stays.
            batch.End();
            return sCertificateLimit;
        }
        for (const char* key : ExportedKeys)
            storage.WriteString(id, key, file.ReadString(id, key, ""));
        storage.WriteBoolean(id, "Signed", fileSigned);
        const std::string name = storage.ReadString(id, "Name", "");
        if (fileSigned) {
            ws.ShowItemSigned(id, name);
        } else {
            const std::string keys = storage.ReadString("General", "Keys", "");
            storage.WriteString("General", "Keys", keys.empty() ? id : keys + "," + id);
            ws.AddCertificateItem(id, name);
        }
    }
    return 0;
}
