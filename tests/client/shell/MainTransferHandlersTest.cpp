// The main window's "Exportar" and "Importar" as its hidden actions run them:
// the export enables "Receber", Ctrl+I imports into the entity shown, and
// the list view shows what came in; neither saves the storage file.
#include <filesystem>

#include <QTest>

#include "Application.h"
#include "FakeWorkspace.h"
#include "MainCli.h"
#include "RSAManager.h"
#include "Registry.h"
#include "StringTable.h"
#include "TransferFixture.h"

#include <QComboBox>

namespace fs = std::filesystem;

class MainTransferHandlersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTempFolder> Dir;

    // Two entities of one legal name, each holding its certificates.
    void WriteEntities(const std::vector<TPlainCert>& first, const std::vector<TPlainCert>& second)
    {
        WriteEntityFiles(Dir->Path(),
                         {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "111"}},
                          {"ACME LTDA", "11444777000161", "01", true, {"ANA", "111"}}},
                         1);
        for (const auto& [n, certs] : {std::pair{1, first}, std::pair{2, second}}) {
            TRequestFile storage(Dir->File("STORAGE." + std::to_string(n) + ".DAT"));
            for (const TPlainCert& c : certs)
                Hold(storage, c);
            storage.SaveToDisk();
        }
    }
    static std::vector<std::pair<std::string, int>> Items(TCustomView* view)
    {
        std::vector<std::pair<std::string, int>> items;
        for (int row = 0; row < view->count(); ++row)
            items.emplace_back(view->Item(row)->Caption(), view->Item(row)->ImageIndex());
        return items;
    }
    static std::vector<std::string> Messages() { return TPrompts::Texts(TPromptKind::pkMessage); }

private slots:
    void initTestCase()
    {
        SetApplicationTitle("Velsora Ambivar");
    }
    void init()
    {
        Dir = std::make_unique<TTempFolder>();
        SetProgramFolder(Dir->Path());
        SetRegistryRoot(Dir->File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        QVERIFY(TPrompts::PendingAnswers() == 0);
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        RSAManagerFinalize();
        SetRegistryRoot("");
        SetProgramFolder("");
        Dir.reset();
    }

    void exportThenImportIntoTheOtherEntity()
    {
        // k1's signed version comes back below: its key file must be one the
        // kit reads, of the same key pair.
        const TPlainCert m1 = MakeCert(1), k1 = MakeSealedCert(2), m2 = MakeCert(3);
        WriteEntities({m1, k1}, {m2});
        const std::string second = ReadFileBytes(Dir->File("STORAGE.2.DAT"));
        TForm1 form;
        QVERIFY(!form.StartupFailed);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.RequestReceive->isEnabled());

        TPrompts::ScriptNextFileName(Dir->File("lote"));
        form.FileExport->trigger();
        QCOMPARE(Messages().size(), std::size_t(1));
        QVERIFY(fs::is_regular_file(Dir->File("lote.CRT")));
        QVERIFY(form.RequestReceive->isEnabled());
        QCOMPARE(::CurrentStorage->ReadString("RequestReference", "01", ""), k1.Id);

        form.cbxEntity->setCurrentIndex(1);
        emit form.cbxEntity->activated(1);
        TPrompts::ScriptNextFileName(Dir->File("lote.CRT"));
        QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(Messages().size(), std::size_t(1));
        QCOMPARE(Items(::CurrentView),
                 (std::vector<std::pair<std::string, int>>{{m2.Name, 0}, {m1.Name, 0}, {k1.Name, 0}}));
        QCOMPARE(::CurrentView->Item(2)->Id, k1.Id);
        QVERIFY(::CurrentView->updatesEnabled());
        QCOMPARE(::CurrentStorage->ReadString("General", "Keys", ""), m1.Id + "," + k1.Id);
        QCOMPARE(ReadFileBytes(Dir->File("STORAGE.2.DAT")), second);

        // A signed version of a held certificate, under another name: its
        // own item shows it, whatever the other items are called.
        TPlainCert renamed = k1;
        renamed.Name = m2.Name;
        renamed.KeyFile = AnotherKeyFileOf(k1);
        TTempFolder in;
        in.Write("assinado.CRT", ExportFileText(k1.Id, {{renamed, true}}));
        TPrompts::ScriptNextFileName(in.File("assinado.CRT"));
        form.FileImport->trigger();
        QCOMPARE(Messages().size(), std::size_t(1));
        QCOMPARE(Items(::CurrentView),
                 (std::vector<std::pair<std::string, int>>{{m2.Name, 0}, {m1.Name, 0}, {m2.Name, 1}}));
        QCOMPARE(::CurrentView->Item(2)->Id, k1.Id);
        form.SkipEntitySave = -1;
    }
};

QTEST_MAIN(MainTransferHandlersTest)
#include "MainTransferHandlersTest.moc"
