// Qt's own texts in Portuguese: the standard buttons of a question read in
// Portuguese once Qt's translation is installed, the program's own texts of
// the string table stay as they are, and without the file Qt stays English.
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "Application.h"
#include "Dialog.h"
#include "ModalHelper.h"
#include "Prompts.h"
#include "QtTranslation.h"

namespace {

// The texts of a real question's buttons, in sorted order (where each one
// stands is the desktop's choice); the question is then answered.
QStringList QuestionButtons(TMsgButtons set)
{
    QStringList texts;
    WhenModal([&texts](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        const QList<QAbstractButton*> buttons = box != nullptr ? box->buttons() : QList<QAbstractButton*>();
        for (QAbstractButton* button : buttons)
            texts << button->text();
        texts.sort();
        if (!buttons.isEmpty())
            buttons.last()->click();
        else
            modal->close();
    });
    MessageBox("Deseja continuar?", "Velsora Ambivar", set, TMsgIcon::miQuestion);
    return texts;
}

// The captions of the program's own message dialog, from the string table.
QStringList OwnDialogButtons()
{
    TDialog dialog;
    dialog.SetDialogButtons(dtYesNoCancel);
    QStringList texts;
    WhenModal([&texts](QWidget* modal) {
        for (const char* name : {"Yes", "No", "Cancel"}) {
            auto* button = modal->findChild<QPushButton*>(name);
            texts << (button != nullptr ? button->text() : QString());
        }
        modal->close();
    });
    dialog.Execute("Texto");
    return texts;
}

}  // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        TPrompts::SetScripted(false);
        TPrompts::Reset();
    }

    // First: once installed, the translation stays for the test program.
    void withoutTheFileQtStaysEnglish()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QVERIFY(!InstallQtTranslation(*QCoreApplication::instance(), empty.path()));
        QCOMPARE(QuestionButtons(TMsgButtons::mbYesNoCancel), (QStringList{"&No", "&Yes", "Cancel"}));
    }

    void questionsSpeakPortugueseAndTheStringTableStaysAsItIs()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(QDir(folder).filePath("qtbase_pt_BR.qm"))) {
            // CI installs the translations (scripts/setup.sh): there the test must run.
            if (qEnvironmentVariable("CI") == "true")
                QFAIL(qPrintable("no qtbase_pt_BR.qm in " + folder));
            QSKIP("Qt's Portuguese translation (qt6-translations-l10n) is not installed");
        }
        const QStringList own = OwnDialogButtons();
        QVERIFY(InstallQtTranslation(*QCoreApplication::instance()));
        QCOMPARE(QuestionButtons(TMsgButtons::mbYesNoCancel), (QStringList{QString::fromUtf8("&Não"), "&Sim", "Cancelar"}));
        QCOMPARE(QuestionButtons(TMsgButtons::mbOKCancel), (QStringList{"Cancelar", "OK"}));
        QCOMPARE(OwnDialogButtons(), own);
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QtTranslationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QtTranslationTest.moc"
