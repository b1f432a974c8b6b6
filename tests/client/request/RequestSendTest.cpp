// "Enviar" headless over the workspace, with certificates of the real kit
// and a temporary drive A:. Every request written is checked as the
// authority checks it.
#include <gtest/gtest.h>

#include <filesystem>

#include "FailingFolderFlush.h"
#include "KitWorkspaceFixture.h"
#include "RequestAuthority.h"
#include "RequestFixture.h"
#include "RequestSend.h"
#include "StringTable.h"
#include "Unwritable.h"

namespace fs = std::filesystem;

namespace {

struct TCert {
    std::size_t Kit;  // which certificate of the kit
    bool Signed = false;
};

class RequestSendTest : public TKitWorkspaceFixture<TFakeRequestWorkspace> {
protected:
    // One entity whose first certificate is certs[0]; extra lines go to [General].
    void Open(const std::vector<TCert>& certs, const TStringList& general = {}, const std::string& profile = "01")
    {
        // Each certificate of the kit is fetched once before any file is written; the returned
        // value is not kept here.
        for (const TCert& c : certs)
            KitCertificate(c.Kit);
        fs::create_directories(Program());
        SetProgramFolder(Program());
        // One entity is written first; reopening ENTITY.DAT then sets Entity1's Profile to the
        // argument, so the profile given here wins over whatever WriteEntityFiles put there. The
        // inner block ends the entity file's object before the storage file is built.
        WriteEntityFiles(Program(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}}}, 1);
        {
            TRequestFile entity(Program() + "ENTITY.DAT");
            entity.WriteString("Entity1", "Profile", profile);
            entity.SaveToDisk();
        }
        TRequestFile storage(Program() + "STORAGE.1.DAT");
        std::string keys;
        // The first certificate in certs becomes MasterKey and the rest are joined by commas into
        // Keys. For example, three certificates give MasterKey=id0 and Keys=id1,id2, while a
        // single one leaves Keys unwritten.
        for (std::size_t i = 0; i < certs.size(); ++i) {
            const TStoredCertificate& c = KitCertificate(certs[i].Kit);
            if (i == 0)
                storage.WriteString("General", "MasterKey", c.Id);
            else
                keys += (keys.empty() ? "" : ",") + c.Id;
            storage.WriteString(c.Id, "PublicKey", c.PublicKeyHex);
            storage.WriteString(c.Id, "Info", c.InfoHex);
            storage.WriteString(c.Id, "KeyFile", c.KeyFileHex);
            // Name counts the position in certs, not the kit index, so {{2}} is stored as CERT0.
            storage.WriteString(c.Id, "Name", "CERT" + std::to_string(i));
            // An unsigned certificate has no Signed key at all, rather than Signed=0.
            if (certs[i].Signed)
                storage.WriteString(c.Id, "Signed", "1");
        }
        if (!keys.empty())
            storage.WriteString("General", "Keys", keys);
        // Each extra line is split at its first '=' into a [General] key and value; for example,
        // "RequestSent=1" writes RequestSent with the value 1.
        for (const std::string& line : general) {
            const std::size_t eq = line.find('=');
            storage.WriteString("General", line.substr(0, eq), line.substr(eq + 1));
        }
        storage.SaveToDisk();
        // The workspace is created last, over the program folder that now holds the entity and
        // storage files just saved.
        Ws = std::make_unique<TFakeRequestWorkspace>(Program());
    }

    // Both folders end in a slash, so file names are appended to them directly.
    std::string Program() const { return Dir.File("program/"); }
    std::string Drive() const { return Dir.File("drive/"); }
    // The drive folder is created only on demand; leaving it absent is how a case has no diskette
    // in the drive.
    void Insert() const { fs::create_directories(Drive()); }
    std::vector<std::string> OnDrive() const { return EntryNames(Drive()); }
    // This is the workspace's storage of user 1 as held in memory; the tests compare it with
    // StorageOnDisk to tell what was saved from what only changed in memory.
    TRequestFile& Storage() { return *Ws->Users().GetStorage(1); }
    std::string StorageOnDisk() const { return FileText(Dir.File("program/STORAGE.1.DAT")); }
    // This is the temporary key file a send writes for signing: the certificate's id plus ".PRI"
    // in the program folder. KeyFilesLeft lists every such file still present.
    std::string KeyFileOf(std::size_t kit) const { return Program() + KitCertificate(kit).Id + ".PRI"; }
    std::vector<std::string> KeyFilesLeft() const { return PathsWithExtension(Program(), ".PRI"); }

    // Each run uses a fresh TRequestSend over the same workspace, so no state of the action is
    // carried from one run to the next.
    void Run() { TRequestSend(*Ws).RequestSendExecute(); }

    // The request as the test expects it, up to its signature.
    static std::string SignedText(const std::vector<std::size_t>& listed, const std::string& profile = "01")
    {
        // Every line ends in CRLF, and a blank line separates [General] from [Keys]; Num_Keys is
        // the number of listed certificates.
        std::string text = "[General]\r\nDir=Request\r\nProfile=" + profile +
                           "\r\nTipo_Inscricao=01\r\nInscricao=11222333000181\r\nRazao=ACME LTDA\r\n"
                           "Endereco=RUA A, 1\r\nBairro=CENTRO\r\nCEP=70000000\r\nCidade=BRASILIA\r\nUF=DF\r\n"
                           "Telefone=61333344\r\nEmail=a@b.com\r\nNum_Keys=" +
                           std::to_string(listed.size()) + "\r\n\r\n[Keys]\r\n";
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // References have two digits, zero-padded below ten, so index 3 gives "03" and index
            // 12 gives "12".
            const std::string r = (i < 10 ? "0" : "") + std::to_string(i);
            text += "Key" + r + "=" + KitCertificate(listed[i]).PublicKeyHex + "\r\n";
            text += "Info" + r + "=" + KitCertificate(listed[i]).InfoHex + "\r\n";
        }
        // The trailing blank line is part of the signed text; the [Signatures] section follows it.
        return text + "\r\n";
    }

    TScriptedPrompts Prompts;
    // For the fixture's lifetime, VA_DRIVE_A points drive A: at the temporary drive folder.
    TScopedEnvironment DriveVariable{"VA_DRIVE_A", Dir.File("drive")};
};

}  // namespace

TEST_F(RequestSendTest, WhichCertificatesGoAndWhoSigns)
{
    struct TCase {
        const char* Name;
        std::vector<TCert> Certs;
        std::vector<std::size_t> Listed;  // kit indices in reference order
    };
    // A certificate already signed is left out of the request; Listed holds the kit indices that
    // remain, in reference order.
    const TCase cases[] = {
        {"none signed", {{0}, {1}}, {0, 1}},
        {"the first signed", {{0, true}, {1}}, {1}},
        {"one in the middle signed", {{0}, {1, true}, {2}}, {0, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The workspace is dropped before its folders are removed, and the drive, wipe log and
        // scripted prompts are reset, so each case starts with nothing left from the one before.
        Ws.reset();
        fs::remove_all(Program());
        fs::remove_all(Drive());
        Insert();
        Wiped.clear();
        TPrompts::Reset();
        Open(c.Certs);
        // The answers are taken in order: the password for the signature, the diskette prompt,
        // then the agreement question, which is declined.
        TPrompts::ScriptNextPassword(KitPassword);
        TPrompts::ScriptNextResult(mrOk);  // the diskette is in
        TPrompts::ScriptNextResult(mrCancel);  // not the agreement now
        Run();

        EXPECT_TRUE(TPrompts::Texts(TPromptKind::pkMessage).empty());
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        const std::vector<std::string> files = OnDrive();
        ASSERT_EQ(files.size(), 1u);
        const std::string& name = files[0];
        // The request's name is 38 characters followed by ".TXT".
        EXPECT_EQ(name.size(), 38u + 4u);
        EXPECT_EQ(name.substr(38), ".TXT");
        const std::string request = FileText(Drive() + name);

        // Byte for byte, and signed with the first certificate's key even
        // when that certificate itself is signed already.
        std::vector<std::size_t> listed = c.Listed;
        const std::string signedText = SignedText(listed);
        ASSERT_EQ(request.compare(0, signedText.size(), signedText), 0) << request;
        // The request is exactly the signed text, then "[Signatures]\r\nUser=\r\n\r\n" (23 bytes),
        // then a 256-byte signature.
        EXPECT_EQ(request.size(), signedText.size() + std::string("[Signatures]\r\nUser=\r\n\r\n").size() + 256);
        EXPECT_TRUE(AuthorityAccepts(request, KitCertificate(c.Certs[0].Kit).PublicKeyHex));
        // And as the authority's own reader takes it, line by line.
        EXPECT_NO_THROW({
            const TSignedRequest parsed = ParseRequest(request);
            CheckSignature(parsed, HexToStr(KitCertificate(c.Certs[0].Kit).PublicKeyHex));
            EXPECT_EQ(parsed.Keys.size(), listed.size());
            EXPECT_EQ(parsed.SignedText, signedText);
        });
        // When the first certificate is signed and left out, the request must not verify under the
        // first listed key; this shows that the signer is certs[0] and not the first entry in
        // [Keys].
        if (c.Listed[0] != c.Certs[0].Kit) {
            EXPECT_FALSE(AuthorityAccepts(request, KitCertificate(c.Listed[0]).PublicKeyHex));
        }

        // The storage file knows the request, in memory and on disk.
        EXPECT_EQ(StorageOnDisk(), Storage().Text());
        TStringList refs;
        Storage().ReadSectionLines("RequestReference", refs);
        TStringList expected;
        // References run "00", "01" and so on in listed order; FileName follows them with the
        // request's name under "A:\".
        for (std::size_t i = 0; i < listed.size(); ++i)
            expected.push_back("0" + std::to_string(i) + "=" + KitCertificate(listed[i]).Id);
        expected.push_back("FileName=A:\\" + name);
        EXPECT_EQ(refs, expected);
        EXPECT_EQ(Storage().ReadString("General", "RequestSent", ""), "1");

        // The first certificate's key file came out for the signature only.
        EXPECT_EQ(Wiped, std::vector<std::string>{KeyFileOf(c.Certs[0].Kit)});
        EXPECT_TRUE(KeyFilesLeft().empty());
        // A finished send enables Receber and updates the tasks once, and the declined question
        // means no agreement is shown.
        EXPECT_TRUE(Ws->ReceiveEnabled);
        EXPECT_EQ(Ws->TaskUpdates, 1);
        EXPECT_EQ(Ws->AgreementsShown, 0);
        EXPECT_FALSE(Ws->Busy);
    }
}

TEST_F(RequestSendTest, TheAuthoritysCheckFailsOnAnyChangedByte)
{
    Insert();
    Open({{0}});
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextResult(mrCancel);
    Run();
    ASSERT_EQ(OnDrive().size(), 1u);
    const std::string request = FileText(Drive() + OnDrive()[0]);
    const std::string key = KitCertificate(0).PublicKeyHex;
    ASSERT_TRUE(AuthorityAccepts(request, key));
    const std::size_t signedSize = request.rfind("[Signatures]");
    // The loop flips the low bit of each byte in turn, so every position of the request is tried
    // once.
    for (std::size_t i = 0; i < request.size(); ++i) {
        std::string changed = request;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        // The 19 bytes from "[Signatures]" are "[Signatures]\r\nUser="; a change there leaves no
        // request to check. Every other byte, including the line ends and the signature itself,
        // must make the check fail.
        if (i >= signedSize && i < signedSize + 19)
            continue;  // the header and key name: no request at all then
        EXPECT_FALSE(AuthorityAccepts(changed, key)) << "byte " << i;
    }
}

TEST_F(RequestSendTest, EveryCertificateSignedEndsBeforeAnythingIsTouched)
{
    Insert();
    Open({{0, true}, {1, true}}, {"RequestSent=1", "RequestReceived=1"});
    const std::string before = Storage().Text();
    // The only script is "yes" to sending again, after which the action reports that every
    // certificate is already signed.
    TPrompts::ScriptNextResult(mrYes);  // send again
    Run();
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{LoadStr(65185)});
    // The log holds just the question and the message, so neither the password dialog nor the
    // diskette prompt was reached.
    ASSERT_EQ(TPrompts::Log().size(), 2u);
    EXPECT_EQ(TPrompts::Log()[0].Text, LoadStr(65208));
    // Detail records the dialog's buttons and its icon.
    EXPECT_EQ(TPrompts::Log()[0].Detail, "dtYesNo,mtWarning");
    EXPECT_EQ(Storage().Text(), before);
    EXPECT_TRUE(Wiped.empty());
    EXPECT_TRUE(KeyFilesLeft().empty());
    EXPECT_TRUE(OnDrive().empty());
}

// A temporary key file that cannot be wiped after the password dialog was
// cancelled is a failure the user sees, not one that passes in silence.
TEST_F(RequestSendTest, AFailedWipeAfterACancelledPasswordIsReported)
{
    Insert();
    Open({{0}, {1}});
    // Every wipe throws, so the cancelled password dialog's cleanup fails and the exception must
    // escape Run.
    SetWipeStreamOpener([](const std::string& name, unsigned) -> std::unique_ptr<TFlushedFileStream> {
        throw EFOpenError("Cannot open file \"" + name + "\".");
    });
    TPrompts::ScriptNextPasswordCancel();
    EXPECT_THROW(Run(), EFOpenError);
    // No request was written, because the failure came before the diskette step.
    EXPECT_TRUE(OnDrive().empty());
}

TEST_F(RequestSendTest, NoActiveEntityDoesNothing)
{
    // Without entity files there is no active entity, so Run shows no prompt and the workspace has
    // no current storage.
    fs::create_directories(Program());
    SetProgramFolder(Program());
    Ws = std::make_unique<TFakeRequestWorkspace>(Program());
    Run();
    EXPECT_TRUE(TPrompts::Log().empty());
    EXPECT_EQ(Ws->CurrentStorage(), nullptr);
}

TEST_F(RequestSendTest, SendingAgainReplacesTheReferencesAndClearsTheDiskette)
{
    Insert();
    Open({{0}, {1}}, {"RequestSent=1"});
    // A stale reference, its file name and the old file on the drive make up the previous send
    // that this run replaces.
    Storage().WriteString("RequestReference", "00", "{VELHO}");
    Storage().WriteString("RequestReference", "FileName", "A:\\{VELHO}.TXT");
    Dir.Write("drive/{VELHO}.TXT", "old request");
    // The answers in order are: yes to sending again, the password, the diskette, clearing the
    // diskette, and accepting the agreement.
    TPrompts::ScriptNextResult(mrYes);  // send again
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextResult(mrOk);  // diskette in
    TPrompts::ScriptNextResult(mrOk);  // clear it
    TPrompts::ScriptNextResult(mrOk);  // the agreement now
    Run();

    const std::vector<std::string> files = OnDrive();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0], "{VELHO}.TXT");
    TStringList refs;
    Storage().ReadSectionLines("RequestReference", refs);
    // The stale "00" entry is overwritten, and FileName now names the new request.
    EXPECT_EQ(refs, (TStringList{"00=" + KitCertificate(0).Id, "01=" + KitCertificate(1).Id,
                                 "FileName=A:\\" + files[0]}));
    EXPECT_EQ(StorageOnDisk(), Storage().Text());
    EXPECT_EQ(Ws->AgreementsShown, 1);
    const std::vector<std::string> asked = TPrompts::Texts(TPromptKind::pkQuestion);
    EXPECT_EQ(asked, (std::vector<std::string>{LoadStr(65208), LoadStr(65209), LoadStr(65192), LoadStr(65189)}));
}

// Each way a send can stop, and what it leaves.
TEST_F(RequestSendTest, CancelsAndFailures)
{
    // Empty is a bare folder, WithFile holds old.txt, Missing has no folder, and ReadOnly holds
    // old.txt behind a write lock.
    enum TDrive { Empty, WithFile, Missing, ReadOnly };
    struct TCase {
        const char* Name;
        TStringList General;             // more of [General]
        std::string Profile;
        TDrive DriveState;
        std::vector<int> Answers;        // results of the questions, in order
        std::string Password;            // "" for a cancelled password dialog; "-" for none asked
        bool NoKeyFile;                  // the first certificate's hex copy is missing
        bool StorageSaveFails;
        std::string Message;             // the start of the one plain message; "" for none
        bool KeyFileWiped;
        bool OfferShown;                 // and accepted
    };
    // Answers lists the results for the questions in asking order; the first one goes to "send
    // again" only when General is not empty.
    const TCase cases[] = {
        {"No to sending again", {"RequestSent=1"}, "01", WithFile, {mrNo}, "-", false, false, "", false, false},
        {"password cancelled", {}, "01", Empty, {}, "", false, false, "", true, false},
        {"diskette prompt cancelled", {}, "01", WithFile, {mrCancel}, KitPassword, false, false, "", true, false},
        {"clearing refused", {}, "01", WithFile, {mrOk, mrCancel}, KitPassword, false, false, "", true, false},
        {"no diskette until cancel", {}, "01", Missing, {mrOk, mrOk, mrCancel}, KitPassword, false, false, "", true, false},
        {"write-protected diskette", {}, "01", ReadOnly, {mrOk, mrCancel}, KitPassword, false, false, "", true, false},
        {"wrong password", {}, "01", Empty, {}, "ERRADA2024", false, false, LoadStr(65228), true, false},
        {"no key file stored", {}, "01", Empty, {}, "-", true, false, LoadStr(65227), false, false},
        {"storage save fails", {}, "01", Empty, {mrOk, mrOk}, KitPassword, false, true, LoadStr(65227), true, true},
        {"storage save fails, profile 04", {}, "04", Empty, {mrOk}, KitPassword, false, true, LoadStr(65227), true,
         false},
        {"storage save fails, offer refused", {}, "01", Empty, {mrOk, mrCancel}, KitPassword, false, true, LoadStr(65227),
         true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrompts::Reset();
        Wiped.clear();
        fs::remove_all(Drive());
        if (c.DriveState != Missing)
            Insert();
        if (c.DriveState == WithFile || c.DriveState == ReadOnly)
            Dir.Write("drive/old.txt", "old");
        std::unique_ptr<TUnwritable> locked;
        if (c.DriveState == ReadOnly) {
            locked = std::make_unique<TUnwritable>(Drive());
            // Where the lock does not take effect, the read-only case is skipped rather than run
            // against a writable drive.
            if (!locked->Effective())
                continue;
        }
        Open({{0}, {1}}, c.General, c.Profile);
        if (c.NoKeyFile)
            Storage().RemoveKey(KitCertificate(0).Id, "KeyFile");
        if (c.StorageSaveFails) {
            // The storage file's place is taken by a folder: its save cannot land.
            fs::remove(Program() + "STORAGE.1.DAT");
            fs::create_directory(Program() + "STORAGE.1.DAT");
        }
        const std::string memoryBefore = Storage().Text();
        const std::string diskBefore = StorageOnDisk();
        const std::vector<std::string> driveBefore = OnDrive();

        std::size_t answer = 0;
        // The script must match the order of the dialogs: the send-again answer first, then the
        // password (or its cancel, or none for "-"), then the remaining answers.
        if (!c.General.empty())
            TPrompts::ScriptNextResult(c.Answers[answer++]);
        if (c.Password.empty())
            TPrompts::ScriptNextPasswordCancel();
        else if (c.Password != "-")
            TPrompts::ScriptNextPassword(c.Password);
        for (; answer < c.Answers.size(); ++answer)
            TPrompts::ScriptNextResult(c.Answers[answer]);
        Run();

        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        EXPECT_EQ(Storage().Text(), memoryBefore);
        EXPECT_EQ(StorageOnDisk(), diskBefore);
        // When the save fails, the drive ends empty: the request that was written does not stay
        // behind.
        EXPECT_EQ(OnDrive(), c.StorageSaveFails ? std::vector<std::string>{} : driveBefore);
        const std::vector<std::string> messages = TPrompts::Texts(TPromptKind::pkMessage);
        if (c.Message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            // The message begins with the case's text. With no key file stored it is exactly that
            // text; otherwise the error's own text follows it.
            EXPECT_EQ(messages[0].rfind(c.Message, 0), 0u) << messages[0];
            if (c.NoKeyFile) {
                EXPECT_EQ(messages[0], c.Message);
            } else {
                EXPECT_GT(messages[0].size(), c.Message.size()) << "the error's text follows";
            }
        }
        EXPECT_EQ(Wiped, c.KeyFileWiped ? std::vector<std::string>{KeyFileOf(0)} : std::vector<std::string>{});
        EXPECT_TRUE(KeyFilesLeft().empty());
        const std::vector<std::string> asked = TPrompts::Texts(TPromptKind::pkQuestion);
        const bool offered = std::find(asked.begin(), asked.end(), LoadStr(65189)) != asked.end();
        // The agreement question is asked whenever a case accepts it, and also after any failed
        // save outside profile 04, even when it is then refused.
        EXPECT_EQ(offered, c.OfferShown || (c.StorageSaveFails && c.Profile != "04"));
        EXPECT_EQ(Ws->AgreementsShown, c.OfferShown ? 1 : 0);
        // None of these stops enables Receber or updates the tasks.
        EXPECT_FALSE(Ws->ReceiveEnabled);
        EXPECT_EQ(Ws->TaskUpdates, 0);
        EXPECT_FALSE(Ws->Busy);
        // The workspace is dropped before the program folder is removed, so the next case's Open
        // builds everything anew.
        Ws.reset();
        fs::remove_all(Program());
    }
}

TEST_F(RequestSendTest, AFolderThatCannotBeFlushedFailsTheSend)
{
    // The request's name on the diskette, or the storage file's new name in
    // the program folder, is not durable: the send failed as one whose
    // write failed does, and nothing says the request was sent, on the disk
    // either.
    struct TCase {
        const char* Name;
        bool DriveFails;
        int From;  // the program folder's first flush saves the entity file
        const char* FileEnd;
    };
    const TCase cases[] = {
        {"the drive's folder", true, 1, ".TXT\". "},
        {"the program folder, at the storage file", false, 2, "STORAGE.1.DAT\". "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrompts::Reset();
        Wiped.clear();
        fs::remove_all(Drive());
        Insert();
        Open({{0}, {1}}, {}, "01");
        const std::string memoryBefore = Storage().Text();
        const std::string diskBefore = StorageOnDisk();
        TPrompts::ScriptNextPassword(KitPassword);
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextResult(mrCancel);
        {
            TFailingFolderFlush failing(c.DriveFails ? Drive() : Program(), c.From);
            Run();
            // At least From folder flushes happened, so the failing flush was actually reached.
            EXPECT_GE(TFailingFolderFlush::Calls(), c.From);
        }
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        const std::vector<std::string> messages = TPrompts::Texts(TPromptKind::pkMessage);
        ASSERT_EQ(messages.size(), 1u);
        // The message is text 65227 followed by "Cannot write file \"", the path, "\". ", and
        // EIO's system text; only its start and end are fixed.
        const std::string start = LoadStr(65227) + "Cannot write file \"";
        const std::string end = c.FileEnd + SysErrorMessage(EIO);
        EXPECT_EQ(messages[0].rfind(start, 0), 0u) << messages[0];
        ASSERT_GT(messages[0].size(), end.size());
        EXPECT_EQ(messages[0].substr(messages[0].size() - end.size()), end) << messages[0];
        EXPECT_EQ(Storage().Text(), memoryBefore);
        EXPECT_EQ(StorageOnDisk(), diskBefore);
        EXPECT_FALSE(Storage().ReadBoolean("General", "RequestSent", false));
        EXPECT_EQ(OnDrive(), std::vector<std::string>{});
        // The signer's key file is wiped even though the send failed.
        EXPECT_EQ(Wiped, std::vector<std::string>{KeyFileOf(0)});
        EXPECT_TRUE(KeyFilesLeft().empty());
        EXPECT_FALSE(Ws->ReceiveEnabled);
        Ws.reset();
        fs::remove_all(Program());
    }
}

TEST_F(RequestSendTest, ProfileFourIsNotOfferedTheAgreement)
{
    Insert();
    Open({{0}}, {}, "04");
    TPrompts::ScriptNextPassword(KitPassword);
    // Profile 04 needs only the diskette answer; no agreement question is scripted because none
    // may be asked.
    TPrompts::ScriptNextResult(mrOk);
    Run();
    EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
    ASSERT_EQ(OnDrive().size(), 1u);
    const std::string request = FileText(Drive() + OnDrive()[0]);
    EXPECT_EQ(request.rfind(SignedText({0}, "04"), 0), 0u);
    EXPECT_TRUE(AuthorityAccepts(request, KitCertificate(0).PublicKeyHex));
    // Only the diskette question (65209) was asked, with no agreement offer.
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkQuestion), std::vector<std::string>{LoadStr(65209)});
}
