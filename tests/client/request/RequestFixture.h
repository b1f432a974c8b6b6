// The main window as the request actions see it, without a window: a
// temporary program folder with its entity file, entity list and storage
// files, a temporary drive A:, scripted prompts, and certificates made by the
// real kit.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "Dialog.h"
#include "FailingWipes.h"
#include "FakeWorkspace.h"
#include "FormatHex.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"
#include "Request.h"
#include "RequestWorkspace.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestAuthority.h"
#include "UsersData.h"
#include "Wipe.h"

// The password under which KitCertificate makes every key file.
inline const char* const KitPassword = "SENHA2024";

// Counts the password prompts alive, so that a test sees every one freed.
inline int& LivePasswordPrompts()
{
    // Constructors of the scripted prompts add one and destructors take one away, and
    // TReplyFixture::SetUp resets the count to zero, so a nonzero count after a run means a prompt
    // was never freed.
    static int live = 0;
    return live;
}

class TScriptedCurrentPassword : public TCurrentPasswordPrompt {
public:
    explicit TScriptedCurrentPassword(std::string certificateName = "") : FName(std::move(certificateName))
    {
        ++LivePasswordPrompts();
    }
    ~TScriptedCurrentPassword() override { --LivePasswordPrompts(); }
    // Takes the next scripted answer of kind 0 for this certificate name. Password() returns a
    // pointer into FPassword, valid only after Execute and while this object lives.
    int Execute() override
    {
        TPasswordAnswer answer = TPrompts::TakePassword(0, FName);
        FPassword = answer.Password;
        return answer.ModalResult;
    }
    const char* Password() const override { return FPassword.c_str(); }

private:
    std::string FName;
    std::string FPassword;
};

class TScriptedChangePassword : public TChangePasswordPrompt {
public:
    TScriptedChangePassword() { ++LivePasswordPrompts(); }
    ~TScriptedChangePassword() override { --LivePasswordPrompts(); }
    int Execute() override
    {
        // Kind 2 with no name; both the current and the new password are kept from the same
        // answer.
        TPasswordAnswer answer = TPrompts::TakePassword(2, "");
        FPassword = answer.Password;
        FNewPassword = answer.NewPassword;
        return answer.ModalResult;
    }
    const char* Password() const override { return FPassword.c_str(); }
    const char* NewPassword() const override { return FNewPassword.c_str(); }

private:
    std::string FPassword;
    std::string FNewPassword;
};

class TFakeRequestWorkspace;

// The certificate removal runs over the entity actions' own workspace; this
// one hands it the request workspace's state.
class TRemovalWorkspace : public TWorkspace {
public:
    explicit TRemovalWorkspace(TFakeRequestWorkspace& ws) : FWs(ws) {}
    TUsersData& Users() override;
    TRequestFile& EntityFile() override { throw std::logic_error("not used by the removal"); }
    TRequestFile* CurrentStorage() override;
    void SetCurrentStorage(TRequestFile* storage) override;
    void ShowView(int) override {}
    void SetViewHint(const std::string&) override {}
    TDialog& Dlg() override;
    void RefreshEntities() override {}
    void UpdateTaskPanel() override;
    void SetActionEnabled(TGovernedAction action, bool enabled) override;
    std::vector<TCertificateItemInfo> Items() override { return {}; }
    std::string SelectedId() override { return ""; }
    void AddCertificateItem(const std::string&, const std::string&) override {}
    void EditLastCaption() override {}
    void EditSelectedCaption() override {}
    void DeleteItem(const std::string& id) override;
    std::unique_ptr<TEntityForm> NewRequestForm() override { return nullptr; }
    std::unique_ptr<TNewPasswordPrompt> NewPasswordPrompt() override { return nullptr; }
    std::unique_ptr<TNewKeyMedium> NewKeyMedium() override { return nullptr; }
    void ProcessMessages() override {}
    void SetBusyCursor(bool) override {}

private:
    TFakeRequestWorkspace& FWs;
};

class TFakeRequestWorkspace : public TRequestWorkspace {
public:
    // FEntityFile is declared before FUsers, so it is built first, as FUsers needs it. A current
    // storage is picked only when the active index is above zero; otherwise it stays null.
    explicit TFakeRequestWorkspace(const std::string& folder)
        : FEntityFile(folder + "ENTITY.DAT"), FUsers(FEntityFile, folder, [](unsigned) {})
    {
        FUsers.SetViews(&FViews);
        if (FUsers.ActiveIndex() > 0)
            FCurrentStorage = FUsers.GetStorage(FUsers.ActiveIndex());
    }

    TUsersData& Users() override { return FUsers; }
    TRequestFile* CurrentStorage() override { return FCurrentStorage; }
    void SetCurrentStorage(TRequestFile* storage) override { FCurrentStorage = storage; }
    void ShowView(int position) override { Shown.push_back(position); }
    std::vector<std::string> ItemCaptions() override
    {
        std::vector<std::string> captions;
        for (const TItem& item : ItemList)
            captions.push_back(item.Caption);
        return captions;
    }
    void SetItemImage(int index, int image) override { ItemList.at(static_cast<std::size_t>(index)).Image = image; }
    std::string SelectedId() override { return Selected; }
    void RemoveCertificate(const std::string& id) override
    {
        // The id is recorded before the real removal runs, so Removed lists it even if the removal
        // throws.
        Removed.push_back(id);
        TRemovalWorkspace removal(*this);
        TCertificateActions(removal).RemoveCertificate(id, false);
    }
    TDialog& Dlg() override { return FDlg; }
    void UpdateTaskPanel() override { ++TaskUpdates; }
    void EnableRequestReceive() override { ReceiveEnabled = true; }
    void SetActionEnabled(TGovernedAction action, bool enabled) override { Enabled[action] = enabled; }
    TOpenDialog& OpenFile() override { return FOpenFile; }
    TSaveDialog& SaveFile() override { return FSaveFile; }
    bool ExecuteFileDialog(TFileDialog& dialog) override { return dialog.Execute(nullptr); }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() override
    {
        return std::make_unique<TScriptedCurrentPassword>();
    }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(const std::string& certificateName) override
    {
        return std::make_unique<TScriptedCurrentPassword>(certificateName);
    }
    std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt() override
    {
        return std::make_unique<TScriptedChangePassword>();
    }
    void ShowAgreement() override { ++AgreementsShown; }
    // Each pump is counted and then calls OnPump, so a test can change files at a chosen point
    // inside the action.
    void ProcessMessages() override
    {
        ++MessagePumps;
        if (OnPump)
            OnPump();
    }
    void SetBusyCursor(bool busy) override { Busy = busy; }

    struct TItem {
        std::string Id;
        std::string Caption;
        int Image = 0;
    };

    int TaskUpdates = 0;
    bool ReceiveEnabled = false;
    std::vector<int> Shown;
    std::vector<TItem> ItemList;
    // Returned by SelectedId; empty means nothing is selected.
    std::string Selected;
    std::vector<std::string> Removed;
    std::map<TGovernedAction, bool> Enabled;
    int AgreementsShown = 0;
    int MessagePumps = 0;
    bool Busy = false;
    std::function<void()> OnPump;

private:
    TRequestFile FEntityFile;
    TNoViews FViews;
    TUsersData FUsers;
    TRequestFile* FCurrentStorage = nullptr;
    TDialog FDlg;
    TOpenDialog FOpenFile;
    TSaveDialog FSaveFile;
};

inline TUsersData& TRemovalWorkspace::Users() { return FWs.Users(); }
inline TRequestFile* TRemovalWorkspace::CurrentStorage() { return FWs.CurrentStorage(); }
inline void TRemovalWorkspace::SetCurrentStorage(TRequestFile* storage) { FWs.SetCurrentStorage(storage); }
inline TDialog& TRemovalWorkspace::Dlg() { return FWs.Dlg(); }
inline void TRemovalWorkspace::UpdateTaskPanel() { FWs.UpdateTaskPanel(); }
inline void TRemovalWorkspace::SetActionEnabled(TGovernedAction action, bool enabled)
{
    FWs.SetActionEnabled(action, enabled);
}
inline void TRemovalWorkspace::DeleteItem(const std::string& id)
{
    // Erases every item with that id, and drops the selection if it pointed at one of them.
    auto& items = FWs.ItemList;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& item) { return item.Id == id; }),
                items.end());
    if (FWs.Selected == id)
        FWs.Selected.clear();
}

// A certificate as the storage file keeps it.
struct TStoredCertificate {
    std::string Id;
    std::string PublicKeyHex;
    std::string InfoHex;
    std::string KeyFileHex;
};

// Certificates made once per test program by the real kit, password KitPassword.
inline const TStoredCertificate& KitCertificate(std::size_t index)
{
    // Grows on demand up to the index asked for and caches each certificate for the whole process.
    // Each call that makes one also points the program folder at the temporary folder, which a
    // caller has to set back afterwards.
    static std::vector<TStoredCertificate> made;
    static TTempFolder folder;
    while (made.size() <= index) {
        SetProgramFolder(folder.Path());
        TUserData user;
        user.Razao = "ACME LTDA";
        user.SetInscricao("11222333000181");
        user.SetTipoInscricao("01");
        user.SetProfile("01");
        TRSAMedia media;
        media.GenerateSeed();
        // GenerateKeys writes the key file where KeyFileName points. Its bytes are read into
        // KeyFileHex and the file is deleted, so only the hex copy stays.
        media.GenerateKeys(KitPassword, user);
        media.Open();
        TStoredCertificate c;
        c.Id = NewCertificateId();
        c.PublicKeyHex = StrToHex(media.GetPublicKey());
        c.InfoHex = StrToHex(media.GetUserInfo());
        media.Close();
        c.KeyFileHex = StrToHex(ReadFileBytes(media.KeyFileName()));
        std::filesystem::remove(media.KeyFileName());
        made.push_back(c);
    }
    return made[index];
}

// The first 16 bytes of SHA-256: the digest the kit signs.
inline std::string KitDigest(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // Only the first 16 of the 32 digest bytes are kept.
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

// What the authority does with a request: the last three lines (the
// Signatures header, its User line and the empty line) hold the signature of
// everything before them, made with the key of the public key block given.
inline bool AuthorityAccepts(const std::string& request, const std::string& publicKeyHex)
{
    const std::string header = "[Signatures]\r\nUser=";
    // rfind takes the last header. The size check ensures 256 hex characters (a 128-byte
    // signature) plus four more bytes exist, so the substr calls stay in range.
    const std::size_t at = request.rfind(header);
    if (at == std::string::npos || request.size() < at + header.size() + 256 + 4)
        return false;
    const std::string hex = request.substr(at + header.size(), 256);
    // The signature must be followed by exactly "\r\n\r\n", which ends the User line and the empty
    // line. For example, "X[Signatures]\r\nUser=" plus 256 hex digits plus "\r\n\r\n" has only "X"
    // checked against the signature.
    if (request.substr(at + header.size() + 256) != "\r\n\r\n")
        return false;
    return SignatureValid(HexToStr(publicKeyHex), KitDigest(request.substr(0, at)), HexToStr(hex));
}

