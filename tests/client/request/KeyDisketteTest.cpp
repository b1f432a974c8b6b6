// "Criar Disquete" headless over the workspace: one case per outcome, with
// signed key files of the real kit and a temporary drive A:.
#include "KeyDiskette.h"
#include "MessageFormat.h"
#include "RSAManager.h"
#include "ReplyFixture.h"

namespace {

// The new password that every case types into the change-password prompt; ExpectProtectedBy later
// checks that the key file opens with it and no longer with KitPassword.
const char* const NewPassword = "NOVASENHA77";

class KeyDisketteTest : public TReplyFixture {
protected:
    // Two signed certificates, the first one selected; the diskette holds a
    // file of someone else's.
    void OpenSigned(const std::vector<TCert>& certs = {{0, true}, {1, true}})
    {
        // Both RequestSent and RequestReceived are set in [General], so the action finds a request
        // that was already sent and answered.
        Open(certs, {"RequestSent=1", "RequestReceived=1"});
        // Selects the first certificate, the one Open makes MasterKey, which is why the removal
        // cases expect MasterKey to pass to the second.
        Ws->Selected = Id(0);
        // A stray file on the diskette shows whether clearing the drive ran: the cases that stop
        // early still list OLD.TXT, and the later ones list nothing or only the key file.
        Write(Drive() + "OLD.TXT", "old");
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        TFileStream stream(path, fmCreate);
        stream.WriteBuffer(bytes.data(), bytes.size());
    }
    // Runs the action on a fresh TKeyDiskette over the shared workspace, so every scripted answer
    // has to be queued before this call.
    void Run() { TKeyDiskette(*Ws).FileDiskExecute(); }

    std::string Id(std::size_t kit) const { return KitCertificate(kit).Id; }
    // fs::canonical throws on a missing path, so the drive folder must exist before this is
    // called; the trailing slash matches how proposed names and save answers are built.
    std::string DriveFolder() const { return fs::canonical(Drive()).string() + "/"; }

    // The key file at path opens with the password and with no other.
    static void ExpectProtectedBy(const std::string& path, const std::string& password, const std::string& other)
    {
        // Signing the probe text "x" succeeds only when the password opens the key, and a wrong
        // password makes SignString throw ERSASign.
        TRSAMedia media(path);
        media.Open();
        EXPECT_NO_THROW(media.SignString(password.c_str(), "x"));
        EXPECT_THROW(media.SignString(other.c_str(), "x"), ERSASign);
    }
};

}  // namespace

TEST_F(KeyDisketteTest, ProposedAndChosenNames)
{
    // Created by hand because this test never calls OpenSigned, and DriveFolder needs the folder
    // to exist.
    fs::create_directories(Drive());
    // Each pair is a chosen name and the path KeyFileTarget gives back. ".PRI" is appended unless
    // the last component already ends in ".PRI", in any letter case. A dot in the folder, ".PRIX"
    // or a trailing dot does not count, so "/d/CHAVE." becomes "/d/CHAVE..PRI".
    const std::pair<const char*, const char*> targets[] = {
        {"/d/CHAVE", "/d/CHAVE.PRI"},       {"/d/CHAVE.txt", "/d/CHAVE.txt.PRI"},
        {"/d/CHAVE.pri", "/d/CHAVE.pri"},   {"/d/CHAVE.PRI", "/d/CHAVE.PRI"},
        {"/d.x/CHAVE", "/d.x/CHAVE.PRI"},   {"/d/CHAVE.PRIX", "/d/CHAVE.PRIX.PRI"},
        {"/d/CHAVE.", "/d/CHAVE..PRI"},
    };
    for (const auto& [chosen, target] : targets)
        EXPECT_EQ(KeyFileTarget(chosen), target) << chosen;
    // Proposed names sit in the drive folder; a slash in the certificate name becomes a hyphen,
    // while spaces are kept.
    EXPECT_EQ(ProposedKeyFileName("DEPTO/FINANCEIRO"), DriveFolder() + "DEPTO-FINANCEIRO.PRI");
    EXPECT_EQ(ProposedKeyFileName("CHAVE 1"), DriveFolder() + "CHAVE 1.PRI");
    // Bytes above 0x7F in the certificate name come out as multibyte sequences in the proposed
    // name, not copied byte for byte.
    EXPECT_EQ(ProposedKeyFileName("CHAVE N\xDAMERO \x80"), DriveFolder() + "CHAVE N\xC3\x9AMERO \xE2\x82\xAC.PRI");
}

// One row per outcome of the action: what is left on the diskette and in the
// storage file, and what was shown.
TEST_F(KeyDisketteTest, EveryOutcome)
{
    // A current password that never opens the kit key.
    const std::string wrong = "ERRADA123";
    struct TCase {
        const char* Name;
        // Runs after OpenSigned and before Run, queueing the prompts' answers or changing the
        // storage file.
        std::function<void()> Arrange;  // scripts the answers
        // Evaluated after Run, so it can use the ids and the string table; it gives the message
        // texts expected, in order.
        std::function<std::vector<std::string>()> Messages;
        // The entry names expected on the drive after the run.
        std::function<std::vector<std::string>()> Drive;
        // Whether the certificate went through RemoveCertificate, which happens only when the
        // password change succeeds.
        bool Removed;
        // The key file written and then wiped: on the diskette under the
        // certificate's id, or under the chosen name.
        enum { NoWipe, WipedAtId, WipedAtTarget } Wipe = NoWipe;
    };
    // Kept apart from empty only by name: none is for messages and empty is for the drive listing.
    auto none = [] { return std::vector<std::string>{}; };
    auto untouched = [] { return std::vector<std::string>{"OLD.TXT"}; };
    auto empty = [] { return std::vector<std::string>{}; };
    // The shared opening answers: the diskette is in, clear it, and save as CERT0.PRI in the drive
    // folder. It captures by reference, so DriveFolder is read when a case runs, after OpenSigned
    // has made the drive again.
    auto cleared = [&] {
        TPrompts::ScriptNextResult(mrOk);  // the diskette is in
        TPrompts::ScriptNextResult(mrOk);  // clear it
        TPrompts::ScriptNextFileName(DriveFolder() + "CERT0.PRI");
    };
    // Rows that stop before the save dialog leave OLD.TXT. From "cancel in the save dialog" onward
    // the drive has already been cleared. The "no selection" row asks nothing, which the
    // PendingAnswers check confirms.
    const TCase cases[] = {
        {"no selection", [&] { Ws->Selected.clear(); }, none, untouched, false},
        {"not signed yet",
         [&] { Storage().RemoveKey(Id(0), "Signed"); },
         [] { return std::vector<std::string>{LoadStr(65186)}; }, untouched, false},
        {"cancel at the diskette prompt", [] { TPrompts::ScriptNextResult(mrCancel); }, none, untouched,
         false},
        {"cancel at the clearing question",
         [] {
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextResult(mrCancel);
         },
         none, untouched, false},
        {"cancel in the save dialog",
         [] {
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextFileCancel();
         },
         none, empty, false},
        {"an empty stored key file",
         [&] {
             // An empty KeyFile value makes the write fail, with the certificate id filled into
             // message 65202.
             Storage().WriteString(Id(0), "KeyFile", "");
             cleared();
         },
         [&] { return std::vector<std::string>{FillPlaceholders(LoadStr(65202), {Id(0)})}; },
         empty, false},
        {"the key file cannot be written",
         [&] {
             cleared();
             // After the save dialog a folder takes the key file's place.
             Ws->OnPump = [this, pumps = 0]() mutable {
                 if (++pumps == 2)
                     fs::create_directory(Drive() + Id(0) + ".PRI");
             };
         },
         [&] { return std::vector<std::string>{FillPlaceholders(LoadStr(65202), {Id(0)})}; },
         [&] { return std::vector<std::string>{Id(0) + ".PRI"}; }, false},
        {"another file at the chosen name",
         [&] {
             fs::create_directories(Dir.File("elsewhere"));
             Write(Dir.File("elsewhere/CERT0.PRI"), "mine");
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextFileName(Dir.File("elsewhere/CERT0"));
         },
         [] { return std::vector<std::string>{LoadStr(65207)}; }, empty, false, TCase::WipedAtId},
        {"a drive text that names no file",
         [&] {
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextResult(mrOk);
             // A path that climbs out of the drive is refused like a taken name, with the same
             // message and the same wipe under the id.
             TPrompts::ScriptNextFileName("A:\\..\\CERT0.PRI");
         },
         [] { return std::vector<std::string>{LoadStr(65207)}; }, empty, false, TCase::WipedAtId},
        {"the password dialog cancelled",
         [&] {
             cleared();
             // Cancelling after the file was moved to the chosen name wipes it there, so the wipe
             // is at the target.
             TPrompts::ScriptNextPasswordCancel();
         },
         none, empty, false, TCase::WipedAtTarget},
        {"the password dialog cancelled at the second attempt",
         [&] {
             cleared();
             TPrompts::ScriptNextPassword(wrong, NewPassword);
             TPrompts::ScriptNextPasswordCancel();
         },
         [] { return std::vector<std::string>{LoadStr(65187)}; }, empty, false, TCase::WipedAtTarget},
        {"three wrong current passwords",
         [&] {
             cleared();
             // Three wrong current passwords give message 65187 twice and then 65188, and no
             // fourth prompt is taken.
             for (int i = 0; i < 3; ++i)
                 TPrompts::ScriptNextPassword(wrong, NewPassword);
         },
         [] {
             return std::vector<std::string>{LoadStr(65187), LoadStr(65187), LoadStr(65188)};
         },
         empty, false, TCase::WipedAtTarget},
        {"the password changed",
         [&] {
             cleared();
             TPrompts::ScriptNextPassword(KitPassword, NewPassword);
         },
         none, [] { return std::vector<std::string>{"CERT0.PRI"}; }, true},
        {"the right password at the second attempt",
         [&] {
             cleared();
             TPrompts::ScriptNextPassword(wrong, NewPassword);
             TPrompts::ScriptNextPassword(KitPassword, NewPassword);
         },
         [] { return std::vector<std::string>{LoadStr(65187)}; },
         [] { return std::vector<std::string>{"CERT0.PRI"}; }, true},
    };
    // Each row starts from a fresh OpenSigned, so no file, storage or prompt state carries over;
    // OnPump is cleared right after Run for the same reason.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenSigned();
        c.Arrange();
        Run();
        Ws->OnPump = {};

        EXPECT_EQ(Messages(), c.Messages());
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        EXPECT_EQ(OnDrive(), c.Drive());
        EXPECT_FALSE(Ws->Busy);
        EXPECT_EQ(LivePasswordPrompts(), 0);
        // Whatever the outcome, no key file may stay in the program folder.
        EXPECT_TRUE(KeyFilesLeft().empty());
        // Indexed by the Wipe enum: NoWipe expects no wipes, WipedAtId expects the id's file on
        // the drive, and WipedAtTarget expects CERT0.PRI.
        const std::vector<std::string> wiped[] = {
            {}, {DriveFolder() + Id(0) + ".PRI"}, {DriveFolder() + "CERT0.PRI"}};
        EXPECT_EQ(Wiped, wiped[c.Wipe]);
        // On success the certificate is removed: its KeyFile entry empties, MasterKey passes to
        // the second certificate, the storage is saved, one list item is left, and the diskette
        // file opens only with the new password.
        if (c.Removed) {
            EXPECT_EQ(Ws->Removed, std::vector<std::string>{Id(0)});
            EXPECT_EQ(Storage().ReadString(Id(0), "KeyFile", ""), "");
            EXPECT_EQ(Storage().ReadString("General", "MasterKey", ""), Id(1));
            EXPECT_EQ(StorageOnDisk(), Storage().Text());
            EXPECT_EQ(Ws->ItemList.size(), 1u);
            ExpectProtectedBy(Drive() + "CERT0.PRI", NewPassword, KitPassword);
        } else {
            EXPECT_TRUE(Ws->Removed.empty());
            // Every other outcome leaves the storage file byte for byte as it was after Open.
            EXPECT_EQ(StorageOnDisk(), StorageBefore);
            EXPECT_EQ(Ws->ItemList.size(), 2u);
        }
    }
    // Checked once after all the rows, so no case may have written over the other file.
    EXPECT_EQ(FileText(Dir.File("elsewhere/CERT0.PRI")), "mine");
}

TEST_F(KeyDisketteTest, TheDialogsCarryTheirSettingsAndTheFileLandsWhereChosen)
{
    // A certificate name with a slash, so the proposed name becomes DEPTO-FINANCEIRO.PRI.
    OpenSigned({{0, true, true, "DEPTO/FINANCEIRO"}, {1, true}});
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextFileName(Dir.File("elsewhere/chave.txt"));
    TPrompts::ScriptNextPassword(KitPassword, NewPassword);
    fs::create_directories(Dir.File("elsewhere"));
    Run();

    const auto& log = TPrompts::Log();
    // Exactly four prompts are expected: the diskette, the clearing question, the save dialog and
    // the password change. ASSERT stops the test before log is indexed out of range.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].Text, LoadStr(65209));
    EXPECT_EQ(log[1].Text, LoadStr(65192));
    EXPECT_EQ(log[2].Kind, TPromptKind::pkSaveFile);
    EXPECT_EQ(log[2].Text, DriveFolder() + "DEPTO-FINANCEIRO.PRI");
    EXPECT_EQ(log[2].Caption, LoadStr(65160));
    EXPECT_EQ(log[2].Detail, LoadStr(65161));
    EXPECT_EQ(log[3].Kind, TPromptKind::pkPassword);
    EXPECT_EQ(log[3].Detail, "2");
    // Moved off the diskette, which is left empty.
    EXPECT_TRUE(OnDrive().empty());
    ExpectProtectedBy(Dir.File("elsewhere/chave.txt.PRI"), NewPassword, KitPassword);
    EXPECT_EQ(Ws->Removed, std::vector<std::string>{Id(0)});
}

TEST_F(KeyDisketteTest, ANameThatIsStillTheIdKeepsTheFileWhereItWasWritten)
{
    // The name equals the id, so the proposed name is the same path the key file was first written
    // to; the file is not moved and no message is shown.
    OpenSigned({{0, true, true, KitCertificate(0).Id}, {1, true}});
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextFileName(DriveFolder() + Id(0) + ".PRI");
    TPrompts::ScriptNextPassword(KitPassword, NewPassword);
    Run();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(OnDrive(), std::vector<std::string>{Id(0) + ".PRI"});
    ExpectProtectedBy(Drive() + Id(0) + ".PRI", NewPassword, KitPassword);
    EXPECT_EQ(Ws->Removed, std::vector<std::string>{Id(0)});
}

// A key file under any name the file system takes has its password changed
// there; over a file already there it never goes (see EveryOutcome).
TEST_F(KeyDisketteTest, EveryNameTheFileSystemTakesGetsItsNewPassword)
{
    // The whole name, with ".PRI" included, is exactly length characters long; 255 is the longest
    // single name common file systems accept.
    for (const std::size_t length : {200, 248, 249, 255}) {
        SCOPED_TRACE(length);
        OpenSigned();
        const std::string name = std::string(length - 4, 'C') + ".PRI";
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextFileName(DriveFolder() + name);
        TPrompts::ScriptNextPassword(KitPassword, NewPassword);
        Run();
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(OnDrive(), std::vector<std::string>{name});
        ExpectProtectedBy(Drive() + name, NewPassword, KitPassword);
        EXPECT_EQ(Ws->Removed, std::vector<std::string>{Id(0)});
    }
}

// The last outcome: the kit fails on the key file. The failure goes on to the
// general error display; the dialog, the medium and the cursor are released,
// and the key file stays under the chosen name with its old password.
TEST_F(KeyDisketteTest, AKitFailureLeavesTheFileAndReleasesEverything)
{
    OpenSigned();
    // The stored key file is decoded, one byte at offset 600 is flipped by XOR with 0x5A, and the
    // result is stored again, so the kit refuses the file when the key is changed. The key file
    // must be longer than 600 bytes.
    std::string damaged = HexToStr(Storage().ReadString(Id(0), "KeyFile", ""));
    damaged[600] = static_cast<char>(damaged[600] ^ 0x5A);
    Storage().WriteString(Id(0), "KeyFile", StrToHex(damaged));
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextResult(mrOk);
    TPrompts::ScriptNextFileName(DriveFolder() + "CERT0.PRI");
    TPrompts::ScriptNextPassword(KitPassword, NewPassword);
    // ERSAChangeKey is not caught by the action, so it leaves Run.
    EXPECT_THROW(Run(), ERSAChangeKey);
    EXPECT_FALSE(Ws->Busy);
    EXPECT_EQ(LivePasswordPrompts(), 0);
    EXPECT_EQ(OnDrive(), std::vector<std::string>{"CERT0.PRI"});
    // The diskette still holds the damaged bytes, so the file was neither changed nor wiped.
    EXPECT_EQ(FileText(Drive() + "CERT0.PRI"), damaged);
    EXPECT_TRUE(Ws->Removed.empty());
    EXPECT_EQ(StorageOnDisk(), StorageBefore);
}
