// The main window as the request actions see it, without a window: a
// temporary program folder with its entity file, entity list and storage
// files, a temporary drive A:, scripted prompts, and certificates made by the
// real kit.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "Dialog.h"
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

inline const char* const KitPassword = "SENHA2024";

class TScriptedCurrentPassword : public TCurrentPasswordPrompt {
public:
    int Execute() override
    {
        TPasswordAnswer answer = TPrompts::TakePassword(0, "");
        FPassword = answer.Password;
        return answer.ModalResult;
    }
    const char* Password() const override { return FPassword.c_str(); }

private:
    std::string FPassword;
};

class TFakeRequestWorkspace : public TRequestWorkspace {
public:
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
    TDialog& Dlg() override { return FDlg; }
    void UpdateTaskPanel() override { ++TaskUpdates; }
    void EnableRequestReceive() override { ReceiveEnabled = true; }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() override
    {
        return std::make_unique<TScriptedCurrentPassword>();
    }
    void ShowAgreement() override { ++AgreementsShown; }
    void ProcessMessages() override
    {
        ++MessagePumps;
        if (OnPump)
            OnPump();
    }
    void SetBusyCursor(bool busy) override { Busy = busy; }

    int TaskUpdates = 0;
    bool ReceiveEnabled = false;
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
};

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
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

// What the authority does with a request: the last three lines (the
// Signatures header, its User line and the empty line) hold the signature of
// everything before them, made with the key of the public key block given.
inline bool AuthorityAccepts(const std::string& request, const std::string& publicKeyHex)
{
    const std::string header = "[Signatures]\r\nUser=";
    const std::size_t at = request.rfind(header);
    if (at == std::string::npos || request.size() < at + header.size() + 256 + 4)
        return false;
    const std::string hex = request.substr(at + header.size(), 256);
    if (request.substr(at + header.size() + 256) != "\r\n\r\n")
        return false;
    return SignatureValid(HexToStr(publicKeyHex), KitDigest(request.substr(0, at)), HexToStr(hex));
}
