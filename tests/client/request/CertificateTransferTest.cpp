// "Exportar" and "Importar" headless over the workspace: the export file byte
// for byte, what may be imported and what a changed file does, the limit,
// and the failures that must leave the entity's data as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "Application.h"
#include "CertificateActions.h"
#include "CertificateTransfer.h"
#include "DisketteRoutines.h"
#include "MessageFormat.h"
#include "RequestAuthority.h"
#include "RequestFixture.h"
#include "RequestReceive.h"
#include "TransferFixture.h"
#include "StringTable.h"
#include "Unwritable.h"

namespace fs = std::filesystem;

namespace {

// One tree item as the fake workspace records it. Image is 1 for a certificate stored as signed
// and 0 otherwise. The defaulted == lets EXPECT_EQ compare whole item lists.
struct TItem {
    std::string Id, Caption;
    int Image = 0;
    bool operator==(const TItem&) const = default;
};
// Gives gtest a readable form for items when a list comparison fails.
std::ostream& operator<<(std::ostream& out, const TItem& item)
{
    return out << item.Id << " " << item.Caption << " " << item.Image;
}

// Stands in for the window the transfer actions run over. It hands out one storage file, passes
// titles and filters to a save or open dialog, and records the calls a test asserts on: the
// receive switch, the update bracket, the item list and the message pumps.
class TFakeTransferWorkspace : public TTransferWorkspace {
public:
    explicit TFakeTransferWorkspace(TRequestFile* storage) : Storage(storage) {}

    // The storage given at construction; the fake never owns or frees it.
    TRequestFile* CurrentStorage() override { return Storage; }
    bool ExecuteSaveFile(const std::string& title, const std::string& filter, std::string& fileName) override
    {
        return Execute(SaveFile, title, filter, fileName);
    }
    bool ExecuteOpenFile(const std::string& title, const std::string& filter, std::string& fileName) override
    {
        return Execute(OpenFile, title, filter, fileName);
    }
    void EnableRequestReceive() override { ReceiveEnabled = true; }
    void BeginUpdate() override { Updates.push_back("begin"); }
    void EndUpdate() override { Updates.push_back("end"); }
    // Items with an empty id or caption are dropped. The image is read from the storage's "Signed"
    // value at the moment of adding, so an item added after an import shows the mark the import
    // stored.
    void AddCertificateItem(const std::string& id, const std::string& caption) override
    {
        if (!id.empty() && !caption.empty())
            Items.push_back({id, caption, Storage->ReadBoolean(id, "Signed", false) ? 1 : 0});
    }
    // Changes every item with that id to image 1 and the new caption. An id with no item adds
    // nothing.
    void ShowItemSigned(const std::string& id, const std::string& caption) override
    {
        for (TItem& item : Items) {
            if (item.Id == id) {
                item.Image = 1;
                item.Caption = caption;
            }
        }
    }
    // Only counted; no test here asserts on it.
    void ProcessMessages() override { ++Pumps; }

    // Not owned; the fixture keeps the storage alive longer than the workspace.
    TRequestFile* Storage;
    TSaveDialog SaveFile;
    TOpenDialog OpenFile;
    bool ReceiveEnabled = false;
    // Entries in call order, so a test sees both whether the list was bracketed and how often.
    std::vector<std::string> Updates;
    std::vector<TItem> Items;
    int Pumps = 0;

private:
    // Copies title and filter into the dialog before it runs, so the tests can read them back from
    // the prompt log. The file name is written only when the dialog is confirmed; on cancel it
    // keeps its value and false is returned.
    static bool Execute(TFileDialog& dialog, const std::string& title, const std::string& filter,
                        std::string& fileName)
    {
        dialog.Title = title;
        dialog.Filter = filter;
        if (!dialog.Execute())
            return false;
        fileName = dialog.FileName;
        return true;
    }
};

class CertificateTransferTest : public ::testing::Test {
protected:
    // Points the registry at a folder inside the temporary folder and starts the kit. It also
    // makes the export and program folders before the program folder is set to the latter.
    void SetUp() override
    {
        SetRegistryRoot(Dir.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        fs::create_directories(Out());
        fs::create_directories(Program());
        SetProgramFolder(Program());
    }
    // Undoes SetUp, so the next test starts without a kit, a registry root or a program folder.
    void TearDown() override
    {
        RSAManagerFinalize();
        SetRegistryRoot("");
        SetProgramFolder("");
    }

    // The storage file of an entity that holds these certificates, saved.
    void Open(const std::vector<TEntry>& held)
    {
        // The workspace goes first because it points into the storage. Then the file is removed,
        // so no earlier round's content is left on disk under the same name.
        Ws.reset();
        Storage.reset();
        fs::remove(Dir.File("STORAGE.1.DAT"));
        Storage = std::make_unique<TRequestFile>(Dir.File("STORAGE.1.DAT"));
        // The tests check that an import leaves this value at "1".
        Storage->WriteString("General", "Request", "1");
        for (const TEntry& e : held)
            Hold(*Storage, e.Cert, e.Signed);
        // Saved before any action, so StorageOnDisk shows what an action did or did not write
        // back.
        Storage->SaveToDisk();
        // Items are added after the certificates are held, so each one gets its image from the
        // stored "Signed" value.
        Ws = std::make_unique<TFakeTransferWorkspace>(Storage.get());
        for (const TEntry& e : held)
            Ws->AddCertificateItem(e.Cert.Id, e.Cert.Name);
    }
    std::string StorageOnDisk() const { return FileText(Dir.File("STORAGE.1.DAT")); }
    std::string Out() const { return Dir.File("out/"); }
    std::string Program() const { return Dir.File("program/"); }

    // Scripts the answer of the next file dialog, then runs the action on a fresh
    // TCertificateTransfer over the same workspace.
    void Export(const std::string& fileName)
    {
        TPrompts::ScriptNextFileName(fileName);
        TCertificateTransfer(*Ws).FileExportExecute();
    }
    void Import(const std::string& fileName)
    {
        TPrompts::ScriptNextFileName(fileName);
        TCertificateTransfer(*Ws).FileImportExecute();
    }
    // Only plain messages; dialogs and errors have kinds of their own in the log.
    std::vector<std::string> Messages() const { return TPrompts::Texts(TPromptKind::pkMessage); }

    TTempFolder Dir;
    // Declared after Dir and living for the whole test, so scripted answers and the log reset with
    // each test.
    TScriptedPrompts Prompts;
    std::unique_ptr<TRequestFile> Storage;
    std::unique_ptr<TFakeTransferWorkspace> Ws;
};

}  // namespace

TEST_F(CertificateTransferTest, ExportWritesTheUnsignedCertificatesAndRecordsThemAsTheRequest)
{
    const TPlainCert m = MakeCert(1), k1 = MakeCert(2), k2 = MakeCert(3);
    // m and k2 are unsigned and k1 is signed, so only m and k2 belong in the file.
    Open({{m}, {k1, true}, {k2}});
    // An old reference and file name, to show that the export rewrites the whole section rather
    // than adding to it.
    Storage->WriteString("RequestReference", "00", "{VELHO}");
    Storage->WriteString("RequestReference", "FileName", "A:\\{VELHO}.TXT");
    Storage->SaveToDisk();
    // Taken after that save, so the last check shows the export itself saves nothing.
    const std::string onDisk = StorageOnDisk();
    Export(Out() + "lote");

    // The expected bytes: CRLF line ends, a blank line after each section, and Keys listing the
    // unsigned ids in held order (here "m,k2"). The fingerprint section comes last and is computed
    // over all the text above it.
    std::string above = "[General]\r\nId=ExportRSACertificates\r\nKeys=" + m.Id + "," + k2.Id + "\r\n\r\n";
    for (const TPlainCert* c : {&m, &k2})
        above += "[" + c->Id + "]\r\nPublicKey=" + c->PublicKey + "\r\nInfo=" + c->Info + "\r\nKeyFile=" +
                 c->KeyFile + "\r\nName=" + c->Name + "\r\nSigned=0\r\n\r\n";
    EXPECT_EQ(FileText(Out() + "lote.CRT"), above + "[Fingerprint]\r\nValue=" + Fingerprint(above) + "\r\n\r\n");
    // Exactly one entry in the export folder: no temporary or backup file is left beside the
    // export.
    EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1);  // nothing beside it

    // The first prompt is the save dialog itself; its caption and detail are the title and filter
    // handed to ExecuteSaveFile.
    const TPromptRecord& dialog = TPrompts::Log().front();
    EXPECT_EQ(dialog.Kind, TPromptKind::pkSaveFile);
    EXPECT_EQ(dialog.Caption, LoadStr(65157));
    EXPECT_EQ(dialog.Detail, LoadStr(65156));
    // The placeholder is the number of certificates written: 2 here, with k1 left out.
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65191), {"2"})});

    // The references of a signed request, without its file name; in memory
    // only, until the storage file's next save.
    TStringList refs;
    Storage->ReadSectionLines("RequestReference", refs);
    // References are numbered from 00 in the file's order, and the old "{VELHO}" and FileName
    // entries are gone.
    EXPECT_EQ(refs, (TStringList{"00=" + m.Id, "01=" + k2.Id}));
    // The request is marked sent and "Receber" is switched on.
    EXPECT_EQ(Storage->ReadString("General", "RequestSent", ""), "1");
    EXPECT_TRUE(Ws->ReceiveEnabled);
    EXPECT_EQ(StorageOnDisk(), onDisk);
}

TEST_F(CertificateTransferTest, ExportAppendsTheExtensionOnlyToANameWithout)
{
    // Chosen name and name written. A name that already has an extension, in any letter case,
    // keeps it. The dot in "pasta.d" is a folder's, so "pasta.d/lote" still gets ".CRT".
    const std::pair<const char*, const char*> names[] = {
        {"lote", "lote.CRT"}, {"lote.txt", "lote.txt"}, {"lote.crt", "lote.crt"}, {"pasta.d/lote", "pasta.d/lote.CRT"},
    };
    fs::create_directories(Out() + "pasta.d");
    for (const auto& [chosen, written] : names) {
        SCOPED_TRACE(chosen);
        // A fresh storage each round, so no earlier export's references carry over.
        Open({{MakeCert(1)}});
        Export(Out() + chosen);
        EXPECT_TRUE(fs::is_regular_file(Out() + written));
        // The written file is read back through the same parser and check that an import uses.
        EXPECT_TRUE(IsValidExportFile(*TRequestFile::CreateFromLines(SplitTextLines(FileText(Out() + written)))));
    }
}

TEST_F(CertificateTransferTest, ExportWithEveryCertificateSignedTouchesNothing)
{
    // Both certificates are signed, so there is nothing to export.
    Open({{MakeCert(1), true}, {MakeCert(2), true}});
    const std::string before = Storage->Text();
    TTempFolder other;
    // A file already at the chosen path must survive a refused export.
    other.Write("lote.CRT", "antigo");
    Export(other.File("lote.CRT"));
    // Only the nothing-to-export message is shown, and the old file, the storage text and the
    // receive switch stay as they were.
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65185)});
    EXPECT_EQ(other.Read("lote.CRT"), "antigo");
    EXPECT_EQ(Storage->Text(), before);
    EXPECT_FALSE(Ws->ReceiveEnabled);
}

TEST_F(CertificateTransferTest, ExportReplacesAnExistingFileWhole)
{
    Open({{MakeCert(1)}});
    TTempFolder other;
    // A file much longer than any export. Writing over it in place would leave a tail of 'x'
    // bytes, and the file would then fail the check below.
    other.Write("lote.CRT", std::string(100000, 'x'));
    Export(other.File("lote.CRT"));
    // The replaced file is the only entry; no temporary name is left behind.
    EXPECT_EQ(other.Entries(), std::vector<std::string>{"lote.CRT"});
    EXPECT_TRUE(IsValidExportFile(*ReadExportFile(other.File("lote.CRT"))));
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65191), {"1"})});
}

// Any name the file system takes is exported to, anew or over an older
// file, and only that file is left in the folder.
TEST_F(CertificateTransferTest, ExportTakesEveryNameTheFileSystemTakes)
{
    // Total name lengths in bytes, each tried as a new file and over an old one. The name is
    // length-4 'E's plus ".CRT": 255 gives 251 'E's, the largest single name many common file
    // systems take.
    for (const std::size_t length : {200, 242, 243, 255}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (over ? " bytes, over an older file" : " bytes, a new file"));
            // Clears the log, so each round's messages are its own.
            TPrompts::Reset();
            Open({{MakeCert(1)}});
            TTempFolder folder;
            const std::string name = std::string(length - 4, 'E') + ".CRT";
            if (over)
                folder.Write(name, "antigo");
            Export(folder.File(name));
            EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65191), {"1"})});
            // Only the chosen name remains, whether it was new or replaced an old file.
            EXPECT_EQ(folder.Entries(), std::vector<std::string>{name});
            EXPECT_TRUE(IsValidExportFile(*ReadExportFile(folder.File(name))));
            EXPECT_TRUE(Ws->ReceiveEnabled);
        }
    }
}

TEST_F(CertificateTransferTest, ExportIntoAFolderThatCannotBeWrittenLeavesEverythingAsItWas)
{
    const TPlainCert m = MakeCert(1);
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "a file to replace" : "a new file");
        TPrompts::Reset();
        Open({{m}});
        // A stored "RequestSent" and an old reference, so any change the failed export made to
        // either would show in the text.
        Storage->WriteString("General", "RequestSent", "0");
        Storage->WriteString("RequestReference", "00", "{VELHO}");
        const std::string before = Storage->Text();
        TTempFolder locked;
        if (fileThere)
            locked.Write("lote.CRT", "antigo");
        // Makes the folder unwritable while this object lives. Where that cannot take effect, the
        // whole test is skipped, not just this round.
        TUnwritable unwritable(locked.Path());
        if (!unwritable.Effective())
            GTEST_SKIP() << "no way to make a folder unwritable here";
        if (fileThere) {
            // The file stays, and the user hears why nothing was exported.
            Export(locked.File("lote.CRT"));
            // With a file to replace, the action itself tells the user and returns; the old
            // content and the single entry prove nothing was written.
            EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65229)});
            EXPECT_EQ(locked.Read("lote.CRT"), "antigo");
            EXPECT_EQ(locked.Entries(), std::vector<std::string>{"lote.CRT"});
        } else {
            // The general error display shows the failure.
            EXPECT_THROW(Export(locked.File("lote.CRT")), EFCreateError);
            EXPECT_TRUE(Messages().empty());
            EXPECT_TRUE(locked.Entries().empty());
        }
        // In both rounds the storage text and the receive switch are unchanged.
        EXPECT_EQ(Storage->Text(), before);
        EXPECT_FALSE(Ws->ReceiveEnabled);
    }
}

TEST_F(CertificateTransferTest, WhichCertificatesMayBeImported)
{
    const TPlainCert held = MakeCert(1), other = MakeCert(2);
    // Same id as a held certificate but another public key.
    TPlainCert otherKey = held;
    otherKey.PublicKey = MakeCert(9).PublicKey;
    const auto inLowerCase = [](TPlainCert c) {
        for (char& ch : c.Id)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return c;
    };
    const TPlainCert lowerCase = inLowerCase(other), heldLowerCase = inLowerCase(held);

    // The held set: a first certificate and the one the cases compare with.
    TRequestFile storage(Dir.File("held.DAT"));
    Hold(storage, MakeCert(0));
    Hold(storage, held);
    struct TCase {
        const char* Name;
        TEntry Entry;
        bool Expected;
    };
    // Certificates whose ids are storage-file section names or malformed GUIDs. bare drops the
    // first and last characters of a braced id, and braced has a 'G', which is no hex digit.
    TPlainCert general = other, request = other, bare = other, braced = other;
    general.Id = "General";
    request.Id = "RequestReference";
    bare.Id = other.Id.substr(1, 36);
    braced.Id = "{0000000G-AAAA-BBBB-CCCC-DDDDEEEEFFFF}";
    // The rules shown: a held id may come back only signed and with the same key, a new id only
    // unsigned, and ids match in any letter case. Section names and malformed ids are never
    // importable.
    const TCase cases[] = {
        {"held, signed, the same key", {held, true}, true},
        {"held, signed, another key", {otherKey, true}, false},
        {"held, unsigned", {held, false}, false},
        {"held under another letter case, signed, the same key", {heldLowerCase, true}, true},
        {"new, unsigned", {other, false}, true},
        {"new, signed", {other, true}, false},
        {"new in lower case, unsigned", {lowerCase, false}, true},
        {"a section of the storage file", {general, false}, false},
        {"another section of the storage file", {request, false}, false},
        {"a GUID without braces", {bare, false}, false},
        {"braces around no GUID", {braced, false}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case is a one-certificate export file whose Keys is just that id, parsed from text
        // as an import would read it.
        const std::unique_ptr<TRequestFile> file =
            TRequestFile::CreateFromLines(SplitTextLines(ExportFileText(c.Entry.Cert.Id, {c.Entry})));
        EXPECT_EQ(CanImportCertificate(c.Entry.Cert.Id, *file, storage), c.Expected);
    }
}

TEST_F(CertificateTransferTest, ImportAddsNewCertificatesAndReplacesHeldOnesWithTheirSignedVersion)
{
    const TPlainCert m = MakeCert(1), held = MakeSealedCert(2), fresh = MakeCert(3), fresh2 = MakeCert(4);
    // m is held as master and held has a key file its signed version can replace.
    Open({{m}, {held}});
    const std::string onDisk = StorageOnDisk();
    TPlainCert signedHeld = held;
    // Signed and with another key file of the same key pair, so it may replace the held copy.
    signedHeld.KeyFile = AnotherKeyFileOf(held);
    TPlainCert foreign = MakeCert(5);
    foreign.Id = "General";
    // Refused ones in between: "General" (no certificate id), the held
    // master unsigned; a repeated id, in any letter case, is taken once.
    std::string freshAgain = fresh.Id;
    for (char& c : freshAgain)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Keys lists six ids in this order. Only fresh, signedHeld and fresh2 are taken; freshAgain
    // matches fresh in letter case only.
    const std::string keys =
        fresh.Id + ",General," + signedHeld.Id + "," + m.Id + "," + fresh2.Id + "," + freshAgain;
    TTempFolder in;
    // The file holds sections for five entries; "General" here is the certificate section named
    // General.
    in.Write("lote.CRT", ExportFileText(keys, {{fresh}, {foreign}, {signedHeld, true}, {m}, {fresh2}}));
    Import(in.File("lote.CRT"));

    // Refusals inside an otherwise good file show no message.
    EXPECT_TRUE(Messages().empty());
    const TPromptRecord& dialog = TPrompts::Log().front();
    EXPECT_EQ(dialog.Kind, TPromptKind::pkOpenFile);
    EXPECT_EQ(dialog.Caption, LoadStr(65155));
    EXPECT_EQ(dialog.Detail, LoadStr(65156));
    // Held ids first, then the new ones in the file's order. The master stays under MasterKey and
    // is not listed in Keys.
    EXPECT_EQ(Storage->ReadString("General", "Keys", ""), held.Id + "," + fresh.Id + "," + fresh2.Id);
    EXPECT_EQ(Storage->ReadString("General", "MasterKey", ""), m.Id);
    EXPECT_EQ(Storage->ReadString("General", "Request", ""), "1");
    // The file's own "Id" marker is not copied into the entity's General section.
    EXPECT_EQ(Storage->ReadString("General", "Id", "none"), "none");
    // Each taken certificate's section is exactly these five lines in this order; only the signed
    // one has Signed=1.
    for (const TPlainCert* c : std::initializer_list<const TPlainCert*>{&fresh, &signedHeld, &fresh2}) {
        TStringList lines;
        Storage->ReadSectionLines(c->Id, lines);
        EXPECT_EQ(lines, (TStringList{"PublicKey=" + c->PublicKey, "Info=" + c->Info, "KeyFile=" + c->KeyFile,
                                      "Name=" + c->Name, std::string("Signed=") + (c == &signedHeld ? "1" : "0")}));
    }
    // The held item turns to image 1 through ShowItemSigned, and the new ones are appended
    // unsigned in the file's order.
    EXPECT_EQ(Ws->Items, (std::vector<TItem>{{m.Id, m.Name, 0}, {held.Id, held.Name, 1}, {fresh.Id, fresh.Name, 0},
                                             {fresh2.Id, fresh2.Name, 0}}));
    // One begin/end pair around all the list changes.
    EXPECT_EQ(Ws->Updates, (std::vector<std::string>{"begin", "end"}));
    // Neither the marks nor the file on disk.
    EXPECT_FALSE(Ws->ReceiveEnabled);
    EXPECT_EQ(Storage->ReadString("General", "RequestSent", "none"), "none");
    EXPECT_EQ(StorageOnDisk(), onDisk);
}

TEST_F(CertificateTransferTest, AChangedFileIsRefusedAndCommentsAreNot)
{
    Open({{MakeCert(1)}, {MakeCert(2)}});
    // A real export of two unsigned certificates, the base every case below alters.
    Export(Out() + "lote.CRT");
    const std::string written = FileText(Out() + "lote.CRT");
    const std::string keyFile = "KeyFile=" + MakeCert(2).KeyFile;
    // Returns the export text with the first occurrence of from replaced, and fails the test if
    // from is missing.
    const auto replaced = [&written](const std::string& from, const std::string& to) {
        std::string text = written;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The 32 characters after the first "Value=", the fingerprint's value.
    const std::string fingerprint = written.substr(written.find("Value=") + 6, 32);
    std::string lowerFingerprint = fingerprint;
    for (char& c : lowerFingerprint)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string changedDigit = keyFile;
    // Turns the key file's last hex digit into another one: '0' becomes '1' and anything else
    // becomes '0'.
    changedDigit.back() = changedDigit.back() == '0' ? '1' : '0';

    struct TCase {
        const char* Name;
        std::string Text;
        bool Valid;
    };
    // Comments, blank lines, text before the first section and LF-only line ends leave a file
    // valid. A change to any value, any letter case, a trailing blank, or a missing or repeated
    // fingerprint section makes it invalid.
    const TCase cases[] = {
        {"as written", written, true},
        {"comments, empty lines and lines before the first section",
         "; exportado\r\nlixo\r\n\r\n" + replaced("[Fingerprint]", "; fim\r\n\r\n\r\n[Fingerprint]") + "\r\n;x\r\n",
         true},
        {"lone LF line ends", [&] {
             std::string text;
             for (char c : written)
                 if (c != '\r')
                     text += c;
             return text;
         }(),
         true},
        {"one hex digit of a key file", replaced(keyFile, changedDigit), false},
        {"a name", replaced("Name=CERT2", "Name=CERT3"), false},
        {"the Id value's letter case", replaced("Id=ExportRSACertificates", "Id=exportrsacertificates"), false},
        {"the Id key's letter case", replaced("Id=ExportRSACertificates", "ID=ExportRSACertificates"), false},
        {"a blank after a value", replaced("Signed=0\r\n", "Signed=0 \r\n"), false},
        {"the fingerprint in lower case", replaced(fingerprint, lowerFingerprint), false},
        {"no fingerprint", written.substr(0, written.find("[Fingerprint]")), false},
        {"a second fingerprint section", written + "[Fingerprint]\r\nValue=" + fingerprint + "\r\n", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TRequestFile> file = TRequestFile::CreateFromLines(SplitTextLines(c.Text));
        // The check runs on the parsed file, as an import does.
        EXPECT_EQ(IsValidExportFile(*file), c.Valid);
        if (c.Valid) {
            // A file that passes has its fingerprint section taken out of the in-memory copy, so
            // the section is not read as a certificate.
            EXPECT_EQ(file->ReadString("Fingerprint", "Value", "gone"), "gone");  // taken out in memory
        }
    }

    // Through the action: the message, and nothing copied.
    TPrompts::Reset();
    Open({{MakeCert(7)}});
    const std::string before = Storage->Text();
    TTempFolder in;
    // The altered name is caught by the fingerprint alone; the file is otherwise well formed.
    in.Write("lote.CRT", replaced("Name=CERT2", "Name=CERT3"));
    Import(in.File("lote.CRT"));
    // The import stops with the changed-file message, before any list update or storage change.
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65230)});
    EXPECT_EQ(Storage->Text(), before);
    EXPECT_TRUE(Ws->Updates.empty());
}

TEST_F(CertificateTransferTest, AFileThatIsNoSectionedTextFileCannotBeOpened)
{
    Open({{MakeCert(1)}});
    const std::string before = Storage->Text();
    TTempFolder in;
    // A folder and a FIFO under ".CRT" names: neither is a regular file to read.
    fs::create_directory(in.File("pasta.CRT"));
    ASSERT_EQ(::mkfifo(in.File("fila.CRT").c_str(), 0600), 0);
    // A good file grown past the limit with comment lines.
    {
        const std::string good = ExportFileText(MakeCert(2).Id, {{MakeCert(2)}});
        std::string big = good;
        // Grows the file with comment lines of 1000 'x's until it is longer than the limit.
        while (big.size() <= MaxExportFileSize)
            big += ";" + std::string(1000, 'x') + "\r\n";
        in.Write("grande.CRT", big);
        // Exactly MaxExportFileSize bytes, cut from the end, so the file is readable but starts
        // partway through the comment lines.
        in.Write("limite.CRT", big.substr(big.size() - MaxExportFileSize));
    }
    // A missing file, a folder, a FIFO and an oversized file all get the same cannot-open message,
    // with the full name filled in, and the storage stays unchanged.
    for (const char* name : {"falta.CRT", "pasta.CRT", "fila.CRT", "grande.CRT"}) {
        SCOPED_TRACE(name);
        TPrompts::Reset();
        Import(in.File(name));
        EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65201), {in.File(name)})});
        EXPECT_EQ(Storage->Text(), before);
    }
    // The name as the message shows it, in the messages' own character set.
    TPrompts::Reset();
    // A name given in UTF-8 that does not exist. The message must show it converted, as the
    // expected text below spells it.
    Import(in.File("fun\xC3\xA7\xC3\xA3o.CRT"));
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65201), {in.File("fun\xE7\xE3o.CRT")})});
    // At the limit itself the file is read; these bytes are no export file.
    TPrompts::Reset();
    // At the limit the file is read, so the failure is the changed-file message, not the
    // cannot-open one.
    Import(in.File("limite.CRT"));
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65230)});
}

// The largest file admitted lists some 400,000 ids; deciding on them takes
// a moment, not minutes of a window that does not answer.
TEST_F(CertificateTransferTest, AFileListingAsManyIdsAsItsSizeAdmitsIsDecidedOnAtOnce)
{
    Open({{MakeCert(1)}});
    const std::string before = Storage->Text();
    std::string keys;
    // 200,000 distinct ids counting up in hex from 0x10000000. Each entry is 38 characters plus a
    // comma, and the first one's comma is skipped by id+1, so Keys is 7,799,999 characters.
    for (unsigned n = 0; n < 200000; ++n) {
        char id[40];
        std::snprintf(id, sizeof id, ",{%08X-AAAA-BBBB-CCCC-DDDDEEEEFFFF}", 0x10000000u + n);
        keys += n == 0 ? id + 1 : id;
    }
    TTempFolder in;
    // Keys only, with no certificate sections behind the ids.
    in.Write("lote.CRT", ExportFileText(keys, {}));
    const auto start = std::chrono::steady_clock::now();
    Import(in.File("lote.CRT"));
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // New certificates all, but none with a user block to match the entity's.
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65200)});
    EXPECT_EQ(Storage->Text(), before);
    // The whole decision must finish within 20 seconds.
    EXPECT_LT(took.count(), 20);
}

TEST_F(CertificateTransferTest, ImportRefusalsChangeNothing)
{
    const TPlainCert m = MakeCert(1), k = MakeCert(2);
    struct TCase {
        const char* Name;
        std::string File;
        int Message;
    };
    // Each file is a valid export that is still refused whole, with its own message. The last one
    // mixes an acceptable certificate with one of another legal name, and neither is taken.
    const TCase cases[] = {
        {"the entity's own export", ExportFileText(m.Id + "," + k.Id, {{m}, {k}}), 65184},
        {"another legal name", ExportFileText(MakeCert(3, "OUTRA LTDA").Id, {{MakeCert(3, "OUTRA LTDA")}}), 65200},
        {"one of two with another legal name",
         ExportFileText(MakeCert(3).Id + "," + MakeCert(4, "ACME LTDA.").Id, {{MakeCert(3)}, {MakeCert(4, "ACME LTDA.")}}),
         65200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrompts::Reset();
        // A fresh entity holding m and k every round, so "the entity's own export" holds exactly
        // what it would export.
        Open({{m}, {k}});
        const std::string before = Storage->Text();
        TTempFolder in;
        in.Write("lote.CRT", c.File);
        Import(in.File("lote.CRT"));
        EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(c.Message)});
        EXPECT_EQ(Storage->Text(), before);
        // No item added and no update bracket opened, because the refusal comes before any change.
        EXPECT_EQ(Ws->Items.size(), 2u);
        EXPECT_TRUE(Ws->Updates.empty());
    }
}

// The fingerprint has no key, so anyone can write a file that marks a held
// certificate signed and repeats its "PublicKey": the key file it carries
// replaces the held one only when the kit reads the held public key out of
// it. Anything else is a tampered file, refused whole.
TEST_F(CertificateTransferTest, AHeldKeyFileIsReplacedOnlyByOneOfItsOwnKeyPair)
{
    const TPlainCert m = MakeCert(1), held = MakeSealedCert(2), fresh = MakeCert(3);
    struct TCase {
        const char* Name;
        std::string KeyFile;  // of the signed version
        bool Taken;
    };
    // Only the first key file belongs to the held key pair. The others are of another pair, are
    // not a key file at all, fail their checksum or are empty, and each of these refuses the whole
    // file.
    const TCase cases[] = {
        {"another key file of the key pair", AnotherKeyFileOf(held), true},
        {"a key file of another key pair", MakeSealedCert(9).KeyFile, false},
        {"bytes that are no key file", StrToHex("PXKF com o certificado"), false},
        {"a key file whose checksum fails", [&] {
             std::string bytes = HexToStr(AnotherKeyFileOf(held));
             // Flips one bit of the key file bytes and converts them back to hex.
             bytes[20] ^= 1;
             return StrToHex(bytes);
         }(),
         false},
        {"no key file", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrompts::Reset();
        Open({{m}, {held}});
        const std::string before = Storage->Text();
        TPlainCert signedHeld = held;
        signedHeld.KeyFile = c.KeyFile;
        TTempFolder in;
        // The signed held version comes with a new certificate; a refusal must drop the new one
        // too.
        in.Write("lote.CRT", ExportFileText(signedHeld.Id + "," + fresh.Id, {{signedHeld, true}, {fresh}}));
        Import(in.File("lote.CRT"));

        if (c.Taken) {
            EXPECT_TRUE(Messages().empty());
            // The held copy now carries the new key file and the signed mark, and Keys adds the
            // new id after it.
            EXPECT_EQ(Storage->ReadString(held.Id, "KeyFile", ""), c.KeyFile);
            EXPECT_EQ(Storage->ReadString(held.Id, "Signed", ""), "1");
            EXPECT_EQ(Storage->ReadString("General", "Keys", ""), held.Id + "," + fresh.Id);
        } else {
            EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65230)});
            EXPECT_EQ(Storage->Text(), before);
            EXPECT_EQ(Ws->Items.size(), 2u);
            EXPECT_TRUE(Ws->Updates.empty());
        }
        // The key file was read in the program folder and is gone again.
        EXPECT_TRUE(EntryNames(Program()).empty());
    }
}

// A refused key file whose temporary copy cannot be wiped: the refusal's
// message first, then the wipe's failure in the general error display;
// nothing is imported and the copy is gone all the same.
TEST_F(CertificateTransferTest, AWipeThatFailsOnTheWayToARefusalIsShownAfterIt)
{
    const TPlainCert m = MakeCert(1), held = MakeSealedCert(2);
    const std::pair<const char*, std::string> keyFiles[] = {
        {"a key file of another key pair", MakeSealedCert(9).KeyFile},
        {"bytes that are no key file", StrToHex("PXKF com o certificado")},
    };
    for (const auto& [name, keyFile] : keyFiles) {
        SCOPED_TRACE(name);
        TPrompts::Reset();
        Open({{m}, {held}});
        const std::string before = Storage->Text();
        TPlainCert signedHeld = held;
        signedHeld.KeyFile = keyFile;
        TTempFolder in;
        // Only the signed held version, so the key file is the one thing the import judges.
        in.Write("lote.CRT", ExportFileText(signedHeld.Id, {{signedHeld, true}}));
        {
            // Wipes fail only while this object lives; the temporary copy must still be gone
            // afterwards.
            TFailingWipes failing;
            // Runs the import so that a failure escaping it is shown as an error prompt rather
            // than failing the test.
            RunGuarded([&] { Import(in.File("lote.CRT")); });
        }
        const std::vector<TPromptRecord>& log = TPrompts::Log();
        // The last two prompts carry the order: the refusal's message first, then the wipe's
        // error.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].Kind, TPromptKind::pkMessage);
        EXPECT_EQ(log[log.size() - 2].Text, LoadStr(65230));
        EXPECT_EQ(log.back().Kind, TPromptKind::pkError);
        EXPECT_TRUE(TFailingWipes::IsItsFailure(log.back().Text)) << log.back().Text;
        EXPECT_EQ(Storage->Text(), before);
        EXPECT_TRUE(EntryNames(Program()).empty());
    }
}

TEST_F(CertificateTransferTest, TheLimitStopsAtNewCertificatesAndKeepsWhatCameBefore)
{
    struct TCase {
        const char* Name;
        // Counted with the master, so 100 held leaves 99 ids in Keys.
        int Held;                 // certificates the entity holds
        std::vector<TEntry> File; // in the file's order
        std::vector<int> Taken;   // of the file's entries
    };
    // Certificate numbers from 1000 on are new; 1 is the held master, and 2
    // has a key file that its signed version can replace.
    const TPlainCert second = MakeSealedCert(2);
    TPlainCert secondSigned = second;
    secondSigned.KeyFile = AnotherKeyFileOf(second);
    const TCase cases[] = {
        {"99 held, two new", 99, {{MakeCert(1000)}, {MakeCert(1001)}}, {0}},
        {"100 held: a signed version still replaces, a new one stops", 100,
         {{secondSigned, true}, {MakeCert(1000)}}, {0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrompts::Reset();
        std::vector<TEntry> held;
        for (int n = 1; n <= c.Held; ++n)
            held.push_back({n == 2 ? second : MakeCert(n)});
        Open(held);
        std::string keys;
        for (const TEntry& e : c.File)
            keys += (keys.empty() ? "" : ",") + e.Cert.Id;
        TTempFolder in;
        in.Write("lote.CRT", ExportFileText(keys, c.File));
        Import(in.File("lote.CRT"));

        // The limit message is shown once, and the certificates taken before it stay.
        EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65190)});
        EXPECT_EQ(Ws->Updates, (std::vector<std::string>{"begin", "end"}));
        const std::vector<std::string> ids = CertificateKeys(*Storage);
        // 99 ids in Keys and 100 items, since the master has an item but is not listed in Keys.
        EXPECT_EQ(ids.size(), 99u);
        EXPECT_EQ(Ws->Items.size(), 100u);
        for (int i : c.Taken) {
            const TEntry& e = c.File[static_cast<std::size_t>(i)];
            EXPECT_EQ(Storage->ReadString(e.Cert.Id, "Signed", ""), e.Signed ? "1" : "0");
            EXPECT_TRUE(ContainsKey(e.Cert.Id, ids));
            const auto item = std::find_if(Ws->Items.begin(), Ws->Items.end(),
                                           [&](const TItem& it) { return it.Id == e.Cert.Id; });
            ASSERT_NE(item, Ws->Items.end());
            EXPECT_EQ(item->Image, e.Signed ? 1 : 0);
        }
        // The last entry in the file is the new certificate the limit stopped.
        EXPECT_FALSE(ContainsKey(c.File.back().Cert.Id, ids));
    }
}

namespace {

// Two entities of one legal name in a program folder, with certificates of
// the real kit, a temporary drive A: for the authority's reply, and the
// request workspace over them that "Receber" runs on.
class CertificateRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryRoot(Dir.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        // Made first: making a kit certificate moves the program folder.
        for (std::size_t kit : {0, 1, 2})
            KitCertificate(kit);
        // Folders are made and set only after the kit certificates, for the reason given above.
        fs::create_directories(Program());
        fs::create_directories(Drive());
        SetProgramFolder(Program());
        // Two entities with the same legal name but different numbers, written into the program
        // folder.
        WriteEntityFiles(Program(),
                         {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}},
                          {"ACME LTDA", "11444777000161", "01", true, {"ANA", "111"}}},
                         1);
        // Entity 1 holds kit certificates 0 and 1, and entity 2 holds kit certificate 2.
        for (const auto& [n, kits] : {std::pair{1, std::vector<std::size_t>{0, 1}}, std::pair{2, std::vector<std::size_t>{2}}}) {
            TRequestFile storage(Program() + "STORAGE." + std::to_string(n) + ".DAT");
            for (std::size_t kit : kits)
                Hold(storage, Plain(kit));
            storage.SaveToDisk();
        }
        // The request workspace over the program folder, with list items for entity 1's
        // certificates.
        Ws = std::make_unique<TFakeRequestWorkspace>(Program());
        for (std::size_t kit : {0, 1})
            Ws->ItemList.push_back({KitCertificate(kit).Id, Plain(kit).Name});
    }
    void TearDown() override
    {
        Ws.reset();
        RSAManagerFinalize();
        SetRegistryRoot("");
        SetProgramFolder("");
    }

    // A kit certificate in the plain form the export helpers take, named "CERT" plus its number.
    static TPlainCert Plain(std::size_t kit)
    {
        const TStoredCertificate& c = KitCertificate(kit);
        return {c.Id, c.PublicKeyHex, c.InfoHex, c.KeyFileHex, "CERT" + std::to_string(kit)};
    }
    std::string Program() const { return Dir.File("program/"); }
    std::string Drive() const { return Dir.File("drive/"); }
    // The entity's storage as the request workspace holds it, so changes made through either one
    // are seen by the other.
    TRequestFile& Storage(int n) { return *Ws->Users().GetStorage(n); }

    TTempFolder Dir;
    TScriptedPrompts Prompts;
    // Declared after Dir, so Dir already exists when the variable points drive A: at its "drive"
    // folder for the fixture's lifetime.
    TScopedEnvironment DriveVariable{"VA_DRIVE_A", Dir.File("drive")};
    std::unique_ptr<TFakeRequestWorkspace> Ws;
};

}  // namespace

// Exported, imported by another entity of the same legal name, and the
// authority's reply to the exported references taken in by the first one;
// the second then takes the signed versions in.
TEST_F(CertificateRoadTest, ExportImportAndTheReplyToTheExport)
{
    TTempFolder out;
    // Entity 1 exports its unsigned kit certificates 0 and 1.
    TFakeTransferWorkspace exporter(&Storage(1));
    TPrompts::ScriptNextFileName(out.File("lote"));
    TCertificateTransfer(exporter).FileExportExecute();
    ASSERT_TRUE(FileExists(out.File("lote.CRT")));
    // When the variable names a folder, the export is copied there for inspection; otherwise
    // nothing is copied.
    if (const char* folder = std::getenv("VA_TEST_ARTIFACTS"); folder != nullptr && *folder != '\0') {
        fs::create_directories(folder);
        fs::copy_file(out.File("lote.CRT"), fs::path(folder) / "exported-certificates.CRT",
                      fs::copy_options::overwrite_existing);
    }

    TFakeTransferWorkspace importer(&Storage(2));
    TPrompts::ScriptNextFileName(out.File("lote.CRT"));
    TCertificateTransfer(importer).FileImportExecute();
    // Entity 2 now lists the imported certificates in Keys, in the export's order.
    EXPECT_EQ(Storage(2).ReadString("General", "Keys", ""), KitCertificate(0).Id + "," + KitCertificate(1).Id);

    // The authority answers the references of the export file, which come
    // without a signature.
    const std::unique_ptr<TRequestFile> exported = ReadExportFile(out.File("lote.CRT"));
    std::vector<TRequestKey> keys;
    for (const char* reference : {"00", "01"}) {
        // Each reference the export recorded leads, through its id, to the public key and info in
        // the export file.
        const std::string id = Storage(1).ReadString("RequestReference", reference, "");
        keys.push_back({reference, exported->ReadString(id, "PublicKey", ""), exported->ReadString(id, "Info", "")});
    }
    {
        // The reply to those keys for entity 1's number is written to drive A: as RESPOSTA.LMR.
        const std::string reply = ReplyText(AnswerKeys("11222333000181", keys));
        TFileStream stream(Drive() + "RESPOSTA.LMR", fmCreate);
        stream.WriteBuffer(reply.data(), reply.size());
    }
    TPrompts::Reset();
    // Scripted answers are used in order: the diskette prompt, the file, then a password for each
    // certificate.
    TPrompts::ScriptNextResult(mrOk);  // the authority's diskette is in
    TPrompts::ScriptNextFileName(Drive() + "RESPOSTA.LMR");
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextPassword(KitPassword);
    TRequestReceive(*Ws).RequestReceiveExecute();
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"2"})});
    // Every scripted answer was used.
    EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
    for (std::size_t kit : {0, 1}) {
        SCOPED_TRACE(kit);
        const std::string& id = KitCertificate(kit).Id;
        EXPECT_EQ(Storage(1).ReadString(id, "Signed", ""), "1");
        // The signed info now begins with the authority's prefix and entity 1's number.
        EXPECT_EQ(HexToStr(Storage(1).ReadString(id, "Info", "")).substr(0, 16), "AC11222333000181");
        // The other entity's copies are its own.
        EXPECT_EQ(Storage(2).ReadString(id, "Signed", ""), "0");
        // Entity 2's copies keep their unsigned state and the kit key file.
        EXPECT_EQ(Storage(2).ReadString(id, "KeyFile", ""), KitCertificate(kit).KeyFileHex);
    }

    // The signed versions, in a file of the export's form, replace the
    // copies: same keys, so the same private keys.
    std::vector<TEntry> signedVersions;
    for (std::size_t kit : {0, 1}) {
        const std::string& id = KitCertificate(kit).Id;
        // Entity 1's stored sections after signing, marked signed, in the form ExportFileText
        // takes.
        signedVersions.push_back({{id, Storage(1).ReadString(id, "PublicKey", ""), Storage(1).ReadString(id, "Info", ""),
                                   Storage(1).ReadString(id, "KeyFile", ""), Storage(1).ReadString(id, "Name", "")},
                                  true});
    }
    out.Write("assinados.CRT",
              ExportFileText(KitCertificate(0).Id + "," + KitCertificate(1).Id, signedVersions));
    TPrompts::Reset();
    TPrompts::ScriptNextFileName(out.File("assinados.CRT"));
    // The same workspace as the first import, so the replacements land on the items that import
    // added.
    TCertificateTransfer(importer).FileImportExecute();
    EXPECT_TRUE(TPrompts::Texts(TPromptKind::pkMessage).empty());
    for (std::size_t kit : {0, 1}) {
        const std::string& id = KitCertificate(kit).Id;
        // Entity 2 takes entity 1's key files, which are valid because the key pair is the same.
        EXPECT_EQ(Storage(2).ReadString(id, "KeyFile", ""), Storage(1).ReadString(id, "KeyFile", ""));
        EXPECT_EQ(Storage(2).ReadString(id, "Signed", ""), "1");
    }
    // The ids are unchanged: the signed versions replace the copies and add nothing.
    EXPECT_EQ(Storage(2).ReadString("General", "Keys", ""), KitCertificate(0).Id + "," + KitCertificate(1).Id);
    // Still two items; the second now shows the signed image.
    EXPECT_EQ(importer.Items.size(), 2u);
    EXPECT_EQ(importer.Items[1].Image, 1);
}
