#include "CertificateTransfer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include "ActionState.h"
#include "AnsiText.h"
#include "CertificateActions.h"
#include "Classes.h"
#include "Digests.h"
#include "DisketteRoutines.h"
#include "MessageFormat.h"
#include "Prompts.h"
#include "Request.h"
#include "StringTable.h"
#include "SysUtils.h"

namespace {

enum : int {
    sImportTitle = 65155,
    sCertificateFilter = 65156,
    sExportTitle = 65157,
    sNothingToImport = 65184,
    sAllCertificatesSigned = 65185,
    sCertificateLimit = 65190,
    sExported = 65191,
    sUserInfoInconsistent = 65200,
    sCannotOpenFile = 65201,
    sCannotOverwrite = 65229,
    sInvalidExportFile = 65230,
};

// The keys of a certificate's section that travel as text, in the order
// they are written.
const char* const CopiedKeys[] = {"PublicKey", "Info", "KeyFile", "Name"};

// A file name, in the file system's own bytes, as the messages show it.
std::string FileNameText(const std::string& path)
{
    return ToAnsi(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
}

// An extension is whatever follows the last "." of the name itself.
bool HasExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first certificate, then those of [General] Keys.
TStringList HeldCertificates(const TRequestFile& storage)
{
    TStringList ids = CertificateKeys(storage);
    ids.insert(ids.begin(), storage.ReadString("General", "MasterKey", ""));
    return ids;
}

std::string JoinKeys(const TStringList& ids)
{
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty())
            text += ',';
        text += id;
    }
    return text;
}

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

}  // namespace

bool IsCertificateId(const std::string& text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !IsHexDigit(text[i]))
            return false;
    }
    return true;
}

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

bool TCertificateTransfer::CanImportCertificate(const std::string& id, const TRequestFile& file)
{
    const TRequestFile* storage = FWorkspace.CurrentStorage();
    return storage != nullptr && ::CanImportCertificate(id, file, *storage);
}

void TCertificateTransfer::FileExportExecute()
{
    TTransferWorkspace& ws = FWorkspace;
    TRequestFile* storage = ws.CurrentStorage();
    if (storage == nullptr)
        return;
    std::string target;
    if (!ws.ExecuteSaveFile(LoadStr(sExportTitle), LoadStr(sCertificateFilter), target))
        return;
    ws.ProcessMessages();
    if (!HasExtension(target))
        target += ".CRT";

    TStringList exported;
    for (const std::string& id : HeldCertificates(*storage)) {
        if (!id.empty() && !storage->ReadBoolean(id, "Signed", false))
            exported.push_back(id);
    }
    if (exported.empty()) {
        ShowMessage(LoadStr(sAllCertificatesSigned));
        return;
    }

    // The file is whole and saved before the storage file hears of it: a
    // failed save leaves the entity's pending request as it was. It replaces
    // a file already there only by that save, never by deleting it first.
    std::unique_ptr<TRequestFile> file = TRequestFile::CreateEmpty(target);
    file->WriteString("General", "Id", ExportFileId);
    file->WriteString("General", "Keys", JoinKeys(exported));
    for (const std::string& id : exported) {
        for (const char* key : CopiedKeys)
            file->WriteString(id, key, storage->ReadString(id, key, ""));
        file->WriteBoolean(id, "Signed", storage->ReadBoolean(id, "Signed", false));
    }
    file->WriteString("Fingerprint", "Value", HashString(file->Text()));
    struct stat existing {};
    const bool replacing = ::lstat(target.c_str(), &existing) == 0;
    try {
        file->SaveToDisk();
    } catch (const EStreamError&) {
        if (!replacing)
            throw;
        ShowMessage(LoadStr(sCannotOverwrite));
        return;
    }

    storage->RemoveSection("RequestReference");
    for (std::size_t k = 0; k < exported.size(); ++k)
        storage->WriteString("RequestReference", ZeroPad(static_cast<int>(k), 2), exported[k]);
    storage->WriteString("General", "RequestSent", "1");
    ws.EnableRequestReceive();
    ShowMessage(FillPlaceholders(LoadStr(sExported), {std::to_string(exported.size())}));
}

void TCertificateTransfer::FileImportExecute()
{
    TTransferWorkspace& ws = FWorkspace;
    TRequestFile* storage = ws.CurrentStorage();
    if (storage == nullptr)
        return;
    std::string source;
    if (!ws.ExecuteOpenFile(LoadStr(sImportTitle), LoadStr(sCertificateFilter), source))
        return;
    std::unique_ptr<TRequestFile> file;
    try {
        file = ReadExportFile(source);
    } catch (const std::exception&) {
        ShowMessage(FillPlaceholders(LoadStr(sCannotOpenFile), {FileNameText(source)}));
        return;
    }
    ws.ProcessMessages();
    if (!IsValidExportFile(*file)) {
        ShowMessage(LoadStr(sInvalidExportFile));
        return;
    }

    // Every decision is taken before anything is copied. An id the file
    // lists twice is taken once: twice in "Keys" it would be two
    // certificates over one section.
    TStringList candidates;
    for (const std::string& id : CertificateKeys(*file)) {
        if (CanImportCertificate(id, *file) && !ContainsKey(id, candidates))
            candidates.push_back(id);
    }
    if (candidates.empty()) {
        ShowMessage(LoadStr(sNothingToImport));
        return;
    }
    TStringList blocks{storage->ReadString(storage->ReadString("General", "MasterKey", ""), "Info", "")};
    for (const std::string& id : candidates)
        blocks.push_back(file->ReadString(id, "Info", ""));
    if (!UserInfoConsistent(blocks)) {
        ShowMessage(LoadStr(sUserInfoInconsistent));
        return;
    }

    TBatchUpdate batch(ws);
    for (const std::string& id : candidates) {
        // A held certificate comes only as its signed version, a new one
        // only unsigned; replacing a held one adds nothing to the count.
        const bool fileSigned = file->ReadBoolean(id, "Signed", false);
        if (!fileSigned && !::CanAddCertificate(storage)) {
            // What was imported before the stop stays.
            batch.End();
            ShowMessage(LoadStr(sCertificateLimit));
            return;
        }
        for (const char* key : CopiedKeys)
            storage->WriteString(id, key, file->ReadString(id, key, ""));
        storage->WriteBoolean(id, "Signed", fileSigned);
        const std::string name = storage->ReadString(id, "Name", "");
        if (fileSigned) {
            ws.ShowItemSigned(id, name);
        } else {
            const std::string keys = storage->ReadString("General", "Keys", "");
            storage->WriteString("General", "Keys", keys.empty() ? id : keys + "," + id);
            ws.AddCertificateItem(id, name);
        }
    }
}
