// The state after a request was sent, for the reply and the key diskette:
// one entity whose certificates come from the real kit, references recorded
// as the send records them, a temporary drive A: and replies made by the
// test authority.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "DisketteRoutines.h"
#include "KitWorkspaceFixture.h"
#include "ReplyMarker.h"
#include "RequestAuthority.h"
#include "RequestFixture.h"
#include "StringTable.h"

namespace fs = std::filesystem;

inline const char* const Inscription = "11222333000181";

// The identifier the authority gives the certificate of a reference.
inline std::string NewIdFor(const std::string& reference)
{
    return "AC" + std::string(Inscription) + reference + "0A1B2C3D";
}

// A kit certificate whose key file has taken in the authority's certificate,
// as the storage file keeps it after the reply; made once per test program.
inline const TStoredCertificate& SignedKitCertificate(std::size_t index)
{
    static std::map<std::size_t, TStoredCertificate> made;
    static TTempFolder folder;
    auto found = made.find(index);
    if (found != made.end())
        return found->second;
    TStoredCertificate c = KitCertificate(index);
    const std::string path = folder.File(c.Id + ".PRI");
    folder.Write(c.Id + ".PRI", HexToStr(c.KeyFileHex));
    const std::string newId = NewIdFor("00");
    {
        TRSAMedia media(path);
        media.PutCertificate(KitPassword, newId, HexOf(IssueCertificate(HexToStr(c.PublicKeyHex), newId)));
        media.Open();
        c.InfoHex = StrToHex(media.GetUserInfo());
        media.Close();
    }
    c.KeyFileHex = StrToHex(ReadFileBytes(path));
    fs::remove(path);
    return made.emplace(index, c).first->second;
}

struct TCert {
    std::size_t Kit;        // which certificate of the kit
    bool Signed = false;    // taken in already: its signed key file is stored
    bool Listed = true;     // still among the entity's certificates
    std::string Name = "";  // the certificate's name; "" for CERT<n>
};

class TReplyFixture : public TKitWorkspaceFixture<TFakeRequestWorkspace> {
protected:
    void SetUp() override
    {
        TKitWorkspaceFixture::SetUp();
        LivePasswordPrompts() = 0;
    }

    // One entity with the certificates, the first of them its MasterKey,
    // each sent under the reference of its position; general lines
    // ("Key=Value") go to [General] after RequestSent.
    void Open(const std::vector<TCert>& certs, const TStringList& general = {"RequestSent=1"})
    {
        // Made first: making a kit certificate moves the program folder.
        for (const TCert& c : certs)
            Stored(c);
        Ws.reset();
        fs::remove_all(Program());
        fs::remove_all(Drive());
        fs::create_directories(Program());
        fs::create_directories(Drive());
        Wiped.clear();
        TPrompts::Reset();
        SetProgramFolder(Program());
        WriteEntityFiles(Program(), {{"ACME LTDA", Inscription, "01", true, {"ANA", "111"}}}, 1);
        TRequestFile storage(Program() + "STORAGE.1.DAT");
        std::string keys;
        std::string master;
        for (std::size_t i = 0; i < certs.size(); ++i) {
            const TStoredCertificate& c = Stored(certs[i]);
            if (certs[i].Listed && master.empty())
                master = c.Id;
            else if (certs[i].Listed)
                keys += (keys.empty() ? "" : ",") + c.Id;
            if (certs[i].Listed) {
                storage.WriteString(c.Id, "PublicKey", c.PublicKeyHex);
                storage.WriteString(c.Id, "Info", c.InfoHex);
                storage.WriteString(c.Id, "KeyFile", c.KeyFileHex);
                storage.WriteString(c.Id, "Name", NameOf(certs[i], i));
                if (certs[i].Signed)
                    storage.WriteString(c.Id, "Signed", "1");
            }
            storage.WriteString("RequestReference", ZeroPad(static_cast<int>(i), 2), c.Id);
        }
        if (!certs.empty())
            storage.WriteString("RequestReference", "FileName", "A:\\{7A0C4E0B-2D77-4C8E-9B1B-3C6F0F3B9E21}.TXT");
        if (!master.empty())
            storage.WriteString("General", "MasterKey", master);
        if (!keys.empty())
            storage.WriteString("General", "Keys", keys);
        for (const std::string& line : general) {
            const std::size_t eq = line.find('=');
            storage.WriteString("General", line.substr(0, eq), line.substr(eq + 1));
        }
        storage.SaveToDisk();
        Ws = std::make_unique<TFakeRequestWorkspace>(Program());
        for (std::size_t i = 0; i < certs.size(); ++i)
            if (certs[i].Listed)
                Ws->ItemList.push_back({Stored(certs[i]).Id, NameOf(certs[i], i)});
        StorageBefore = StorageOnDisk();
    }

    static const TStoredCertificate& Stored(const TCert& c)
    {
        return c.Signed ? SignedKitCertificate(c.Kit) : KitCertificate(c.Kit);
    }
    static std::string NameOf(const TCert& c, std::size_t position)
    {
        return c.Name.empty() ? "CERT" + std::to_string(position) : c.Name;
    }

    // What the authority answers for the certificates, each under the
    // reference of its position.
    static TAuthorityReply AnswerFor(const std::vector<TCert>& certs)
    {
        TAuthorityReply reply;
        reply.Marker = kReplyMarker;
        reply.Inscricao = Inscription;
        for (std::size_t i = 0; i < certs.size(); ++i) {
            const TStoredCertificate& c = KitCertificate(certs[i].Kit);
            TReplyEntry entry;
            entry.Reference = ZeroPad(static_cast<int>(i), 2);
            entry.NewId = NewIdFor(entry.Reference);
            entry.Certificate = IssueCertificate(HexToStr(c.PublicKeyHex), entry.NewId);
            entry.KeyHex = c.PublicKeyHex;
            entry.InfoHex = c.InfoHex;
            reply.Entries.push_back(entry);
        }
        return reply;
    }

    std::string Program() const { return Dir.File("program/"); }
    std::string Drive() const { return Dir.File("drive/"); }
    std::vector<std::string> OnDrive() const { return EntryNames(Drive()); }
    TRequestFile& Storage() { return *Ws->Users().GetStorage(1); }
    std::string StorageOnDisk() const { return FileText(Program() + "STORAGE.1.DAT"); }
    std::vector<std::string> KeyFilesLeft() const { return PathsWithExtension(Program(), ".PRI"); }
    static std::vector<std::string> Messages() { return TPrompts::Texts(TPromptKind::pkMessage); }

    TScriptedPrompts Prompts;
    TScopedEnvironment DriveVariable{"VA_DRIVE_A", Dir.File("drive")};
    std::string StorageBefore;
};
