// The prompt seam: scripted answers come back in order and to the right kind
// of prompt, an unscripted prompt fails loudly, and a failure thrown out of an
// event handler is shown, not fatal.
#include <QCoreApplication>
#include <QProcess>
#include <QAction>
#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "Application.h"
#include "ModalHelper.h"
#include "Prompts.h"

namespace {

// The child process started by unscriptedPromptInHandlerAborts; its value
// says which way the handler runs.
const char* const kChildVariable = "VA_PROMPTS_TEST_CHILD";

// Receives events of its own type and fails on each.
class TFailingReceiver : public QObject {
public:
    // Each test sets this before sending the event; event() calls it only for QEvent::User, so
    // whatever it throws leaves from inside Qt's event delivery.
    std::function<void()> OnEvent;

    // Events of any other type go to the base handler. A User event runs OnEvent and reports
    // itself handled, but when OnEvent throws the return is never reached, and what sendEvent
    // reports then is up to the application's notify.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        OnEvent();
        return true;
    }
};

} // namespace

class PromptsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function: scripted mode on and an empty script and log, so each test
    // starts with no queued answers and log indexes that begin at 0.
    void init()
    {
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }

    // Six answers of mixed kinds are queued, then six prompts of matching kinds consume them in
    // the same order; afterwards the log's first four records are checked field by field.
    void answersComeBackInOrder()
    {
        TPrompts::ScriptNextResult(mrYes);
        TPrompts::ScriptNextFileName("/tmp/x/reply.LMR");
        TPrompts::ScriptNextPassword("ABCD1234", "NEWPASS9");
        TPrompts::ScriptNextFileCancel();
        TPrompts::ScriptNextPasswordCancel();
        TPrompts::ScriptNextResult(mrCancel);

        // Consumes the first queued answer, mrYes; the log keeps the caption and the name of the
        // button set as Detail.
        QCOMPARE(MessageBox("Sobrescrever?", "AVISO", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion), mrYes);

        TOpenDialog open;
        open.Title = "Receber";
        open.Filter = "Arquivos (*.LMR)|*.LMR";
        open.InitialDir = "/media/a";
        QVERIFY(open.Execute());
        QCOMPARE(open.FileName, std::string("/tmp/x/reply.LMR"));

        // TakePassword is called directly, with no dialog; its first argument reaches the log as
        // text, so 2 is logged as "2".
        const TPasswordAnswer given = TPrompts::TakePassword(2, "Cert");
        QCOMPARE(given.ModalResult, mrOk);
        QCOMPARE(given.Password, std::string("ABCD1234"));
        QCOMPARE(given.NewPassword, std::string("NEWPASS9"));

        TSaveDialog save;
        save.FileName = "/media/a/Cert.PRI";
        // The queued file cancel makes Execute return false.
        QVERIFY(!save.Execute());
        QCOMPARE(save.FileName, std::string("/media/a/Cert.PRI")); // a cancel keeps the proposal

        // The password cancel queued earlier comes back as mrCancel in ModalResult.
        QCOMPARE(TPrompts::TakePassword(0, "gerado em primeiro lugar").ModalResult, mrCancel);
        QCOMPARE(MessageBox("Outra?", "AVISO", TMsgButtons::mbOKCancel, TMsgIcon::miWarning), mrCancel);
        // All six answers are used, so none is left over for a later prompt.
        QCOMPARE(TPrompts::PendingAnswers(), std::size_t(0));

        const auto& log = TPrompts::Log();
        QCOMPARE(log.size(), std::size_t(6));
        QCOMPARE(log[0].Kind, TPromptKind::pkQuestion);
        QCOMPARE(log[0].Caption, std::string("AVISO"));
        QCOMPARE(log[0].Detail, std::string("mbYesNoCancel"));
        QCOMPARE(log[1].Kind, TPromptKind::pkOpenFile);
        QCOMPARE(log[1].Caption, std::string("Receber"));
        QCOMPARE(log[1].Detail, std::string("Arquivos (*.LMR)|*.LMR"));
        QCOMPARE(log[1].Folder, std::string("/media/a"));
        QCOMPARE(log[2].Kind, TPromptKind::pkPassword);
        QCOMPARE(log[2].Text, std::string("Cert"));
        QCOMPARE(log[2].Detail, std::string("2"));
        QCOMPARE(log[3].Kind, TPromptKind::pkSaveFile);
        QCOMPARE(log[3].Text, std::string("/media/a/Cert.PRI"));
    }

    void messagesAndErrorsAreRecordedWithoutAnswers()
    {
        // ShowMessage and ShowException need no scripted answer and are only logged by kind; the
        // caption of the message record is the program's fixed one, not one passed in.
        ShowMessage("A senha deve conter pelo menos 8 caracteres!");
        ShowException(EFOpenError("Cannot open file \"x\"."));
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage),
                 std::vector<std::string>{"A senha deve conter pelo menos 8 caracteres!"});
        QCOMPARE(TPrompts::Texts(TPromptKind::pkError), std::vector<std::string>{"Cannot open file \"x\"."});
        QCOMPARE(TPrompts::Log()[0].Caption, std::string("Velsora Ambivar"));
    }

    void missingOrWrongAnswerFailsLoudly()
    {
        // With an empty script, every kind of prompt that waits for an answer throws
        // EUnscriptedPrompt.
        QVERIFY_THROWS_EXCEPTION(EUnscriptedPrompt,
                                 MessageBox("Apagar?", "AVISO", TMsgButtons::mbYesNo, TMsgIcon::miQuestion));
        TOpenDialog open;
        QVERIFY_THROWS_EXCEPTION(EUnscriptedPrompt, open.Execute());
        QVERIFY_THROWS_EXCEPTION(EUnscriptedPrompt, TPrompts::TakePassword(0, "x"));

        // An answer meant for another kind of prompt is not consumed by this one.
        TPrompts::ScriptNextFileName("/tmp/a");
        // The queued file name stays at the head of the queue, so one answer is still pending
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(EUnscriptedPrompt,
                                 MessageBox("Apagar?", "AVISO", TMsgButtons::mbYesNo, TMsgIcon::miQuestion));
        QCOMPARE(TPrompts::PendingAnswers(), std::size_t(1));
    }

    // The standard boxes: a button reached by Tab takes Return, and Enter
    // on the keypad, for itself.
    void messageBoxButtonTakesReturnWhenFocused()
    {
        // Each case pairs a button set with the button to press and the number MessageBox must
        // return for that button.
        const struct {
            TMsgButtons Buttons;
            QMessageBox::StandardButton Button;
            int Result;
        } cases[] = {
            {TMsgButtons::mbYesNoCancel, QMessageBox::Yes, 6},    {TMsgButtons::mbYesNoCancel, QMessageBox::No, 7},
            {TMsgButtons::mbYesNoCancel, QMessageBox::Cancel, 2}, {TMsgButtons::mbOKCancel, QMessageBox::Cancel, 2},
            {TMsgButtons::mbAbortRetryIgnore, QMessageBox::Ignore, 5},
        };
        // Real boxes are shown here, so scripted mode is off for the loop; if a check fails
        // part-way, the next test's init switches it back on.
        TPrompts::SetScripted(false);
        for (Qt::Key key : PressKeys) {
            for (const auto& c : cases) {
                bool pressed = false;
                // The timer set by WhenModal fires inside the modal loop that MessageBox starts.
                // The action presses the key with focus on the chosen button, and closes the box
                // only if the key left it open, so the loop always ends.
                WhenModal([&](QWidget* modal) {
                    pressed = PressWithFocusOn(qobject_cast<QMessageBox*>(modal)->button(c.Button), key);
                    if (modal->isVisible())
                        modal->close();
                });
                // The result must be that of the focused button, not of the box's default button.
                QCOMPARE(MessageBox("Texto", "AVISO", c.Buttons, TMsgIcon::miQuestion), c.Result);
                QVERIFY(pressed);
            }
        }
        TPrompts::SetScripted(true);
    }

    void fileFiltersTakeQtForm_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // Each description and pattern pair becomes one Qt entry, and the entries are joined by
        // ";;"; "*.*" becomes "*".
        QTest::newRow("pairs") << "Arquivos de requisição (*.LMR)|*.LMR|Todos os arquivos (*.*)|*.*"
                               << "Arquivos de requisição (*.LMR);;Todos os arquivos (*)";
        // Patterns separated by ';' become a space-separated list in brackets after the
        // description.
        QTest::newRow("several patterns") << "Páginas|*.htm;*.html" << "Páginas (*.htm *.html)";
        // A trailing description with no pattern is dropped; the brackets show the pattern after
        // the bar, not the one written in the description.
        QTest::newRow("dangling description") << "BKP files (*.bkp)|*.BKP|Sobra" << "BKP files (*.BKP)";
        // Brackets already in the description are kept, and the pattern list is still appended
        // after it.
        QTest::newRow("brackets inside the description")
            << "Cópias (de segurança) do cliente|*.bkp" << "Cópias (de segurança) do cliente (*.bkp)";
        QTest::newRow("empty") << "" << "";
    }

    void fileFiltersTakeQtForm()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        // Converting through Latin-1 both ways keeps the accented letters byte for byte across the
        // std::string interface.
        QCOMPARE(QString::fromLatin1(QtFileFilter(filter.toLatin1().toStdString()).c_str()), expected);
    }

    // Both nets show the failure's text and the program goes on.
    void failureInHandlerIsShownAndProgramGoesOn()
    {
        QAction action;
        // Guarded catches the throw; triggering twice shows that the connection survives the first
        // failure and that each failure is logged.
        QObject::connect(&action, &QAction::triggered, Guarded([] { throw EWriteError("disco cheio"); }));
        action.trigger();
        action.trigger();

        TFailingReceiver receiver;
        receiver.OnEvent = [] { throw std::runtime_error("falha no evento"); };
        QEvent event(QEvent::User);
        // The exception thrown from event() is caught on the way out of delivery, logged as an
        // error, and the event is reported as not handled.
        QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));

        // The three error texts in firing order: both triggers, then the event.
        QCOMPARE(TPrompts::Texts(TPromptKind::pkError),
                 (std::vector<std::string>{"disco cheio", "disco cheio", "falha no evento"}));
    }

    void unscriptedPromptInHandlerAborts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("guarded handler") << "guarded";
        QTest::newRow("event loop") << "notify";
    }

    // An unscripted prompt inside a handler must end the process, so it runs in a child: the test
    // binary starts itself again with kChildVariable set to the path under test.
    void unscriptedPromptInHandlerAborts()
    {
        QFETCH(QString, path);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // The child gets up to 60 seconds; it must crash or exit non-zero, and its standard error
        // must name the unscripted question.
        QVERIFY(child.waitForFinished(60000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY(child.readAllStandardError().contains("Unscripted question"));
    }
};

// In the child: a handler that asks an unscripted question.
static int RunChild(int argc, char** argv)
{
    TApplication app(argc, argv);
    // The child has scripted mode on and an empty script, so the first MessageBox throws
    // EUnscriptedPrompt.
    TPrompts::SetScripted(true);
    const auto ask = [] { MessageBox("Apagar?", "AVISO", TMsgButtons::mbYesNo, TMsgIcon::miQuestion); };
    // "guarded" runs the prompt through RunGuarded; any other value sends a User event, so the
    // throw crosses event delivery instead.
    if (qEnvironmentVariable(kChildVariable) == "guarded") {
        RunGuarded(ask);
    } else {
        TFailingReceiver receiver;
        receiver.OnEvent = ask;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&receiver, &event);
    }
    return 0; // reached only when the failure was swallowed
}

int main(int argc, char** argv)
{
    // The same binary acts as the child: when the variable is set it runs RunChild instead of the
    // tests.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return RunChild(argc, argv);
    TApplication app(argc, argv);
    PromptsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PromptsTest.moc"
