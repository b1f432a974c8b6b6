#include "ReplyIntake.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ActionGuards.h"
#include "ActionState.h"
#include "CertificateId.h"
#include "FileDescriptor.h"
#include "FormatHex.h"
#include "KeyFileRoutines.h"
#include "MessageFormat.h"
#include "ModalResult.h"
#include "RSAMedia.h"
#include "ReplyMarker.h"
#include "Request.h"
#include "StringTable.h"

namespace {

enum : int {
    sKeyFileNotObtained = 65202,
    sSignedForAnotherInscription = 65203,
    sInvalidReply = 65204,
    sStoreSignedFailed = 65205,
    sCertificatesReceived = 65214,
};

// A fixed text of this action, in the single-byte form of the messages.
const char* const IncompatibleReply =
    "Esta requisi\xE7\xE3o assinada n\xE3o \xE9 compat\xEDvel com os dados armazenados em seus storage.";

std::string ClassAndText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return DescribeException(*own);
    return std::string("Exception - ") + error.what();
}

bool IsHexText(const std::string& text)
{
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit)
            return false;
    }
    return true;
}

bool SameText(const std::string& a, const std::string& b)
{
    TStringList list{b};
    return ContainsKey(a, list);
}

// The references recorded when the request was sent, in file order, without
// the request's "FileName".
TStringList References(const TRequestFile& storage)
{
    TStringList references;
    storage.ReadKeyNames("RequestReference", references);
    for (auto it = references.begin(); it != references.end(); ++it) {
        if (SameText(*it, "FileName")) {
            references.erase(it);
            break;
        }
    }
    return references;
}

// The entity's certificates: those of [General] Keys, then the first one.
TStringList Certificates(const TRequestFile& storage)
{
    TStringList certificates = CertificateKeys(storage);
    certificates.push_back(storage.ReadString("General", "MasterKey", ""));
    return certificates;
}

// A reference whose certificate is gone, already signed or not recorded at
// all is passed over.
bool IsPassedOver(const TRequestFile& storage, const std::string& id, const TStringList& certificates)
{
    return id.empty() || storage.ReadBoolean(id, "Signed", false) || !ContainsKey(id, certificates);
}

}  // namespace

std::unique_ptr<TRequestFile> ReadReplyFile(const std::string& path)
{
    // Not blocking: a pipe or a device chosen in the dialog must not hang the
    // window before it is refused.
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxReplyFileSize)
        return nullptr;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError("Cannot read file \"" + path + "\". " + SysErrorMessage(errno));
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::int64_t>(bytes.size()) > MaxReplyFileSize)
            return nullptr;
    }
    // The sectioned file would end its text at a NUL and take in the rest
    // unseen; such a file is no reply.
    if (bytes.find('\0') != std::string::npos)
        return nullptr;
    return TRequestFile::CreateFromLines(SplitTextLines(bytes));
}

bool IsAuthorityReply(const TRequestFile& reply)
{
    return reply.ReadString("General", "Dir", "") == kReplyMarker;
}

void CheckReferencedIds(const TRequestFile& storage)
{
    const TStringList certificates = Certificates(storage);
    for (const std::string& reference : References(storage)) {
        const std::string id = storage.ReadString("RequestReference", reference, "");
        if (!IsPassedOver(storage, id, certificates))
            CheckCertificateId(storage, id);
    }
}

TReplyOutcome TReplyIntake::TakeIn(TRequestFile& storage, const TRequestFile& reply)
{
    TRequestWorkspace& ws = FWorkspace;
    TReplyOutcome outcome;
    CheckReferencedIds(storage);
    const TStringList references = References(storage);
    const TStringList certificates = Certificates(storage);

    // The kit's hex reading takes any character for a digit; a certificate
    // that is not hex text is a damaged reply, refused before anything
    // changes.
    for (const std::string& reference : references) {
        if (!IsHexText(reply.ReadString("Certificates", "Crt" + reference, ""))) {
            outcome.Message = LoadStr(sInvalidReply);
            return outcome;
        }
    }

    for (const std::string& reference : references) {
        const std::string inscricao = storage.ReadString("Request", "Inscricao", "");
        const std::string newId = reply.ReadString("Certificates", "NewId" + reference, "");
        if (inscricao.empty() || newId.find(inscricao) == std::string::npos) {
            outcome.Message = FillPlaceholders(LoadStr(sSignedForAnotherInscription),
                                               {storage.ReadString("RequestReference", reference, ""), newId});
            return outcome;
        }

        const std::string id = storage.ReadString("RequestReference", reference, "");
        if (IsPassedOver(storage, id, certificates))
            continue;

        if (storage.ReadString(id, "PublicKey", "") != reply.ReadString("Keys", "Key" + reference, "") ||
            storage.ReadString(id, "Info", "") != reply.ReadString("Keys", "Info" + reference, "")) {
            outcome.Message = IncompatibleReply;
            return outcome;
        }

        if (!TakeInCertificate(storage, reply, reference, id, outcome))
            return outcome;
        ++outcome.Count;
        if (FSignedItem)
            FSignedItem(storage.ReadString(id, "Name", ""));
    }

    if (outcome.Count > 0) {
        storage.WriteString("General", "RequestReceived", "1");
        ws.SetActionEnabled(TGovernedAction::FileDisk, true);
        for (TGovernedAction action :
             {TGovernedAction::FileNew, TGovernedAction::FileDeal, TGovernedAction::RequestSend})
            ws.SetActionEnabled(action, false);
        if (AllCertificatesSigned(storage))
            ws.SetActionEnabled(TGovernedAction::RequestReceive, false);
        ws.UpdateTaskPanel();
    }
    storage.SaveToDisk();
    outcome.Completed = true;
    outcome.Message = FillPlaceholders(LoadStr(sCertificatesReceived), {std::to_string(outcome.Count)});
    return outcome;
}

bool TReplyIntake::TakeInCertificate(TRequestFile& storage, const TRequestFile& reply, const std::string& reference,
                                     const std::string& id, TReplyOutcome& outcome)
{
    TRequestWorkspace& ws = FWorkspace;
    std::string path;
    try {
        path = ExtractKeyFileToAppDir(storage, id);
    } catch (const EInvalidCertificateId&) {
        throw;
    } catch (const std::exception&) {
        path.clear();
    }
    if (path.empty()) {
        outcome.Message = FillPlaceholders(LoadStr(sKeyFileNotObtained), {id});
        return false;
    }
    TTemporaryKeyFile keyFile(path);

    std::unique_ptr<TCurrentPasswordPrompt> password =
        ws.NewCurrentPasswordPrompt(storage.ReadString(id, "Name", ""));
    if (password->Execute() != mrOk) {
        // Wiped here rather than by the guard, so that a wipe that fails is
        // reported instead of passing in silence.
        password.reset();
        keyFile.Wipe();
        return false;
    }

    ws.ProcessMessages();
    TBusyCursor busy(ws);
    busy.Set(true);
    auto media = std::make_unique<TRSAMedia>(keyFile.Path());
    try {
        media->PutCertificate(password->Password(), reply.ReadString("Certificates", "NewId" + reference, ""),
                              reply.ReadString("Certificates", "Crt" + reference, ""));
    } catch (const std::exception& e) {
        password.reset();
        media.reset();
        keyFile.Discard(outcome.FailedWipe);
        busy.Set(false);
        outcome.Message = e.what();
        return false;
    }
    password.reset();

    std::string keyFileHex;
    std::string infoHex;
    try {
        keyFileHex = StrToHex(ReadFileBytes(keyFile.Path()));
        media->Open();
        infoHex = StrToHex(media->GetUserInfo());
        media->Close();
    } catch (const std::exception& e) {
        media.reset();
        keyFile.Discard(outcome.FailedWipe);
        busy.Set(false);
        outcome.Message = LoadStr(sStoreSignedFailed) + ClassAndText(e);
        return false;
    }
    media.reset();

    // The section changes only once the key file is gone: a wipe that fails
    // leaves it as it was, so that the same reply can be taken in again,
    // rather than with the new key file and block but without the signed
    // mark, which no later reply's echo would match.
    keyFile.Wipe();
    storage.WriteString(id, "KeyFile", keyFileHex);
    storage.WriteString(id, "Info", infoHex);
    storage.WriteString(id, "Signed", "1");
    return true;
}
