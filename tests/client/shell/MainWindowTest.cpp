// The main window over a small program folder: start-up, the entity box,
// the action states, the task panel's links and shortcuts, the list views,
// what shut-down writes, and the main routine around it.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "Application.h"
#include "ClientLock.h"
#include "Digests.h"
#include "FailingFolderFlush.h"
#include "Help.h"
#include "HtmlView.h"
#include "KeyFilePwd.h"
#include "MainCli.h"
#include "MainRoutine.h"
#include "ModalHelper.h"
#include "ProgramFolder.h"
#include "RequestForm.h"
#include "Prompts.h"
#include "PubData.h"
#include "RSAManager.h"
#include "Request.h"
#include "ShellStart.h"
#include "StringTable.h"
#include "TempFolder.h"
#include "Unwritable.h"
#include "UserNotRoot.h"
#include "UsersData.h"
#include "Views.h"
#include "Wipe.h"

namespace fs = std::filesystem;

namespace {

const std::string M1 = "{A1111111-1111-1111-1111-111111111111}";
const std::string K1 = "{A2222222-2222-2222-2222-222222222222}";
const std::string K2 = "{A3333333-3333-3333-3333-333333333333}";

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteLines(const fs::path& file, const std::vector<std::string>& lines)
{
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\r\n";
}

// Tells whether the main routine's event loop ran: a timer due at once
// ends the loop and says so.
struct TLoopProbe {
    TLoopProbe()
    {
        Timer.setSingleShot(true);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            Ran = true;
            QCoreApplication::quit();
        });
        Timer.start(0);
    }
    bool Ran = false;
    QTimer Timer;
};

// Records which handler ran, in place of the handlers' own work.
class TRecordingForm : public TForm1 {
public:
    std::vector<std::string> Ran;

    void FileNewExecute() override { Ran.push_back("FileNew"); }
    void FileDiskExecute() override { Ran.push_back("FileDisk"); }
    void FileImportExecute() override { Ran.push_back("FileImport"); }
    void RequestAddExecute() override { Ran.push_back("RequestAdd"); }
    void RequestFillExecute() override { Ran.push_back("RequestFill"); }
    void RequestRemoveExecute() override { Ran.push_back("RequestRemove"); }
    void RequestSendExecute() override { Ran.push_back("RequestSend"); }
    void RequestReceiveExecute() override { Ran.push_back("RequestReceive"); }
};

// "Nova Entidade" opens a window over the main one, which Escape closes.
class TWindowOverForm : public TForm1 {
public:
    int Opened = 0;

    void RequestAddExecute() override
    {
        ++Opened;
        QDialog dialog(this);
        WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        dialog.exec();
    }
};

// Handlers that fail the way a full disk makes them fail.
class TFailingForm : public TForm1 {
public:
    void FileNewExecute() override { throw EWriteError("disco cheio ao criar"); }
    void RequestFillExecute() override { throw EWriteError("disco cheio ao preencher"); }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    fs::path Folder;

    fs::path File(const std::string& name) const { return Folder / name; }

    // ENTITY.DAT with the given live entities (numbers 1..n) and active index,
    // and each entity's storage file.
    void WriteEntities(const std::vector<std::pair<std::string, std::vector<std::string>>>& entities, int active)
    {
        std::vector<std::string> lines = {"[General]", "Count=" + std::to_string(entities.size()),
                                          "CountAll=" + std::to_string(entities.size()),
                                          "ActiveIndex=" + std::to_string(active)};
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string storage = (Folder / ("STORAGE." + n + ".DAT")).string();
            lines.insert(lines.end(), {"[Entity" + n + "]", "filename=" + storage, "Profile=01", "Tipo_Inscricao=01",
                                       "Inscricao=0000000000000" + n, "Razao=" + entities[i].first, "Index=" + n});
            WriteLines(storage, entities[i].second);
        }
        WriteLines(File("ENTITY.DAT"), lines);
    }

    void WriteThreeEntities(int active)
    {
        WriteEntities({{"ALFA", {"[General]", "Request=1", "MasterKey=" + M1, "Keys=" + K1 + "," + K2, "[" + M1 + "]",
                                 "Name=Principal", "Signed=1", "[" + K1 + "]", "Name=Segundo", "Signed=0"}},
                       {"BETA", {"[General]", "Request=1"}},
                       {"GAMA \xC7", {}}},
                      active);
    }

    static std::vector<int> VisibleViews()
    {
        std::vector<int> shown;
        for (int i = 1; i <= Views->Count(); ++i) {
            if (!Views->GetView(i)->isHidden())
                shown.push_back(i);
        }
        return shown;
    }

    static std::string Enabled(const TForm1& form)
    {
        std::string row;
        for (TGovernedAction a : GovernedActions)
            row += form.GovernedAction(a)->isEnabled() ? 'Y' : '-';
        return row;
    }

    static bool CentredOnDesktop(const QWidget& window)
    {
        const QPoint offset = window.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        return offset.manhattanLength() <= 1;
    }

    static bool AlwaysEnabledAreEnabled(const TForm1& form)
    {
        for (QAction* a : {form.RequestAdd, form.FileBackup, form.FileExit, form.HelpTopics, form.HelpHow,
                           form.HelpAbout}) {
            if (!a->isEnabled())
                return false;
        }
        return true;
    }

    // The journal of a restore stopped while it put its files in place:
    // the step count, then each target and the name its old file has now.
    void WriteJournal(std::initializer_list<const char*> fields) const
    {
        std::string journal = std::string("VA-RESTORE-JOURNAL 1") + '\0';
        for (const char* field : fields)
            journal += std::string(field) + '\0';
        std::ofstream(File(".~va-journal"), std::ios::binary) << journal;
    }

    std::map<std::string, std::string> FolderState() const { return FolderContent(Folder.string()); }

private slots:
    void initTestCase()
    {
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetApplicationTitle("Velsora Ambivar");
    }
    void cleanupTestCase() { RSAManagerFinalize(); }

    void init()
    {
        Folder = fs::temp_directory_path() / ("mainwindow-" + std::to_string(::getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        SetProgramFolder(Folder.string() + "/");
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        SetShellLauncher({});
        SetWipeStreamOpener({});
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        fs::remove_all(Folder);
    }

    void startsEmptyWithoutEntityFile()
    {
        {
            TForm1 form;
            QVERIFY(!form.StartupFailed);
            QCOMPARE(Enabled(form), std::string("-----------"));
            QVERIFY(AlwaysEnabledAreEnabled(form));
            QCOMPARE(form.TaskPage(), 65198);
            QCOMPARE(form.size(), QSize(640, 450));
            QVERIFY(CentredOnDesktop(form));
            QCOMPARE(form.windowTitle(), QString("Velsora Ambivar"));
            QCOMPARE(form.cbxEntity->count(), 0);
            QVERIFY(CurrentStorage == nullptr && CurrentUser == nullptr && CurrentView == nullptr);
            QCOMPARE(Views->Count(), 0);
            QVERIFY(!fs::exists(File("ENTITY.DAT")));
        }
        QCOMPARE(ReadAll(File("ENTITY.DAT")), std::string("[General]\r\nCount=0\r\nCountAll=0\r\nActiveIndex=0\r\n\r\n"));
        QVERIFY(EntityFile == nullptr && Users == nullptr && Views == nullptr);
    }

    void lockedEntityFileFailsTheStartAndWritesNothing()
    {
        WriteThreeEntities(1);
        const std::string before = ReadAll(File("ENTITY.DAT"));
        const std::string storageBefore = ReadAll(File("STORAGE.1.DAT"));
        const int lock = ::open(File("ENTITY.DAT").c_str(), O_RDWR);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        {
            TForm1 form;
            QVERIFY(form.StartupFailed);
            const auto messages = TPrompts::Texts(TPromptKind::pkMessage);
            QCOMPARE(messages.size(), std::size_t(1));
            const std::string expected = LoadStr(65231) + "EFOpenError - ";
            QCOMPARE(messages[0].substr(0, expected.size()), expected);
        }
        ::close(lock);
        QCOMPARE(ReadAll(File("ENTITY.DAT")), before);
        QCOMPARE(ReadAll(File("STORAGE.1.DAT")), storageBefore);
    }

    void entityFileThatIsAFolderFailsTheStartAndWritesNothing_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a folder") << false;
        QTest::newRow("a link to a folder") << true;
    }
    void entityFileThatIsAFolderFailsTheStartAndWritesNothing()
    {
        QFETCH(bool, link);
        WriteLines(File("STORAGE.1.DAT"), {"[General]", "Request=1"});
        fs::create_directory(File(link ? "elsewhere" : "ENTITY.DAT"));
        if (link)
            fs::create_directory_symlink(File("elsewhere"), File("ENTITY.DAT"));
        const auto before = FolderState();
        {
            TForm1 form;
            QVERIFY(form.StartupFailed);
            const auto messages = TPrompts::Texts(TPromptKind::pkMessage);
            QCOMPARE(messages.size(), std::size_t(1));
            const std::string expected = LoadStr(65231) + "EFOpenError - Cannot open file \"" + File("ENTITY.DAT").string();
            QCOMPARE(messages[0].substr(0, expected.size()), expected);
        }
        QCOMPARE(TPrompts::Log().size(), std::size_t(1));
        QVERIFY(FolderState() == before);
        QVERIFY(fs::is_empty(File("ENTITY.DAT")));
    }

    // A start over unchanged files writes nothing, so it asks the folder and
    // the active storage file whether the saves could land. As a user who
    // is not root, a program folder of mode 0500 stops the start with the
    // save's own error, before the window is shown, and nothing on disk
    // changes. A storage file kept at 0400 in a folder that can be written
    // is replaced by its save all the same, and stops nothing.
    void startStopsOnAProgramFolderTheClientCannotWrite_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("storageMode");
        QTest::addColumn<bool>("fails");
        QTest::newRow("folder 0500") << 0500 << 0600 << true;
        QTest::newRow("folder 0500, storage file 0400") << 0500 << 0400 << true;
        QTest::newRow("storage file 0400, folder 0700") << 0700 << 0400 << false;
    }
    void startStopsOnAProgramFolderTheClientCannotWrite()
    {
        QFETCH(int, folderMode);
        QFETCH(int, storageMode);
        QFETCH(bool, fails);
        WriteThreeEntities(2);
        // Once through a start and an exit, the files are in their written
        // form: the next start writes none of them.
        { TForm1 form; }
        std::vector<std::string> handOver = {Folder.string()};
        for (const auto& entry : fs::directory_iterator(Folder))
            handOver.push_back(entry.path().string());
        const auto before = FolderState();
        const std::string storage = File("STORAGE.2.DAT").string();
        const int outcome = RunAsUserNotRoot(handOver, [&] {
            if (::chmod(storage.c_str(), static_cast<mode_t>(storageMode)) != 0 ||
                ::chmod(Folder.c_str(), static_cast<mode_t>(folderMode)) != 0)
                return 10;
            int result = 0;
            {
                TForm1 form;
                if (form.StartupFailed != fails)
                    result = 11;
                const auto messages = TPrompts::Texts(TPromptKind::pkMessage);
                const std::string expected = LoadStr(65231) + "EFCreateError - Cannot create file \"" + storage +
                                             "\". " + SysErrorMessage(EACCES);
                if (result == 0 && fails && (messages.size() != 1 || messages[0] != expected))
                    result = 12;
                if (result == 0 && !fails && !messages.empty())
                    result = 13;
            }
            // The exit's save, where the start went on, lands.
            if (result == 0 && TPrompts::Texts(TPromptKind::pkMessage).size() != (fails ? 1u : 0u))
                result = 14;
            ::chmod(Folder.c_str(), 0700);
            return result;
        });
        if (outcome == kNoUserNotRoot)
            QSKIP("no user who is not root to run as");
        QVERIFY2(outcome == 0, qPrintable(QString("10 modes not set, 11 the start went the other way, 12 another "
                                                  "message, 13 a message, 14 the exit's save failed: %1")
                                              .arg(outcome)));
        if (fails)
            QVERIFY(FolderState() == before);
    }

    // Root passes every permission check, so only making a file says whether
    // the folder takes one; and a storage file fixed in place cannot be
    // renamed over, whatever the folder allows.
    void startStopsWhereNoSaveCanLandEvenForRoot_data()
    {
        QTest::addColumn<int>("storageFlag");
        QTest::newRow("a folder nobody can write") << 0;
        QTest::newRow("an immutable storage file") << int(FS_IMMUTABLE_FL);
        QTest::newRow("an append-only storage file") << int(FS_APPEND_FL);
    }
    void startStopsWhereNoSaveCanLandEvenForRoot()
    {
        QFETCH(int, storageFlag);
        WriteThreeEntities(2);
        { TForm1 form; }
        const auto before = FolderState();
        const std::string storage = File("STORAGE.2.DAT").string();
        std::string expected = LoadStr(65231) + "EFCreateError - Cannot create file \"" + storage + "\". ";
        std::optional<TUnwritable> folder;
        if (storageFlag == 0) {
            folder.emplace(Folder.string());
            if (!folder->Effective())
                QSKIP("the folder cannot be made unwritable here");
            expected += SysErrorMessage(::geteuid() == 0 ? EPERM : EACCES);
        } else {
            if (::geteuid() != 0 || !SetInodeFlags(storage, storageFlag, true))
                QSKIP("the attribute cannot be set here");
            expected += SysErrorMessage(EPERM);
        }
        std::vector<std::string> messages;
        bool failed = false;
        {
            TForm1 form;
            failed = form.StartupFailed;
            messages = TPrompts::Texts(TPromptKind::pkMessage);
        }
        if (storageFlag != 0)
            SetInodeFlags(storage, storageFlag, false);
        folder.reset();
        QVERIFY(failed);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0], expected);
        QCOMPARE(TPrompts::Log().size(), std::size_t(1));
        QVERIFY(FolderState() == before);
    }

    // Every picture of the window and of the password dialog it opens is
    // there, in the program's own link of the libraries.
    void everyPictureIsThere()
    {
        TForm1 form;
        QVERIFY(!form.windowIcon().pixmap(32, 32).isNull());
        for (const QIcon& icon : form.ImageList1)
            QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
        for (const QIcon& icon : form.ImageList2)
            QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        for (QAction* action : {form.FileNew, form.RequestFill, form.HelpTopics})
            QVERIFY2(!action->icon().pixmap(16, 16).isNull(), qPrintable(action->objectName()));
        TFrmPwd password(&form);
        QCOMPARE(password.Image1->pixmap().size(), QSize(32, 32));
    }

    void startUpShowsTheActiveEntity()
    {
        WriteThreeEntities(2);
        TForm1 form;
        QVERIFY(!form.StartupFailed);
        QCOMPARE(Views->Count(), 3);
        QCOMPARE(Views->ActiveIndex(), 2);
        QCOMPARE(VisibleViews(), std::vector<int>{2});
        QCOMPARE(CurrentView, Views->GetView(2));
        QCOMPARE(CurrentStorage, Users->GetStorage(2));
        QCOMPARE(CurrentUser, Users->GetUser(2));
        QCOMPARE(form.windowTitle(), QString("Velsora Ambivar - Entidade Ativa: BETA"));
        QCOMPARE(form.size(), QSize(640, 400));
        QVERIFY(CentredOnDesktop(form));
        QCOMPARE(form.cbxEntity->count(), 3);
        QCOMPARE(form.cbxEntity->itemText(0), QString("1 - ALFA (00000000000001)"));
        QCOMPARE(form.cbxEntity->itemText(2), QString::fromUtf8("3 - GAMA \u00C7 (00000000000003)"));
        QCOMPARE(form.cbxEntity->currentIndex(), 1);
        QCOMPARE(form.TaskPage(), 65194);
        QCOMPARE(Enabled(form), std::string("YY-----YY--"));
        // The first entity's view: the first certificate first, a listed id
        // without a section gets no item.
        TCustomView* first = Views->GetView(1);
        QCOMPARE(first->count(), 2);
        QCOMPARE(first->Item(0)->Id, M1);
        QCOMPARE(first->Item(0)->Caption(), std::string("Principal"));
        QCOMPARE(first->Item(0)->ImageIndex(), 1);
        QCOMPARE(first->Item(1)->Id, K1);
        QCOMPARE(first->Item(1)->ImageIndex(), 0);
        QCOMPARE(first->toolTip(), QString("ALFA"));
        QCOMPARE(Views->GetView(2)->count(), 0);
    }

    // A start makes the list view of the active entity only; another
    // entity's view is made when the user chooses it, with that entity's
    // certificates and legal name, and refreshing the entities makes none.
    void startUpMakesOnlyTheShownView()
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> entities;
        for (int i = 1; i <= 40; ++i) {
            const std::string id = "{A0000000-0000-0000-0000-0000000000" + std::string(i < 10 ? "0" : "") +
                                   std::to_string(i) + "}";
            entities.push_back({"EMPRESA " + std::to_string(i),
                                {"[General]", "Request=1", "MasterKey=" + id, "[" + id + "]",
                                 "Name=Certificado " + std::to_string(i), "Signed=" + std::to_string(i % 2)}});
        }
        WriteEntities(entities, 7);
        TForm1 form;
        const auto made = [&form] { return form.panWork->findChildren<TCustomView*>().size(); };
        QCOMPARE(made(), 1);
        QCOMPARE(form.panWork->findChild<TCustomView*>(), CurrentView);
        QCOMPARE(CurrentView->count(), 1);
        QCOMPARE(CurrentView->Item(0)->Caption(), std::string("Certificado 7"));
        form.RefreshEntities();
        QCOMPARE(made(), 1);

        form.cbxEntity->setCurrentIndex(11);
        emit form.cbxEntity->activated(11);
        QCOMPARE(made(), 2);
        QCOMPARE(CurrentView, Views->GetView(12));
        QVERIFY(!CurrentView->isHidden());
        QCOMPARE(VisibleViews(), std::vector<int>{12});
        QCOMPARE(CurrentView->toolTip(), QString("EMPRESA 12"));
        QCOMPARE(CurrentView->count(), 1);
        QCOMPARE(CurrentView->Item(0)->Id, std::string("{A0000000-0000-0000-0000-000000000012}"));
        QCOMPARE(CurrentView->Item(0)->Caption(), std::string("Certificado 12"));
        QCOMPARE(CurrentView->Item(0)->ImageIndex(), 0);
        QCOMPARE(Views->GetView(13)->Item(0)->ImageIndex(), 1);
        form.SkipEntitySave = -1;
    }

    void actionStatesFollowTheActiveStorage()
    {
        struct Case {
            std::vector<std::string> storage;
            std::string enabled;  // in the order of GovernedActions
            int page;
        };
        // GovernedActions: FileNew FileDeal FileRemove FileRename FileDisk
        // FileImport FileExport RequestFill RequestRemove RequestSend RequestReceive
        const std::vector<Case> cases = {
            {{}, "YY-----YY--", 65193},
            {{"[General]", "MasterKey=" + M1}, "YYYY-YYYYY-", 65195},
            {{"[General]", "MasterKey=" + M1, "RequestSent=1"}, "YYYY-YYYYYY", 65196},
            {{"[General]", "MasterKey=" + M1, "RequestSent=1", "RequestReceived=1"}, "--YYYYYYY-Y", 65197},
            {{"[General]", "MasterKey=" + M1, "RequestSent=1", "RequestReceived=1", "[" + M1 + "]", "Signed=1"},
             "--YYYYYYY--", 65197},
            {{"[General]", "MasterKey=" + M1, "RequestReceived=1"}, "YYYY-YYYYY-", 65197},
        };
        for (const Case& c : cases) {
            WriteEntities({{"ALFA", c.storage}}, 1);
            TForm1 form;
            QCOMPARE(QString::fromStdString(Enabled(form)), QString::fromStdString(c.enabled));
            QVERIFY(AlwaysEnabledAreEnabled(form));
            QCOMPARE(form.TaskPage(), c.page);
            form.SkipEntitySave = -1;
        }
    }

    void choosingAnEntityInTheBox()
    {
        WriteThreeEntities(2);
        TForm1 form;
        form.cbxEntity->setCurrentIndex(0);
        QCOMPARE(Views->ActiveIndex(), 2);  // setting the selection from code changes nothing
        emit form.cbxEntity->activated(0);
        QCOMPARE(VisibleViews(), std::vector<int>{1});
        QCOMPARE(CurrentView, Views->GetView(1));
        QCOMPARE(CurrentStorage, Users->GetStorage(1));
        QCOMPARE(form.windowTitle(), QString("Velsora Ambivar - Entidade Ativa: ALFA"));
        QCOMPARE(TRequestFile(File("ENTITY.DAT").string()).ReadString("General", "ActiveIndex", ""), std::string("1"));
        QCOMPARE(Enabled(form), std::string("YYYY-YYYYY-"));
        QCOMPARE(form.TaskPage(), 65195);
    }

    // Files from another installation, hand edits and restored archives can
    // hold two entities with one number, or a legal name with brackets. Each
    // entry of the box makes its own entity active; each of the two can be
    // edited and saved as it is; and neither can be given the number of a
    // third entity.
    void entitiesSharingANumberStayReachable()
    {
        const std::string shared = "11222333000181";
        const std::string other = "11444777000161";
        const std::vector<std::pair<std::string, std::string>> entities = {
            {"ALFA", shared}, {"BETA", shared}, {"GAMA (FILIAL 2)", other}};
        std::vector<std::string> lines = {"[General]", "Count=3", "CountAll=3", "ActiveIndex=3"};
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::vector<std::string> keys = {
                "Profile=01", "Tipo_Inscricao=01", "Inscricao=" + entities[i].second, "Razao=" + entities[i].first,
                "Endereco=RUA A, 1", "Bairro=CENTRO", "Cidade=BRASILIA", "UF=DF", "CEP=70000000",
                "Telefone=6133334444", "Email="};
            const std::string storage = File("STORAGE." + n + ".DAT").string();
            lines.insert(lines.end(), {"[Entity" + n + "]", "filename=" + storage});
            lines.insert(lines.end(), keys.begin(), keys.end());
            lines.push_back("Index=" + n);
            std::vector<std::string> storageLines = {"[General]", "Request=1", "[Request]"};
            storageLines.insert(storageLines.end(), keys.begin(), keys.end());
            storageLines.insert(storageLines.end(), {"[Resp]", "Resp1=ANA", "Cpf1=52998224725", "RespCount=1"});
            WriteLines(storage, storageLines);
        }
        WriteLines(File("ENTITY.DAT"), lines);
        TForm1 form;
        auto fill = [&](const std::function<void(TFrmRequest*)>& change, bool refused) {
            QTimer::singleShot(0, [&] {
                auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
                QVERIFY(request != nullptr);
                change(request);
                request->ButtonOK->click();
                const bool open = request->isVisible();
                if (open)
                    request->ButtonCancel->click();
                QCOMPARE(open, refused);
            });
            form.RequestFill->trigger();
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        };
        auto stored = [&](int n, const char* key) {
            return std::make_pair(
                TRequestFile(File("ENTITY.DAT").string()).ReadString("Entity" + std::to_string(n), key, ""),
                TRequestFile(File("STORAGE." + std::to_string(n) + ".DAT").string()).ReadString("Request", key, ""));
        };

        for (int entry : {0, 1}) {
            const int position = entry + 1;
            const std::string razao = entities[static_cast<std::size_t>(entry)].first;
            form.cbxEntity->setCurrentIndex(entry);
            emit form.cbxEntity->activated(entry);
            QCOMPARE(Users->ActiveIndex(), position);
            QCOMPARE(CurrentUser, Users->GetUser(position));
            QCOMPARE(CurrentStorage, Users->GetStorage(position));
            QCOMPARE(VisibleViews(), std::vector<int>{position});
            QCOMPARE(form.windowTitle(), QString::fromStdString("Velsora Ambivar - Entidade Ativa: " + razao));
            QCOMPARE(TRequestFile(File("ENTITY.DAT").string()).ReadString("General", "ActiveIndex", ""),
                     std::to_string(position));

            fill([&](TFrmRequest* request) { request->EditName->setText(QString::fromStdString(razao + " NOVA")); },
                 false);
            QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{});
            QCOMPARE(stored(position, "Razao"), std::make_pair(razao + " NOVA", razao + " NOVA"));
            QCOMPARE(stored(position, "Inscricao"), std::make_pair(shared, shared));
        }
        QCOMPARE(stored(3, "Razao"), std::make_pair(entities[2].first, entities[2].first));
        form.cbxEntity->setCurrentIndex(2);
        emit form.cbxEntity->activated(2);
        QCOMPARE(Users->ActiveIndex(), 3);
        QCOMPARE(CurrentUser, Users->GetUser(3));
        QCOMPARE(form.windowTitle(), QString("Velsora Ambivar - Entidade Ativa: GAMA (FILIAL 2)"));

        form.cbxEntity->setCurrentIndex(0);
        emit form.cbxEntity->activated(0);
        fill([&](TFrmRequest* request) { request->EditId->setText(QString::fromStdString(other)); }, true);
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{LoadStr(65096)});
        QCOMPARE(stored(1, "Inscricao"), std::make_pair(shared, shared));
        form.SkipEntitySave = -1;
    }

    void linksRunTheirHandlersWhateverTheActionState()
    {
        WriteEntities({{"ALFA", {}}}, 1);
        TRecordingForm form;
        QVERIFY(!form.FileDisk->isEnabled());
        for (const char* target : {"RequestFill", "requestadd", "FILENEW", "RequestSend", "RequestReceive",
                                   "filedisk", "FileExit", "", "index.htm"})
            form.TipHotSpotClick(target);
        QCOMPARE(form.Ran, (std::vector<std::string>{"RequestFill", "RequestAdd", "FileNew", "RequestSend",
                                                     "RequestReceive", "FileDisk"}));
        // A click in the panel itself is taken as handled, so the panel never navigates.
        form.Ran.clear();
        bool handled = false;
        emit form.Tip->HotSpotClick("RequestFill", &handled);
        QVERIFY(handled);
        QCOMPARE(form.Ran, std::vector<std::string>{"RequestFill"});
    }

    void aFailingHandlerEndsAtTheErrorDisplay()
    {
        WriteEntities({{"ALFA", {}}, {"BETA", {}}}, 1);
        TFailingForm form;
        // Each road into a handler: the action, the task panel's link, the
        // entity box (whose save fails once ENTITY.DAT cannot be written).
        form.FileNew->trigger();
        bool handled = false;
        emit form.Tip->HotSpotClick("RequestFill", &handled);
        fs::remove(File("ENTITY.DAT"));
        fs::create_directory(File("ENTITY.DAT"));
        form.cbxEntity->setCurrentIndex(1);
        emit form.cbxEntity->activated(1);
        const auto errors = TPrompts::Texts(TPromptKind::pkError);
        QCOMPARE(errors.size(), std::size_t(3));
        QCOMPARE(errors[0], std::string("disco cheio ao criar"));
        QCOMPARE(errors[1], std::string("disco cheio ao preencher"));
        QVERIFY(!errors[2].empty());
        QVERIFY(handled);
        form.SkipEntitySave = -1;
    }

    void shortcutsGoToTheFirstMenuEntryThatCarriesThem()
    {
        WriteEntities({{"ALFA", {"[General]", "MasterKey=" + M1}}}, 1);
        TRecordingForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.FileDisk->isEnabled());
        QVERIFY(form.RequestRemove->isEnabled());
        QVERIFY(form.RequestRemove->text().endsWith("\tCtrl+D"));
        QVERIFY(form.RequestRemove->shortcut().isEmpty());
        QTest::keyClick(&form, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(form.Ran.empty());
        QVERIFY(form.FileImport->isEnabled());
        QVERIFY(form.FileImport->associatedObjects().size() == 1);  // the window only, no menu
        QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form.Ran, (std::vector<std::string>{"FileImport", "FileNew"}));
        form.FileImport->setEnabled(false);
        QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(form.Ran.size(), std::size_t(2));
        form.SkipEntitySave = -1;
    }

    // A key as the keyboard sends it: to the open menu, else to the control
    // that has the focus, else to the active window.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
        QCoreApplication::processEvents();
    }

    // The window manager gives the main window back the keyboard once the
    // window over it has closed; the offscreen platform leaves that to us.
    static void BackToTheFront(QWidget& window)
    {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // Whether the bar draws the title highlighted, as it does for a title
    // whose menu is open.
    static bool Highlighted(QMenuBar* bar, QAction* title)
    {
        const QRect place = bar->actionGeometry(title);
        const QImage image = bar->grab().toImage();
        const QColor highlight = bar->palette().color(QPalette::Highlight);
        int hits = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            hits += image.pixelColor(place.left() + 2, y) == highlight ? 1 : 0;
        return hits > place.height() / 2;
    }

    // Once a menu has closed, and once a window has opened over the main
    // one, plain letters typed in the main window open no menu and run no
    // entry ("a" then "s" would end the program); Alt+letter opens its menu.
    // Alt alone gives the bar the keyboard, with its title highlighted, until
    // a window opens.
    void plainLettersReachNoMenuOnceTheBarHasGivenTheKeyboardBack()
    {
        TWindowOverForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QMenuBar* bar = form.menuBar();
        auto* file = form.findChild<QMenu*>("MenuFile");
        QSignalSpy exits(form.FileExit, &QAction::triggered);
        const auto lettersDoNothing = [&] {
            for (Qt::Key key : {Qt::Key_A, Qt::Key_S, Qt::Key_R}) {
                Press(key);
                QVERIFY(QApplication::activePopupWidget() == nullptr);
            }
            QVERIFY(!bar->hasFocus());
            QVERIFY(bar->activeAction() == nullptr);
            QCOMPARE(exits.count(), 0);
            QVERIFY(form.isVisible());
        };
        for (int round = 0; round < 2; ++round) {
            Press(Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(file->isVisible());
            Press(Qt::Key_Escape);
            QTRY_VERIFY(!file->isVisible());
            lettersDoNothing();
            Press(Qt::Key_E, Qt::ControlModifier);
            QCOMPARE(form.Opened, 2 * round + 1);
            BackToTheFront(form);
            lettersDoNothing();

            Press(Qt::Key_Alt);
            QVERIFY(bar->hasFocus());
            QCOMPARE(bar->activeAction(), file->menuAction());
            QVERIFY(Highlighted(bar, file->menuAction()));
            Press(Qt::Key_E, Qt::ControlModifier);
            QCOMPARE(form.Opened, 2 * round + 2);
            BackToTheFront(form);
            QVERIFY(!Highlighted(bar, file->menuAction()));
            lettersDoNothing();
        }
        // In the state Alt alone gives, a letter is its title's mnemonic.
        Press(Qt::Key_Alt);
        Press(Qt::Key_A);
        QTRY_VERIFY(file->isVisible());
        Press(Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        lettersDoNothing();
        form.SkipEntitySave = -1;
    }

    void menusHoldTheirEntriesInOrder()
    {
        TForm1 form;
        auto names = [](QMenu* menu) {
            QStringList list;
            for (QAction* a : menu->actions())
                list << (a->isSeparator() ? QString("-") : a->objectName());
            return list;
        };
        const QList<QAction*> top = form.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]->text(), QString("&Arquivo"));
        QCOMPARE(top[1]->text(), QString::fromUtf8("&Requisição"));
        QCOMPARE(top[2]->text(), QString("&?"));
        QCOMPARE(names(top[0]->menu()), QStringList({"FileNew", "FileRemove", "FileRename", "FileDisk", "-",
                                                     "FileBackup", "-", "FileDeal", "-",
                                                     "FileExit"}));
        QCOMPARE(names(top[1]->menu()),
                 QStringList({"RequestAdd", "RequestFill", "RequestRemove", "RequestSend", "-", "RequestReceive"}));
        QCOMPARE(names(top[2]->menu()), QStringList({"HelpTopics", "HelpHow", "-", "HelpAbout"}));
        QCOMPARE(names(form.PopupMenu), QStringList({"FileNew", "-", "FileRemove", "FileRename", "-", "FileDisk"}));
        QCOMPARE(form.FileBackup->text(), QString::fromUtf8("Cópia de Segurança"));
        QCOMPARE(form.HelpTopics->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(form.FileRemove->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    }

    void helpActionsOpenTheirTopics()
    {
        TForm1 form;
        TPublicData data;
        THelp* help = PublicData->HelpWin;
        form.HelpHow->trigger();
        QCOMPARE(help->CurrentTopic(), std::string("how.htm"));
        QVERIFY(help->Visible());
        help->SetVisible(false);
        form.HelpTopics->trigger();
        QCOMPARE(help->CurrentTopic(), std::string("index.htm"));
        QVERIFY(help->Visible());
        // About opens modally over the main window and closes with OK.
        QString aboutTitle;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            aboutTitle = modal->windowTitle();
            modal->findChild<QPushButton*>("ButtonOK")->click();
        });
        form.HelpAbout->trigger();
        QCOMPARE(aboutTitle, QString("Sobre o Velsora Ambivar"));
        // The password dialog's help leaves the dialog open.
        TFrmPwd dialog(&form);
        dialog.BuildControls(0);
        dialog.show();
        dialog.ButtonHelp->click();
        QCOMPARE(help->CurrentTopic(), std::string("pwd.htm"));
        QVERIFY(dialog.isVisible());
        form.SkipEntitySave = -1;
    }

    void removingEntitiesLeavesNoDanglingSelection()
    {
        WriteThreeEntities(1);
        TForm1 form;
        TRequestFile* third = Users->GetStorage(3);
        // Removing another entity keeps the current ones.
        CurrentStorage = third;
        CurrentUser = Users->GetUser(3);
        CurrentView = Views->GetView(3);
        TCustomView* thirdView = CurrentView;
        Users->RemoveEntity(1);
        QCOMPARE(CurrentStorage, third);
        QCOMPARE(CurrentView, thirdView);
        QCOMPARE(Views->GetView(2), thirdView);
        // Removing the current one clears all three.
        Users->RemoveEntity(2);
        QVERIFY(CurrentStorage == nullptr);
        QVERIFY(CurrentUser == nullptr);
        QVERIFY(CurrentView == nullptr);
        QCOMPARE(Views->Count(), 1);
        Users->RemoveEntity(1);
        form.RefreshEntities();
        QCOMPARE(form.cbxEntity->count(), 0);
        QCOMPARE(form.cbxEntity->currentIndex(), -1);
        QCOMPARE(Enabled(form), std::string("-----------"));
        QCOMPARE(form.TaskPage(), 65198);
    }

    // A start writes only the data files not already in their written form:
    // the others keep their bytes, inode and time, however often the program
    // starts. The rewritten ones end in the written form.
    void startUpRewritesOnlyFilesNotInTheirWrittenForm_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rewritten");
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("LF line ends in a storage file") << "lf STORAGE.1.DAT" << QStringList{"STORAGE.1.DAT"};
        QTest::newRow("LF line ends in the active storage file") << "lf STORAGE.2.DAT" << QStringList{"STORAGE.2.DAT"};
        QTest::newRow("LF line ends in the entity file") << "lf ENTITY.DAT" << QStringList{"ENTITY.DAT"};
        QTest::newRow("a missing storage file") << "remove STORAGE.3.DAT" << QStringList{"STORAGE.3.DAT"};
        QTest::newRow("an active index past the list") << "active 9" << QStringList{"ENTITY.DAT"};
    }
    void startUpRewritesOnlyFilesNotInTheirWrittenForm()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, rewritten);
        WriteThreeEntities(2);
        const char* const names[] = {"ENTITY.DAT", "STORAGE.1.DAT", "STORAGE.2.DAT", "STORAGE.3.DAT"};
        for (const char* name : names)
            TRequestFile(File(name).string()).SaveToDisk();
        const std::string what = change.section(' ', 0, 0).toStdString();
        const fs::path target = File(change.section(' ', 1).toStdString());
        if (what == "lf") {
            std::string text = ReadAll(target);
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
                text.erase(at, 1);
            std::ofstream(target, std::ios::binary) << text;
        } else if (what == "remove") {
            fs::remove(target);
        } else if (what == "active") {
            TRequestFile entity(File("ENTITY.DAT").string());
            entity.WriteString("General", "ActiveIndex", change.section(' ', 1).toStdString());
            entity.SaveToDisk();
        }
        struct TState {
            std::string Bytes;
            ino_t Inode = 0;
            timespec Modified {};
        };
        auto state = [&](const char* name) {
            TState st;
            struct stat info {};
            if (::stat(File(name).c_str(), &info) == 0) {
                st.Bytes = ReadAll(File(name));
                st.Inode = info.st_ino;
                st.Modified = info.st_mtim;
            }
            return st;
        };
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        std::map<std::string, TState> before;
        for (const char* name : names) {
            ::utimensat(AT_FDCWD, File(name).c_str(), old, 0);
            before[name] = state(name);
        }

        TForm1 form;
        QVERIFY(!form.StartupFailed);
        for (const char* name : names) {
            const TState now = state(name);
            if (rewritten.contains(name)) {
                QVERIFY2(now.Inode != before[name].Inode, name);
                QCOMPARE(now.Bytes, TRequestFile(File(name).string()).Text());
            } else {
                QVERIFY2(now.Bytes == before[name].Bytes, name);
                QVERIFY2(now.Inode == before[name].Inode, name);
                QVERIFY2(now.Modified.tv_sec == old[1].tv_sec && now.Modified.tv_nsec == 0, name);
            }
        }
        QCOMPARE(TRequestFile(File("ENTITY.DAT").string()).ReadInt("General", "ActiveIndex", 0),
                 what == "active" ? 1 : 2);
        QCOMPARE(EntryNames(Folder.string()), std::vector<std::string>(std::begin(names), std::end(names)));
    }

    void shutDownWritesAccordingToTheFlags_data()
    {
        QTest::addColumn<bool>("startupFailed");
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("written");
        QTest::newRow("normal exit") << false << 0 << true;
        QTest::newRow("after a restore") << false << -1 << false;
        QTest::newRow("any other skip value") << false << 7 << false;
        QTest::newRow("failed start") << true << 0 << false;
        QTest::newRow("failed start and restore") << true << -1 << false;
    }
    void shutDownWritesAccordingToTheFlags()
    {
        QFETCH(bool, startupFailed);
        QFETCH(int, skip);
        QFETCH(bool, written);
        WriteThreeEntities(3);
        std::map<std::string, std::string> before;
        {
            TForm1 form;
            for (const char* name : {"ENTITY.DAT", "STORAGE.1.DAT", "STORAGE.2.DAT", "STORAGE.3.DAT"})
                before[name] = ReadAll(File(name));
            // Changes in memory that only shut-down would save.
            EntityFile->WriteInt("General", "Count", 99);
            form.StartupFailed = startupFailed;
            form.SkipEntitySave = skip;
        }
        for (const auto& [name, bytes] : before) {
            if (!written) {
                QCOMPARE(ReadAll(File(name)), bytes);
                continue;
            }
            const std::string now = ReadAll(File(name));
            if (name == "ENTITY.DAT") {
                TRequestFile entity(File(name).string());
                QCOMPARE(entity.ReadString("General", "Count", ""), std::string("3"));
                QCOMPARE(entity.ReadString("General", "CountAll", ""), std::string("3"));
                QCOMPARE(entity.ReadString("General", "ActiveIndex", ""), std::string("3"));
            } else {
                // The fingerprint of the text exactly as it stood before.
                QCOMPARE(now, bytes + "[Fingerprint]\r\nValue=" + HashString(bytes) + "\r\n\r\n");
            }
        }
        QVERIFY(TPrompts::Texts(TPromptKind::pkMessage).empty());
    }

    void aSecondExitFingerprintsTheFirstFingerprint()
    {
        WriteEntities({{"ALFA", {"[General]", "Request=1"}}}, 1);
        { TForm1 form; }
        const std::string first = ReadAll(File("STORAGE.1.DAT"));
        QVERIFY(first.find("[Fingerprint]") != std::string::npos);
        { TForm1 form; }
        const std::string second = ReadAll(File("STORAGE.1.DAT"));
        const std::string value = TRequestFile(File("STORAGE.1.DAT").string()).ReadString("Fingerprint", "Value", "");
        QCOMPARE(value, HashString(first));
        QCOMPARE(value.size(), std::size_t(32));
        QCOMPARE(QString::fromStdString(value).toUpper().toStdString(), value);
        // The value was replaced in place, the section is still the last one.
        QCOMPARE(second.substr(0, first.find("Value=")), first.substr(0, first.find("Value=")));
    }

    void aFailedSaveAtShutDownIsReported_data()
    {
        QTest::addColumn<bool>("folderFlushFails");
        QTest::newRow("the storage file cannot be written") << false;
        // The saves take their names, but the names do not reach the device.
        QTest::newRow("the folder cannot be flushed") << true;
    }
    void aFailedSaveAtShutDownIsReported()
    {
        QFETCH(bool, folderFlushFails);
        WriteEntities({{"ALFA", {}}}, 1);
        std::optional<TFailingFolderFlush> failing;
        {
            TForm1 form;
            if (folderFlushFails) {
                failing.emplace();
            } else {
                // The storage file's folder is gone, so it cannot be written.
                fs::remove(File("STORAGE.1.DAT"));
                fs::create_directory(File("STORAGE.1.DAT"));
            }
        }
        const auto messages = TPrompts::Texts(TPromptKind::pkMessage);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].substr(0, LoadStr(65206).size()), LoadStr(65206));
        QVERIFY(messages[0].size() > LoadStr(65206).size());
        if (folderFlushFails)
            QCOMPARE(messages[0], LoadStr(65206) + "Cannot write file \"" + File("STORAGE.1.DAT").string() + "\". " +
                                      SysErrorMessage(EIO));
    }

    void mainRoutineStartsTheRestartProgramOnlyForFlagOne_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("byExitAction");
        QTest::newRow("no restore") << 0 << false << true;
        QTest::newRow("after a restore") << 1 << true << true;
        QTest::newRow("after a restore, close button") << 1 << true << false;
        QTest::newRow("two") << 2 << false << false;
        QTest::newRow("minus one") << -1 << false << true;
    }
    void mainRoutineStartsTheRestartProgramOnlyForFlagOne()
    {
        QFETCH(int, flag);
        QFETCH(bool, started);
        QFETCH(bool, byExitAction);
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        std::vector<std::pair<std::string, std::string>> starts;
        bool entityFileExistedAtStart = true;
        SetShellLauncher([&](const std::string& file, const std::string& folder) {
            starts.emplace_back(file, folder);
            entityFileExistedAtStart = fs::exists(File("ENTITY.DAT"));
        });
        bool wasShown = false;
        QTimer::singleShot(0, [&] {
            QVERIFY(Form1 != nullptr);
            wasShown = Form1->isVisible();
            application->SetTag(flag);
            if (byExitAction)
                Form1->FileExit->trigger();
            else
                Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        QVERIFY(wasShown);
        QVERIFY(Form1 == nullptr);
        QCOMPARE(starts.size(), std::size_t(started ? 1 : 0));
        if (started) {
            QCOMPARE(starts[0].first, Folder.string() + "/Brontel");
            QCOMPARE(starts[0].second, Folder.string() + "/");
            // Started before the main window's destruction wrote the entity file.
            QVERIFY(!entityFileExistedAtStart);
        }
        QVERIFY(fs::exists(File("ENTITY.DAT")));
        application->SetTag(0);
    }

    // A save killed before its rename left its new copy, and a kill during
    // "Novo", "Enviar" or "Receber" a temporary key file: the next start
    // overwrites and deletes both before the main window reads the data
    // files, which stay as they were; names that only look like them stay.
    void mainRoutineClearsWhatAKilledActionLeftBeforeItReadsTheDataFiles()
    {
        WriteThreeEntities(2);
        // In their written form, the data files are not written at the start.
        { TForm1 form; }
        WriteLines(File(".~va-save-0123456789"), {"[General]", "Request=1", "MasterKey=" + M1, "[" + M1 + "]",
                                                  "KeyFile=0011"});
        WriteLines(File(M1 + ".PRI"), {"a key file"});
        const std::vector<std::string> lookAlikes = {M1 + ".pri", ".~va-save-ABCDEFGHIJ", "MINHA.PRI"};
        for (const std::string& name : lookAlikes)
            WriteLines(File(name), {"not a leftover"});
        auto expected = FolderState();
        expected.erase(".~va-save-0123456789");
        expected.erase(M1 + ".PRI");
        std::vector<std::string> wiped;
        SetWipeStreamOpener([&](const std::string& name, unsigned mode) {
            wiped.push_back(fs::path(name).filename().string());
            return std::make_unique<TFlushedFileStream>(name, mode);
        });
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        std::map<std::string, std::string> whileRunning;
        QTimer::singleShot(0, [&] {
            whileRunning = FolderState();
            Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        SetWipeStreamOpener({});
        std::sort(wiped.begin(), wiped.end());
        QCOMPARE(wiped, (std::vector<std::string>{".~va-save-0123456789", M1 + ".PRI"}));
        // The client's own lock file is made by the start.
        whileRunning.erase(kClientLockName);
        QVERIFY(whileRunning == expected);
        for (const std::string& name : lookAlikes)
            QVERIFY2(fs::exists(File(name)), name.c_str());
        QVERIFY(TPrompts::Log().empty());
    }

    void mainRoutineTakesNoLeftoverWithoutTheFolderHeld()
    {
        // A folder at the lock file's name: no lock can be had, and another
        // client may be writing the copy and the key file right now.
        WriteThreeEntities(2);
        { TForm1 form; }
        fs::create_directory(File(kClientLockName));
        WriteLines(File(".~va-save-0123456789"), {"[General]", "Count=0"});
        WriteLines(File(M1 + ".PRI"), {"a key file"});
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        bool came = false;
        QTimer::singleShot(0, [&] {
            came = Form1 != nullptr && Form1->isVisible();
            if (Form1)
                Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        // The start went on as far as the window, and only the clean-up was
        // left out.
        QVERIFY(came);
        QVERIFY(TPrompts::Log().empty());
        QVERIFY(fs::exists(File(".~va-save-0123456789")));
        QVERIFY(fs::exists(File(M1 + ".PRI")));
        fs::remove(File(kClientLockName));
    }

    void mainRoutinePutsBackTheDataFilesOfARestoreStoppedHalfwayBeforeItReadsThem()
    {
        // Killed after it had put in place a new entity file and a storage
        // file that was not there before; the old entity file under its
        // second name, and the restore's journal naming both.
        WriteEntities({{"VELHA", {"[General]"}}}, 1);
        fs::rename(File("ENTITY.DAT"), File(".~va-aside-0123456789"));
        WriteEntities({{"NOVA", {"[General]"}}, {"NOVA DOIS", {"[General]"}}}, 1);
        WriteJournal({"2", "STORAGE.2.DAT", "", "ENTITY.DAT", ".~va-aside-0123456789"});
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        std::vector<std::string> shown;
        QTimer::singleShot(0, [&] {
            for (int position = 1; position <= Users->Count(); ++position)
                shown.push_back(Users->GetUser(position)->Razao);
            Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        QCOMPARE(shown, std::vector<std::string>{"VELHA"});
        QVERIFY(!fs::exists(File("STORAGE.2.DAT")));
        // The client's own lock file is no leftover of the restore.
        for (const auto& entry : fs::directory_iterator(Folder)) {
            const std::string name = entry.path().filename().string();
            QVERIFY2(name.rfind(".~va-", 0) != 0 || name == kClientLockName, entry.path().c_str());
        }
    }

    void mainRoutineFailsItsStartWhenAStoppedRestoreCannotBeUndone()
    {
        // Killed after it had put in place a new STORAGE.2.DAT (the live one,
        // of an entity removed since, kept aside), whose name a folder has
        // taken since: the old file cannot go back, and the client must not
        // come up on files that may be mixed.
        WriteEntities({{"VELHA", {"[General]", "Request=1"}}}, 1);
        WriteLines(File(".~va-aside-0123456789"), {"[General]", "Request=0"});
        fs::create_directory(File("STORAGE.2.DAT"));
        WriteJournal({"1", "STORAGE.2.DAT", ".~va-aside-0123456789"});
        const auto before = FolderState();

        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        TLoopProbe probe;
        bool started = false;
        SetShellLauncher([&](const std::string&, const std::string&) { started = true; });
        QCOMPARE(RunMainRoutine(*application), 0);
        probe.Timer.stop();

        QVERIFY(!probe.Ran);
        QVERIFY(!started);
        QVERIFY(Form1 == nullptr && EntityFile == nullptr && Users == nullptr);
        const auto& log = TPrompts::Log();
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(int(log[0].Kind), int(TPromptKind::pkMessage));
        QCOMPARE(log[0].Caption, std::string("Velsora Ambivar"));
        QCOMPARE(log[0].Text, LoadStr(65231) + "EInOutError - Cannot undo the stopped restore that \"" +
                                  File(".~va-journal").string() + "\" records: cannot put \"" +
                                  File(".~va-aside-0123456789").string() + "\" back as \"" +
                                  File("STORAGE.2.DAT").string() + "\". Is a directory");
        // The journal and the old file stay for the next start; nothing
        // else is written but the client's own lock file.
        auto after = FolderState();
        after.erase(kClientLockName);
        QVERIFY(after == before);

        // Once the folder is out of the way, the next start puts the old
        // file back and comes up.
        fs::remove(File("STORAGE.2.DAT"));
        TPrompts::Reset();
        bool came = false;
        QTimer::singleShot(0, [&] {
            came = Form1 != nullptr && Form1->isVisible();
            Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        QVERIFY(came);
        QCOMPARE(ReadAll(File("STORAGE.2.DAT")), std::string("[General]\r\nRequest=0\r\n"));
        QVERIFY(!fs::exists(File(".~va-journal")));
        QVERIFY(!fs::exists(File(".~va-aside-0123456789")));
        QVERIFY(TPrompts::Log().empty());
    }

    void mainRoutineEndsAfterItsNoticeWhileAnotherClientHoldsTheFolder()
    {
        // A restore's journal and its old entity file as well: the recovery
        // would put them back, and it belongs to the client that holds the
        // folder, not to this one.
        WriteThreeEntities(2);
        WriteLines(File(".~va-aside-0123456789"), {"[General]", "Count=0"});
        // What a killed save left is that client's as well.
        WriteLines(File(".~va-save-0123456789"), {"[General]", "Count=0"});
        WriteJournal({"1", "ENTITY.DAT", ".~va-aside-0123456789"});
        const TClientLock other(Folder.string(), std::chrono::milliseconds(0));
        QVERIFY(other.Held());
        const auto before = FolderState();

        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        TLoopProbe probe;
        bool started = false;
        SetShellLauncher([&](const std::string&, const std::string&) { started = true; });
        QElapsedTimer clock;
        clock.start();
        const int exitCode = RunMainRoutine(*application);
        const qint64 took = clock.elapsed();
        probe.Timer.stop();

        QCOMPARE(exitCode, 0);
        // The user's second start says so at once, after a moment's wait
        // for a client that is just ending.
        QVERIFY2(took < 2000, QByteArray::number(took));
        QVERIFY(!probe.Ran);
        QVERIFY(!started);
        QVERIFY(Form1 == nullptr && EntityFile == nullptr && Users == nullptr);
        const auto& log = TPrompts::Log();
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(int(log[0].Kind), int(TPromptKind::pkMessage));
        QCOMPARE(log[0].Text, std::string("Outra c\xF3pia desta aplica\xE7\xE3o j\xE1 est\xE1 em execu\xE7\xE3o com os mesmos "
                                          "arquivos de dados. Esta c\xF3pia ser\xE1 imediatamente terminada."));
        QCOMPARE(log[0].Caption, std::string("Velsora Ambivar"));
        QVERIFY(FolderState() == before);
    }

    void mainRoutineHoldsTheFolderUntilItsEnd()
    {
        WriteThreeEntities(1);
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        bool busyWhileRunning = false;
        qint64 refusedAfter = 0;
        QTimer::singleShot(0, [&] {
            // Running, the client is not marked as ending for a restart.
            QElapsedTimer clock;
            clock.start();
            busyWhileRunning = TClientLock(Folder.string(), std::chrono::milliseconds(0), std::chrono::seconds(5)).Busy();
            refusedAfter = clock.elapsed();
            Form1->close();
        });
        QCOMPARE(RunMainRoutine(*application), 0);
        QVERIFY(busyWhileRunning);
        QVERIFY2(refusedAfter < 1000, QByteArray::number(refusedAfter));
        QVERIFY(TClientLock(Folder.string(), std::chrono::milliseconds(0)).Held());
        QVERIFY(TPrompts::Log().empty());
    }

    void mainRoutineAfterAFailedStartShowsNothing()
    {
        WriteThreeEntities(1);
        const int lock = ::open(File("ENTITY.DAT").c_str(), O_RDWR);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
        auto* application = static_cast<TApplication*>(QCoreApplication::instance());
        TLoopProbe probe;
        bool started = false;
        SetShellLauncher([&](const std::string&, const std::string&) { started = true; });
        QCOMPARE(RunMainRoutine(*application), 0);
        probe.Timer.stop();
        ::close(lock);
        QVERIFY(!probe.Ran);
        QVERIFY(!started);
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage).size(), std::size_t(1));
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
