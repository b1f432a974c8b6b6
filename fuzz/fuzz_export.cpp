// A certificate export file (*.CRT) from outside through the import, over the
// real kit, into a storage file that holds two unsigned certificates with key
// files of one PBKDF2 iteration. In the input "%K0" and "%I0" stand for the
// first certificate's public key and user block (as hex text), "%S0" for
// another key file of its key pair, as its signed version would carry;
// "%K1", "%I1" and "%S1" for the second's; "%O" for a key file of another
// key pair; and "%H" for the fingerprint of the file as it then stands.
// Whatever the input: no file outside the folder of the export file or the
// program folder changes, no key file stays behind and the storage file on
// disk is not written; a refused file changes nothing; a held certificate is
// replaced only by a signed version whose key file carries its public key;
// a new one comes in unsigned under a certificate id; and nothing else of
// the storage file changes.
#include <cstdint>
#include <string>

#include "ActionState.h"
#include "CertificateImport.h"
#include "Digests.h"
#include "FormatHex.h"
#include "KeyFileRoutines.h"
#include "RoadFixture.h"
#include "RepeatableStart.h"

namespace {

class TFuzzWorkspace : public TTransferWorkspace {
public:
    TRequestFile* CurrentStorage() override { std::abort(); }
    bool ExecuteSaveFile(const std::string&, const std::string&, std::string&) override { std::abort(); }
    bool ExecuteOpenFile(const std::string&, const std::string&, std::string&) override { std::abort(); }
    void EnableRequestReceive() override { std::abort(); }
    void BeginUpdate() override { ++Begun; }
    void EndUpdate() override { ++Ended; }
    void AddCertificateItem(const std::string& id, const std::string&) override { Added.push_back(id); }
    void ShowItemSigned(const std::string& id, const std::string&) override { Signed.push_back(id); }
    void ProcessMessages() override {}

    int Begun = 0;
    int Ended = 0;
    std::vector<std::string> Added;
    std::vector<std::string> Signed;
};

struct TFixture {
    TFixture()
    {
        StartRoadKit(Scratch);
        Certificates[0] = RoadCertificate(0);
        Certificates[1] = RoadCertificate(1);
        const TFixtureCertificate other = RoadCertificate(2);

        std::unique_ptr<TRequestFile> storage = TRequestFile::CreateFromLines(nullptr);
        storage->WriteString("General", "MasterKey", Certificates[0].Id);
        storage->WriteString("General", "Keys", Certificates[1].Id);
        storage->WriteString("Request", "Inscricao", "11222333000181");
        for (int i = 0; i < 2; ++i) {
            const TFixtureCertificate& c = Certificates[i];
            storage->WriteString(c.Id, "PublicKey", c.PublicKeyHex);
            storage->WriteString(c.Id, "Info", c.InfoHex);
            storage->WriteString(c.Id, "KeyFile", c.KeyFileHex);
            storage->WriteString(c.Id, "Name", "CERT" + std::to_string(i));
            const std::string n = std::to_string(i);
            Placeholders.push_back({"%K" + n, c.PublicKeyHex});
            Placeholders.push_back({"%I" + n, c.InfoHex});
            Placeholders.push_back({"%S" + n, c.ResealedHex});
        }
        Placeholders.push_back({"%O", other.KeyFileHex});
        StorageText = storage->Text();
    }

    TScratch Scratch;
    TFixtureCertificate Certificates[2];
    std::vector<std::pair<std::string, std::string>> Placeholders;
    std::string StorageText;
};

// The text with "%H" as the fingerprint of the file's sections but
// [Fingerprint], as the import computes it.
std::string Fingerprinted(const std::string& text)
{
    if (text.find("%H") == std::string::npos)
        return text;
    std::unique_ptr<TRequestFile> file = TRequestFile::CreateFromLines(SplitTextLines(text));
    file->RemoveSection("Fingerprint");
    return Substituted(text, {{"%H", HashString(file->Text())}});
}

// The key file holds the public key block and is whole (its checksum).
bool CarriesKey(const std::string& keyFileHex, const std::string& publicKeyHex)
{
    const std::string bytes = HexToStr(keyFileHex);
    return bytes.size() > 248 + 32 && bytes.compare(108, 140, HexToStr(publicKeyHex)) == 0
        && bytes.compare(bytes.size() - 32, 32, Sha256(bytes.substr(0, bytes.size() - 32))) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFixture fixture;
    const TScratch& scratch = fixture.Scratch;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const TRoadRun run =
        StartRoadRun(scratch, fixture.StorageText, "lote.CRT", Fingerprinted(Substituted(input, fixture.Placeholders)));

    TFuzzWorkspace ws;
    TRequestFile storage(run.StoragePath);
    int message = -1;
    std::unique_ptr<TRequestFile> file;
    try {
        file = ReadExportFile(run.InputPath);
    } catch (const EFOpenError&) {
    }
    if (file != nullptr)
        message = TCertificateImport(ws).Import(storage, *file);

    // The import reads and writes nothing but its temporary key files, and
    // saves nothing.
    Check(Snapshot(scratch.Outside) == run.Outside);
    Check(Snapshot(scratch.Drive) == run.Drive);
    Check(Snapshot(scratch.Program) == run.Program);
    Check(ws.Begun == ws.Ended && ws.Begun <= 1);

    std::unique_ptr<TRequestFile> before = TRequestFile::CreateFromLines(SplitTextLines(fixture.StorageText));
    if (message != 0 && message != 65190) {
        Check(storage.Text() == before->Text());
        Check(ws.Begun == 0 && ws.Added.empty() && ws.Signed.empty());
        return 0;
    }

    // What the storage file may hold now: each certificate as it was or in
    // its signed version of the same key pair, and new ones after them.
    std::unique_ptr<TRequestFile> expected = TRequestFile::CreateFromLines(SplitTextLines(fixture.StorageText));
    for (const TFixtureCertificate& c : fixture.Certificates) {
        TStringList lines, was;
        storage.ReadSectionLines(c.Id, lines);
        before->ReadSectionLines(c.Id, was);
        if (lines == was)
            continue;
        Check(storage.ReadString(c.Id, "Signed", "") == "1");
        Check(storage.ReadString(c.Id, "PublicKey", "") == c.PublicKeyHex);
        Check(CarriesKey(storage.ReadString(c.Id, "KeyFile", ""), c.PublicKeyHex));
        for (const char* key : ExportedKeys)
            expected->WriteString(c.Id, key, storage.ReadString(c.Id, key, ""));
        expected->WriteString(c.Id, "Signed", "1");
    }
    const std::vector<std::string> keys = CertificateKeys(storage);
    Check(keys.size() >= 1 && keys[0] == fixture.Certificates[1].Id && keys.size() < MaxCertificates);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const std::string& id = keys[i];
        Check(IsCertificateId(id) && !ContainsKey(id, TStringList(keys.begin(), keys.begin() + static_cast<long>(i))));
        Check(!ContainsKey(id, {fixture.Certificates[0].Id}));
        Check(storage.ReadString(id, "Signed", "") == "0");
        for (const char* key : ExportedKeys)
            expected->WriteString(id, key, storage.ReadString(id, key, ""));
        expected->WriteString(id, "Signed", "0");
    }
    expected->WriteString("General", "Keys", storage.ReadString("General", "Keys", ""));
    Check(storage.Text() == expected->Text());
    Check(ws.Added.size() == keys.size() - 1);
    return 0;
}
