// The password dialog: its three modes, what the edits admit, the checks on
// OK, the modal results, and that no password stays behind.
#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include "Help.h"
#include "KeyFilePwd.h"
#include "LockedBuffer.h"
#include "ModalHelper.h"
#include "PasswordEdit.h"
#include "Prompts.h"
#include "PubData.h"
#include "StringTable.h"

namespace {

// Returns the text up to the first NUL; with no NUL, find gives npos and substr keeps the whole
// view, so a block that is full to its end still compares correctly.
std::string BeforeNul(std::string_view block)
{
    return std::string(block.substr(0, block.find('\0')));
}

// Loads a string-table entry by its id and widens each byte as Latin-1, so bytes above 127 become
// the code points of the same value.
QString Latin1(int id)
{
    return QString::fromLatin1(LoadStr(id));
}

}  // namespace

// Each private slot is one Qt test; init and cleanup run around every one of them, so no test sees
// another's prompt log, scripted mode or locked-memory calls.
class PasswordDialogTest : public QObject {
    Q_OBJECT

private:
    // Only what the scripted prompts logged as messages since the last Reset, which lets a test
    // check exactly which message, if any, the dialog showed.
    std::vector<std::string> Messages() { return TPrompts::Texts(TPromptKind::pkMessage); }

    // Sends each character as a key press carrying it, the way a keyboard
    // layout delivers it (accented letters included).
    static void Type(QWidget* edit, const QString& keys)
    {
        for (QChar c : keys) {
            // ASCII letters map onto Qt::Key_A onward and digits onto Qt::Key_0 onward; anything
            // else is sent as Qt::Key_unknown. The event text always carries the character itself,
            // so the edit's filter decides on the text. For example, 'b' gives Key_A + 1, which is
            // Key_B, with text "b".
            const int key = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                            : c.isDigit()                      ? Qt::Key_0 + (c.unicode() - '0')
                                                               : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
            QCoreApplication::sendEvent(edit, &release);
        }
    }

private slots:
    // Each test starts scripted with an empty log, so prompts are answered from the script and
    // recorded instead of waiting on a window.
    void init()
    {
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    // Also removes any locked-memory calls a test installed, such as the failing Lock of the
    // acceptance test, so the next dialog is built with the system calls again.
    void cleanup()
    {
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetLockedMemoryCalls(nullptr);
    }

    // For each mode: the object names of the edits in order, each edit's designed top, the
    // designed outer height and the expected message. Mode 0 builds one edit, mode 1 two and mode
    // 2 three.
    void modesBuildTheirControls_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<int>("outerHeight");
        QTest::addColumn<QString>("message");
        QTest::newRow("current") << 0 << QStringList{"PWD"} << QList<int>{93} << 150
                                 << QString::fromUtf8(
                                        "Por favor, informea senha de acesso ao arquivo onde o certificado eletrônico "
                                        "gerado em primeiro lugar está armazenado. Utilize um mínimo de 8 e um máximo "
                                        "de 16 caracteres.");
        QTest::newRow("provisional") << 1 << QStringList{"NewPWD", "ConfirmPWD"} << QList<int>{93, 122} << 180
                                     << QString::fromUtf8(
                                            "Por favor, crie uma senha de acesso provisória a este certificado "
                                            "eletrônico. Utilize um mínimo de 8 e um máximo de 16 caracteres.");
        QTest::newRow("change") << 2 << QStringList{"PWD", "NewPWD", "ConfirmPWD"} << QList<int>{93, 122, 152} << 210
                                << Latin1(65288);
    }
    void modesBuildTheirControls()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, edits);
        QFETCH(QList<int>, tops);
        QFETCH(int, outerHeight);
        QFETCH(QString, message);
        TFrmPwd dialog(nullptr);
        dialog.BuildControls(static_cast<uint8_t>(mode));
        // The whole message shows; where the desktop's font needs more lines
        // than the designed box, everything below moves down by as much.
        QVERIFY(dialog.LabelMsg->heightForWidth(dialog.LabelMsg->width()) <= dialog.LabelMsg->height());
        // extra is how far the message label grew beyond its designed 77 pixels. Every edit, label
        // and the dialog height are checked shifted by it; with a 90-pixel label, extra is 13, and
        // the mode 0 edit must stand at 93 + 13 = 106.
        const int extra = dialog.LabelMsg->height() - 77;
        QVERIFY(extra >= 0);
        QCOMPARE(dialog.LabelMsg->geometry().topLeft(), QPoint(48, 8));
        QCOMPARE(dialog.LabelMsg->width(), 194);
        // Counting every edit, not only the named ones, proves that a mode builds no edit it does
        // not use.
        const QList<TPasswordEdit*> made = dialog.findChildren<TPasswordEdit*>();
        QCOMPARE(made.size(), edits.size());
        for (int i = 0; i < edits.size(); ++i) {
            auto* edit = dialog.findChild<TPasswordEdit*>(edits[i]);
            QVERIFY2(edit != nullptr, qPrintable(edits[i]));
            QCOMPARE(edit->geometry(), QRect(131, tops[i] + extra, 115, 21));
            QCOMPARE(edit->maxLength(), 16);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(edit->toolTip(), Latin1(65294));
            QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
            // What is typed shows as the password character "*".
            Type(edit, "a1");
            QCOMPARE(edit->displayText(), QString("**"));
            auto* label = dialog.findChild<QLabel*>("Label" + edits[i]);
            QVERIFY(label != nullptr);
            QCOMPARE(label->pos(), QPoint(48, tops[i] + extra));
        }
        QCOMPARE(dialog.LabelMsg->text(), message);
        // The client height plus 27 is compared with the designed outer height; without extra,
        // mode 0 needs a client height of 123.
        QCOMPARE(dialog.height() + 27, outerHeight + extra);
        QCOMPARE(dialog.windowTitle(), QString("Senha de Acesso"));
        QCOMPARE(dialog.ButtonOK->text(), QString("&OK"));
        QCOMPARE(dialog.ButtonCancel->text(), QString("&Cancelar"));
        QCOMPARE(dialog.ButtonHelp->text(), QString("&Ajuda"));
        QVERIFY(dialog.ButtonOK->isDefault());
        QCOMPARE(dialog.Image1->pixmap().size(), QSize(32, 32));
    }

    void namedCertificateGoesIntoTheMessage()
    {
        TFrmPwd dialog(nullptr);
        // The name is set before BuildControls because the message is composed while the controls
        // are built; the byte 0xC1 must appear as U+00C1, so the name is read as Latin-1.
        dialog.CertificateName = "CERT \xC1";
        dialog.BuildControls(0);
        QVERIFY(dialog.LabelMsg->text().contains(QString::fromUtf8("eletrônico CERT \u00C1 está")));
    }

    void editsAdmitOnlyDigitsAndCapitals()
    {
        TFrmPwd dialog(nullptr);
        dialog.BuildControls(0);
        // The window is shown and exposed so that key clicks reach a focused, visible edit.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TPasswordEdit* edit = dialog.PWD;
        // Lower-case letters are upper-cased, while '-', the space, 'é' and '/' are dropped, which
        // leaves "AB19Z".
        Type(edit, QString::fromUtf8("ab-1 é9Z/"));
        QCOMPARE(edit->text(), QString("AB19Z"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("AB19"));
        Type(edit, "CDEFGHIJKLMNOP");  // 4 + 14 characters: the 17th and 18th are refused
        QCOMPARE(edit->text(), QString("AB19CDEFGHIJKLMN"));

        // Pasting by key, by drop and by composition inserts nothing.
        edit->setText("");
        QGuiApplication::clipboard()->setText("ABC123");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(edit->text(), QString());
        // An input-method commit is a third path that can carry text past the key filter.
        QInputMethodEvent compose;
        compose.setCommitString("XYZ");
        QCoreApplication::sendEvent(edit, &compose);
        QCOMPARE(edit->text(), QString());
        QMimeData data;
        data.setText("DROPPED1");
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);
        QCOMPARE(edit->text(), QString());
        QVERIFY(!edit->acceptDrops());
        QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));

        // Whatever gets past the keys still meets the validator.
        edit->insert("lower-case");
        QCOMPARE(edit->text(), QString());
    }

    void typingKeepsThePasswordInOneBuffer()
    {
        // A buffer that had to grow would be given back with the first
        // characters still in it; the edit's one buffer is what Wipe clears.
        auto bufferOf = [](const QString& text) { return text.constData() - text.data_ptr().freeSpaceAtBegin(); };
        TFrmPwd dialog(nullptr);
        dialog.BuildControls(0);
        TPasswordEdit* edit = dialog.PWD;
        // The second round proves the edit still keeps one buffer after Wipe, when typing starts
        // again into the cleared edit.
        for (int round = 0; round < 2; ++round) {
            Type(edit, "A");
            // Recorded after the first character, when the edit has had to allocate.
            const QChar* buffer = bufferOf(edit->text());
            Type(edit, "BCDEFGHIJKLMNOP");
            QCOMPARE(edit->text(), QString("ABCDEFGHIJKLMNOP"));
            QCOMPARE(bufferOf(edit->text()), buffer);
            // Home, then a 'Q' that does not fit, then Delete removes the leading 'A', so the 'Z'
            // that follows takes its place at the front.
            QTest::keyClick(edit, Qt::Key_Home);
            Type(edit, "Q");  // refused: the edit is full
            QTest::keyClick(edit, Qt::Key_Delete);
            Type(edit, "Z");  // in front of the rest
            QCOMPARE(edit->text(), QString("ZBCDEFGHIJKLMNOP"));
            QCOMPARE(bufferOf(edit->text()), buffer);
            // Wiping clears the whole buffer, also where the text stood before it moved.
            const QString shared = edit->text();
            edit->Wipe();
            QCOMPARE(edit->text(), QString());
            // Every character of the allocation is checked, not only the 16 in use, because the
            // text stood elsewhere in the buffer before Delete moved it.
            for (qsizetype i = 0; i < shared.data_ptr().constAllocatedCapacity(); ++i)
                QCOMPARE(buffer[i], QChar(0));
        }
    }

    // Each row gives the string-table id of the message expected after OK, and the object name of
    // the edit that must then hold the focus.
    void okChecksConfirmationThenRules_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("provisional too short") << 1 << "" << "ABC1234" << "ABC1234" << 65285 << "NewPWD";
        QTest::newRow("provisional mismatch") << 1 << "" << "ABC12345" << "ABC12346" << 65286 << "NewPWD";
        // Both texts are too short and they differ, and the mismatch message is expected, so the
        // confirmation is compared before the length rule runs.
        QTest::newRow("mismatch before length") << 1 << "" << "A" << "B" << 65286 << "NewPWD";
        // In mode 2 a too-short new password sends the focus to the current-password edit, the
        // first one, because a failed rule empties all three.
        QTest::newRow("change too short") << 2 << "OLDPASS1" << "NEW1" << "NEW1" << 65285 << "PWD";
        QTest::newRow("change mismatch") << 2 << "OLDPASS1" << "NEWPASS1" << "NEWPASS2" << 65286 << "NewPWD";
    }
    void okChecksConfirmationThenRules()
    {
        QFETCH(int, mode);
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(int, message);
        QFETCH(QString, focus);
        TFrmPwd dialog(nullptr);
        dialog.BuildControls(static_cast<uint8_t>(mode));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The window is activated so that focusWidget reports where the dialog put the focus after
        // the failure.
        dialog.activateWindow();
        // PWD is null in mode 1, which builds only the two new-password edits.
        if (dialog.PWD != nullptr)
            Type(dialog.PWD, current);
        Type(dialog.NewPWD, fresh);
        Type(dialog.ConfirmPWD, confirmation);
        dialog.ButtonOKClick();

        std::string expected = LoadStr(message);
        // For the length failure the expected text is the rule's own message rather than the
        // string-table entry for that id.
        if (message == 65285)
            expected = "A senha deve conter pelo menos 8 caracteres!";
        QCOMPARE(Messages(), std::vector<std::string>{expected});
        // A failed check leaves the dialog open for another attempt, and GetNewPassword still
        // yields nothing.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.NewPWD->text(), QString());
        QCOMPARE(dialog.ConfirmPWD->text(), QString());
        if (dialog.PWD != nullptr)  // a failed rule empties every edit, a mismatch only the two new ones
            QCOMPARE(dialog.PWD->text(), message == 65285 ? QString() : current);
        QCOMPARE(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString(), focus);
        QCOMPARE(BeforeNul(dialog.GetNewPassword()), std::string());
    }

    // locked says whether locking the password blocks succeeds; mode 0 rows leave fresh empty
    // because mode 0 has no new-password edit.
    void acceptanceMovesThePasswordsIntoTheBlocks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::newRow("current") << 0 << true << "senha123" << "";
        QTest::newRow("current empty") << 0 << true << "" << "";
        QTest::newRow("provisional") << 1 << true << "" << "abcd1234";
        QTest::newRow("change") << 2 << true << "OLD12345" << "NEW1234567890XYZ";
        QTest::newRow("change unlocked") << 2 << false << "OLD12345" << "NEW12345";
        // A two-character current password and an empty one are both accepted in mode 0, so the
        // length rule applies only to new passwords.
        QTest::newRow("current unlocked") << 0 << false << "X1" << "";
    }
    void acceptanceMovesThePasswordsIntoTheBlocks()
    {
        QFETCH(int, mode);
        QFETCH(bool, locked);
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        // A copy of the system calls whose Lock always fails with ENOMEM, installed before the
        // dialog is built for the unlocked rows, because BlocksLocked is already settled once the
        // constructor returns.
        TLockedMemoryCalls failing = SystemLockedMemoryCalls();
        failing.Lock = [](const void*, std::size_t) {
            errno = ENOMEM;
            return -1;
        };
        if (!locked)
            SetLockedMemoryCalls(&failing);
        TFrmPwd dialog(nullptr);
        QCOMPARE(dialog.BlocksLocked(), locked);
        dialog.BuildControls(static_cast<uint8_t>(mode));
        if (dialog.PWD != nullptr)
            Type(dialog.PWD, current);
        if (dialog.NewPWD != nullptr) {
            Type(dialog.NewPWD, fresh);
            Type(dialog.ConfirmPWD, fresh.toLower());  // the comparison ignores letter case
        }
        dialog.ButtonOKClick();
        QCOMPARE(dialog.result(), mrOk);
        QVERIFY(Messages().empty());
        // After acceptance the dialog drops its pointers to the edits, but the edits still exist
        // as children and each must hold empty text.
        QVERIFY(dialog.PWD == nullptr && dialog.NewPWD == nullptr && dialog.ConfirmPWD == nullptr);
        for (TPasswordEdit* edit : dialog.findChildren<TPasswordEdit*>())
            QCOMPARE(edit->text(), QString());

        const std::string_view password = dialog.GetPassword();
        const std::string_view newPassword = dialog.GetNewPassword();
        // A block is 32 bytes when the mode uses it and empty otherwise: mode 1 has no current
        // password and mode 0 no new one.
        QCOMPARE(password.size(), std::size_t(mode == 1 ? 0 : 32));
        QCOMPARE(newPassword.size(), std::size_t(mode == 0 ? 0 : 32));
        QCOMPARE(BeforeNul(password), current.toUpper().toStdString());
        QCOMPARE(BeforeNul(newPassword), fresh.toUpper().toStdString());
        // Either way the text handed on is a C text: an empty view points at a NUL.
        for (std::string_view block : {password, newPassword})
            QVERIFY(block.empty() ? block.data()[0] == '\0' : block.find('\0') != std::string_view::npos);
        // Everything after the password in its block is NUL; "OLD12345" has 8 characters, so the
        // 24 bytes after it must all be zero.
        if (mode != 1)
            QCOMPARE(password.substr(current.size()), std::string_view(std::string(32 - current.size(), '\0')));
    }

    void modalResultsOfTheKeysAndTheCloseButton_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<std::string>("password");
        // Result 1 is OK and 2 is cancel; the "abc" that was typed is kept upper-cased only when
        // Return accepts it.
        QTest::newRow("enter") << "enter" << 1 << std::string("ABC");
        QTest::newRow("escape") << "escape" << 2 << std::string();
        QTest::newRow("close") << "close" << 2 << std::string();
        QTest::newRow("cancel") << "cancel" << 2 << std::string();
    }
    void modalResultsOfTheKeysAndTheCloseButton()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(std::string, password);
        TFrmPwd dialog(nullptr);
        QPointer<TPasswordEdit> typedInto;
        // A zero timer fires once Execute's modal loop runs, after the controls for mode 0 have
        // been built; QPointer turns null if the edit is destroyed meanwhile.
        QTimer::singleShot(0, &dialog, [&] {
            typedInto = dialog.PWD;
            QTest::keyClicks(dialog.PWD, "abc");
            if (how == "enter")
                QTest::keyClick(dialog.PWD, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(dialog.PWD, Qt::Key_Escape);
            else if (how == "cancel")
                dialog.ButtonCancel->click();
            else
                dialog.close();
        });
        TPrompts::SetScripted(false);  // the window itself, not a scripted answer
        QCOMPARE(dialog.Execute(0), result);
        TPrompts::SetScripted(true);
        QCOMPARE(BeforeNul(dialog.GetPassword()), password);
        if (typedInto)  // a cancelled dialog leaves nothing in its edit either
            QCOMPARE(typedInto->text(), QString());
    }

    // A button reached by Tab takes Return, and Enter on the keypad, for
    // itself; in an edit they press OK. The passwords are typed in every
    // mode, so that OK pressed in a button's stead would accept them (and
    // make the certificate, in mode 1).
    void returnPressesTheFocusedButton_data()
    {
        // Every row is added once for each key in PressKeys. A result of 0 marks Help, which
        // leaves the dialog open.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("result");  // 0: the dialog stays open
        const struct {
            int Mode;
            const char* Focus;
            int Result;
        } rows[] = {
            {1, "ButtonOK", 1}, {1, "ButtonCancel", 2}, {1, "ButtonHelp", 0}, {1, "NewPWD", 1},
            {1, "ConfirmPWD", 1}, {0, "ButtonOK", 1}, {0, "ButtonCancel", 2}, {0, "ButtonHelp", 0},
            {0, "PWD", 1}, {2, "ButtonCancel", 2}, {2, "ButtonHelp", 0}, {2, "PWD", 1},
        };
        for (Qt::Key key : PressKeys) {
            for (const auto& row : rows)
                QTest::addRow("mode %d %s %s", row.Mode, row.Focus, KeyName(key))
                    << row.Mode << row.Focus << key << row.Result;
        }
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(int, mode);
        QFETCH(QString, focus);
        QFETCH(Qt::Key, key);
        QFETCH(int, result);
        // TPublicData supplies the help window whose visibility and topic are checked below.
        TPublicData data;
        TFrmPwd dialog(nullptr);
        bool pressed = false;
        bool stayedOpen = false;
        // Runs once the dialog is modal. "SENHA2024" has nine characters and goes into every edit,
        // so the length rule and the confirmation both pass and only the key decides the outcome.
        WhenModal([&](QWidget* modal) {
            for (TPasswordEdit* edit : modal->findChildren<TPasswordEdit*>())
                Type(edit, "SENHA2024");
            pressed = PressWithFocusOn(modal->findChild<QWidget*>(focus), key);
            // A dialog that is still open is rejected, so Execute returns 2 and the test can go
            // on.
            if (modal->isVisible()) {
                stayedOpen = true;
                dialog.reject();
            }
        });
        TPrompts::SetScripted(false);  // the window itself, not a scripted answer
        const int modalResult = dialog.Execute(static_cast<uint8_t>(mode));
        TPrompts::SetScripted(true);
        QVERIFY(pressed);
        QCOMPARE(modalResult, result == 0 ? 2 : result);
        QCOMPARE(stayedOpen, result == 0);
        // Only an accepted dialog hands over the typed text, and only in the blocks its mode uses.
        const std::string typed = result == 1 ? "SENHA2024" : "";
        QCOMPARE(BeforeNul(dialog.GetPassword()), mode != 1 ? typed : std::string());
        QCOMPARE(BeforeNul(dialog.GetNewPassword()), mode != 0 ? typed : std::string());
        // Help shows the window on its password topic; no other key opens it, and no row leads to
        // a message.
        QCOMPARE(data.HelpWin->Visible(), result == 0);
        if (result == 0)
            QCOMPARE(data.HelpWin->CurrentTopic(), std::string("pwd.htm"));
        QVERIFY(Messages().empty());
    }

    void scriptedAnswersStandInForTheWindow()
    {
        // Scripted answers are used in order: the first Execute takes the password pair and the
        // second the cancel. The log then records one entry per prompt, holding the mode as Detail
        // and the certificate name as Text.
        TPrompts::ScriptNextPassword("OLD12345", "NEW12345");
        TPrompts::ScriptNextPasswordCancel();
        {
            TFrmPwd dialog(nullptr);
            QCOMPARE(dialog.Execute(2), mrOk);
            QCOMPARE(BeforeNul(dialog.GetPassword()), std::string("OLD12345"));
            QCOMPARE(BeforeNul(dialog.GetNewPassword()), std::string("NEW12345"));
        }
        TFrmPwd second(nullptr);
        QCOMPARE(second.Execute(0, "MEU CERTIFICADO"), mrCancel);
        QCOMPARE(BeforeNul(second.GetPassword()), std::string());
        const auto& log = TPrompts::Log();
        QCOMPARE(log.size(), std::size_t(2));
        QCOMPARE(log[0].Detail, std::string("2"));
        QCOMPARE(log[1].Text, std::string("MEU CERTIFICADO"));
    }
};

QTEST_MAIN(PasswordDialogTest)
#include "PasswordDialogTest.moc"
