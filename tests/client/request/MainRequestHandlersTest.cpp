// The main window's "Convênio" and "Enviar" as the menus and the task panel's
// links run them: the agreement window opens for an entity of any profile but
// "04", and nothing runs without an active entity.
#include <filesystem>

#include <QTest>
#include <QTimer>

#include "Application.h"
#include "FakeWorkspace.h"
#include "FrmContrato.h"
#include "MainCli.h"
#include "RSAManager.h"

namespace fs = std::filesystem;

// Qt Test runs init before each slot and cleanup after it, so every slot gets a new temporary
// program folder holding the agreement text, with scripted prompts turned on.
class MainRequestHandlersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTempFolder> Dir;

    // Runs the handler; a window that opens is noted and closed.
    static bool OpensAgreement(const std::function<void()>& handler)
    {
        bool opened = false;
        // A zero-delay timer fires only once an event loop turns. That happens inside the window's
        // modal loop if the handler opens one; otherwise it fires at processEvents, where
        // FrmContrato is null and opened stays false.
        QTimer::singleShot(0, [&opened] {
            if (FrmContrato != nullptr) {
                opened = FrmContrato->AgreementLoaded();
                // Rejecting ends the modal loop, so the handler can return.
                FrmContrato->reject();
            }
        });
        handler();
        QCoreApplication::processEvents();
        return opened;
    }

private slots:
    void initTestCase()
    {
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetApplicationTitle("Velsora Ambivar");
    }
    void cleanupTestCase() { RSAManagerFinalize(); }
    void init()
    {
        Dir = std::make_unique<TTempFolder>();
        SetProgramFolder(Dir->Path());
        // The agreement text that the deal action loads from the program folder.
        fs::copy_file(std::string(VA_AGREEMENT_DATA) + "/ConvEmpr.rtf", Dir->File("ConvEmpr.rtf"));
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        // Every scripted answer must have been taken by the slot that queued it.
        QVERIFY(TPrompts::PendingAnswers() == 0);
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
        Dir.reset();
    }

    void theAgreementOpensUnlessTheProfileIsFour()
    {
        for (const char* profile : {"01", "04"}) {
            // The entity files are rewritten on each pass, and the profile is then overwritten, so
            // the two passes differ only in the profile.
            WriteEntityFiles(Dir->Path(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}}}, 1);
            {
                TRequestFile entity(Dir->File("ENTITY.DAT"));
                entity.WriteString("Entity1", "Profile", profile);
                entity.SaveToDisk();
            }
            TForm1 form;
            QVERIFY(!form.StartupFailed);
            const bool opened = OpensAgreement([&form] { form.FileDealExecute(); });
            QCOMPARE(opened, std::string(profile) != "04");
            // AgreementFile is set only when the window opens.
            QCOMPARE(form.AgreementFile, std::string(profile) != "04" ? Dir->File("ConvEmpr.rtf") : "");
            QVERIFY(FrmContrato == nullptr);
        }
    }

    void withoutAnEntityNothingRuns()
    {
        TForm1 form;
        QVERIFY(!OpensAgreement([&form] { form.FileDealExecute(); }));
        // Both spellings of the link are tried; with no active entity none of the calls may show
        // any prompt.
        form.TipHotSpotClick("RequestSend");
        form.TipHotSpotClick("requestsend");
        form.RequestSendExecute();
        QVERIFY(TPrompts::Log().empty());
    }
};

QTEST_MAIN(MainRequestHandlersTest)
#include "MainRequestHandlersTest.moc"
