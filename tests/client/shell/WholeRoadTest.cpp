// The whole certificate road in the real main window, with the real kit, the
// real data files in a temporary program folder and drive A: mapped to a
// temporary folder: register an entity, create two certificates, send the
// request, let the test authority answer on the diskette, take the reply in
// and write each signed key file to a key diskette under a new password.
// The key files are then checked outside the client.
//
// With VA_TEST_ARTIFACTS naming a folder, the test leaves there, after each
// step, a numbered folder with the files on the drive and the data files of
// the program folder; and passwords.txt (one line per key file written to a
// diskette: its name, the old and the new password, tab-separated) and the
// authority's public key, authority.pem.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Application.h"
#include "DriveA.h"
#include "FormatHex.h"
#include "ListItem.h"
#include "MainCli.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"
#include "Request.h"
#include "RequestAuthority.h"
#include "RequestForm.h"
#include "ScopedEnvironment.h"
#include "StringTable.h"
#include "TempFolder.h"
#include "TestAuthority.h"
#include "UsersData.h"

namespace fs = std::filesystem;

namespace {

struct TCertificatePlan {
    const char* Name;         // the name the user gives it
    const char* KeyFileName;  // what the save dialog proposes for it
    const char* Password;     // the provisional one
    const char* NewPassword;  // the one it gets on its key diskette
};

const TCertificatePlan Plan[2] = {
    {"FINANCEIRO/UM", "FINANCEIRO-UM.PRI", "SENHA2024", "NOVASENHA11"},
    {"FISCAL", "FISCAL.PRI", "OUTRASENHA9", "NOVASENHA22"},
};

std::vector<std::string> Errors()
{
    return TPrompts::Texts(TPromptKind::pkError);
}

void TypeIntoEditor(QWidget* view, const QString& text)
{
    QLineEdit* editor = nullptr;
    for (QLineEdit* child : view->findChildren<QLineEdit*>())
        if (child->isVisible())
            editor = child;
    QVERIFY2(editor != nullptr, "no caption editor open");
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FillAndAccept(TFrmRequest* form)
{
    form->EditId->setText("11222333000181");
    form->EditName->setText("ACME LTDA");
    form->EditPhone->setText("6133334444");
    form->EditAddress->setText("RUA A, 1");
    form->EditCity->setText("BRASILIA");
    form->EditZip->setText("70000000");
    form->ComboUF->setCurrentIndex(6);
    form->EdtResp->setText("ANA");
    form->EdtCpfResp->setText("52998224725");
    form->BtnAdicionar->click();
    form->ButtonOK->click();
}

std::vector<fs::path> FilesIn(const std::string& folder)
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

class WholeRoadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTempFolder> Dir;
    std::unique_ptr<TScopedEnvironment> DriveVariable;
    std::string Artifacts;
    int Step = 0;

    std::string Program() const { return Dir->File("program/"); }
    static std::string Drive() { return DriveFolder(); }

    // Mapping the drive to another folder is putting in another diskette.
    void InsertDiskette(const std::string& name)
    {
        fs::create_directories(Dir->File(name));
        ::setenv("VA_DRIVE_A", Dir->File(name).c_str(), 1);
    }

    void SaveArtifacts(const std::string& step)
    {
        ++Step;
        if (Artifacts.empty())
            return;
        const fs::path folder = fs::path(Artifacts) / ((Step < 10 ? "0" : "") + std::to_string(Step) + "-" + step);
        fs::create_directories(folder / "drive");
        fs::create_directories(folder / "program");
        for (const fs::path& file : FilesIn(Drive()))
            fs::copy_file(file, folder / "drive" / file.filename(), fs::copy_options::overwrite_existing);
        for (const fs::path& file : FilesIn(Program())) {
            const std::string name = file.filename().string();
            if (name == "ENTITY.DAT" || (name.rfind("STORAGE.", 0) == 0 && file.extension() == ".DAT"))
                fs::copy_file(file, folder / "program" / name, fs::copy_options::overwrite_existing);
        }
    }
    void WriteArtifact(const std::string& name, const std::string& text)
    {
        if (Artifacts.empty())
            return;
        fs::create_directories(Artifacts);
        std::ofstream(fs::path(Artifacts) / name, std::ios::binary | std::ios::trunc) << text;
    }

private slots:
    void initTestCase()
    {
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetApplicationTitle("Velsora Ambivar");
        if (const char* folder = std::getenv("VA_TEST_ARTIFACTS"); folder != nullptr && *folder != '\0')
            Artifacts = folder;
    }
    void cleanupTestCase() { RSAManagerFinalize(); }
    void init()
    {
        Dir = std::make_unique<TTempFolder>();
        fs::create_directories(Program());
        fs::create_directories(Dir->File("diskette-1"));
        SetProgramFolder(Program());
        SetRegistryRoot(Dir->File("registry"));
        DriveVariable = std::make_unique<TScopedEnvironment>("VA_DRIVE_A", Dir->File("diskette-1"));
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    void cleanup()
    {
        QCOMPARE(TPrompts::PendingAnswers(), std::size_t(0));
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        DriveVariable.reset();
        SetRegistryRoot("");
        SetProgramFolder("");
        Dir.reset();
    }

    void fromAnEmptyFolderToTwoKeyDiskettes()
    {
        TForm1 form;
        QVERIFY(!form.StartupFailed);
        form.show();

        // An entity.
        QTimer::singleShot(0, [] {
            auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
            QVERIFY(request != nullptr);
            FillAndAccept(request);
        });
        form.RequestAdd->trigger();
        QCOMPARE(Users->Count(), 1);
        QCOMPARE(form.TaskPage(), 65194);
        SaveArtifacts("entity");

        // Two certificates, named as they are made.
        std::string ids[2];
        for (int i = 0; i < 2; ++i) {
            TPrompts::ScriptNextPassword("", Plan[i].Password);
            form.FileNew->trigger();
            QCOMPARE(CurrentView->count(), i + 1);
            TypeIntoEditor(CurrentView, Plan[i].Name);
            ids[i] = CurrentView->Item(i)->Id;
            QCOMPARE(CurrentView->Item(i)->Caption(), std::string(Plan[i].Name));
        }
        QCOMPARE(form.TaskPage(), 65195);
        SaveArtifacts("certificates");

        // The request, signed with the first certificate's key; not the
        // agreement now.
        TPrompts::ScriptNextPassword(Plan[0].Password);
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextResult(mrCancel);
        form.RequestSend->trigger();
        QCOMPARE(Errors(), std::vector<std::string>{});
        QCOMPARE(form.TaskPage(), 65196);
        QVERIFY(form.RequestReceive->isEnabled());
        const std::vector<fs::path> sent = FilesIn(Drive());
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].extension().string(), std::string(".TXT"));
        SaveArtifacts("request-sent");

        // The authority answers on the same diskette.
        const TRequestFile storageSent(Program() + "STORAGE.1.DAT");
        const std::string signer = HexToStr(storageSent.ReadString(ids[0], "PublicKey", ""));
        const TAuthorityReply reply = AnswerRequest(ReadFileBytes(sent[0].string()), signer);
        QCOMPARE(reply.Entries.size(), std::size_t(2));
        {
            TFileStream out(Drive() + "RESPOSTA.LMR", fmCreate);
            const std::string text = ReplyText(reply);
            out.WriteBuffer(text.data(), text.size());
        }
        WriteArtifact("authority.pem", AuthorityPublicKeyPem());
        SaveArtifacts("authority-reply");

        // The reply taken in, one password per certificate.
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextFileName(Drive() + "RESPOSTA.LMR");
        TPrompts::ScriptNextPassword(Plan[0].Password);
        TPrompts::ScriptNextPassword(Plan[1].Password);
        form.RequestReceive->trigger();
        QCOMPARE(Errors(), std::vector<std::string>{});
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage).back(), std::string("Foram incorporados com sucesso 2 "
                                                                             "certificados eletr\xF4nicos assinados."));
        QCOMPARE(form.TaskPage(), 65197);
        QVERIFY(form.FileDisk->isEnabled());
        QVERIFY(!form.RequestReceive->isEnabled());
        QVERIFY(!form.FileNew->isEnabled());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(CurrentView->Item(i)->ImageIndex(), 1);
        SaveArtifacts("received");

        // Each certificate on a key diskette of its own, under a new password.
        std::string passwords;
        std::string keyFiles[2];
        for (int i = 0; i < 2; ++i) {
            if (i > 0)
                InsertDiskette("diskette-2");
            CurrentView->setCurrentItem(CurrentView->Item(0));
            QCOMPARE(CurrentView->Selected()->Id, ids[i]);
            TPrompts::ScriptNextResult(mrOk);
            if (i == 0)
                TPrompts::ScriptNextResult(mrOk);  // the request and the reply go
            TPrompts::ScriptNextFileName(Drive() + Plan[i].KeyFileName);
            TPrompts::ScriptNextPassword(Plan[i].Password, Plan[i].NewPassword);
            form.FileDisk->trigger();
            QCOMPARE(Errors(), std::vector<std::string>{});
            QCOMPARE(TPrompts::Log().at(TPrompts::Log().size() - 2).Text, Drive() + Plan[i].KeyFileName);
            keyFiles[i] = Drive() + Plan[i].KeyFileName;
            QCOMPARE(FilesIn(Drive()), std::vector<fs::path>{keyFiles[i]});
            QCOMPARE(CurrentView->count(), 1 - i);
            passwords += std::string(Plan[i].KeyFileName) + "\t" + Plan[i].Password + "\t" + Plan[i].NewPassword + "\n";
            WriteArtifact("passwords.txt", passwords);
            SaveArtifacts("key-diskette-" + std::to_string(i + 1));
        }
        // The entity is back where it can make new certificates.
        QCOMPARE(form.TaskPage(), 65194);
        QVERIFY(form.FileNew->isEnabled());
        QVERIFY(!form.FileDisk->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // Outside the client: each key file opens with its new password
        // alone and carries the authority's certificate for its identifier;
        // the storage file holds neither it nor its key file any more, and
        // no key file is left in the program folder.
        const TRequestFile storage(Program() + "STORAGE.1.DAT");
        const std::string storageText = ReadFileBytes(Program() + "STORAGE.1.DAT");
        for (int i = 0; i < 2; ++i) {
            const std::string bytes = ReadFileBytes(keyFiles[i]);
            QVERIFY(bytes.size() > 444);
            QCOMPARE(bytes.substr(248, 2), std::string("\x01\x00", 2));
            const std::string certificate = bytes.substr(252, 192);
            QVERIFY(CertificateSignatureValid(certificate));
            QVERIFY(certificate.find(reply.Entries[static_cast<std::size_t>(i)].NewId) != std::string::npos);
            QCOMPARE(bytes.substr(8, 26), reply.Entries[static_cast<std::size_t>(i)].NewId);
            {
                TRSAMedia media(keyFiles[i]);
                media.Open();
                QVERIFY_THROWS_EXCEPTION(ERSASign, media.SignString(Plan[i].Password, "x"));
                const std::string signature = media.SignString(Plan[i].NewPassword, "x");
                QCOMPARE(signature.size(), std::size_t(128));
                media.Close();
            }
            TStringList sections;
            storage.ReadSectionNames(sections);
            QVERIFY(std::find(sections.begin(), sections.end(), ids[i]) == sections.end());
            QVERIFY(storageText.find(StrToHex(bytes.substr(0, 64))) == std::string::npos);
        }
        QCOMPARE(storage.ReadString("General", "MasterKey", ""), std::string());
        QCOMPARE(storage.ReadString("General", "Keys", ""), std::string());
        for (const fs::path& file : FilesIn(Program()))
            QVERIFY2(file.extension() != ".PRI", file.c_str());
    }
};

QTEST_MAIN(WholeRoadTest)
#include "WholeRoadTest.moc"
