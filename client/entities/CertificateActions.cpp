/*
 * Creates, renames and removes the certificates of the active entity, keeping the [General]
 * MasterKey and Keys entries of its storage file in step with the per-certificate sections and
 * with the workspace's view and actions. Creating runs a fixed order: seed from the key medium,
 * new password, key generation, then the public key, user info and key file copied as hex into a
 * new section before its id is entered, with the two [General] keys backed up and restored on
 * failure. The first certificate becomes MasterKey and later ones are appended to Keys. Removing
 * the master promotes the first of Keys, and removing the last one returns the entity to its
 * earliest stage.
 */
#include "CertificateActions.h"

#include <exception>

#include "ActionState.h"
#include "Ansi.h"
#include "Classes.h"
#include "Dialog.h"
#include "EntityActions.h"
#include "FormatHex.h"
#include "Prompts.h"
#include "RSAMedia.h"
#include "Request.h"
#include "StringTable.h"
#include "SysUtils.h"
#include "TemporaryKeyFile.h"
#include "UserData.h"
#include "UsersData.h"
#include "Wipe.h"

namespace {

enum : int {
    sCertificateLimit = 65190,
    sConfirmCertificateRemoval = 65210,
    sCertificateSigned = 65212,
    sCertificateNameTaken = 65215,
};

// A fixed text of this action, in the single-byte form of the messages.
const char* const KeyGenerationCancelled = "O processo de gera\xE7\xE3o de chaves foi cancelado.";

// The text that follows message 65226.
std::string ErrorText(const std::exception& error)
{
    // The library's Exception supplies its own message text; any other exception falls back to
    // what().
    if (const auto* e = dynamic_cast<const Exception*>(&error))
        return e->Message();
    return error.what();
}

void ShowKeyGenerationError(const std::exception& error)
{
    ShowMessage(LoadStr(sKeyGenerationError) + ErrorText(error));
}

// Comma-joins the ids, the form CertificateKeys reads back.
std::string JoinKeys(const std::vector<std::string>& ids)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += ',';
        text += ids[i];
    }
    return text;
}

bool IsBlank(const std::string& text)
{
    // Control bytes, spaces and the Latin-1 no-break space (0xA0) all count as blank; an empty
    // text is blank too.
    for (unsigned char c : text) {
        if (c > ' ' && c != 0xA0)
            return false;
    }
    return true;
}

// Holds the workspace's busy cursor for a scope and lifts it on every exit, including exceptions.
class TBusyCursor {
public:
    explicit TBusyCursor(TWorkspace& workspace) : FWorkspace(workspace) { FWorkspace.SetBusyCursor(true); }
    ~TBusyCursor() { FWorkspace.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TWorkspace& FWorkspace;
};

// One key of [General] as it was, to be put back after a failure.
class TGeneralKeyBackup {
public:
    TGeneralKeyBackup(TRequestFile& storage, const char* ident) : FStorage(storage), FIdent(ident)
    {
        // No value holds a line break, so this default means "absent".
        FValue = storage.ReadString("General", ident, "\n");
    }
    void Restore()
    {
        if (FValue == "\n")
            FStorage.RemoveKey("General", FIdent);
        else
            FStorage.WriteString("General", FIdent, FValue);
    }

private:
    TRequestFile& FStorage;
    const char* FIdent;
    std::string FValue;
};

// Passes each key-medium call straight to a TRSAMedia it owns.
class TKitKeyMedium : public TNewKeyMedium {
public:
    std::string KeyFileName() const override { return FMedia.KeyFileName(); }
    std::string GenerateSeed() override { return FMedia.GenerateSeed(); }
    void GenerateKeys(const char* password, const TUserData& user) override { FMedia.GenerateKeys(password, user); }
    void Open() override { FMedia.Open(); }
    std::string GetPublicKey() override { return FMedia.GetPublicKey(); }
    std::string GetUserInfo() override { return FMedia.GetUserInfo(); }
    void Close() override { FMedia.Close(); }

private:
    TRSAMedia FMedia;
};

}  // namespace

std::unique_ptr<TNewKeyMedium> NewKitKeyMedium()
{
    return std::make_unique<TKitKeyMedium>();
}

bool IsSeedValid(const std::string& seed)
{
    int zeros = 0;
    // Only the first ten bytes are looked at, and the seed is rejected only when all ten are zero.
    // A seed shorter than ten bytes cannot reach ten zeros, so it passes.
    for (std::size_t i = 0; i < seed.size() && i < 10; ++i) {
        if (seed[i] == '\0')
            ++zeros;
    }
    return zeros < 10;
}

std::string CertificateIdOf(const std::string& keyFileName)
{
    const std::string name = StoredFileName(keyFileName);
    const std::size_t dot = name.rfind('.');
    // The id is the stored name without its last extension, or the whole name when it has no dot.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool SameCaption(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Byte-wise comparison after AnsiUpperCase, so captions differing only in letter case
        // count as the same; different lengths never match.
        if (AnsiUpperCase(static_cast<unsigned char>(a[i])) != AnsiUpperCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string SingleLineName(const std::string& text)
{
    std::string name;
    // Stops at the first CR or LF and drops the other control bytes and DEL, so only the first
    // line's printable bytes are kept.
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n')
            break;
        if (c >= ' ' && c != 0x7F)
            name += static_cast<char>(c);
    }
    return name;
}

bool TCertificateActions::CanAddCertificate()
{
    return ::CanAddCertificate(FWorkspace.CurrentStorage());
}

void TCertificateActions::FileNewExecute()
{
    TWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    // Reached from the task panel's link too, whatever the action's state.
    if (users.ActiveIndex() < 1)
        return;
    if (!CanAddCertificate()) {
        ShowMessage(LoadStr(sCertificateLimit));
        return;
    }

    std::unique_ptr<TNewKeyMedium> medium = ws.NewKeyMedium();
    const std::string keyFileName = medium->KeyFileName();
    // The kit makes the key file during the generation; from then on it is
    // never left behind.
    TTemporaryKeyFile keyFile(keyFileName);

    std::string seed;
    try {
        seed = medium->GenerateSeed();
    } catch (const std::exception& e) {
        // The medium is released before the error is shown; the key file is discarded by keyFile's
        // destructor.
        medium.reset();
        ShowKeyGenerationError(e);
        return;
    }
    // The key pair grows from the seed: the medium keeps it until it goes and
    // zeroes it then, and this copy, only looked at, goes at once.
    const bool seedValid = IsSeedValid(seed);
    // The seed copy is zeroed right after the check, before any branch can return with it still in
    // memory.
    WipeMemory(seed.data(), static_cast<int32_t>(seed.size()));
    if (!seedValid) {
        ShowMessage(KeyGenerationCancelled);
        return;
    }

    std::unique_ptr<TNewPasswordPrompt> password = ws.NewPasswordPrompt();
    if (password->Execute() != mrOk)
        return;

    // Pending events are handled so the password dialog is gone from the screen before the busy
    // cursor goes up.
    ws.ProcessMessages();
    TBusyCursor busy(ws);

    // The active user's data is filled from the storage file before being handed to the key
    // generation.
    TUserData* user = users.SelectUser(users.ActiveIndex());
    LoadUserDataFromStorage(ws.CurrentStorage(), *user);
    try {
        medium->GenerateKeys(password->NewPassword(), *user);
    } catch (const std::exception& e) {
        // Password and medium are released first; any failure to discard the key file is held in
        // failedWipe and raised only after the generation error has been shown.
        password.reset();
        medium.reset();
        TPendingFailure failedWipe;
        keyFile.Discard(failedWipe);
        ShowKeyGenerationError(e);
        failedWipe.Raise();
        return;
    }
    password.reset();

    // The active entity's storage is made current so later workspace calls work on it.
    TRequestFile* storage = users.GetStorage(users.ActiveIndex());
    ws.SetCurrentStorage(storage);
    const std::string id = CertificateIdOf(keyFileName);

    // The section is complete before the id is entered in MasterKey or Keys,
    // and a failure takes back both, so no id ever names a half section.
    TGeneralKeyBackup masterKey(*storage, "MasterKey");
    TGeneralKeyBackup keys(*storage, "Keys");
    try {
        medium->Open();
        const std::string publicKey = StrToHex(medium->GetPublicKey());
        const std::string info = StrToHex(medium->GetUserInfo());
        medium->Close();
        std::string keyFileHex;
        {
            TFileStream stream(keyFileName, fmOpenRead | fmShareDenyWrite);
            keyFileHex = StreamToHex(stream);
        }
        storage->WriteString(id, "PublicKey", publicKey);
        storage->WriteString(id, "Info", info);
        storage->WriteString(id, "KeyFile", keyFileHex);
        storage->WriteString(id, "Name", id);

        // The first certificate becomes MasterKey; every later one is appended to Keys.
        if (storage->ReadString("General", "MasterKey", "").empty()) {
            storage->WriteString("General", "MasterKey", id);
        } else {
            std::vector<std::string> ids = CertificateKeys(*storage);
            ids.push_back(id);
            storage->WriteString("General", "Keys", JoinKeys(ids));
        }
        storage->SaveToDisk();
    } catch (const std::exception& e) {
        // The catch removes the half-written section and restores both keys, so no id is left
        // naming it.
        storage->RemoveSection(id);
        masterKey.Restore();
        keys.Restore();
        medium.reset();
        TPendingFailure failedWipe;
        keyFile.Discard(failedWipe);
        ShowKeyGenerationError(e);
        failedWipe.Raise();
        return;
    }

    keyFile.Wipe();
    medium.reset();

    // The same actions ActionStates enables once there is a first certificate.
    for (TGovernedAction action : {TGovernedAction::FileRemove, TGovernedAction::FileRename,
                                   TGovernedAction::FileImport, TGovernedAction::FileExport,
                                   TGovernedAction::RequestSend})
        ws.SetActionEnabled(action, true);
    // The cursor is lifted before the view changes and the caption editor opens; busy lifts it
    // again on return.
    ws.SetBusyCursor(false);

    ws.ShowView(users.ActiveIndex());
    // The new item's caption starts as its id, and the editor is opened at once so the user can
    // name it.
    ws.AddCertificateItem(id, id);
    ws.EditLastCaption();
    ws.UpdateTaskPanel();
}

void TCertificateActions::FileRenameExecute()
{
    FWorkspace.EditSelectedCaption();
}

void TCertificateActions::ViewEdited(const std::string& itemId, const std::string& itemCaption, std::string& text)
{
    // A pasted line break would end the key's line in the storage file and
    // put the rest of the name there as lines of their own.
    text = SingleLineName(text);
    // A certificate without a name would not be listed at the next start.
    if (IsBlank(text)) {
        // A blank name is turned back to the old caption without a message.
        text = itemCaption;
        return;
    }
    for (const TCertificateItemInfo& item : FWorkspace.Items()) {
        // Only other items count, so a change of letter case of one's own name is accepted.
        if (item.Id != itemId && SameCaption(item.Caption, text)) {
            text = itemCaption;
            ShowMessage(LoadStr(sCertificateNameTaken));
            return;
        }
    }
    if (TRequestFile* storage = FWorkspace.CurrentStorage())
        storage->WriteString(itemId, "Name", text);
}

void TCertificateActions::FileRemoveExecute()
{
    const std::string id = FWorkspace.SelectedId();
    TRequestFile* storage = FWorkspace.CurrentStorage();
    if (id.empty() || storage == nullptr)
        return;
    // A signed certificate is only reported and never removed.
    if (storage->ReadBoolean(id, "Signed", false)) {
        FWorkspace.Dlg().SetDialogButtons(dtOK);
        FWorkspace.Dlg().Inform(LoadStr(sCertificateSigned));
        return;
    }
    RemoveCertificate(id, true);
}

void TCertificateActions::RemoveCertificate(const std::string& id, bool confirm)
{
    TWorkspace& ws = FWorkspace;
    TRequestFile* storage = ws.CurrentStorage();
    if (storage == nullptr)
        return;
    if (confirm) {
        ws.Dlg().SetDialogButtons(dtYesNo);
        if (ws.Dlg().Confirm(LoadStr(sConfirmCertificateRemoval)) != mrYes)
            return;
    }

    std::vector<std::string> ids = CertificateKeys(*storage);
    const std::string master = storage->ReadString("General", "MasterKey", "");
    // An id from Keys is removed at its first occurrence and Keys rewritten; an id not found
    // leaves the list as it was, empty items dropped.
    if (id != master) {
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            if (*it == id) {
                ids.erase(it);
                break;
            }
        }
        storage->WriteString("General", "Keys", JoinKeys(ids));
    } else if (ids.empty()) {
        // The master was the only certificate, so MasterKey is removed instead of promoting
        // anything.
        storage->RemoveKey("General", "MasterKey");
    } else {
        // The oldest certificate left signs the next request.
        storage->WriteString("General", "MasterKey", ids.front());
        ids.erase(ids.begin());
        storage->WriteString("General", "Keys", JoinKeys(ids));
    }
    storage->RemoveSection(id);
    ws.DeleteItem(id);

    // Without a MasterKey the entity is back at its earliest stage: the request flags and Keys go
    // and the actions fall back to that stage.
    if (storage->ReadString("General", "MasterKey", "").empty()) {
        ws.SetActionEnabled(TGovernedAction::FileNew, true);
        ws.SetActionEnabled(TGovernedAction::FileDeal, true);
        for (TGovernedAction action : {TGovernedAction::FileRemove, TGovernedAction::FileRename,
                                       TGovernedAction::FileDisk, TGovernedAction::FileImport,
                                       TGovernedAction::FileExport, TGovernedAction::RequestSend,
                                       TGovernedAction::RequestReceive})
            ws.SetActionEnabled(action, false);
        for (const char* key : {"RequestReceived", "RequestSent", "Keys", "MasterKey"})
            storage->RemoveKey("General", key);
        ws.UpdateTaskPanel();
    }
    // Every path that reaches here, including the reset above, is written out once at the end.
    storage->SaveToDisk();
}
