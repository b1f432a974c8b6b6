// The main window's "Convênio", "Enviar", "Receber" and "Criar Disquete" as
// the menus and the task panel's links run them: the agreement window opens
// for an entity of any profile but "04", and nothing runs without an active
// entity.
#include <filesystem>

#include <QTest>
#include <QTimer>

#include "Application.h"
#include "DriveA.h"
#include "FakeWorkspace.h"
#include "FrmContrato.h"
#include "KeyFilePwd.h"
#include "MainCli.h"
#include "RSAManager.h"
#include "RequestFixture.h"
#include "StringTable.h"
#include "Views.h"

namespace fs = std::filesystem;

// A Qt test object: each private slot is a test, with init and cleanup run around every test and
// initTestCase and cleanupTestCase once around them all.
class MainRequestHandlersTest : public QObject {
    Q_OBJECT

private:
    // A fresh temporary folder for each test, made in init and dropped in cleanup; it serves as
    // the program folder.
    std::unique_ptr<TTempFolder> Dir;

    // Runs the handler; a window that opens is noted and closed.
    static bool OpensAgreement(const std::function<void()>& handler)
    {
        bool opened = false;
        // A zero-delay timer runs inside the modal loop the handler starts, so the check sees the
        // open window and rejecting it lets handler() return; when no window opens, FrmContrato is
        // null and opened stays false.
        QTimer::singleShot(0, [&opened] {
            if (FrmContrato != nullptr) {
                opened = FrmContrato->AgreementLoaded();
                FrmContrato->reject();
            }
        });
        handler();
        // Fires the queued check when no modal loop ran, so it never outlives the captured local
        // opened.
        QCoreApplication::processEvents();
        return opened;
    }

private slots:
    void initTestCase()
    {
        // Started once for all tests and ended in cleanupTestCase.
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetApplicationTitle("Velsora Ambivar");
    }
    void cleanupTestCase() { RSAManagerFinalize(); }
    void init()
    {
        Dir = std::make_unique<TTempFolder>();
        SetProgramFolder(Dir->Path());
        // The handler is expected to point AgreementFile at this copy in the program folder.
        fs::copy_file(std::string(VA_AGREEMENT_DATA) + "/ConvEmpr.rtf", Dir->File("ConvEmpr.rtf"));
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        // Every answer a test scripted must have been used by its handler.
        QVERIFY(TPrompts::PendingAnswers() == 0);
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
        Dir.reset();
    }

    void theAgreementOpensUnlessTheProfileIsFour()
    {
        for (const char* profile : {"01", "04"}) {
            // Each round rewrites the entity files, then overwrites Entity1's Profile, so "01" and
            // "04" differ only there.
            WriteEntityFiles(Dir->Path(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}}}, 1);
            {
                TRequestFile entity(Dir->File("ENTITY.DAT"));
                entity.WriteString("Entity1", "Profile", profile);
                entity.SaveToDisk();
            }
            // Built after the files are written, since the form reads them when constructed.
            TForm1 form;
            QVERIFY(!form.StartupFailed);
            const bool opened = OpensAgreement([&form] { form.FileDealExecute(); });
            // Profile "01" opens the window and sets AgreementFile to the copy; "04" opens nothing
            // and leaves it empty.
            QCOMPARE(opened, std::string(profile) != "04");
            QCOMPARE(form.AgreementFile, std::string(profile) != "04" ? Dir->File("ConvEmpr.rtf") : "");
            // The window is gone once rejected, so the next round starts without one.
            QVERIFY(FrmContrato == nullptr);
        }
    }

    void withoutAnEntityNothingRuns()
    {
        // No entity files were written, so this form has no active entity.
        TForm1 form;
        QVERIFY(!OpensAgreement([&form] { form.FileDealExecute(); }));
        // Mixed-case names check that links match without regard to case.
        for (const char* link : {"RequestSend", "requestsend", "RequestReceive", "FileDisk", "filedisk"})
            form.TipHotSpotClick(link);
        form.RequestSendExecute();
        form.RequestReceiveExecute();
        form.FileDiskExecute();
        // An empty log means no handler showed even a message.
        QVERIFY(TPrompts::Log().empty());
    }

    // A kit failure while the password is changed reaches the general error
    // display, with the password dialog, the medium and the cursor released;
    // the key file stays on the diskette and the certificate in the list.
    void aKitFailureOnTheKeyDisketteReachesTheErrorDisplay()
    {
        const TStoredCertificate& c = KitCertificate(0);
        SetProgramFolder(Dir->Path());
        SetRegistryRoot(Dir->File("registry"));
        TScopedEnvironment drive("VA_DRIVE_A", Dir->File("drive"));
        fs::create_directories(Dir->File("drive"));
        WriteEntityFiles(Dir->Path(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}}}, 1);
        std::string damaged = HexToStr(c.KeyFileHex);
        // One byte at offset 600 is flipped with 0x5A, so the kit fails on this key file.
        damaged[600] = static_cast<char>(damaged[600] ^ 0x5A);
        {
            TRequestFile storage(Dir->File("STORAGE.1.DAT"));
            storage.WriteString("General", "MasterKey", c.Id);
            // With both request flags set and the certificate signed, FileDisk is enabled, as the
            // check below needs.
            storage.WriteString("General", "RequestSent", "1");
            storage.WriteString("General", "RequestReceived", "1");
            storage.WriteString(c.Id, "PublicKey", c.PublicKeyHex);
            storage.WriteString(c.Id, "Info", c.InfoHex);
            storage.WriteString(c.Id, "KeyFile", StrToHex(damaged));
            storage.WriteString(c.Id, "Name", "CERT");
            storage.WriteString(c.Id, "Signed", "1");
            storage.SaveToDisk();
        }
        TForm1 form;
        QVERIFY(!form.StartupFailed);
        form.show();
        QVERIFY(form.FileDisk->isEnabled());
        // Selects the only certificate, the one FileDisk works on.
        CurrentView->setCurrentItem(CurrentView->Item(0));
        // Answers are used in order: the dialog's OK, the key file's name, then the old and new
        // passwords.
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextFileName(DriveFolder() + "CERT.PRI");
        TPrompts::ScriptNextPassword(KitPassword, "NOVASENHA11");
        form.FileDisk->trigger();

        const std::vector<std::string> errors = TPrompts::Texts(TPromptKind::pkError);
        QCOMPARE(errors.size(), std::size_t(1));
        // rfind at position 0 tests that the error begins with string 65240.
        QCOMPARE(errors[0].rfind(LoadStr(65240), 0), std::size_t(0));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(form.findChildren<TFrmPwd*>().isEmpty());
        // The drive's key file is still the damaged bytes, so nothing was written back.
        QCOMPARE(ReadFileBytes(DriveFolder() + "CERT.PRI"), damaged);
        QCOMPARE(CurrentView->count(), 1);
        QCOMPARE(TRequestFile(Dir->File("STORAGE.1.DAT")).ReadString(c.Id, "Signed", ""), std::string("1"));
        // Reset here because cleanup does not reset the registry root.
        SetRegistryRoot("");
    }
};

QTEST_MAIN(MainRequestHandlersTest)
#include "MainRequestHandlersTest.moc"
