// The About window's texts, above all the version line read from the program's file.
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "About.h"
#include "Application.h"
#include "FileVersion.h"
#include "ModalHelper.h"
#include "Prompts.h"

// Test class for the About window. init turns on scripted prompts before each test, so a message
// is logged rather than shown. okClosesTheModalWindow alone turns scripting off, because it needs
// a real modal loop.
class AboutTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // Writes the bytes to a file of that name in the temporary folder and returns its full path,
    // which TFrmAbout then reads. The QFile closes when it goes out of scope at return, so the
    // bytes are on disk before the caller opens the path.
    std::string Write(const char* name, const QByteArray& bytes)
    {
        QFile file(FDir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName().toStdString();
    }

private slots:
    // Runs before every test. Reset empties the prompt log, so each test's count of logged
    // messages starts from zero and cannot see an earlier test's entries.
    void init()
    {
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }

    // Two cases: a file holding the marker block and one without it. The expected label is "Versão
    // " followed by the version, or by nothing.
    void versionLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("line");
        // Put together at run time, or the test program would carry this version itself.
        const QByteArray block = QByteArray("VAFILE") + "VERSION:" + "1.0.0.34" + QByteArray(1, '\0');
        QTest::newRow("1.0.0.34") << QByteArray("\x7f" "ELF...") + block + "..." << QString::fromUtf8("Versão 1.0.0.34");
        // With no marker the label keeps the prefix alone, trailing space included, and
        // versionLine also checks that no message is logged.
        QTest::newRow("no version block") << QByteArray("\x7f" "ELF and nothing else") << QString::fromUtf8("Versão ");
    }

    void versionLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        // The second argument names the file whose version is read, in place of the running
        // program.
        TFrmAbout about(nullptr, Write("program", content));
        QCOMPARE(about.LabelVersion->text(), line);
        QVERIFY(TPrompts::Log().empty()); // no message either way
    }

    void runningProgramShowsItsOwnVersion()
    {
        // With no path the form reads the running program. The expected text uses
        // EmbeddedFileVersion, so the check holds whatever version the build carries.
        TFrmAbout about(nullptr);
        QCOMPARE(about.LabelVersion->text(), QString::fromUtf8("Versão ") + QString::fromStdString(EmbeddedFileVersion()));
        QCOMPARE(about.windowTitle(), QString("Sobre o Velsora Ambivar"));
        QCOMPARE(about.LabelApp->text(), QString("Velsora Ambivar"));
        QCOMPARE(about.LabelSystem->text(), QString("Lumiaro"));
        QCOMPARE(about.ButtonOK->text(), QString("OK"));
    }

    // A file that fails while it is read: the message and its text, then "Versão " alone.
    void readFailureIsReported()
    {
        // Reading this file from its start fails with the error the test expects at the end of the
        // message.
        TFrmAbout about(nullptr, "/proc/self/mem");
        QCOMPARE(about.LabelVersion->text(), QString::fromUtf8("Versão "));
        const auto messages = TPrompts::Texts(TPromptKind::pkMessage);
        // Exactly one message, and the label still shows the bare prefix.
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(QString::fromLatin1(messages[0].c_str())
                    .startsWith(QString::fromUtf8("Ocorreu um erro de sistema ao capturar informações sobre a versão")));
        QVERIFY(QString::fromLatin1(messages[0].c_str()).endsWith(": Input/output error"));
    }

    void okClosesTheModalWindow()
    {
        // Scripting is off so that exec really shows the dialog and the WhenModal callback gets
        // the live window.
        TPrompts::SetScripted(false);
        int result = -1;
        // Return goes to the widget that has focus when the dialog opens, or to the dialog itself.
        // Getting Accepted therefore shows that the key reaches OK without any Tab.
        WhenModal([](QWidget* modal) { QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return); });
        {
            TFrmAbout about(nullptr);
            result = about.exec();
        }
        QCOMPARE(result, int(QDialog::Accepted));
        // Return, and Enter on the keypad, on the button reached by Tab.
        for (Qt::Key key : PressKeys) {
            bool pressed = false;
            WhenModal([&](QWidget* modal) {
                pressed = PressWithFocusOn(modal->findChild<QWidget*>("ButtonOK"), key);
                // If the key left the window open, close() ends exec with Rejected. The Accepted
                // comparison then fails, and pressed records whether PressWithFocusOn reported the
                // press.
                if (modal->isVisible())
                    modal->close();
            });
            TFrmAbout about(nullptr);
            QCOMPARE(about.exec(), int(QDialog::Accepted));
            QVERIFY(pressed);
        }
    }

    void scriptedShowRecordsTheWindow()
    {
        // In scripted mode ShowAbout logs a single pkWindow entry instead of showing the window.
        // The window title goes into Caption and the version line into Text.
        ShowAbout(nullptr);
        QCOMPARE(TPrompts::Log().size(), std::size_t(1));
        QCOMPARE(TPrompts::Log()[0].Kind, TPromptKind::pkWindow);
        QCOMPARE(TPrompts::Log()[0].Caption, std::string("Sobre o Velsora Ambivar"));
        // The log holds single-byte text, so the accented letter is the Latin-1 byte here, where
        // the label comparisons use UTF-8.
        QCOMPARE(TPrompts::Log()[0].Text, "Vers\xe3o " + EmbeddedFileVersion());
    }
};

// The application object is created before the test object, because widgets need it. qExec runs
// the private slots in order, with init before each one.
int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    AboutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AboutTest.moc"
