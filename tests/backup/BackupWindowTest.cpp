// The backup window on the offscreen platform: its controls, what it shows
// as the steps go, Cancelar while a backup runs, the hourglass, and a
// restore that raises (an archive header cut short, a damaged file-ID
// list), with every prompt scripted.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <optional>

#include "AnsiText.h"
#include "Application.h"
#include "BackupWorkspace.h"
#include "FrmBackup.h"
#include "ModalHelper.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "TempFolder.h"

namespace {

// No entity list: a backup then only archives the files it finds.
class TWindowWorkspace : public TBackupWorkspace {
public:
    // The window takes ownership of the workspace, so these pointers lead to the test's own
    // fields, which outlive it. A null pointer drops the call.
    explicit TWindowWorkspace(std::string folder) : Folder(std::move(folder)) {}
    std::string Folder;
    std::optional<int32_t>* SkipEntitySave = nullptr;
    std::optional<int>* RestartFlag = nullptr;
    int* Closes = nullptr;

    TUsersData* Users() override { return nullptr; }
    std::string ExeDir() override { return Folder; }
    void SetSkipEntitySave(int32_t value) override
    {
        if (SkipEntitySave)
            *SkipEntitySave = value;
    }
    void SetRestartFlag(int value) override
    {
        if (RestartFlag)
            *RestartFlag = value;
    }
    void CloseMainWindow() override
    {
        if (Closes)
            ++*Closes;
    }
};

// The literals hold single-byte accented characters, so they are converted through FromAnsi rather
// than read as UTF-8.
QString Ansi(const char* text)
{
    return FromAnsi(text);
}

}  // namespace

class BackupWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTempFolder> Program;
    std::unique_ptr<TTempFolder> Outside;
    std::optional<int32_t> Skip;
    std::optional<int> Restart;
    int Closes = 0;

    // Each window gets a fresh workspace wired to the test's fields, which init clears before
    // every test function.
    std::unique_ptr<TFrmBackup> NewWindow()
    {
        auto workspace = std::make_unique<TWindowWorkspace>(Program->Path());
        workspace->SkipEntitySave = &Skip;
        workspace->RestartFlag = &Restart;
        workspace->Closes = &Closes;
        return std::make_unique<TFrmBackup>(std::move(workspace));
    }

    static void ClickTab(TFrmBackup& window, int index)
    {
        // The click lands at the centre of the tab's rectangle, going through the tab bar as a
        // user would, so the tab-change handling runs.
        QTest::mouseClick(window.TabControl1, Qt::LeftButton, {}, window.TabControl1->tabRect(index).center());
    }

private slots:
    void init()
    {
        // Qt Test calls init before each test function, so every test gets empty temporary folders
        // and an empty, scripted prompt log.
        Program = std::make_unique<TTempFolder>();
        Outside = std::make_unique<TTempFolder>();
        SetProgramFolder(Program->Path());
        TPrompts::SetScripted(true);
        TPrompts::Reset();
        Skip.reset();
        Restart.reset();
        Closes = 0;
    }
    void cleanup()
    {
        // Called after each test function, undoing what init set.
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
    }

    void theWindowOpensOnCopiarWithOKDisabled()
    {
        auto window = NewWindow();
        QCOMPARE(window->windowTitle(), Ansi("C\xF3pia de Seguran\xE7" "a"));
        // Minimum equals maximum, so the window cannot be resized. The missing min/max hint
        // removes those buttons as well.
        QCOMPARE(window->size(), QSize(466, 157));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(window->TabControl1->count(), 2);
        QCOMPARE(window->TabControl1->tabText(0), QString("Copiar"));
        QCOMPARE(window->TabControl1->tabText(1), QString("Restaurar"));
        QCOMPARE(window->TabControl1->currentIndex(), 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Tab widths are checked only after the window is exposed and laid out.
        QCOMPARE(window->TabControl1->tabRect(0).width(), 80);
        QCOMPARE(window->TabControl1->tabRect(1).width(), 80);
        QVERIFY(!window->lblBackupName->isVisible());
        QVERIFY(!window->edtBackupName->isVisible());
        QCOMPARE(window->lblBackupName->text(), Ansi("Nome da C\xF3pia:"));
        QCOMPARE(window->Label6->text(), QString("Caminho:"));
        QCOMPARE(window->edtBackupPath->text(), QString());
        QCOMPARE(window->BtnProcura->text(), QString("..."));
        QCOMPARE(window->Label3->text(), Ansi("Coment\xE1rio:"));
        QCOMPARE(window->lblComment->text(), Ansi("Informe o caminho de destino para a c\xF3pia de seguran\xE7" "a."));
        QVERIFY(window->ProgressBar1->isVisible());
        QCOMPARE(window->ProgressBar1->minimum(), 0);
        QCOMPARE(window->ProgressBar1->maximum(), 100);
        QCOMPARE(window->Label1->text(), QString());
        QVERIFY(window->Label1->wordWrap());
        QCOMPARE(window->ButtonOK->text(), QString("OK"));
        QVERIFY(window->ButtonOK->isDefault());
        QVERIFY(!window->ButtonOK->isEnabled());
        QCOMPARE(window->ButtonCancel->text(), QString("Cancelar"));
        QCOMPARE(window->ButtonHelp->text(), QString("Ajuda"));
        // Every caption fits its control.
        for (QPushButton* button : {window->ButtonOK, window->ButtonCancel, window->ButtonHelp})
            QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width());
        QVERIFY(window->lblComment->fontMetrics().horizontalAdvance(window->lblComment->text()) <=
                window->lblComment->width());

        // Ajuda does nothing.
        QTest::mouseClick(window->ButtonHelp, Qt::LeftButton);
        QVERIFY(window->isVisible());
        QVERIFY(TPrompts::Log().empty());
    }

    // A button reached by Tab takes Return, and Enter on the keypad, for
    // itself; in the path's edit they press OK. Only OK makes the copy.
    void returnPressesTheFocusedButton()
    {
        // An entity file with no entities gives the backup one data file to archive.
        Program->Write("ENTITY.DAT", "[General]\r\nCount=0\r\n");
        struct TCase {
            const char* Focus;
            bool Copied;
            bool Open;
        };
        // Cancelar closes the window without copying, Ajuda leaves it open without copying, and
        // Return in the path edit acts as OK.
        const TCase cases[] = {
            {"ButtonOK", true, true},
            {"ButtonCancel", false, false},
            {"ButtonHelp", false, true},
            {"edtBackupPath", true, true},
        };
        // Every case is run for each key in PressKeys.
        for (Qt::Key key : PressKeys) {
            for (const TCase& c : cases) {
                const QByteArray row = QByteArray(c.Focus) + " " + KeyName(key);
                // The earlier row's archive is removed, so Copied reflects only this row.
                std::filesystem::remove(Outside->File("copia.bkp"));
                TPrompts::Reset();
                auto window = NewWindow();
                window->show();
                QVERIFY(QTest::qWaitForWindowActive(window.get()));
                TPrompts::ScriptNextFileName(Outside->File("copia"));
                QTest::mouseClick(window->BtnProcura, Qt::LeftButton);
                QVERIFY2(PressWithFocusOn(window->findChild<QWidget*>(c.Focus), key), row);
                QVERIFY2(std::filesystem::exists(Outside->File("copia.bkp")) == c.Copied, row);
                QVERIFY2(window->isVisible() == c.Open, row);
                QVERIFY2(TPrompts::PendingAnswers() == 0, row);
            }
        }
    }

    // Without a mouse: Tab goes from the path to "..." and on to OK; Space,
    // Return or Enter on "..." chooses the archive (and makes no copy
    // yet), then OK on the keyboard makes it. A click on "..." leaves the
    // focus where it was.
    void aBackupIsMadeWithTheKeyboardAlone_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // The keypad modifier makes this the keypad's Enter rather than a plain Enter.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void aBackupIsMadeWithTheKeyboardAlone()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Program->Write("ENTITY.DAT", "[General]\r\nCount=0\r\n");
        auto window = NewWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Presses Tab on whatever has focus and returns the widget that has focus afterwards.
        const auto tab = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        // Focus starts on the tab bar, so two Tabs reach "...".
        QCOMPARE(QApplication::focusWidget(), window->TabControl1);
        QCOMPARE(tab(), window->edtBackupPath);
        QCOMPARE(tab(), window->BtnProcura);
        TPrompts::ScriptNextFileName(Outside->File("copia"));
        QTest::keyClick(window->BtnProcura, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(TPrompts::PendingAnswers(), std::size_t{0});
        QCOMPARE(window->edtBackupPath->text(), QString::fromStdString(Outside->File("copia.bkp")));
        // Choosing the archive makes no copy yet; the name is shown completed with .bkp.
        QVERIFY(!std::filesystem::exists(Outside->File("copia.bkp")));
        QVERIFY(window->isVisible());
        // After the keyboard choice, focus is still on "...", so one more Tab reaches OK.
        QCOMPARE(QApplication::focusWidget(), window->BtnProcura);
        QCOMPARE(tab(), window->ButtonOK);
        QVERIFY(window->ButtonOK->isEnabled());
        QTest::keyClick(window->ButtonOK, Qt::Key_Return);
        QVERIFY(std::filesystem::exists(Outside->File("copia.bkp")));

        // The mouse's "..." is still a speed button.
        window->edtBackupPath->setFocus();
        TPrompts::ScriptNextFileCancel();
        QTest::mouseClick(window->BtnProcura, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), window->edtBackupPath);
    }

    void theChoicesShowInTheWindowAndWhatIsTypedDecidesTheVolumes()
    {
        auto window = NewWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        TPrompts::ScriptNextFileName(Outside->File("copia"));
        QTest::mouseClick(window->BtnProcura, Qt::LeftButton);
        QCOMPARE(window->edtBackupPath->text(), QString::fromStdString(Outside->File("copia.bkp")));
        QVERIFY(window->ButtonOK->isEnabled());

        // The cancelled restore dialog leaves the edit showing the backup path.
        TPrompts::ScriptNextFileCancel();
        ClickTab(*window, 1);
        QCOMPARE(window->TabControl1->currentIndex(), 1);
        QCOMPARE(window->lblComment->text(), Ansi("Informe o caminho de origem da c\xF3pia de seguran\xE7" "a."));
        QCOMPARE(window->edtBackupPath->text(), QString::fromStdString(Outside->File("copia.bkp")));
        TPrompts::ScriptNextFileName(Outside->File("antiga.bkp"));
        // Leaving the tab and coming back reopens the dialog, and the new choice replaces the
        // shown path. The backup choice is kept apart.
        ClickTab(*window, 0);
        ClickTab(*window, 1);
        QCOMPARE(window->edtBackupPath->text(), QString::fromStdString(Outside->File("antiga.bkp")));
        QCOMPARE(RestoreArchive, Outside->File("antiga.bkp"));
        QCOMPARE(BackupArchive, Outside->File("copia.bkp"));

        // What the user types only changes the volume decision.
        window->edtBackupPath->clear();
        QTest::keyClicks(window->edtBackupPath, "A:\\copia");
        QCOMPARE(window->Steps().BackupPath, std::string("A:\\copia"));
        QCOMPARE(BackupArchive, Outside->File("copia.bkp"));
    }

    void theBarAndTheFileNameShowOnlyWhileAnOperationRuns()
    {
        auto window = NewWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The progress handler is called directly: a name and a percentage show the bar and the
        // label, and an empty name with 100 hides the bar and clears the label.
        window->Steps().BackupFile1Progress(Program->File("STORAGE.1.DAT"), 40);
        QVERIFY(window->ProgressBar1->isVisible());
        QCOMPARE(window->ProgressBar1->value(), 40);
        QCOMPARE(window->Label1->text(), QString::fromStdString(Program->File("STORAGE.1.DAT")));
        window->Steps().BackupFile1Progress("", 100);
        QVERIFY(!window->ProgressBar1->isVisible());
        QCOMPARE(window->Label1->text(), QString());
    }

    void cancelarDuringABackupStopsItAndClosesTheWindowAfterTheMessage()
    {
        Program->Write("ENTITY.DAT", "[General]\r\nCount=0\r\n");
        std::string big;
        // Lines of growing numbers are added until the file reaches 200000 bytes, so the backup
        // runs over several chunks. The product wraps as unsigned arithmetic.
        for (int i = 0; big.size() < 200000; ++i)
            big += "K" + std::to_string(i) + "=" + std::to_string(i * 2654435761u) + "\r\n";
        Program->Write("STORAGE.1.DAT", big);
        auto window = NewWindow();
        TPrompts::ScriptNextFileName(Outside->File("copia"));
        window->Steps().BtnProcuraClick();

        bool busyWhileRunning = false;
        bool openAfterCancel = false;
        // Runs inside the running backup's event processing: it checks the wait cursor, then
        // clicks Cancelar.
        const auto cancel = [&] {
            // Inside the running backup, which lets events run after every chunk.
            QVERIFY(window->Steps().Working());
            busyWhileRunning = QApplication::overrideCursor() != nullptr &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::mouseClick(window->ButtonCancel, Qt::LeftButton);
            openAfterCancel = window->isVisible();
        };
        // The outer timer fires once the modal loop runs. It queues the cancel, then clicks OK,
        // whose backup pumps events and so runs the cancel while it works.
        QTimer::singleShot(0, window.get(), [&] {
            QTimer::singleShot(0, window.get(), cancel);
            QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        });
        QCOMPARE(window->ShowModal(), mrCancel);

        QVERIFY(busyWhileRunning);
        // The window was still open right after Cancelar; it closed only after the failure
        // message, and ShowModal returned mrCancel.
        QVERIFY(openAfterCancel);
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{"Erro ao gravar arquivo em disco !"});
        QVERIFY(!std::filesystem::exists(Outside->File("copia.bkp")));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void aRestoreThatRaisesIsShownAndTheWindowStays_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("message");
        QTest::newRow("a header cut short") << QByteArray("EC") << "Cannot read archive";
        // The file-ID list is stepped over, never restored.
        QTest::newRow("a wrong marker in the file-ID list")
            << QByteArray("\0\0\0\0" "\0\0\0\0" "\1\0\0\0" "\x09\0\0\0" "FILE:LIST" "\0\0\0\x58" "EC2\1" "\0\0\0\0"
                          "\0\0\0\0",
                          41)
            << "Invalid archive type";
    }
    void aRestoreThatRaisesIsShownAndTheWindowStays()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, message);
        // toStdString keeps the embedded zero bytes.
        Outside->Write("curta.bkp", archive.toStdString());
        auto window = NewWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        TPrompts::ScriptNextFileName(Outside->File("curta.bkp"));
        ClickTab(*window, 1);
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        // In the window, the exception ends in one error prompt with its message. No result
        // message, no restart notice, no close.
        QCOMPARE(TPrompts::Texts(TPromptKind::pkError), std::vector<std::string>{message.toStdString()});
        QVERIFY(TPrompts::Texts(TPromptKind::pkMessage).empty());
        QVERIFY(TPrompts::Texts(TPromptKind::pkQuestion).empty());
        QVERIFY(window->isVisible());
        QVERIFY(!Skip.has_value());
        QVERIFY(!Restart.has_value());
        QCOMPARE(Closes, 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before any widget is made. qExec then runs each private
    // slot as a test function, with init and cleanup around it.
    TApplication application(argc, argv);
    BackupWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BackupWindowTest.moc"
