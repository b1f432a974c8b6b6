// The Certification Authority's reply (*.LMR) from outside through the reply
// intake over the real kit: read from the drive, checked, and taken into a
// storage file that holds two certificates, each with a key file of one
// PBKDF2 iteration. "%K0", "%I0" and "%C0" in the input stand for the first
// certificate's public key and user block (as hex text) and for a sound
// signed certificate of its key; "%K1", "%I1" and "%C1" for the second's.
// Whatever the input: no file outside the program folder changes and no key
// file stays in it; a reply refused before any certificate was taken in
// changes nothing; a certificate is either as it was or taken in whole, its
// key file carrying its own public key and the reply's identifier and still
// opening with its password; and nothing else of the storage file changes.
#include <cstdint>
#include <string>

#include "ActionState.h"
#include "FormatHex.h"
#include "RSAMedia.h"
#include "ReplyIntake.h"
#include "RoadFixture.h"
#include "RepeatableStart.h"
#include "TestAuthority.h"

namespace {

const char* const Inscription = "11222333000181";
const char* const References[] = {"00", "01"};

class TPassword : public TCurrentPasswordPrompt {
public:
    int Execute() override { return 1; }
    const char* Password() const override { return FixturePassword; }
};

// The main window as the intake sees it; what the intake has no business
// with ends the process.
class TFuzzWorkspace : public TRequestWorkspace {
public:
    TUsersData& Users() override { std::abort(); }
    TRequestFile* CurrentStorage() override { std::abort(); }
    void SetCurrentStorage(TRequestFile*) override { std::abort(); }
    void ShowView(int) override { std::abort(); }
    std::vector<std::string> ItemCaptions() override { std::abort(); }
    void SetItemImage(int, int) override { std::abort(); }
    std::string SelectedId() override { std::abort(); }
    void RemoveCertificate(const std::string&) override { std::abort(); }
    TDialog& Dlg() override { std::abort(); }
    void UpdateTaskPanel() override {}
    void EnableRequestReceive() override { std::abort(); }
    void SetActionEnabled(TGovernedAction, bool) override {}
    TOpenDialog& OpenFile() override { std::abort(); }
    TSaveDialog& SaveFile() override { std::abort(); }
    bool ExecuteFileDialog(TFileDialog&) override { std::abort(); }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() override { std::abort(); }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(const std::string&) override
    {
        return std::make_unique<TPassword>();
    }
    std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt() override { std::abort(); }
    void ShowAgreement() override { std::abort(); }
    void ProcessMessages() override {}
    void SetBusyCursor(bool busy) override { Busy = busy; }

    bool Busy = false;
};

struct TFixture {
    TFixture()
    {
        StartRoadKit(Scratch);
        Certificates[0] = RoadCertificate(0);
        Certificates[1] = RoadCertificate(1);

        std::unique_ptr<TRequestFile> storage = TRequestFile::CreateFromLines(nullptr);
        storage->WriteString("General", "MasterKey", Certificates[0].Id);
        storage->WriteString("General", "Keys", Certificates[1].Id);
        storage->WriteString("General", "RequestSent", "1");
        storage->WriteString("Request", "Inscricao", Inscription);
        for (int i = 0; i < 2; ++i) {
            const TFixtureCertificate& c = Certificates[i];
            storage->WriteString(c.Id, "PublicKey", c.PublicKeyHex);
            storage->WriteString(c.Id, "Info", c.InfoHex);
            storage->WriteString(c.Id, "KeyFile", c.KeyFileHex);
            storage->WriteString(c.Id, "Name", "CERT" + std::to_string(i));
            storage->WriteString("RequestReference", References[i], c.Id);
            const std::string ref = std::to_string(i);
            Placeholders.push_back({"%K" + ref, c.PublicKeyHex});
            Placeholders.push_back({"%I" + ref, c.InfoHex});
            Placeholders.push_back(
                {"%C" + ref, UpperHex(IssueCertificate(HexToStr(c.PublicKeyHex), "AC" + std::string(Inscription) + "0A1B2C3D00"))});
        }
        storage->WriteString("RequestReference", "FileName", "A:\\{7A0C4E0B-2D77-4C8E-9B1B-3C6F0F3B9E21}.TXT");
        StorageText = storage->Text();
    }

    TScratch Scratch;
    TFixtureCertificate Certificates[2];
    std::vector<std::pair<std::string, std::string>> Placeholders;
    std::string StorageText;
};

// A certificate taken in: the key file holds the reply's identifier over
// its user block, the authority's certificate for its own key, and still
// opens with its password.
void CheckTakenIn(const TFixture& fixture, const TFixtureCertificate& c, const TRequestFile& storage,
                  const std::string& newId)
{
    const std::string keyFile = HexToStr(storage.ReadString(c.Id, "KeyFile", ""));
    const std::string info = HexToStr(storage.ReadString(c.Id, "Info", ""));
    const std::string block = HexToStr(c.PublicKeyHex);
    Check(keyFile.size() > 444 + 32 && info.size() == 100);
    Check(keyFile.compare(108, 140, block) == 0);
    Check(keyFile.compare(8, 100, info) == 0);
    Check(info.compare(0, 26, newId) == 0 && info.compare(26, 74, HexToStr(c.InfoHex), 26, 74) == 0);
    Check(keyFile[248] == 1 && keyFile.compare(252 + 32, 32, Sha256(block)) == 0);

    const std::string check = fixture.Scratch.Root + "check/";
    fs::create_directories(check);
    WriteFile(check + "k.PRI", keyFile);
    TRSAMedia media(check + "k.PRI");
    media.Open();
    Check(media.SignString(FixturePassword, "x").size() == 128);
    media.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFixture fixture;
    const TScratch& scratch = fixture.Scratch;
    TRoadRun run = StartRoadRun(scratch, fixture.StorageText, "RESPOSTA.LMR",
                                Substituted(std::string(reinterpret_cast<const char*>(data), size), fixture.Placeholders));
    const std::string& storagePath = run.StoragePath;

    TFuzzWorkspace ws;
    TRequestFile storage(storagePath);
    TReplyOutcome outcome;
    std::vector<std::string> signedNames;
    const std::unique_ptr<TRequestFile> reply = ReadReplyFile(run.InputPath);
    if (reply != nullptr && IsAuthorityReply(*reply)) {
        TReplyIntake intake(ws, [&signedNames](const std::string& name) { signedNames.push_back(name); });
        outcome = intake.TakeIn(storage, *reply);
    }

    Check(Snapshot(scratch.Outside) == run.Outside);
    Check(Snapshot(scratch.Drive) == run.Drive);
    auto programNow = Snapshot(scratch.Program);
    const std::string onDisk = programNow.at(storagePath);
    programNow.erase(storagePath);
    run.Program.erase(storagePath);
    Check(programNow == run.Program);
    Check(!ws.Busy);

    // What the storage file may hold now: the certificates taken in, and
    // the received mark after a run that took one in.
    std::unique_ptr<TRequestFile> expected = TRequestFile::CreateFromLines(SplitTextLines(fixture.StorageText));
    int taken = 0;
    for (int i = 0; i < 2; ++i) {
        const TFixtureCertificate& c = fixture.Certificates[i];
        if (storage.ReadString(c.Id, "Signed", "") != "1")
            continue;
        ++taken;
        CheckTakenIn(fixture, c, storage, reply->ReadString("Certificates", std::string("NewId") + References[i], ""));
        for (const char* key : {"KeyFile", "Info", "Signed"})
            expected->WriteString(c.Id, key, storage.ReadString(c.Id, key, ""));
    }
    Check(taken == outcome.Count && static_cast<int>(signedNames.size()) == taken);
    if (outcome.Completed && taken > 0)
        expected->WriteString("General", "RequestReceived", "1");
    Check(storage.Text() == expected->Text());
    Check(onDisk == (outcome.Completed ? storage.Text() : fixture.StorageText));
    return 0;
}
