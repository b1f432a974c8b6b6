// "Cópia de Segurança" in the real main window, run by the main routine on
// the offscreen platform: a backup fingerprints every storage file and
// leaves the window's current storage file and active entity as they were;
// a restore ends the client, which then writes no data file and starts the
// restart program.
#include <QtTest>

#include <QAction>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>

#include "Application.h"
#include "BackupFile.h"
#include "Classes.h"
#include "Digests.h"
#include "FrmBackup.h"
#include "MainCli.h"
#include "MainRoutine.h"
#include "ModalHelper.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "RSAManager.h"
#include "Registry.h"
#include "Request.h"
#include "ShellStart.h"
#include "TempFolder.h"
#include "UsersData.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// The data files of the entities in the folder, the last one active.
void WriteDataFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& entities)
{
    const std::string count = std::to_string(entities.size());
    std::string text = "[General]\r\nCount=" + count + "\r\nCountAll=" + count + "\r\nActiveIndex=" + count + "\r\n";
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        text += "[Entity" + n + "]\r\nfilename=" + folder + "STORAGE." + n +
                ".DAT\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=0000000000000" + n + "\r\nRazao=" +
                entities[i].first + "\r\nIndex=" + n + "\r\n";
        WriteBytes(folder + "STORAGE." + n + ".DAT", entities[i].second);
    }
    WriteBytes(folder + "ENTITY.DAT", text);
}

TFrmBackup* BackupWindow(QWidget* modal)
{
    return qobject_cast<TFrmBackup*>(modal);
}

}  // namespace

class BackupActionTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTempFolder> Program;
    std::unique_ptr<TTempFolder> Outside;

    static TApplication& Application() { return *static_cast<TApplication*>(QCoreApplication::instance()); }

private slots:
    void initTestCase()
    {
        Outside = std::make_unique<TTempFolder>();
        SetRegistryRoot(Outside->File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
    }
    void cleanupTestCase()
    {
        RSAManagerFinalize();
        SetRegistryRoot("");
    }
    void init()
    {
        Program = std::make_unique<TTempFolder>();
        SetProgramFolder(Program->Path());
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        SetShellLauncher({});
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
        Application().SetTag(0);
    }

    void aBackupLeavesTheCurrentStorageFileAndTheActiveEntityAsTheyWere()
    {
        WriteDataFiles(Program->Path(), {{"ALFA", "[General]\r\nRequest=1\r\n"},
                                         {"BETA", "[General]\r\nRequest=0\r\n"},
                                         {"GAMA", "[General]\r\n[Fingerprint]\r\nValue=00\r\n"}});
        // The second entity active: the fingerprints go through all three.
        {
            std::string entity = ReadFileBytes(Program->File("ENTITY.DAT"));
            entity.replace(entity.find("ActiveIndex=3"), 13, "ActiveIndex=2");
            WriteBytes(Program->File("ENTITY.DAT"), entity);
        }
        const std::string archive = Outside->File("copia");
        TRequestFile* currentBefore = nullptr;
        TRequestFile* currentAfter = nullptr;
        int activeAfter = 0;
        bool hiddenWindowMade = false;
        std::vector<std::string> textsBefore, savedAfter;
        QTimer::singleShot(0, [&] {
            hiddenWindowMade = FrmBackup != nullptr && !FrmBackup->isVisible();
            currentBefore = CurrentStorage;
            for (int position = 1; position <= 3; ++position)
                textsBefore.push_back(Users->GetStorage(position)->Text());
            WhenModal([&](QWidget* modal) {
                TFrmBackup* window = BackupWindow(modal);
                QVERIFY(window != nullptr);
                TPrompts::ScriptNextFileName(archive);
                QTest::mouseClick(window->BtnProcura, Qt::LeftButton);
                QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
                currentAfter = CurrentStorage;
                activeAfter = Users->ActiveIndex();
                for (int position = 1; position <= 3; ++position)
                    savedAfter.push_back(ReadFileBytes(Program->File("STORAGE." + std::to_string(position) + ".DAT")));
                QTest::mouseClick(window->ButtonCancel, Qt::LeftButton);
            });
            Form1->FileBackup->trigger();
            Form1->FileExit->trigger();
        });
        QCOMPARE(RunMainRoutine(Application()), 0);

        QVERIFY(hiddenWindowMade);
        QVERIFY(FrmBackup == nullptr);
        QVERIFY(currentBefore != nullptr);
        QVERIFY(currentAfter == currentBefore);
        QCOMPARE(activeAfter, 2);
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{"Back Up realizado com sucesso !"});
        QCOMPARE(savedAfter.size(), std::size_t(3));
        for (std::size_t i = 0; i < 3; ++i) {
            const auto fingerprint = TRequestFile::CreateFromLines(SplitTextLines(savedAfter[i]));
            QCOMPARE(fingerprint->ReadString("Fingerprint", "Value", ""), HashString(textsBefore[i]));
        }
        QVERIFY(fs::exists(archive + ".bkp"));
        QCOMPARE(Application().Tag(), 0);
    }

    void aRestoreEndsTheClientWithTheRestoredFilesKeptAndStartsTheRestartProgram()
    {
        TTempFolder archived;
        WriteDataFiles(archived.Path(), {{"ARQUIVADA", "[General]\r\nRequest=1\r\n"}});
        const std::string archive = Outside->File("estado.bkp");
        {
            TBackupFile writer;
            writer.SaveFileID = true;
            QVERIFY(writer.Backup({archived.File("ENTITY.DAT"), archived.File("STORAGE.1.DAT")}, archive));
        }
        WriteDataFiles(Program->Path(), {{"PRESENTE UM", "[General]\r\nRequest=0\r\n"}, {"PRESENTE DOIS", "[General]\r\n"}});
        std::string secondStorage;

        std::vector<std::pair<std::string, std::string>> starts;
        std::string entityFileAtStart;
        SetShellLauncher([&](const std::string& file, const std::string& folder) {
            starts.emplace_back(file, folder);
            entityFileAtStart = ReadFileBytes(Program->File("ENTITY.DAT"));
        });
        int32_t skip = 0;
        bool mainWindowClosed = false;
        QTimer::singleShot(0, [&] {
            // As the start-up saved it.
            secondStorage = ReadFileBytes(Program->File("STORAGE.2.DAT"));
            WhenModal([&](QWidget* modal) {
                TFrmBackup* window = BackupWindow(modal);
                QVERIFY(window != nullptr);
                TPrompts::ScriptNextFileName(archive);
                window->TabControl1->setCurrentIndex(1);
                TPrompts::ScriptNextResult(1);  // the restart notice
                QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
                skip = Form1->SkipEntitySave;
                mainWindowClosed = !Form1->isVisible();
            });
            Form1->FileBackup->trigger();
        });
        QCOMPARE(RunMainRoutine(Application()), 0);

        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{"Back Up restaurado com sucesso !"});
        QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion).size(), std::size_t(1));
        QCOMPARE(skip, -1);
        QVERIFY(mainWindowClosed);
        QCOMPARE(Application().Tag(), 1);
        QCOMPARE(starts.size(), std::size_t(1));
        QCOMPARE(starts[0].first, Program->Path() + "Brontel");
        QCOMPARE(starts[0].second, Program->Path());
        // Neither before the restart program was started nor after did the
        // client write over what was restored.
        QVERIFY(entityFileAtStart == archived.Read("ENTITY.DAT"));
        QVERIFY(Program->Read("ENTITY.DAT") == archived.Read("ENTITY.DAT"));
        QVERIFY(Program->Read("STORAGE.1.DAT") == archived.Read("STORAGE.1.DAT"));
        QVERIFY(Program->Read("STORAGE.2.DAT") == secondStorage);
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    BackupActionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BackupActionTest.moc"
