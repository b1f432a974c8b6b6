#include "RequestSend.h"

#include <exception>
#include <memory>
#include <unistd.h>

#include "ActionGuards.h"
#include "ActionState.h"
#include "CertificateId.h"
#include "Dialog.h"
#include "DisketteRoutines.h"
#include "DriveA.h"
#include "FormatHex.h"
#include "Prompts.h"
#include "RSAMedia.h"
#include "Request.h"
#include "StringTable.h"
#include "UserData.h"
#include "UsersData.h"
#include "WholeFileSave.h"
#include "Wipe.h"

namespace {

enum : int {
    sAllCertificatesSigned = 65185,
    sOfferAgreement = 65189,
    sConfirmResend = 65208,
};

std::string JoinLines(const TStringList& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

TRequestDraft DraftRequest(const TUserData& user, const TRequestFile& storage)
{
    std::vector<std::string> ids = CertificateKeys(storage);
    ids.insert(ids.begin(), storage.ReadString("General", "MasterKey", ""));

    std::unique_ptr<TRequestFile> request = TRequestFile::CreateFromLines(nullptr);
    request->WriteString("General", "Dir", "Request");
    const std::pair<const char*, const std::string*> fields[] = {
        {"Profile", &user.Profile},   {"Tipo_Inscricao", &user.Tipo_Inscricao},
        {"Inscricao", &user.Inscricao}, {"Razao", &user.Razao},
        {"Endereco", &user.Endereco}, {"Bairro", &user.Bairro},
        {"CEP", &user.CEP},           {"Cidade", &user.Cidade},
        {"UF", &user.UF},             {"Telefone", &user.Telefone},
        {"Email", &user.Email},
    };
    for (const auto& [key, value] : fields)
        request->WriteString("General", key, *value);

    TRequestDraft draft;
    for (const std::string& id : ids) {
        if (!storage.ReadBoolean(id, "Signed", false))
            draft.Ids.push_back(id);
    }
    if (draft.Ids.empty())
        return draft;

    for (std::size_t i = 0; i < draft.Ids.size(); ++i) {
        const std::string reference = ZeroPad(static_cast<int>(i), 2);
        request->WriteString("Keys", "Key" + reference, storage.ReadString(draft.Ids[i], "PublicKey", ""));
        request->WriteString("Keys", "Info" + reference, storage.ReadString(draft.Ids[i], "Info", ""));
    }
    request->WriteInt("General", "Num_Keys", static_cast<int32_t>(draft.Ids.size()));
    request->SaveToStrings(draft.SignedLines);
    draft.SignedText = JoinLines(draft.SignedLines);
    return draft;
}

std::string SignedRequest(const TRequestDraft& draft, const std::string& signature)
{
    std::unique_ptr<TRequestFile> request = TRequestFile::CreateFromLines(draft.SignedLines);
    request->WriteString("Signatures", "User", StrToHex(signature));
    std::string text = request->Text();
    // What the authority checks is the signature over the file's first
    // bytes; a file that did not begin with them would be refused there.
    if (text.compare(0, draft.SignedText.size(), draft.SignedText) != 0)
        throw EWriteError("The request's text changed after it was signed");
    return text;
}

void TRequestSend::RequestSendExecute()
{
    TRequestWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    // Reached from the task panel's link too, whatever the action's state.
    if (users.ActiveIndex() < 1)
        return;
    TRequestFile* storage = users.GetStorage(users.ActiveIndex());
    ws.SetCurrentStorage(storage);

    if (storage->ReadBoolean("General", "RequestSent", false)) {
        ws.Dlg().SetDialogButtons(dtYesNo);
        if (ws.Dlg().Warn(LoadStr(sConfirmResend)) != mrYes)
            return;
        ws.ProcessMessages();
    }

    const TUserData* user = users.SelectUser(users.ActiveIndex());
    const std::string profile = user->Profile;
    const TRequestDraft draft = DraftRequest(*user, *storage);
    if (draft.Ids.empty()) {
        ShowMessage(LoadStr(sAllCertificatesSigned));
        return;
    }

    // An id that would name a key file elsewhere is a damaged storage file,
    // not a failure of the send: it reaches the general error display.
    const std::string masterKey = storage->ReadString("General", "MasterKey", "");
    CheckCertificateId(*storage, masterKey);

    // The references reach the storage file only together with the request
    // that carries them: a reply can be taken in only for references that
    // some diskette really holds.
    std::string keyPath;
    try {
        keyPath = ExtractKeyFileToAppDir(*storage, masterKey);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(sRequestSendError) + e.what());
        return;
    }
    if (keyPath.empty()) {
        ShowMessage(LoadStr(sRequestSendError));
        return;
    }
    TTemporaryKeyFile keyFile(keyPath);

    std::string signature;
    {
        std::unique_ptr<TCurrentPasswordPrompt> password = ws.NewCurrentPasswordPrompt();
        if (password->Execute() != mrOk) {
            // Wiped here rather than by the guard, so that a wipe that fails
            // is reported instead of passing in silence.
            password.reset();
            keyFile.Wipe();
            return;
        }

        ws.ProcessMessages();
        TBusyCursor busy(ws);
        busy.Set(true);
        try {
            TRSAMedia media(keyFile.Path());
            media.Open();
            signature = media.SignString(password->Password(), draft.SignedText);
            media.Close();
        } catch (const std::exception& e) {
            password.reset();
            TPendingFailure failedWipe;
            keyFile.Discard(failedWipe);
            busy.Set(false);
            ShowMessage(LoadStr(sRequestSignError) + e.what());
            failedWipe.Raise();
            return;
        }
        password.reset();
        keyFile.Wipe();

        TStringList snapshot;
        storage->StoreLines(snapshot);
        std::string requestPath;
        try {
            const std::string text = SignedRequest(draft, signature);
            if (!PrepareBlankDiskette(ws.Dlg(), [&ws] { ws.ProcessMessages(); }))
                return;

            const std::string fileName = "A:\\" + NewCertificateId() + ".TXT";
            const std::string path = DrivePath(fileName);
            if (path.empty())
                throw EFCreateError("Cannot create file \"" + fileName + "\". There is no diskette in drive A:");
            // The request lands whole or not at all. A save that fails
            // after its rename leaves the file at its name: the failure
            // below takes it away too.
            requestPath = path;
            SaveWholeFile(path, text, {0644, false, true});

            storage->RemoveSection("RequestReference");
            for (std::size_t i = 0; i < draft.Ids.size(); ++i)
                storage->WriteString("RequestReference", ZeroPad(static_cast<int>(i), 2), draft.Ids[i]);
            storage->WriteString("General", "RequestSent", "1");
            storage->WriteString("RequestReference", "FileName", fileName);
            storage->SaveToDisk();
        } catch (const std::exception& e) {
            // A request that the storage file does not know of could never
            // be matched with its reply: both go, or neither.
            if (!requestPath.empty())
                ::unlink(requestPath.c_str());
            storage->ParseLines(snapshot);
            // A storage save that failed only at its folder's flush has put
            // "sent" at the file's name already: the file follows the memory
            // back, as far as the disk lets it.
            try {
                storage->SaveToDiskIfChanged();
            } catch (const std::exception&) {
            }
            busy.Set(false);
            ShowMessage(LoadStr(sRequestSendError) + e.what());
            OfferAgreement(profile);
            return;
        }
        ws.EnableRequestReceive();
        busy.Set(false);
        ws.UpdateTaskPanel();
    }
    OfferAgreement(profile);
}

void TRequestSend::OfferAgreement(const std::string& profile)
{
    if (profile == "04")
        return;
    FWorkspace.Dlg().SetDialogButtons(dtOKCancel);
    if (FWorkspace.Dlg().Inform(LoadStr(sOfferAgreement)) == mrOk)
        FWorkspace.ShowAgreement();
}
