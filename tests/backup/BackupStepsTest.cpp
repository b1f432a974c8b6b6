// The backup window's steps headless, over a program folder of real data
// files, the real kit for the fingerprints and scripted prompts: choosing
// the archive, what a backup writes and shows, which entries a restore puts
// in place and what follows a restore, the busy cursor around the prompts.
#include "ArchiveTestSupport.h"

#include <functional>
#include <optional>

#include "ArchiveFormat.h"
#include "BackupSteps.h"
#include "BackupWorkspace.h"
#include "Digests.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Request.h"
#include "RSAManager.h"
#include "ScopedEnvironment.h"
#include "UserNotRoot.h"
#include "UsersData.h"

using namespace archive_test;

namespace {

// The texts the window shows, compared byte for byte with what the prompt log records. The escaped
// accented characters are single bytes, not UTF-8 sequences, so the constants match only text in
// that 8-bit form.
const std::string BackupDone = "Back Up realizado com sucesso !";
const std::string BackupFailed = "Erro ao gravar arquivo em disco !";
const std::string RestoreDone = "Back Up restaurado com sucesso !";
const std::string RestoreFailed = "ERRO na restaura\xE7\xE3o de seu BackUp !";
// The literal is split after \xE7 because a hex escape takes every hex digit that follows it.
// Written as one piece, "\xE7a" would be read as the single escape \xE7a instead of \xE7 followed
// by 'a'. The same split appears wherever \xE7 comes before a hex letter.
const std::string RestartNotice =
    "O Velsora ser\xE1 reiniciado para que a restaura\xE7\xE3o dos dados surta efeito. \r\n"
    "Caso o aplicativo n\xE3o reinicie automaticamente, o fa\xE7" "a manualmente.";

// Records what the steps ask of the host instead of acting on it. The optional fields stay empty
// until their setter is called, so a test can tell "never asked" apart from "asked with some
// value".
class TFakeBackupWorkspace : public TBackupWorkspace {
public:
    // Not owned: Load points it at the fixture's current Users, and it is reset whenever Users is
    // rebuilt.
    TUsersData* UsersList = nullptr;
    std::string Folder;
    std::optional<int32_t> SkipEntitySave;
    std::optional<int> RestartFlag;
    // Each call to CloseMainWindow adds one; a restore is expected to close the main window
    // exactly once.
    int Closes = 0;

    TUsersData* Users() override { return UsersList; }
    std::string ExeDir() override { return Folder; }
    void SetSkipEntitySave(int32_t value) override { SkipEntitySave = value; }
    void SetRestartFlag(int value) override { RestartFlag = value; }
    void CloseMainWindow() override { ++Closes; }
};

// Stands in for the window: it runs a test's hook at every event pump and logs each cursor change
// against the prompt log.
class TFakeScreen : public TBackupScreen {
public:
    // Runs at every ProcessMessages, as a click would.
    std::function<void()> Each;
    // Mirrors the last SetBusyCursor call, so after an operation it shows whether the hourglass
    // was left on.
    bool Busy = false;
    // Each change of the cursor with the number of prompts logged by then.
    std::vector<std::pair<bool, std::size_t>> Cursor;

    void StateChanged() override {}
    void ProcessMessages() override
    {
        // The hook runs synchronously inside the operation that pumps events, so a test can press
        // buttons or sample state while a backup or restore is still in progress.
        if (Each)
            Each();
    }
    void SetBusyCursor(bool busy) override
    {
        Busy = busy;
        // The prompt count at this moment places the change in time: a change recorded with count
        // n happened after n prompts were logged, before the prompt at index n.
        Cursor.emplace_back(busy, TPrompts::Log().size());
    }
    // Dialogs get no parent widget in these tests.
    QWidget* DialogOwner() override { return nullptr; }

    // Whether the hourglass showed while the prompt at the log index did.
    bool BusyAtPrompt(std::size_t index) const
    {
        // The cursor changes are replayed in order, and the last one made before the prompt was
        // logged wins. With Cursor {(true,0),(false,3)}, prompt 2 finds busy: 0<=2 sets true, and
        // 3<=2 fails. Prompt 3 finds it cleared. Before any change, the result is not busy.
        bool busy = false;
        for (const auto& [state, logged] : Cursor)
            if (logged <= index)
                busy = state;
        return busy;
    }
};

// One entity as WriteDataFiles lays it out: its name in the entity record and the full text of its
// storage file.
struct TEntity {
    std::string Razao;
    std::string Storage;  // the storage file's text
};

// Builds a real program folder of data files in a temporary folder, the client's state read from
// it, and the window's steps over a fake workspace and screen.
class BackupStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is kept in a file in the scratch folder outside the program folder.
        SetRegistryRoot(Outside.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetProgramFolder(Program.Path());
        // Scripted prompts take their answers from a queue and log every prompt, so each test can
        // check which dialogs and messages appeared.
        TPrompts::SetScripted(true);
        TPrompts::Reset();
        Workspace.Folder = Program.Path();
    }
    void TearDown() override
    {
        // Torn down in reverse order of building. The steps reach Users through the workspace, and
        // Users is built over *Entity, so nothing is left pointing at an object already destroyed.
        Steps.reset();
        Users.reset();
        Entity.reset();
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
        RSAManagerFinalize();
        SetRegistryRoot("");
    }

    // The data files of the entities in a folder, the second one active.
    static void WriteDataFiles(const std::string& folder, const std::vector<TEntity>& entities)
    {
        // ActiveIndex is min(2, count): three entities give 2, one gives 1, none gives 0.
        const std::string count = std::to_string(entities.size());
        std::string text = "[General]\r\nCount=" + count + "\r\nCountAll=" + count + "\r\nActiveIndex=" +
                           std::to_string(std::min<std::size_t>(2, entities.size())) + "\r\n";
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            // Each record names its storage file by full path in the same folder. The entity's
            // number is appended to the Inscricao digits, so entity 3 ends in "...03".
            text += "[Entity" + n + "]\r\nfilename=" + folder + "STORAGE." + n +
                    ".DAT\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=0000000000000" + n + "\r\nRazao=" +
                    entities[i].Razao + "\r\nIndex=" + n + "\r\n";
            // The storage files are written before ENTITY.DAT, which names them.
            WriteFile(folder + "STORAGE." + n + ".DAT", entities[i].Storage);
        }
        WriteFile(folder + "ENTITY.DAT", text);
    }

    // The client's state over the program folder, and the window's steps.
    void Open(const std::vector<TEntity>& entities)
    {
        WriteDataFiles(Program.Path(), entities);
        Load();
    }
    void Load()
    {
        // The old steps and users go before Entity is replaced, because Users is built over
        // *Entity and the steps hold the workspace that points at Users.
        Steps.reset();
        Users.reset();
        Entity = std::make_unique<TRequestFile>(Program.File("ENTITY.DAT"));
        Users = std::make_unique<TUsersData>(*Entity, Program.Path());
        Workspace.UsersList = Users.get();
        Steps = std::make_unique<TBackupSteps>(Workspace, Screen);
        // FormCreate is called here as the window would on opening, so the steps start in the
        // Copiar state.
        Steps->FormCreate();
    }
    void OpenThree()
    {
        // BETA has Request=0 and an earlier Fingerprint value that a backup must replace. GAMA
        // carries a 40000-byte key, so its storage file is far larger than the other two.
        Open({{"ALFA", "[General]\r\nRequest=1\r\n"},
              {"BETA", "[General]\r\nRequest=0\r\n[Fingerprint]\r\nValue=0123\r\n"},
              {"GAMA", "[General]\r\nRequest=1\r\n[X]\r\nK=" + TextBytes(40000, 3) + "\r\n"}});
    }

    // The archive chosen with "...", a name that does not exist yet.
    void ChooseBackup(const std::string& archive)
    {
        // The dialog returns the name as typed, and BtnProcuraClick stores it with the extension
        // completed; "copia" becomes "copia.bkp".
        TPrompts::ScriptNextFileName(archive);
        Steps->BtnProcuraClick();
        ASSERT_EQ(BackupArchive, CompleteArchiveName(archive));
    }
    void ChooseRestore(const std::string& archive)
    {
        // Switching to the Restaurar tab opens the open-file dialog itself. Unlike the backup
        // choice, the name is taken as given, with no completion.
        TPrompts::ScriptNextFileName(archive);
        Steps->TabControl1Change(TBackupSteps::tabRestaurar);
        ASSERT_EQ(RestoreArchive, archive);
    }

    static std::vector<std::string> Messages() { return TPrompts::Texts(TPromptKind::pkMessage); }
    static std::vector<std::string> Questions() { return TPrompts::Texts(TPromptKind::pkQuestion); }

    TTempFolder Program;
    TTempFolder Outside;
    std::unique_ptr<TRequestFile> Entity;
    std::unique_ptr<TUsersData> Users;
    // Workspace and Screen are declared before Steps, so members are destroyed in reverse order
    // and Steps, which refers to both, goes first.
    TFakeBackupWorkspace Workspace;
    TFakeScreen Screen;
    std::unique_ptr<TBackupSteps> Steps;
};

// The ".bkp" extension is added unless the name contains ".bkp" in any letter case, at the end or
// not. "copia.bkp.velha" is kept, but "copia.zip" becomes "copia.zip.bkp". A UTF-8 name is
// extended without change.
TEST(BackupNamesTest, AnArchiveNameGetsItsExtensionUnlessItHoldsOneAnywhere)
{
    const std::pair<std::string, std::string> cases[] = {
        {"c:\\temp\\copia", "c:\\temp\\copia.bkp"},
        {"/home/ana/copia", "/home/ana/copia.bkp"},
        {"/home/ana/copia.bkp", "/home/ana/copia.bkp"},
        {"/home/ana/COPIA.BKP", "/home/ana/COPIA.BKP"},
        {"/home/ana/copia.Bkp", "/home/ana/copia.Bkp"},
        {"/home/ana/copia.bkp.velha", "/home/ana/copia.bkp.velha"},
        {"/home/ana/copia.zip", "/home/ana/copia.zip.bkp"},
        {"/home/ana/c\xC3\xB3pia", "/home/ana/c\xC3\xB3pia.bkp"},
    };
    for (const auto& [name, completed] : cases)
        EXPECT_EQ(CompleteArchiveName(name), completed) << name;
}

// Only ENTITY.DAT, and STORAGE.<digits>.DAT with at least one digit, are accepted, in any case,
// and returned in upper case with leading zeros kept ("007"). Any other digit form, a prefix, a
// suffix, a trailing space or an empty name gives "", meaning the entry is not restored.
TEST(BackupNamesTest, OnlyTheClientsDataFilesAreRestoredAndUnderTheNamesItReads)
{
    const std::pair<std::string, std::string> cases[] = {
        {"entity.dat", "ENTITY.DAT"},          {"ENTITY.DAT", "ENTITY.DAT"},
        {"Entity.Dat", "ENTITY.DAT"},          {"storage.1.dat", "STORAGE.1.DAT"},
        {"STORAGE.12.DAT", "STORAGE.12.DAT"},  {"Storage.007.Dat", "STORAGE.007.DAT"},
        {"storage..dat", ""},                  {"storage.x.dat", ""},
        {"storage.1a.dat", ""},                {"storage.-1.dat", ""},
        {"storage.1.dat.old", ""},             {"storage.1.dat ", ""},
        {"entity.dat~", ""},                   {"old.entity.dat", ""},
        {"quenvar", ""},                       {"Brontel", ""},
        {"libpx_med32.so", ""},                {"HELP.DAT", ""},
        {"", ""},
    };
    for (const auto& [name, restored] : cases)
        EXPECT_EQ(ClientDataFileName(name), restored) << name;
}

// The list takes ENTITY.DAT first, then every regular file named STORAGE.*.DAT in byte order.
// Upper case sorts before lower, giving STORAGE.1, STORAGE.10, STORAGE.2, STORAGE.old, storage.3.
// "STORAGE.DAT" and the hidden temporary files are left out.
TEST(BackupNamesTest, ABackupTakesTheEntityFileAndTheStorageFilesOnlyInAnyLetterCase)
{
    TTempFolder folder;
    for (const char* name : {"STORAGE.2.DAT", "STORAGE.10.DAT", "ENTITY.DAT", "entity.dat", "STORAGE.1.DAT",
                             "storage.3.dat", "STORAGE.DAT", "HELP.DAT", "Quenvar", ".STORAGE.4.DAT.1.tmp",
                             ".~va-save-0123456789", "STORAGE.old.DAT"})
        folder.Write(name, "x");
    // A directory with a storage file's name is not listed.
    fs::create_directory(folder.File("STORAGE.5.DAT"));
    // The entity file the client reads, where it is there.
    EXPECT_EQ(DataFileList(folder.Path()),
              (TStringList{folder.File("ENTITY.DAT"), folder.File("STORAGE.1.DAT"), folder.File("STORAGE.10.DAT"),
                           folder.File("STORAGE.2.DAT"), folder.File("STORAGE.old.DAT"), folder.File("storage.3.dat")}));
    // With both spellings present, only the upper-case entity file was taken. Once it is gone, the
    // lower-case one takes its place at the front.
    fs::remove(folder.File("ENTITY.DAT"));
    EXPECT_EQ(DataFileList(folder.Path()).front(), folder.File("entity.dat"));
}

TEST(BackupNamesTest, VolumesAreMadeForDriveAAndForTheDriveFolder)
{
    TTempFolder drive;
    TTempFolder other;
    // The drive-A folder is set only for this scope, and the variable is restored when the object
    // goes.
    const TScopedEnvironment driveA("VA_DRIVE_A", drive.Path());
    fs::create_directory(drive.File("sub"));
    // The sibling folder starts with the drive folder's text but lies outside it: "/tmp/abc/"
    // gives "/tmp/abc-x/copia.bkp". So it must not count as the drive.
    const std::string sibling = drive.Path().substr(0, drive.Path().size() - 1) + "-x/copia.bkp";
    const std::pair<std::string, bool> cases[] = {
        {"A:\\copia.bkp", true},
        {"a:\\copia.bkp", true},
        {"Arquivos/copia.bkp", true},
        {drive.File("copia.bkp"), true},
        {drive.File("sub/../copia.bkp"), true},
        {other.File("copia.bkp"), false},
        {other.File("A"), false},
        {sibling, false},
        {"", false},
    };
    for (const auto& [path, removable] : cases)
        EXPECT_EQ(IsRemovableArchivePath(path), removable) << path;
}

TEST_F(BackupStepsTest, TheChosenNameIsCompletedBeforeTheQuestionAndTakenOnlyWhenConfirmed)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Existing;
        // File names typed (empty: the dialog is cancelled) and the answers
        // to the question, in order.
        std::vector<std::string> Typed;
        std::vector<int> Answers;
        std::string Taken;  // "" when BackupArchive keeps its earlier value
        int QuestionsAsked;
    };
    // The last case shows that the existence check looks at the completed name: a file named
    // "copia" alone raises no question.
    const TCase cases[] = {
        {"a new name", {}, {"copia"}, {}, "copia.bkp", 0},
        {"an existing name, overwritten", {"copia.bkp"}, {"copia"}, {mrYes}, "copia.bkp", 1},
        {"an existing name, another one", {"copia.bkp"}, {"copia", "outra"}, {mrNo}, "outra.bkp", 1},
        {"an existing name, cancelled", {"copia.bkp"}, {"copia"}, {mrCancel}, "", 1},
        {"an existing name, then the dialog cancelled", {"copia.bkp"}, {"copia", ""}, {mrNo}, "", 1},
        {"the dialog cancelled", {}, {""}, {}, "", 0},
        {"only the name as typed exists", {"copia"}, {"copia"}, {}, "copia.bkp", 0},
    };
    Open({});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder target;
        for (const std::string& name : c.Existing)
            target.Write(name, "earlier archive");
        // Each case starts from an empty log and a fresh form state. BackupArchive is set to a
        // sentinel so a cancelled choice can be seen to leave the earlier value.
        TPrompts::Reset();
        Steps->FormCreate();
        Steps->BackupPath.clear();
        BackupArchive = "/earlier/choice.bkp";
        std::size_t answer = 0;
        // The queue is built in the order the prompts come: after each typed name, the answer to
        // the overwrite question, while answers remain. A cancelled dialog gets no answer.
        for (const std::string& typed : c.Typed) {
            if (typed.empty())
                TPrompts::ScriptNextFileCancel();
            else
                TPrompts::ScriptNextFileName(target.File(typed));
            if (!typed.empty() && answer < c.Answers.size())
                TPrompts::ScriptNextResult(c.Answers[answer++]);
        }
        Steps->BtnProcuraClick();

        // No scripted answer is left over, so no dialog or question the case expected was skipped.
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        const std::string taken = c.Taken.empty() ? "/earlier/choice.bkp" : target.File(c.Taken);
        EXPECT_EQ(BackupArchive, taken);
        // OK becomes enabled, and the path edit filled, only when a name was taken.
        EXPECT_EQ(Steps->ButtonOKEnabled, !c.Taken.empty());
        EXPECT_EQ(Steps->BackupPath, c.Taken.empty() ? "" : taken);
        ASSERT_EQ(Questions().size(), static_cast<std::size_t>(c.QuestionsAsked));
        for (const TPromptRecord& record : TPrompts::Log()) {
            if (record.Kind == TPromptKind::pkQuestion) {
                // Every logged prompt is either the overwrite question with Yes/No/Cancel or the
                // save dialog opened in the program folder's Backup subfolder with the .bkp
                // filter.
                EXPECT_EQ(record.Text, "Arquivo j\xE1 existe. Deseja sobrescrever ?");
                EXPECT_EQ(record.Caption, "AVISO");
                EXPECT_EQ(record.Detail, "mbYesNoCancel");
            } else {
                EXPECT_EQ(record.Kind, TPromptKind::pkSaveFile);
                EXPECT_EQ(record.Folder, Program.Path() + "Backup/");
                EXPECT_EQ(record.Detail, "BKP files (*.bkp)|*.BKP");
            }
        }
        // Nothing was written over the earlier archive.
        for (const std::string& name : c.Existing)
            EXPECT_EQ(target.Read(name), "earlier archive");
    }
}

TEST_F(BackupStepsTest, SwitchingToRestaurarChoosesTheArchiveToRestoreAndACancelChangesNothing)
{
    Open({});
    EXPECT_EQ(Steps->Comment, "Informe o caminho de destino para a c\xF3pia de seguran\xE7" "a.");
    // Even with the dialog cancelled, the tab switches and the comment changes, but OK stays
    // disabled because no archive is chosen.
    TPrompts::ScriptNextFileCancel();
    Steps->TabControl1Change(TBackupSteps::tabRestaurar);
    EXPECT_EQ(Steps->Comment, "Informe o caminho de origem da c\xF3pia de seguran\xE7" "a.");
    EXPECT_FALSE(Steps->ButtonOKEnabled);
    EXPECT_EQ(RestoreArchive, "");
    ASSERT_EQ(TPrompts::Log().size(), 1u);
    EXPECT_EQ(TPrompts::Log()[0].Kind, TPromptKind::pkOpenFile);
    EXPECT_EQ(TPrompts::Log()[0].Folder, Program.Path() + "Backup/");
    EXPECT_EQ(TPrompts::Log()[0].Detail, "BKP files (*.bkp)|*.BKP");

    ChooseRestore(Outside.File("copia.bkp"));
    EXPECT_TRUE(Steps->ButtonOKEnabled);
    EXPECT_EQ(Steps->BackupPath, Outside.File("copia.bkp"));

    // Back on "Copiar", then "Restaurar" again with the dialog cancelled:
    // the choice and OK stay.
    Steps->TabControl1Change(TBackupSteps::tabCopiar);
    EXPECT_EQ(Steps->Comment, "Informe o caminho de destino para a c\xF3pia de seguran\xE7" "a.");
    // On a later switch, a cancelled dialog keeps the earlier restore choice and leaves OK
    // enabled.
    TPrompts::ScriptNextFileCancel();
    Steps->TabControl1Change(TBackupSteps::tabRestaurar);
    EXPECT_TRUE(Steps->ButtonOKEnabled);
    EXPECT_EQ(RestoreArchive, Outside.File("copia.bkp"));
}

TEST_F(BackupStepsTest, ABackupFingerprintsEveryStorageFileFirstAndArchivesTheDataFilesAsSaved)
{
    OpenThree();
    // The storage texts are taken before the backup, so each fingerprint can be checked against
    // the text as it was before the fingerprint itself was written.
    std::vector<std::string> before;
    for (int position = 1; position <= 3; ++position)
        before.push_back(Users->GetStorage(position)->Text());
    ChooseBackup(Outside.File("copia"));
    std::vector<std::pair<bool, std::string>> shown;
    // The bar's visibility and the file label are sampled at every event pump during the
    // operation.
    Screen.Each = [&] { shown.emplace_back(Steps->ProgressVisible, Steps->FileLabel); };

    Steps->ButtonOKClick();

    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupDone}));
    // The backup leaves the active entity where it was.
    EXPECT_EQ(Users->ActiveIndex(), 2);
    for (int position = 1; position <= 3; ++position) {
        SCOPED_TRACE(position);
        const std::string name = "STORAGE." + std::to_string(position) + ".DAT";
        const TRequestFile saved(Program.File(name));
        // Each saved Fingerprint Value is HashString of the text before the backup. BETA's earlier
        // "0123" is replaced too. The file on disk then equals the in-memory text.
        EXPECT_EQ(saved.ReadString("Fingerprint", "Value", ""), HashString(before[position - 1]));
        EXPECT_EQ(saved.Text(), Users->GetStorage(position)->Text());
    }
    // The archive holds the files as they were saved, under their stored names.
    const TParsedArchive parsed = TArchiveParser::ParseFile(Outside.File("copia.bkp"));
    std::vector<std::string> names;
    for (const TParsedEntry& entry : parsed.Entries)
        names.push_back(entry.Name);
    // The archive begins with the FILE:LIST entry, then holds ENTITY.DAT and the storage files in
    // list order under their stored names.
    EXPECT_EQ(names, (std::vector<std::string>{"FILE:LIST", StoredName(Program.File("ENTITY.DAT")),
                                               StoredName(Program.File("STORAGE.1.DAT")),
                                               StoredName(Program.File("STORAGE.2.DAT")),
                                               StoredName(Program.File("STORAGE.3.DAT"))}));
    EXPECT_EQ(parsed.Title, "");
    EXPECT_EQ(parsed.VolumeChanges.size(), 0u);
    // Entry 1 is ENTITY.DAT and entry i is STORAGE.(i-1).DAT: i=2 gives STORAGE.1, and i=4 gives
    // STORAGE.3.
    for (std::size_t i = 1; i < parsed.Entries.size(); ++i)
        EXPECT_EQ(EntryData(parsed.Entries[i]), Program.Read(i == 1 ? "ENTITY.DAT" : "STORAGE." + std::to_string(i - 1) + ".DAT"));

    // The bar and the file's name show while the files are stored, and go
    // with the end.
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const auto& s) { return s.first && s.second == Program.File("STORAGE.3.DAT"); }));
    EXPECT_FALSE(Steps->ProgressVisible);
    EXPECT_EQ(Steps->FileLabel, "");
    // The hourglass came and went, and was gone for the message.
    ASSERT_GE(Screen.Cursor.size(), 2u);
    // The first cursor change turns the hourglass on. The last prompt, the success message, came
    // after it was cleared.
    EXPECT_TRUE(Screen.Cursor.front().first);
    EXPECT_FALSE(Screen.BusyAtPrompt(TPrompts::Log().size() - 1));
    EXPECT_FALSE(Screen.Busy);
    // The window stays for further use.
    EXPECT_EQ(Workspace.Closes, 0);
    EXPECT_FALSE(Workspace.RestartFlag.has_value());
}

TEST_F(BackupStepsTest, AFailedOrCancelledBackupSaysSoAndLeavesNoArchive)
{
    OpenThree();
    // A folder that is not there: the component's error box, then the window's message.
    BackupArchive = Outside.File("gone/copia.bkp");
    TPrompts::ScriptNextResult(mrOk);
    Steps->ButtonOKClick();
    ASSERT_EQ(Questions(), (std::vector<std::string>{"Cannot write to archive"}));
    EXPECT_EQ(TPrompts::Log()[0].Caption, "Error");
    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupFailed}));

    // OK on "Copiar" with an archive chosen only for "Restaurar".
    TPrompts::Reset();
    // An empty BackupArchive, as when only a restore archive was chosen, fails the same way.
    BackupArchive.clear();
    TPrompts::ScriptNextResult(mrOk);
    Steps->ButtonOKClick();
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Cannot write to archive"}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupFailed}));

    // Cancelar while the files are stored: only the message.
    TPrompts::Reset();
    BackupArchive = Outside.File("copia.bkp");
    // Cancelar is pressed at the first event pump. Only the window's failure message is logged,
    // with no error box from the component, and no archive file remains.
    Screen.Each = [&] { Steps->ButtonCancelClick(); };
    Steps->ButtonOKClick();
    EXPECT_EQ(TPrompts::Log().size(), 1u);
    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupFailed}));
    EXPECT_FALSE(fs::exists(Outside.File("copia.bkp")));
    EXPECT_FALSE(Screen.Busy);
}

TEST_F(BackupStepsTest, AProgramFolderThatCannotBeListedFailsTheBackupAndKeepsTheEarlierArchive)
{
    // In a folder of mode 0300 only ENTITY.DAT would be found, by its name:
    // an archive of that alone restores every entity without its
    // certificates, while the window said the backup was made.
    OpenThree();
    // The earlier archive's text must survive a failed backup unchanged.
    const std::string archive = Outside.File("copia.bkp");
    WriteFile(archive, "an earlier archive");
    BackupArchive = archive;
    // These paths, and every entry of the program folder, are handed to RunAsUserNotRoot along
    // with the check.
    std::vector<std::string> handOver = {Program.Path(), Outside.Path(), archive};
    for (const std::string& name : Program.Entries())
        handOver.push_back(Program.File(name));
    // The check returns 0 on success, or one of the codes 10 to 14 that the message at the
    // expectation explains.
    const int outcome = RunAsUserNotRoot(handOver, [&] {
        // Mode 0300 gives the owner write and search but not read on the folder, so files can be
        // opened by name but the folder cannot be listed.
        if (::chmod(Program.Path().c_str(), 0300) != 0)
            return 10;
        int result = 0;
        try {
            DataFileList(Program.Path());
            result = 11;
        } catch (const EInOutError& e) {
            // The listing must fail with exactly this message, which includes the system text for
            // EACCES.
            if (e.Message() != "Cannot list folder \"" + Program.Path() + "\". " + SysErrorMessage(EACCES))
                result = 12;
        }
        Steps->ButtonOKClick();
        ::chmod(Program.Path().c_str(), 0700);
        if (result != 0)
            return result;
        if (Messages() != std::vector<std::string>{BackupFailed} || TPrompts::Log().size() != 1)
            return 13;
        return Screen.Busy ? 14 : 0;
    });
    if (outcome == kNoUserNotRoot)
        GTEST_SKIP() << "no user who is not root to run as";
    EXPECT_EQ(outcome, 0) << "10 no mode 0300, 11 a list, 12 another message, 13 other messages, 14 still busy";
    EXPECT_EQ(ReadFileBytes(archive), "an earlier archive");
    // Nothing else, such as a partial or temporary archive, is left beside the earlier one.
    EXPECT_EQ(Outside.Entries(), std::vector<std::string>{"copia.bkp"});
}

TEST_F(BackupStepsTest, ASecondOKWhileABackupRunsIsIgnored)
{
    OpenThree();
    ChooseBackup(Outside.File("copia"));
    int presses = 0;
    // Each event pump presses OK again while the first backup still runs. The second press is
    // ignored, so exactly one success message and one archive result.
    Screen.Each = [&] {
        EXPECT_TRUE(Steps->Working());
        ++presses;
        Steps->ButtonOKClick();
    };
    Steps->ButtonOKClick();
    EXPECT_GT(presses, 0);
    EXPECT_FALSE(Steps->Working());
    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupDone}));
    EXPECT_TRUE(fs::exists(Outside.File("copia.bkp")));
}

TEST_F(BackupStepsTest, ABackupToTheDriveGoesIntoVolumesWithEachDiskAskedForUnderTheNormalCursor)
{
    TTempFolder drive;
    const TScopedEnvironment driveA("VA_DRIVE_A", drive.Path());
    // Hex text of random bytes: about 1.6 MB once compressed, two diskettes.
    std::string big = "[General]\r\nRequest=1\r\n[Data]\r\n";
    const std::string random = RandomBytes(1600000, 7);
    for (std::size_t at = 0; at < random.size(); at += 500) {
        big += "K" + std::to_string(at) + "=";
        for (std::size_t i = at; i < std::min(random.size(), at + 500); ++i) {
            static const char digits[] = "0123456789ABCDEF";
            big += digits[static_cast<unsigned char>(random[i]) >> 4];
            big += digits[static_cast<unsigned char>(random[i]) & 15];
        }
        big += "\r\n";
    }
    Open({{"ALFA", big}});
    ChooseBackup(drive.File("copia.bkp"));
    // More OK answers are queued than the one disk prompt needs.
    for (int i = 0; i < 5; ++i)
        TPrompts::ScriptNextResult(mrOk);

    Steps->ButtonOKClick();

    EXPECT_EQ(Messages(), (std::vector<std::string>{BackupDone}));
    std::vector<std::size_t> prompts;
    for (std::size_t i = 0; i < TPrompts::Log().size(); ++i)
        if (TPrompts::Log()[i].Kind == TPromptKind::pkQuestion)
            prompts.push_back(i);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(TPrompts::Log()[prompts[0]].Text, "Please insert disk 2 and click OK to continue.");
    EXPECT_EQ(TPrompts::Log()[prompts[0]].Detail, "mbOKCancel");
    // The disk prompt appeared under the normal cursor.
    EXPECT_FALSE(Screen.BusyAtPrompt(prompts[0]));
    // and came back for the second volume.
    EXPECT_NE(std::find(Screen.Cursor.begin(), Screen.Cursor.end(), std::make_pair(true, prompts[0] + 1)),
              Screen.Cursor.end());
    // The first volume stays within 1400000 bytes, and the rest continues in copia.002.
    EXPECT_LE(fs::file_size(drive.File("copia.bkp")), 1400000u);
    ASSERT_TRUE(fs::exists(drive.File("copia.002")));

    // The volumes give the files back.
    TTempFolder restored;
    TBackupFile reader;
    // A disk handler that does nothing; the restore reads back the whole file set from the
    // volumes.
    reader.OnNeedDisk = [](TBackupFile*, uint16_t, bool&) {};
    ASSERT_TRUE(reader.Restore(drive.File("copia.bkp"), restored.Path()));
    EXPECT_EQ(restored.Read("storage.1.dat"), Program.Read("STORAGE.1.DAT"));
}

TEST_F(BackupStepsTest, EveryRestoreThatReturnsEndsInTheRestartWithNoDataFileWrittenAtShutDown)
{
    // The state the archive holds.
    TTempFolder archived;
    // The archived state comes from a separate folder and is written by the archive component
    // directly, with the file-ID list saved.
    WriteDataFiles(archived.Path(), {{"ARQUIVADA", "[General]\r\nRequest=1\r\n"}});
    const std::string good = Outside.File("copia.bkp");
    {
        TBackupFile writer;
        writer.SaveFileID = true;
        ASSERT_TRUE(writer.Backup({archived.File("ENTITY.DAT"), archived.File("STORAGE.1.DAT")}, good));
    }
    const std::string foreign = Outside.File("programas.bkp");
    // An archive whose only entry is a program file, so a restore finds no data file in it.
    WriteFile(foreign, TArchiveBytes().Header(9, 1).File("c:\\velsora\\quenvar", "a program").Zero().Bytes());
    std::string damaged = ReadFileBytes(good);
    // One bit is flipped 12 bytes before the end of the good archive, damaging it without
    // shortening it.
    damaged[damaged.size() - 12] ^= 0x10;
    WriteFile(Outside.File("danificada.bkp"), damaged);

    struct TCase {
        const char* Name;
        std::string Archive;
        std::vector<std::string> Shown;  // the message and the restart notice
        bool ErrorBox;                   // the component's error box came first
        bool Replaced;
    };
    const TCase cases[] = {
        {"a good archive", good, {RestoreDone}, false, true},
        {"an archive of no data file", foreign, {RestoreDone}, false, false},
        {"a damaged archive", Outside.File("danificada.bkp"), {RestoreFailed}, true, false},
        {"an archive that is not there", Outside.File("nenhuma.bkp"), {RestoreFailed}, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh workspace, so its optionals are empty and Closes is 0, and
        // from a fresh two-entity folder.
        Steps.reset();
        Users.reset();
        Entity.reset();
        Workspace = TFakeBackupWorkspace();
        Workspace.Folder = Program.Path();
        Open({{"PRESENTE UM", "[General]\r\nRequest=0\r\n"}, {"PRESENTE DOIS", "[General]\r\n"}});
        const auto present = Snapshot(Program.Path());
        ChooseRestore(c.Archive);
        // The log is cleared after choosing, so it holds only the restore's prompts. OK is
        // scripted for the error box where one comes, and for the restart notice.
        TPrompts::Reset();
        if (c.ErrorBox)
            TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextResult(mrOk);

        Steps->ButtonOKClick();

        EXPECT_EQ(Messages(), c.Shown);
        std::vector<std::string> boxes = Questions();
        ASSERT_EQ(boxes.size(), c.ErrorBox ? 2u : 1u);
        EXPECT_EQ(boxes.back(), RestartNotice);
        EXPECT_EQ(TPrompts::Log().back().Caption, "Information");
        // The notice comes after the result.
        EXPECT_EQ(TPrompts::Log().back().Kind, TPromptKind::pkQuestion);
        // Every outcome, including failure, skips the entity save with -1, sets the restart flag
        // to 1 and closes the main window once.
        EXPECT_EQ(Workspace.SkipEntitySave, -1);
        EXPECT_EQ(Workspace.RestartFlag, 1);
        EXPECT_EQ(Workspace.Closes, 1);
        EXPECT_FALSE(Screen.Busy);
        if (c.Replaced) {
            EXPECT_EQ(Program.Read("ENTITY.DAT"), archived.Read("ENTITY.DAT"));
            EXPECT_EQ(Program.Read("STORAGE.1.DAT"), archived.Read("STORAGE.1.DAT"));
            // A storage file the archive does not hold stays.
            EXPECT_EQ(Program.Read("STORAGE.2.DAT"), present.at("STORAGE.2.DAT"));
        } else {
            // A restore that puts nothing in place leaves the folder exactly as it was.
            EXPECT_EQ(Snapshot(Program.Path()), present);
        }
    }
}

TEST_F(BackupStepsTest, AStorageFileItsRecordNamesInLowerCaseIsBackedUpAndRestoredUnderThatName)
{
    // Files from the original platform: the record of the third entity names
    // storage.3.dat, which is the file the client reads.
    WriteDataFiles(Program.Path(), {{"ALFA", "[General]\r\n"}, {"BETA", "[General]\r\n"},
                                    {"GAMA", "[General]\r\nRequest=1\r\n"}});
    fs::rename(Program.File("STORAGE.3.DAT"), Program.File("storage.3.dat"));
    std::string entities = Program.Read("ENTITY.DAT");
    const std::size_t at = entities.find("STORAGE.3.DAT");
    // 13 is the length of "STORAGE.3.DAT", so only that name in the record is replaced by its
    // lower-case spelling.
    entities.replace(at, 13, "storage.3.dat");
    Program.Write("ENTITY.DAT", entities);
    Load();
    // The client reaches the third storage file through the lower-case name its record holds.
    ASSERT_EQ(Users->GetStorage(3)->ReadString("General", "Request", ""), "1");
    ChooseBackup(Outside.File("copia"));
    Steps->ButtonOKClick();
    ASSERT_EQ(Messages(), (std::vector<std::string>{BackupDone}));
    const std::string third = Program.Read("storage.3.dat");

    // Restored into an empty program folder, as on another machine.
    Steps.reset();
    Users.reset();
    Entity.reset();
    // The program folder is emptied completely before the restore.
    for (const std::string& name : Program.Entries())
        fs::remove_all(Program.File(name));
    Load();
    TPrompts::Reset();
    ChooseRestore(Outside.File("copia.bkp"));
    TPrompts::ScriptNextResult(mrOk);
    Steps->ButtonOKClick();

    EXPECT_EQ(Messages(), (std::vector<std::string>{RestoreDone}));
    // Entries sort by byte, so "storage.3.dat" comes last. The restore wrote it under the name the
    // record holds, not in upper case.
    EXPECT_EQ(Program.Entries(),
              (std::vector<std::string>{"ENTITY.DAT", "STORAGE.1.DAT", "STORAGE.2.DAT", "storage.3.dat"}));
    TRequestFile restored(Program.File("ENTITY.DAT"));
    TUsersData users(restored, Program.Path());
    ASSERT_EQ(users.Count(), 3);
    EXPECT_EQ(users.GetStorage(3)->Text(), third);
}

TEST_F(BackupStepsTest, ARestoreThatRaisesShowsNothingFurtherAndTheClientGoesOn)
{
    Open({{"PRESENTE", "[General]\r\n"}});
    const auto present = Snapshot(Program.Path());
    // Three bytes are too short for an archive header.
    WriteFile(Outside.File("curta.bkp"), "EC2");
    ChooseRestore(Outside.File("curta.bkp"));
    TPrompts::Reset();
    try {
        // The exception leaves ButtonOKClick with no prompt shown, no restart and no close. The
        // cursor and the working state are reset, and the folder is untouched.
        Steps->ButtonOKClick();
        ADD_FAILURE() << "the restore did not raise";
    } catch (const EBackupError& e) {
        EXPECT_EQ(e.Message(), "Cannot read archive");
    }
    EXPECT_TRUE(TPrompts::Log().empty());
    EXPECT_FALSE(Workspace.SkipEntitySave.has_value());
    EXPECT_FALSE(Workspace.RestartFlag.has_value());
    EXPECT_EQ(Workspace.Closes, 0);
    EXPECT_FALSE(Screen.Busy);
    EXPECT_FALSE(Steps->Working());
    EXPECT_EQ(Snapshot(Program.Path()), present);
}

TEST_F(BackupStepsTest, ARestoreWritesOnlyTheDataFilesOfTheArchiveIntoTheProgramFolder)
{
    Open({{"PRESENTE", "[General]\r\n"}});
    // Files with the same names as non-data entries in the archive, which the restore must leave
    // alone.
    Program.Write("Quenvar", "the real program");
    Program.Write("HELP.DAT", "the real help");
    const std::string archive = Outside.File("mista.bkp");
    // Data-file entries under both path styles are mixed with programs, a library, a help file and
    // a storage name with no number.
    WriteFile(archive, TArchiveBytes()
                           .Header(0, 8)
                           .File("c:\\velsora\\entity.dat", "entities")
                           .File("/home/ana/velsoraambivar/storage.3.dat", "three")
                           .File("c:\\velsora\\STORAGE.12.DAT", "twelve")
                           .File("c:\\velsora\\quenvar", "a program")
                           .File("c:\\velsora\\help.dat", "a help file")
                           .File("c:\\velsora\\libdunrsak.so", "a library")
                           .File("c:\\velsora\\storage.x.dat", "no number")
                           .File("c:\\velsora\\Brontel", "a program")
                           .Zero()
                           .Bytes());
    ChooseRestore(archive);
    TPrompts::ScriptNextResult(mrOk);
    Steps->ButtonOKClick();

    EXPECT_EQ(Messages(), (std::vector<std::string>{RestoreDone}));
    // Data entries are written under upper-case names, so entity.dat becomes ENTITY.DAT and
    // storage.3.dat becomes STORAGE.3.DAT. STORAGE.1.DAT is the entity's own file, which the
    // archive did not hold.
    EXPECT_EQ(Program.Entries(), (std::vector<std::string>{"ENTITY.DAT", "HELP.DAT", "Quenvar", "STORAGE.1.DAT",
                                                           "STORAGE.12.DAT", "STORAGE.3.DAT"}));
    EXPECT_EQ(Program.Read("ENTITY.DAT"), "entities");
    EXPECT_EQ(Program.Read("STORAGE.3.DAT"), "three");
    EXPECT_EQ(Program.Read("STORAGE.12.DAT"), "twelve");
    EXPECT_EQ(Program.Read("Quenvar"), "the real program");
    EXPECT_EQ(Program.Read("HELP.DAT"), "the real help");
    EXPECT_EQ(Workspace.SkipEntitySave, -1);
}

}  // namespace
