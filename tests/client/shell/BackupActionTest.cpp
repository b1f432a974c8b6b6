// "Cópia de Segurança" in the real main window, run by the main routine on
// the offscreen platform: a backup fingerprints every storage file and
// leaves the window's current storage file and active entity as they were;
// every restore that returns, successful, failed or cancelled, ends the
// client, which then writes no data file and starts the restart program.
#include <QtTest>

#include <QAction>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "Application.h"
#include "BackupFile.h"
#include "Classes.h"
#include "ClientLock.h"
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

// Used for data files and archives alike, so each text keeps its "\r\n" line ends exactly as the
// caller wrote them.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// The data files of the entities in the folder, the last one active.
void WriteDataFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& entities)
{
    // Count, CountAll and ActiveIndex all equal the entity count, so the last entity is active;
    // three entities give ActiveIndex=3, which the backup test rewrites to 2.
    const std::string count = std::to_string(entities.size());
    std::string text = "[General]\r\nCount=" + count + "\r\nCountAll=" + count + "\r\nActiveIndex=" + count + "\r\n";
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Entity n names STORAGE.n.DAT by full path in the same folder, which therefore must end
        // with a separator, as every Path() concatenation in this test assumes.
        text += "[Entity" + n + "]\r\nfilename=" + folder + "STORAGE." + n +
                ".DAT\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=0000000000000" + n + "\r\nRazao=" +
                entities[i].first + "\r\nIndex=" + n + "\r\n";
        WriteBytes(folder + "STORAGE." + n + ".DAT", entities[i].second);
    }
    WriteBytes(folder + "ENTITY.DAT", text);
}

// The data files of a folder as found on the disk, by name.
struct TFileState {
    // Bytes, inode and modification time together tell a file left alone from one rewritten or
    // replaced, even when the rewrite put back the same bytes.
    std::string Bytes;
    ino_t Inode = 0;
    struct timespec Modified {};
    bool operator==(const TFileState& other) const
    {
        return Bytes == other.Bytes && Inode == other.Inode && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};
using TFolderState = std::map<std::string, TFileState>;

TFolderState FolderState(const std::string& folder)
{
    TFolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only ENTITY.DAT and names starting with "STORAGE." are recorded; the lock and any other
        // file in the folder is left out of the comparison.
        if (name != "ENTITY.DAT" && name.rfind("STORAGE.", 0) != 0)
            continue;
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        // st_mtim carries nanoseconds, so a rewrite within the same second still changes the
        // recorded state.
        state[name] = {ReadFileBytes(entry.path().string()), info.st_ino, info.st_mtim};
    }
    return state;
}

// Null when the modal window is of another kind; each caller checks this with QVERIFY before using
// it.
TFrmBackup* BackupWindow(QWidget* modal)
{
    return qobject_cast<TFrmBackup*>(modal);
}

}  // namespace

class BackupActionTest : public QObject {
    Q_OBJECT

private:
    // Program is a fresh folder for each test function, made in init; Outside lasts the whole case
    // and holds the registry root and the archives.
    std::unique_ptr<TTempFolder> Program;
    std::unique_ptr<TTempFolder> Outside;

    // The TApplication that main creates, reached through Qt's instance; its Tag, read after each
    // run, shows whether the client ended for a restart.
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
        // Scripted prompts answer message boxes and file dialogs from a queue and record their
        // texts, so the runs need no user.
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        // Undoes everything init and the tests set, so the next test function starts with the real
        // launcher, no program folder and Tag 0.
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
            // 13 is the length of "ActiveIndex=3".
            entity.replace(entity.find("ActiveIndex=3"), 13, "ActiveIndex=2");
            WriteBytes(Program->File("ENTITY.DAT"), entity);
        }
        const std::string archive = Outside->File("copia");
        TRequestFile* currentBefore = nullptr;
        TRequestFile* currentAfter = nullptr;
        int activeAfter = 0;
        bool hiddenWindowMade = false;
        std::vector<std::string> textsBefore, savedAfter;
        // A zero-delay timer runs only once the main routine's event loop is going, so start-up
        // has already made the main window and the hidden backup window.
        QTimer::singleShot(0, [&] {
            hiddenWindowMade = FrmBackup != nullptr && !FrmBackup->isVisible();
            currentBefore = CurrentStorage;
            for (int position = 1; position <= 3; ++position)
                textsBefore.push_back(Users->GetStorage(position)->Text());
            // Runs when the backup window shows modally: Browse takes the scripted file name, OK
            // runs the backup, and the state is captured while the window is still open, before
            // Cancel closes it.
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
            // Triggering the backup blocks until its modal window closes; FileExit then ends the
            // loop so RunMainRoutine returns.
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
            // Each file's Fingerprint Value must be HashString of its text before the backup,
            // including GAMA, whose old Value=00 is replaced.
            QCOMPARE(fingerprint->ReadString("Fingerprint", "Value", ""), HashString(textsBefore[i]));
        }
        // The archive takes the chosen name with ".bkp" added.
        QVERIFY(fs::exists(archive + ".bkp"));
        // Tag 0: a backup does not mark the client for a restart.
        QCOMPARE(Application().Tag(), 0);
    }

    void everyRestoreThatReturnsEndsTheClientWithoutADataFileWrittenAndStartsTheRestartProgram_data()
    {
        QTest::addColumn<QString>("archive");
        // The scripted results are consumed in the order listed: the disk prompt, then the error
        // box, then the notice.
        QTest::addColumn<std::vector<int>>("answers");  // the disk prompt, the error box, the notice
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("restored");
        const QString done = QString::fromLatin1("Back Up restaurado com sucesso !");
        const QString failed = QString::fromLatin1("ERRO na restaura\xE7\xE3o de seu BackUp !");
        QTest::newRow("a good archive") << "estado.bkp" << std::vector<int>{mrOk} << done << true;
        QTest::newRow("an archive that is not there") << "nenhuma.bkp" << std::vector<int>{mrOk} << failed << false;
        QTest::newRow("a damaged archive") << "danificada.bkp" << std::vector<int>{mrOk, mrOk} << failed << false;
        QTest::newRow("a restore cancelled at its disk prompt") << "volumes.bkp" << std::vector<int>{mrCancel, mrOk} << failed
                                                                << false;
    }
    void everyRestoreThatReturnsEndsTheClientWithoutADataFileWrittenAndStartsTheRestartProgram()
    {
        QFETCH(QString, archive);
        QFETCH(std::vector<int>, answers);
        QFETCH(QString, shown);
        QFETCH(bool, restored);
        TTempFolder archived;
        WriteDataFiles(archived.Path(), {{"ARQUIVADA", "[General]\r\nRequest=1\r\n"}});
        {
            // Makes the archives the rows use: a good one, a copy with one byte changed, and one
            // split over volumes; "nenhuma.bkp" is never written.
            TBackupFile writer;
            writer.SaveFileID = true;
            QVERIFY(writer.Backup({archived.File("ENTITY.DAT"), archived.File("STORAGE.1.DAT")},
                                  Outside->File("estado.bkp")));
            std::string damaged = ReadFileBytes(Outside->File("estado.bkp"));
            // Flips one bit of the twelfth byte from the end, so the archive keeps its size but
            // its content changes.
            damaged[damaged.size() - 12] ^= 0x10;
            WriteBytes(Outside->File("danificada.bkp"), damaged);
            // A storage file too large for one volume of the smallest size.
            TTempFolder large;
            std::string bytes(40000, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
            WriteBytes(large.File("STORAGE.1.DAT"), bytes);
            writer.MaxSize = 20000;
            // A handler that does nothing lets the writer go on to volumes.002 without waiting.
            writer.OnNeedDisk = [](TBackupFile*, uint16_t, bool&) {};
            QVERIFY(writer.Backup({large.File("STORAGE.1.DAT")}, Outside->File("volumes.bkp")));
            QVERIFY(fs::exists(Outside->File("volumes.002")));
        }
        // Two entities against the archive's one, so STORAGE.2.DAT is a file the archive does not
        // hold.
        WriteDataFiles(Program->Path(), {{"PRESENTE UM", "[General]\r\nRequest=0\r\n"}, {"PRESENTE DOIS", "[General]\r\n"}});

        std::vector<std::pair<std::string, std::string>> starts;
        TFolderState atStart;
        qint64 waitedAtStart = 0;
        bool busyAtStart = false;
        // Records each start of a program and, at that moment, the data files and how the client
        // lock behaves.
        SetShellLauncher([&](const std::string& file, const std::string& folder) {
            starts.emplace_back(file, folder);
            atStart = FolderState(Program->Path());
            // The client it brings back finds this one marked as ending for
            // the restart, and waits for it.
            QElapsedTimer clock;
            clock.start();
            // Expected to report busy only after the full 300 ms, since the ending client still
            // holds the lock.
            busyAtStart = TClientLock(Program->Path(), std::chrono::milliseconds(0), std::chrono::milliseconds(300)).Busy();
            waitedAtStart = clock.elapsed();
        });
        int32_t skip = 0;
        bool mainWindowClosed = false;
        TFolderState beforeRestore, afterRestore;
        QTimer::singleShot(0, [&] {
            // As the start-up saved them.
            beforeRestore = FolderState(Program->Path());
            WhenModal([&](QWidget* modal) {
                TFrmBackup* window = BackupWindow(modal);
                QVERIFY(window != nullptr);
                TPrompts::ScriptNextFileName(Outside->File(archive.toStdString()));
                // The second tab, which these rows use to restore from the scripted archive.
                window->TabControl1->setCurrentIndex(1);
                for (const int answer : answers)
                    TPrompts::ScriptNextResult(answer);
                QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
                // Read right after OK inside the modal callback: -1 is expected there, and the
                // main window already closed.
                skip = Form1->SkipEntitySave;
                mainWindowClosed = !Form1->isVisible();
                afterRestore = FolderState(Program->Path());
            });
            Form1->FileBackup->trigger();
        });
        // No FileExit here: each restore that returns ends the client by itself, and the routine
        // still returns 0.
        QCOMPARE(RunMainRoutine(Application()), 0);

        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{shown.toLatin1().toStdString()});
        // The last question is the restart notice, whatever the restore's outcome.
        QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion).back(),
                 std::string("O Velsora ser\xE1 reiniciado para que a restaura\xE7\xE3o dos dados surta efeito. \r\n"
                             "Caso o aplicativo n\xE3o reinicie automaticamente, o fa\xE7" "a manualmente."));
        QCOMPARE(skip, -1);
        QVERIFY(mainWindowClosed);
        // Tag 1 marks that the client ended for a restart.
        QCOMPARE(Application().Tag(), 1);
        QCOMPARE(starts.size(), std::size_t(1));
        // Brontel in the program folder, started with that folder as its working folder.
        QCOMPARE(starts[0].first, Program->Path() + "Brontel");
        QCOMPARE(starts[0].second, Program->Path());
        QVERIFY(busyAtStart);
        QVERIFY2(waitedAtStart >= 300, QByteArray::number(waitedAtStart));
        if (restored) {
            QVERIFY(afterRestore.at("ENTITY.DAT").Bytes == archived.Read("ENTITY.DAT"));
            QVERIFY(afterRestore.at("STORAGE.1.DAT").Bytes == archived.Read("STORAGE.1.DAT"));
            // A storage file the archive does not hold stays.
            QVERIFY(afterRestore.at("STORAGE.2.DAT") == beforeRestore.at("STORAGE.2.DAT"));
        } else {
            // A failed or cancelled restore leaves every data file as it was, down to inode and
            // time.
            QVERIFY(afterRestore == beforeRestore);
        }
        // Neither before the restart program was started nor after did the
        // client write a data file: each is as the restore left it, down to
        // its inode and time.
        QVERIFY(atStart == afterRestore);
        // Checked once more after the run returned, so nothing is written during shutdown either.
        QVERIFY(FolderState(Program->Path()) == afterRestore);
    }
};

// The application is made here before qExec, so Application() and RunMainRoutine find an instance
// in every test function.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    BackupActionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BackupActionTest.moc"
