// Certificates made by the real kit and kept in the storage file, their
// names and their removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Application.h"
#include "CertificateActions.h"
#include "FailingFolderFlush.h"
#include "FailingWipes.h"
#include "FakeWorkspace.h"
#include "FormatHex.h"
#include "KitWorkspaceFixture.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"
#include "StringTable.h"
#include "Wipe.h"

namespace fs = std::filesystem;

namespace {

// The new password that every scripted creation answers with.
const char* const Password = "SENHA2024";
// The start of the message expected when a zero seed is refused.
const std::string Cancelled = "O processo de gera\xE7\xE3o de chaves foi cancelado.";

// The failure points a creation test can pick. None lets every step pass; PasswordCancelled and
// SaveFails are set up by the test itself, and the medium ignores them.
enum class TFault {
    None, SeedRaises, ZeroSeed, PasswordCancelled, GenerateRaises, PublicKeyRaises, SaveFails, FolderFlushFails
};

// The kit's medium, failing at one step where a test asks.
class TFaultyMedium : public TNewKeyMedium {
public:
    // Forwards every call to a real kit medium; only the seed, key generation and public key steps
    // can be made to fail.
    explicit TFaultyMedium(TFault fault) : FFault(fault) {}
    std::string KeyFileName() const override { return FReal->KeyFileName(); }
    std::string GenerateSeed() override
    {
        if (FFault == TFault::SeedRaises)
            throw ERSARandomSeed("semente recusada");
        std::string seed = FReal->GenerateSeed();
        // With its first ten bytes zeroed, the seed is one that IsSeedValid refuses, as
        // RefusesOnlyTenLeadingZeros shows.
        if (FFault == TFault::ZeroSeed)
            seed.replace(0, 10, 10, '\0');
        return seed;
    }
    void GenerateKeys(const char* password, const TUserData& user) override
    {
        // The kit has made the key file when it fails here.
        FReal->GenerateKeys(password, user);
        if (FFault == TFault::GenerateRaises)
            throw ERSAMediaCreation("criação falhou");
        // From here on the program folder's saves take their names, but the
        // names do not reach the device.
        if (FFault == TFault::FolderFlushFails)
            FFailingFlush.emplace(FolderOfPath(KeyFileName()));
    }
    void Open() override { FReal->Open(); }
    std::string GetPublicKey() override
    {
        if (FFault == TFault::PublicKeyRaises)
            throw ERSAMediaAccess("acesso falhou");
        return FReal->GetPublicKey();
    }
    std::string GetUserInfo() override { return FReal->GetUserInfo(); }
    void Close() override { FReal->Close(); }

private:
    TFault FFault;
    // Each TFaultyMedium drives its own real kit medium.
    std::unique_ptr<TNewKeyMedium> FReal = NewKitKeyMedium();
    std::optional<TFailingFolderFlush> FFailingFlush;
};

// The key files in a folder, found by their .PRI extension.
std::vector<std::string> KeyFilesIn(const std::string& folder)
{
    return PathsWithExtension(folder, ".PRI");
}

class CertificateActions : public TKitWorkspaceFixture<TFakeWorkspace> {
protected:
    void SetUp() override
    {
        // The temporary folder is made the program folder before the base SetUp runs.
        SetProgramFolder(Dir.Path());
        TKitWorkspaceFixture::SetUp();
    }
    // While FailWipes is on, the overwrite of a wipe writes nothing.
    std::unique_ptr<TFlushedFileStream> WipeStream(const std::string& name, unsigned mode) override
    {
        if (FailWipes)
            return std::make_unique<TWritesNothing>(name, mode);
        return TKitWorkspaceFixture::WipeStream(name, mode);
    }

    // One entity with filled request data; extra lines go into its storage file.
    void Open(const TStringList& storageLines = {})
    {
        // The last argument, 1, matches the STORAGE.1.DAT name used throughout.
        WriteEntityFiles(Dir.Path(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}}}, 1);
        // Extra lines are parsed as a request file and copied key by key into the storage file,
        // which is then saved, all before the workspace below loads it.
        if (!storageLines.empty()) {
            TRequestFile storage(Dir.File("STORAGE.1.DAT"));
            auto extra = TRequestFile::CreateFromLines(storageLines);
            TStringList sections;
            extra->ReadSectionNames(sections);
            for (const std::string& section : sections) {
                TStringList keys;
                extra->ReadKeyNames(section, keys);
                for (const std::string& key : keys)
                    storage.WriteString(section, key, extra->ReadString(section, key, ""));
            }
            storage.SaveToDisk();
        }
        // The workspace is made last, so it reads the files as they were written.
        Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
    }
    TRequestFile& Storage() { return *Ws->CurrentStorage(); }
    TRequestFile Reread() const { return TRequestFile(Dir.File("STORAGE.1.DAT")); }

    // Scripts one password answer (empty current password, then the new one), runs FileNewExecute
    // once, and returns the id of the last item in the list, or an empty string when the list is
    // empty.
    std::string CreateOne()
    {
        TPrompts::ScriptNextPassword("", Password);
        TCertificateActions(*Ws).FileNewExecute();
        return Ws->ItemList.empty() ? std::string() : Ws->ItemList.back().Id;
    }

    TScriptedPrompts Prompts;
    // Every wipe fails, as on a device gone away: the overwrite writes
    // nothing, and WipeFile raises after deleting the file.
    bool FailWipes = false;
};

// The first certificate becomes MasterKey. Its key file is stored in the storage file as hex, and
// the temporary file is wiped.
TEST_F(CertificateActions, FirstCertificateIsTheMasterKeyAndItsKeyFileIsStoredWhole)
{
    Open();
    const std::string id = CreateOne();
    ASSERT_EQ(Ws->KeyFiles.size(), 1u);
    EXPECT_EQ(id, CertificateIdOf(Ws->KeyFiles[0]));
    EXPECT_EQ(Ws->KeyFiles[0], Dir.File(id + ".PRI"));
    EXPECT_EQ(id.size(), 38u);
    EXPECT_TRUE(TPrompts::Texts(TPromptKind::pkMessage).empty());
    ASSERT_EQ(TPrompts::Log().size(), 1u);
    EXPECT_EQ(TPrompts::Log()[0].Kind, TPromptKind::pkPassword);
    EXPECT_EQ(TPrompts::Log()[0].Detail, "1");

    TRequestFile disk = Reread();
    EXPECT_EQ(disk.Text(), Storage().Text());
    EXPECT_EQ(disk.ReadString("General", "MasterKey", ""), id);
    // No Keys entry is written for the first certificate.
    EXPECT_EQ(disk.ReadString("General", "Keys", "absent"), "absent");
    TStringList keys;
    disk.ReadKeyNames(id, keys);
    EXPECT_EQ(keys, (TStringList{"PublicKey", "Info", "KeyFile", "Name"}));
    // Stored as hex, so 280 characters hold 140 bytes of public key and 200 hold 100 bytes of
    // info.
    EXPECT_EQ(disk.ReadString(id, "PublicKey", "").size(), 280u);
    EXPECT_EQ(disk.ReadString(id, "Info", "").size(), 200u);
    EXPECT_EQ(disk.ReadString(id, "Name", ""), id);

    // The temporary key file is gone, wiped; the stored copy is that file.
    EXPECT_TRUE(KeyFilesIn(Dir.Path()).empty());
    // Wiped holds the paths the fixture saw wiped: exactly the path that KeyFiles recorded.
    EXPECT_EQ(Wiped, std::vector<std::string>{Ws->KeyFiles[0]});
    const std::string copy = Dir.File("copy.PRI");
    {
        // The stored hex is written back to a file so the kit medium can open it, which shows that
        // the stored copy is a whole key file.
        TFileStream out(copy, fmCreate);
        const std::string bytes = HexToStr(disk.ReadString(id, "KeyFile", ""));
        out.WriteBuffer(bytes.data(), bytes.size());
    }
    TRSAMedia media(copy);
    media.Open();
    EXPECT_EQ(StrToHex(media.GetPublicKey()), disk.ReadString(id, "PublicKey", ""));
    EXPECT_EQ(StrToHex(media.GetUserInfo()), disk.ReadString(id, "Info", ""));
    EXPECT_NE(media.GetUserInfo().find("ACME LTDA"), std::string::npos);
    media.Close();

    // The window: the new item, named by its id and open for naming.
    ASSERT_EQ(Ws->ItemList.size(), 1u);
    EXPECT_EQ(Ws->ItemList[0].Caption, id);
    EXPECT_EQ(Ws->Editing, id);
    EXPECT_EQ(Ws->Shown, std::vector<int>{1});
    for (TGovernedAction action : {TGovernedAction::FileRemove, TGovernedAction::FileRename,
                                   TGovernedAction::FileImport, TGovernedAction::FileExport,
                                   TGovernedAction::RequestSend})
        EXPECT_TRUE(Ws->Enabled[action]) << GovernedActionName(action);
    // Only these five actions were touched.
    EXPECT_EQ(Ws->Enabled.size(), 5u);
    EXPECT_EQ(Ws->MessagePumps, 1);
    EXPECT_FALSE(Ws->Busy);
    // The first cursor change switches busy on; Busy is off again at the end.
    EXPECT_EQ(Ws->CursorChanges.front(), true);
    EXPECT_EQ(Ws->TaskUpdates, 1);
}

TEST_F(CertificateActions, FurtherCertificatesAreAppendedToKeys)
{
    // Each later certificate is appended to Keys, separated by commas, while MasterKey stays the
    // first one.
    Open();
    const std::string first = CreateOne();
    const std::string second = CreateOne();
    // After the second creation, Keys holds that id alone, with no leading comma.
    EXPECT_EQ(Reread().ReadString("General", "Keys", ""), second);
    const std::string third = CreateOne();
    TRequestFile disk = Reread();
    EXPECT_EQ(disk.ReadString("General", "MasterKey", ""), first);
    EXPECT_EQ(disk.ReadString("General", "Keys", ""), second + "," + third);
    EXPECT_NE(disk.ReadString(second, "PublicKey", ""), disk.ReadString(third, "PublicKey", ""));
    EXPECT_TRUE(KeyFilesIn(Dir.Path()).empty());
    // One wipe per creation: three.
    EXPECT_EQ(Wiped.size(), 3u);
}

// One failure scenario. KitMadeKeyFile says whether the kit got as far as making a key file, which
// must then have been wiped.
struct TFailureCase {
    const char* Name;
    TFault Fault;
    bool WithCertificate;  // the entity already has its MasterKey
    std::string Message;   // the start of the one message expected; empty: none
    bool KitMadeKeyFile;
};

// gtest prints each case by its Name alone.
void PrintTo(const TFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CertificateCreationFailure : public CertificateActions,
                                   public ::testing::WithParamInterface<TFailureCase> {};

// Whatever step fails, the storage file is as it was, in memory and on
// disk, and no key file is left behind.
TEST_P(CertificateCreationFailure, LeavesNothingBehind)
{
    const TFailureCase& c = GetParam();
    // With an existing certificate, the storage file starts with a MasterKey and that
    // certificate's section, and a failure must leave them as they were.
    if (c.WithCertificate)
        Open({"[General]", "MasterKey={OLD}", "[{OLD}]", "PublicKey=AA", "Info=BB", "KeyFile=CC", "Name=VELHO"});
    else
        Open();
    if (c.Fault == TFault::SaveFails) {
        // The storage file's place is taken by a folder: its save cannot land.
        fs::remove(Dir.File("STORAGE.1.DAT"));
        fs::create_directory(Dir.File("STORAGE.1.DAT"));
    }
    const std::string memoryBefore = Storage().Text();
    const std::string diskBefore = FileText(Dir.File("STORAGE.1.DAT"));
    // Every creation asks the workspace for a medium; here it gets a faulty one.
    Ws->NewMedium = [&c] { return std::make_unique<TFaultyMedium>(c.Fault); };
    // The seed cases are expected to fail before a password is asked, so nothing is scripted for
    // them; the check of zero pending answers at the end confirms that each case asked exactly
    // what was scripted.
    if (c.Fault == TFault::PasswordCancelled)
        TPrompts::ScriptNextPasswordCancel();
    else if (c.Fault != TFault::SeedRaises && c.Fault != TFault::ZeroSeed)
        TPrompts::ScriptNextPassword("", Password);

    TCertificateActions(*Ws).FileNewExecute();

    // Memory must be rolled back as well as the disk.
    EXPECT_EQ(Storage().Text(), memoryBefore);
    // Past a rename whose folder failed, what the name holds may go at a
    // power cut; the next save writes what memory holds again.
    if (c.Fault != TFault::FolderFlushFails)
        EXPECT_EQ(FileText(Dir.File("STORAGE.1.DAT")), diskBefore);
    else
        EXPECT_EQ(TFailingFolderFlush::Calls(), 1);
    EXPECT_TRUE(KeyFilesIn(Dir.Path()).empty());
    // The workspace records one key file path even when the kit never made the file.
    ASSERT_EQ(Ws->KeyFiles.size(), 1u);
    if (c.KitMadeKeyFile)
        EXPECT_EQ(Wiped, std::vector<std::string>{Ws->KeyFiles[0]});
    else
        EXPECT_TRUE(Wiped.empty());
    const std::vector<std::string> messages = TPrompts::Texts(TPromptKind::pkMessage);
    if (c.Message.empty()) {
        EXPECT_TRUE(messages.empty());
    } else {
        ASSERT_EQ(messages.size(), 1u);
        // The message must start with the expected text; for the kit's errors, the fault's own
        // text follows the fixed prefix, as with "semente" in the seed case.
        EXPECT_EQ(messages[0].rfind(c.Message, 0), 0u) << messages[0];
        if (c.Message.rfind(LoadStr(sKeyGenerationError), 0) == 0) {
            EXPECT_GT(messages[0].size(), LoadStr(sKeyGenerationError).size()) << "the error's text follows";
        }
    }
    EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
    EXPECT_TRUE(Ws->ItemList.empty());
    EXPECT_TRUE(Ws->Enabled.empty());
    EXPECT_FALSE(Ws->Busy);
}

// Each expected message is the fixed key-generation prefix, followed by the start of the fault's
// text where the case checks it; the WithMasterKey cases and the save cases check only the prefix.
INSTANTIATE_TEST_SUITE_P(
    Kit, CertificateCreationFailure,
    ::testing::Values(
        TFailureCase{"AtTheSeed", TFault::SeedRaises, false, LoadStr(sKeyGenerationError) + "semente", false},
        TFailureCase{"ZeroSeedRefused", TFault::ZeroSeed, false, Cancelled, false},
        TFailureCase{"PasswordCancelled", TFault::PasswordCancelled, false, "", false},
        TFailureCase{"AtGeneration", TFault::GenerateRaises, false, LoadStr(sKeyGenerationError) + "cria", true},
        TFailureCase{"AtGenerationWithMasterKey", TFault::GenerateRaises, true, LoadStr(sKeyGenerationError), true},
        TFailureCase{"AtThePublicKey", TFault::PublicKeyRaises, false, LoadStr(sKeyGenerationError) + "acesso", true},
        TFailureCase{"AtThePublicKeyWithMasterKey", TFault::PublicKeyRaises, true, LoadStr(sKeyGenerationError),
                     true},
        TFailureCase{"AtTheSave", TFault::SaveFails, false, LoadStr(sKeyGenerationError), true},
        TFailureCase{"AtTheSaveWithMasterKey", TFault::SaveFails, true, LoadStr(sKeyGenerationError), true},
        TFailureCase{"AtTheFolderFlush", TFault::FolderFlushFails, false,
                     LoadStr(sKeyGenerationError) + "Cannot write file", true}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

// A key file whose wipe fails on the way out of a failure of its own: "Novo"
// shows its message first, then the wipe's failure reaches the general error
// display, as in the request road's actions; the key file is gone all the
// same and the storage file is as it was.
TEST_F(CertificateActions, AFailedWipeOnAFailuresWayOutIsReportedAfterTheActionsOwnMessage)
{
    const struct {
        const char* Name;
        TFault Fault;
    } cases[] = {
        {"at the generation", TFault::GenerateRaises},
        {"at the public key", TFault::PublicKeyRaises},
        {"at the save", TFault::SaveFails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // remove_all clears a folder that an earlier SaveFails case left in the storage file's
        // place, before the files are written again.
        fs::remove_all(Dir.File("STORAGE.1.DAT"));
        Open();
        if (c.Fault == TFault::SaveFails) {
            fs::remove(Dir.File("STORAGE.1.DAT"));
            fs::create_directory(Dir.File("STORAGE.1.DAT"));
        }
        const std::string diskBefore = FileText(Dir.File("STORAGE.1.DAT"));
        Ws->NewMedium = [&c] { return std::make_unique<TFaultyMedium>(c.Fault); };
        TPrompts::ScriptNextPassword("", Password);
        // Wiped is cleared so that each case checks only its own wipe, and FailWipes is on only
        // around the action.
        Wiped.clear();
        FailWipes = true;
        // RunGuarded catches the wipe's failure that escapes FileNewExecute and logs it as an
        // error.
        RunGuarded([this] { TCertificateActions(*Ws).FileNewExecute(); });
        FailWipes = false;

        const std::vector<TPromptRecord>& log = TPrompts::Log();
        ASSERT_GE(log.size(), 2u);
        // The action's own message comes second to last, and the wipe's error comes last.
        const TPromptRecord& message = log[log.size() - 2];
        EXPECT_EQ(message.Kind, TPromptKind::pkMessage);
        EXPECT_EQ(message.Text.rfind(LoadStr(sKeyGenerationError), 0), 0u) << message.Text;
        EXPECT_EQ(log.back().Kind, TPromptKind::pkError);
        EXPECT_TRUE(TFailingWipes::IsItsFailure(log.back().Text)) << log.back().Text;
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        ASSERT_FALSE(Ws->KeyFiles.empty());
        EXPECT_EQ(Wiped, std::vector<std::string>{Ws->KeyFiles.back()});
        EXPECT_TRUE(KeyFilesIn(Dir.Path()).empty());
        EXPECT_EQ(FileText(Dir.File("STORAGE.1.DAT")), diskBefore);
        EXPECT_TRUE(Ws->ItemList.empty());
        EXPECT_FALSE(Ws->Busy);
    }
}

// CanAddCertificate allows one more while Keys lists fewer than 99 ids; with MasterKey that makes
// at most 100, so 98 gives true and 99 or 100 gives false.
TEST(CertificateLimit, OneHundredPerEntity)
{
    for (int keys : {0, 1, 98, 99, 100}) {
        std::string list;
        for (int i = 0; i < keys; ++i)
            list += (i ? "," : "") + std::string("{ID") + std::to_string(i) + "}";
        auto storage = TRequestFile::CreateFromLines(TStringList{"[General]", "MasterKey={M}", "Keys=" + list});
        EXPECT_EQ(CanAddCertificate(storage.get()), keys < 99) << keys;
    }
}

TEST_F(CertificateActions, AtTheLimitNothingIsStarted)
{
    std::string list;
    for (int i = 0; i < 99; ++i)
        list += (i ? "," : "") + std::string("{ID") + std::to_string(i) + "}";
    Open({"[General]", "MasterKey={M}", "Keys=" + list});
    // At 99 listed keys, FileNewExecute shows one message and asks nothing else, so no medium is
    // made.
    TCertificateActions(*Ws).FileNewExecute();
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{LoadStr(65190)});
    EXPECT_EQ(TPrompts::Log().size(), 1u);
    EXPECT_TRUE(Ws->KeyFiles.empty());
}

// Only the first ten bytes decide: ten zeros are refused, a nonzero byte at index 9 is accepted,
// and a seed of all zeros is refused.
TEST(SeedCheck, RefusesOnlyTenLeadingZeros)
{
    std::string seed(128, '\x5A');
    EXPECT_TRUE(IsSeedValid(seed));
    seed.replace(0, 10, 10, '\0');
    EXPECT_FALSE(IsSeedValid(seed));
    seed[9] = '\x01';
    EXPECT_TRUE(IsSeedValid(seed));
    EXPECT_FALSE(IsSeedValid(std::string(128, '\0')));
}

class CertificateNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two certificates, {A} named PRIMEIRO as MasterKey and {B} named SEGUNDO in Keys; the
        // item list below mirrors them.
        WriteEntityFiles(Dir.Path(), {{"ACME LTDA", "11222333000181"}}, 1);
        {
            TRequestFile storage(Dir.File("STORAGE.1.DAT"));
            storage.WriteString("General", "MasterKey", "{A}");
            storage.WriteString("General", "Keys", "{B}");
            storage.WriteString("{A}", "Name", "PRIMEIRO");
            storage.WriteString("{B}", "Name", "SEGUNDO");
            storage.SaveToDisk();
        }
        Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
        Ws->ItemList = {{"{A}", "PRIMEIRO"}, {"{B}", "SEGUNDO"}};
    }
    TTempFolder Dir;
    TScriptedPrompts Prompts;
    std::unique_ptr<TFakeWorkspace> Ws;
};

TEST_F(CertificateNames, RenameRules)
{
    struct TCase {
        std::string Typed;
        std::string Shown;   // what the item shows afterwards
        bool Message;        // 65215
    };
    // Only the first line counts, control characters are dropped, and a result that is blank keeps
    // the old name. "\nCHAVE" has an empty first line and is refused; "primeiro\nOUTRA" is cut to
    // "primeiro", which is another certificate's name.
    const TCase cases[] = {
        {"primeiro", "SEGUNDO", true},   // another certificate's name, any case
        {"SEGUNDO", "SEGUNDO", false},   // its own name, unchanged
        {"Segundo", "Segundo", false},   // its own name in another case
        {"", "SEGUNDO", false},          // a certificate must keep a name
        {"   ", "SEGUNDO", false},
        {"CHAVE DE TESTE", "CHAVE DE TESTE", false},
        // A name is one line of the storage file.
        {"CHAVE\r\n", "CHAVE", false},
        {"CHAVE\tDE\x01 TESTE\x7F", "CHAVEDE TESTE", false},
        {"\nCHAVE", "SEGUNDO", false},
        {"primeiro\nOUTRA", "SEGUNDO", true},
    };
    const std::string diskBefore = FileText(Dir.File("STORAGE.1.DAT"));
    for (const TCase& c : cases) {
        TPrompts::Reset();
        std::string text = c.Typed;
        // ViewEdited takes the typed text by reference and leaves in it what the item shows: the
        // cleaned name when accepted, the old name when refused.
        TCertificateActions(*Ws).ViewEdited("{B}", "SEGUNDO", text);
        EXPECT_EQ(text, c.Shown) << "'" << c.Typed << "'";
        EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage),
                  c.Message ? std::vector<std::string>{LoadStr(65215)} : std::vector<std::string>{})
            << c.Typed;
        EXPECT_EQ(Ws->CurrentStorage()->ReadString("{B}", "Name", ""), c.Shown == "SEGUNDO" ? "SEGUNDO" : c.Shown);
        // The name is put back, so each case starts from SEGUNDO.
        Ws->CurrentStorage()->WriteString("{B}", "Name", "SEGUNDO");
    }
    // A new name reaches the disk with the storage file's next save only.
    EXPECT_EQ(FileText(Dir.File("STORAGE.1.DAT")), diskBefore);
}

TEST_F(CertificateNames, PastedLinesStayInTheName)
{
    // Pasted storage-file lines are cut at the first line break, so they can neither add sections
    // nor overwrite General.
    std::string text = "NOVA\r\n[General]\r\nMasterKey={B}\r\nKeys=";
    TCertificateActions(*Ws).ViewEdited("{B}", "SEGUNDO", text);
    EXPECT_EQ(text, "NOVA");
    Ws->CurrentStorage()->SaveToDisk();

    TRequestFile disk(Dir.File("STORAGE.1.DAT"));
    EXPECT_EQ(disk.ReadString("{B}", "Name", ""), "NOVA");
    EXPECT_EQ(disk.ReadString("General", "MasterKey", ""), "{A}");
    EXPECT_EQ(disk.ReadString("General", "Keys", ""), "{B}");
    TStringList lines;
    disk.ReadSectionLines("{B}", lines);
    // The section holds only the name line.
    EXPECT_EQ(lines, TStringList{"Name=NOVA"});
}

TEST(CaptionComparison, IgnoresCaseOfWindows1252Letters)
{
    EXPECT_TRUE(SameCaption("Certificado", "CERTIFICADO"));
    EXPECT_TRUE(SameCaption("a\xE7\xE3o", "A\xC7\xC3O"));
    EXPECT_TRUE(SameCaption("\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"));  // šœžÿ, ŠŒŽŸ
    // These two bytes differ by the same bit as a case pair, yet they are not treated as one
    // letter; a trailing space also makes two captions differ.
    EXPECT_FALSE(SameCaption("\xF7", "\xD7"));
    EXPECT_FALSE(SameCaption("CHAVE", "CHAVE "));
}

class CertificateRemoval : public ::testing::Test {
protected:
    // "absent" writes no Keys entry. {K2} is marked Signed, and request marks and a reference file
    // name are written so that a removal can be seen to keep or drop them.
    void Open(const std::string& keys)
    {
        WriteEntityFiles(Dir.Path(), {{"ACME LTDA", "11222333000181"}}, 1);
        {
            TRequestFile storage(Dir.File("STORAGE.1.DAT"));
            storage.WriteString("General", "MasterKey", "{M}");
            if (keys != "absent")
                storage.WriteString("General", "Keys", keys);
            storage.WriteString("General", "RequestSent", "1");
            storage.WriteString("General", "RequestReceived", "1");
            storage.WriteString("RequestReference", "FileName", "A:\\{R}.TXT");
            for (const char* id : {"{M}", "{K1}", "{K2}"})
                storage.WriteString(id, "Name", id);
            storage.WriteString("{K2}", "Signed", "1");
            storage.SaveToDisk();
        }
        Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
        Ws->ItemList = {{"{M}", "{M}"}, {"{K1}", "{K1}"}, {"{K2}", "{K2}"}};
    }
    TRequestFile Reread() const { return TRequestFile(Dir.File("STORAGE.1.DAT")); }
    TTempFolder Dir;
    TScriptedPrompts Prompts;
    std::unique_ptr<TFakeWorkspace> Ws;
};

// With nothing selected, both actions return without asking or changing anything.
TEST_F(CertificateRemoval, NothingSelectedDoesNothing)
{
    Open("{K1},{K2}");
    TCertificateActions(*Ws).FileRemoveExecute();
    TCertificateActions(*Ws).FileRenameExecute();
    EXPECT_TRUE(TPrompts::Log().empty());
    EXPECT_EQ(Ws->ItemList.size(), 3u);
    EXPECT_EQ(Ws->Editing, "");
}

// The Signed certificate gets an OK-only notice and stays; answering No to the removal question
// keeps {K1}. Each Detail starts with the dialog's type.
TEST_F(CertificateRemoval, SignedCertificateStaysAndNoAnswerChangesNothing)
{
    Open("{K1},{K2}");
    const std::string before = FileText(Dir.File("STORAGE.1.DAT"));
    Ws->Selected = "{K2}";
    TPrompts::ScriptNextResult(mrOk);
    TCertificateActions(*Ws).FileRemoveExecute();
    Ws->Selected = "{K1}";
    TPrompts::ScriptNextResult(mrNo);
    TCertificateActions(*Ws).FileRemoveExecute();

    ASSERT_EQ(TPrompts::Log().size(), 2u);
    EXPECT_EQ(TPrompts::Log()[0].Text, LoadStr(65212));
    EXPECT_EQ(TPrompts::Log()[0].Detail.rfind("dtOK,", 0), 0u) << TPrompts::Log()[0].Detail;
    EXPECT_EQ(TPrompts::Log()[1].Text, LoadStr(65210));
    EXPECT_EQ(TPrompts::Log()[1].Detail.rfind("dtYesNo,", 0), 0u) << TPrompts::Log()[1].Detail;
    EXPECT_EQ(FileText(Dir.File("STORAGE.1.DAT")), before);
    EXPECT_EQ(Ws->ItemList.size(), 3u);
}

TEST_F(CertificateRemoval, KeysAndMasterKeyAfterARemoval)
{
    struct TCase {
        std::string Keys;  // before; "absent" for no key
        std::string Removed;
        std::string MasterAfter;
        std::string KeysAfter;  // "absent" for no key
    };
    // Removing MasterKey promotes the first id in Keys and takes it out of the list: "{K1},{K2}"
    // less {M} gives MasterKey {K1} and Keys {K2}, and with only {K1} listed, Keys is left as an
    // empty entry.
    const TCase cases[] = {
        {"{K1},{K2}", "{K1}", "{M}", "{K2}"},
        {"{K1},{K2}", "{K2}", "{M}", "{K1}"},
        {"{K1},{K2}", "{M}", "{K1}", "{K2}"},  // the oldest left signs from now on
        {"{K1}", "{M}", "{K1}", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys + " less " + c.Removed);
        Open(c.Keys);
        TPrompts::Reset();
        TPrompts::ScriptNextResult(mrYes);
        // Asking is on, so the one scripted mrYes is consumed.
        TCertificateActions(*Ws).RemoveCertificate(c.Removed, true);

        TRequestFile disk = Reread();
        EXPECT_EQ(disk.Text(), Ws->CurrentStorage()->Text());
        EXPECT_EQ(disk.ReadString("General", "MasterKey", "absent"), c.MasterAfter);
        EXPECT_EQ(disk.ReadString("General", "Keys", "absent"), c.KeysAfter);
        TStringList section;
        disk.ReadSectionLines(c.Removed, section);
        EXPECT_TRUE(section.empty());
        EXPECT_EQ(disk.ReadString("General", "RequestSent", ""), "1");
        EXPECT_EQ(Ws->ItemList.size(), 2u);
        EXPECT_TRUE(Ws->Enabled.empty());
        // The workspace is dropped before the next case writes the files again.
        Ws.reset();
    }
}

TEST_F(CertificateRemoval, LastCertificateTakesTheRequestMarksWithIt)
{
    for (const std::string keys : {"absent", ""}) {
        SCOPED_TRACE("Keys " + keys);
        Open(keys);
        TPrompts::Reset();
        // The key-diskette action removes without asking.
        TCertificateActions(*Ws).RemoveCertificate("{M}", false);
        EXPECT_TRUE(TPrompts::Log().empty());

        TRequestFile disk = Reread();
        for (const char* key : {"MasterKey", "Keys", "RequestSent", "RequestReceived"})
            EXPECT_EQ(disk.ReadString("General", key, "absent"), "absent") << key;
        EXPECT_EQ(disk.ReadString("General", "Request", ""), "1");
        EXPECT_EQ(disk.ReadString("RequestReference", "FileName", ""), "A:\\{R}.TXT");
        EXPECT_EQ(disk.ReadString("Request", "Razao", ""), "ACME LTDA");
        EXPECT_TRUE(Ws->Enabled[TGovernedAction::FileNew]);
        EXPECT_TRUE(Ws->Enabled[TGovernedAction::FileDeal]);
        for (TGovernedAction action :
             {TGovernedAction::FileRemove, TGovernedAction::FileRename, TGovernedAction::FileDisk,
              TGovernedAction::FileImport, TGovernedAction::FileExport, TGovernedAction::RequestSend,
              TGovernedAction::RequestReceive})
            EXPECT_FALSE(Ws->Enabled.at(action)) << GovernedActionName(action);
        EXPECT_EQ(Ws->TaskUpdates, 1);
        Ws.reset();
    }
}

}  // namespace
