// The message dialog: which buttons each preset shows, which one Enter and
// Escape press, what the close button gives, the layout limits and the
// check box that remembers the user's choice.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "Application.h"
#include "Dialog.h"
#include "ModalHelper.h"
#include "Prompts.h"

// Registers TDialogButtons as a metatype so that addColumn and QFETCH can carry presets as a data
// column.
Q_DECLARE_METATYPE(TDialogButtons)

namespace {

// The three ways Answer can end a shown dialog.
enum TAnswerKey { akEnter, akEscape, akCloseButton };

// Return and Escape go to the focus widget when there is one, so the key reaches the button
// holding focus. close() stands for the title bar's close button.
void Answer(QWidget* modal, TAnswerKey key)
{
    switch (key) {
    case akEnter: {
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key_Return);
        break;
    }
    case akEscape: {
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key_Escape);
        break;
    }
    case akCloseButton: modal->close(); break;
    }
}

// What Run records from the live dialog before answering it. The test then compares this against
// the expected preset layout.
struct TShownDialog {
    QStringList ButtonNames;
    // The y position of each button, in the same top-to-bottom order as ButtonNames.
    QList<int> ButtonTops;
    QString FocusName;
    QSize ClientSize;
    QRect MessageRect;
    // Starts true and is ANDed once per button, so a single narrow button makes it false. An empty
    // panel leaves it true.
    bool CaptionsFit = true;
};

// Shows the dialog, notes what it looks like and answers it.
int Run(TDialog& dialog, const std::string& text, std::function<void(QWidget*)> answer, TShownDialog* shown = nullptr)
{
    // The callback runs once the dialog is modal. It reads the layout before calling answer,
    // because the answer ends the dialog.
    WhenModal([answer, shown](QWidget* modal) {
        if (shown) {
            auto* panel = modal->findChild<QWidget*>("ButtonsPanel");
            QList<QPushButton*> buttons = panel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
            // Sorting by y puts the names in the order the column shows from the top, whatever
            // order findChildren returned them in.
            std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
            for (auto* b : buttons) {
                shown->ButtonNames << b->objectName();
                shown->ButtonTops << b->y();
                // Each button must be at least as wide as its caption needs and never narrower
                // than 78 pixels.
                shown->CaptionsFit = shown->CaptionsFit && b->width() >= b->sizeHint().width() && b->width() >= 78;
            }
            shown->FocusName = modal->focusWidget() ? modal->focusWidget()->objectName() : QString();
            shown->ClientSize = modal->size();
            shown->MessageRect = modal->findChild<QLabel*>("Message")->geometry();
        }
        answer(modal);
    });
    // Execute blocks in the modal loop until the callback answers. Its return value is the result
    // the tests compare.
    return dialog.Execute(text);
}

} // namespace

class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        TPrompts::SetScripted(false);
        TPrompts::Reset();
    }

    // One row per preset: the buttons from top to bottom, the one holding focus, and the results
    // of Enter and of Escape. For example, dtYesNoCancel gives 6 for Enter on Yes and 2 for
    // Escape, the same value the focused-button rows give for Cancel.
    void presetsAnswerEnterEscapeAndClose_data()
    {
        QTest::addColumn<TDialogButtons>("preset");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("enterResult");
        QTest::addColumn<int>("escapeResult");
        QTest::newRow("dtOK") << dtOK << QStringList{"OK"} << "OK" << 1 << 1;
        QTest::newRow("dtYesNo") << dtYesNo << QStringList{"Yes", "No"} << "Yes" << 6 << 7;
        QTest::newRow("dtYesNoCancel") << dtYesNoCancel << QStringList{"Yes", "No", "Cancel"} << "Yes" << 6 << 2;
        QTest::newRow("dtOKCancel") << dtOKCancel << QStringList{"OK", "Cancel"} << "OK" << 1 << 2;
        QTest::newRow("dtAbortRetryIgnore") << dtAbortRetryIgnore << QStringList{"Abort", "Retry", "Ignore"}
                                            << "Retry" << 4 << 3;
        QTest::newRow("dtYesNoAll") << dtYesNoAll << QStringList{"Yes", "No", "NoToAll", "YesToAll"} << "Yes" << 6
                                    << 7;
    }

    void presetsAnswerEnterEscapeAndClose()
    {
        QFETCH(TDialogButtons, preset);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(int, enterResult);
        QFETCH(int, escapeResult);

        TDialog dialog;
        dialog.SetDialogButtons(preset);
        TShownDialog shown;
        QCOMPARE(Run(dialog, "Texto", [](QWidget* m) { Answer(m, akEnter); }, &shown), enterResult);
        QCOMPARE(shown.ButtonNames, buttons);
        QCOMPARE(shown.FocusName, defaultButton);
        for (int i = 0; i < shown.ButtonTops.size(); ++i)
            QCOMPARE(shown.ButtonTops[i], 8 + 32 * i);
        QVERIFY(shown.CaptionsFit);

        QCOMPARE(Run(dialog, "Texto", [](QWidget* m) { Answer(m, akEscape); }), escapeResult);
        // The close button gives 2 for every preset, even for dtOK, where Escape gives 1.
        QCOMPARE(Run(dialog, "Texto", [](QWidget* m) { Answer(m, akCloseButton); }), 2);
    }

    // Buttons that neither Enter nor Escape reaches, clicked with the mouse. For example, NoToAll
    // gives 9 and YesToAll gives 10.
    void clickedButtonGivesItsResult_data()
    {
        QTest::addColumn<TDialogButtons>("preset");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("No") << dtYesNoCancel << "No" << 7;
        QTest::newRow("Ignore") << dtAbortRetryIgnore << "Ignore" << 5;
        QTest::newRow("NoToAll") << dtYesNoAll << "NoToAll" << 9;
        QTest::newRow("YesToAll") << dtYesNoAll << "YesToAll" << 10;
    }

    void clickedButtonGivesItsResult()
    {
        QFETCH(TDialogButtons, preset);
        QFETCH(QString, button);
        QFETCH(int, result);
        TDialog dialog;
        dialog.SetDialogButtons(preset);
        QCOMPARE(Run(dialog, "Texto",
                     [button](QWidget* m) { QTest::mouseClick(m->findChild<QPushButton*>(button), Qt::LeftButton); }),
                 result);
    }

    // A button reached by Tab takes Return, and Enter on the keypad, for
    // itself, whichever is the default button.
    void focusedButtonTakesReturn_data()
    {
        QTest::addColumn<TDialogButtons>("preset");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("result");
        const struct {
            TDialogButtons Preset;
            const char* Button;
            int Result;
        } rows[] = {
            {dtOK, "OK", 1},         {dtYesNo, "Yes", 6},           {dtYesNo, "No", 7},
            {dtYesNoCancel, "No", 7}, {dtYesNoCancel, "Cancel", 2}, {dtOKCancel, "OK", 1},
            {dtOKCancel, "Cancel", 2}, {dtAbortRetryIgnore, "Abort", 3}, {dtAbortRetryIgnore, "Retry", 4},
            {dtAbortRetryIgnore, "Ignore", 5}, {dtYesNoAll, "No", 7}, {dtYesNoAll, "NoToAll", 9},
            {dtYesNoAll, "YesToAll", 10},
        };
        // Each of the thirteen rows is added once per key in PressKeys. The row name joins the
        // preset number, the button and the key name, so every name stays unique.
        for (Qt::Key key : PressKeys) {
            for (const auto& row : rows)
                QTest::addRow("%d %s %s", int(row.Preset), row.Button, KeyName(key))
                    << row.Preset << row.Button << key << row.Result;
        }
    }

    void focusedButtonTakesReturn()
    {
        QFETCH(TDialogButtons, preset);
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        QFETCH(int, result);
        TDialog dialog;
        dialog.SetDialogButtons(preset);
        bool pressed = false;
        QCOMPARE(Run(dialog, "Texto",
                     [&](QWidget* m) {
                         pressed = PressWithFocusOn(m->findChild<QPushButton*>(button), key);
                         // Closing a dialog the key left open gives 2, which is what the Cancel
                         // rows expect. That is why pressed is checked separately afterwards.
                         if (m->isVisible())
                             m->close();
                     }),
                 result);
        QVERIFY(pressed);
    }

    void captionsComeFromTheStringTable()
    {
        TDialog dialog;
        dialog.SetDialogButtons(dtYesNoAll);
        QStringList captions;
        QString title;
        // Reads the title and the four captions while the dialog is shown, then closes it so
        // Execute returns.
        Run(dialog, "Texto", [&](QWidget* m) {
            title = m->windowTitle();
            for (const char* name : {"Yes", "No", "NoToAll", "YesToAll"})
                captions << m->findChild<QPushButton*>(name)->text();
            m->close();
        });
        QCOMPARE(title, QString("Velsora Ambivar"));
        // Each caption's "&" marks its mnemonic letter.
        QCOMPARE(captions, (QStringList{"&Sim", "&Não", "&Não para Todos", "Sim para &Todos"}));
    }

    void layoutKeepsItsLimits()
    {
        TDialog dialog;
        TShownDialog one;
        Run(dialog, "Ok?", [](QWidget* m) { m->close(); }, &one);
        QCOMPARE(one.ClientSize, QSize(288, 88)); // minimum width, height raised to 80 + 8

        // Under 200 pixels the text stays on one line.
        const QFontMetrics metrics(DialogFont());
        const std::string oneLine = "Erro ao gravar o disquete.";
        // Guards the premise: the sample text must really be narrower than the 200-pixel wrap
        // width.
        QVERIFY(metrics.horizontalAdvance(QString::fromLatin1(oneLine.c_str())) < 200);
        TShownDialog single;
        Run(dialog, oneLine, [](QWidget* m) { m->close(); }, &single);
        // A message height under two line spacings means the text stayed on one line.
        QVERIFY(single.MessageRect.height() < 2 * metrics.lineSpacing());

        dialog.SetDialogButtons(dtYesNoCancel);
        TShownDialog three;
        Run(dialog, "Ok?", [](QWidget* m) { m->close(); }, &three);
        // The height grows with the button column, 32 pixels per extra button: at least 120 for
        // three buttons and 152 for four.
        QVERIFY(three.ClientSize.height() >= 120);

        dialog.SetDialogButtons(dtYesNoAll);
        TShownDialog four;
        Run(dialog, "Ok?", [](QWidget* m) { m->close(); }, &four);
        QVERIFY(four.ClientSize.height() >= 152);

        dialog.SetDialogButtons(dtYesNo);
        const std::string words = "Deseja realmente remover o certificado selecionado? Esta operação não poderá "
                                  "ser desfeita depois de confirmada pelo usuário.";
        {
            TShownDialog wrapped;
            Run(dialog, words, [](QWidget* m) { m->close(); }, &wrapped);
            // The text starts 48 pixels from the left and 8 from the top and wraps within about
            // 200 pixels. The window stays at most 365 wide and keeps 8 pixels below the text.
            QCOMPARE(wrapped.MessageRect.left(), 48);
            QCOMPARE(wrapped.MessageRect.top(), 8);
            QVERIFY(wrapped.MessageRect.width() <= 202);
            QVERIFY(wrapped.MessageRect.height() >= 2 * metrics.lineSpacing());
            QVERIFY(wrapped.ClientSize.width() <= 365);
            QVERIFY(wrapped.ClientSize.height() >= wrapped.MessageRect.bottom() + 8);
        }
    }

    // CalcMessageRect is static, so the layout arithmetic can be checked against the font metrics
    // without showing a window.
    void calcMessageRectCountsStartedLines()
    {
        const QFontMetrics metrics(DialogFont());
        const std::string shortText = "Ok?";
        const int w = metrics.horizontalAdvance(QString::fromLatin1(shortText.c_str()));
        const TEdges s = TDialog::CalcMessageRect(shortText, metrics);
        QCOMPARE(s.Left, 48);
        QCOMPARE(s.Top, 8);
        // For a single line, the right edge is the left edge plus the text width, and the bottom
        // is the top plus one line height.
        QCOMPARE(s.Right, 48 + w);
        QCOMPARE(s.Bottom, 8 + metrics.height());

        std::string text;
        // Adds "abc " until the text is at least 450 pixels wide, so it needs more than two
        // 200-pixel stretches.
        while (metrics.horizontalAdvance(QString::fromLatin1(text.c_str())) < 450)
            text += "abc ";
        const int wide = metrics.horizontalAdvance(QString::fromLatin1(text.c_str()));
        const TEdges l = TDialog::CalcMessageRect(text, metrics);
        // The right edge is capped at 48 + 200 = 248, however long the text is.
        QCOMPARE(l.Right, 248);
        // Every started 200-pixel stretch counts as a line. For example, a text 452 pixels wide
        // gives 452/200 + 1 = 3 lines, so the bottom is 8 + 3 line heights.
        QCOMPARE(l.Bottom, 8 + (wide / 200 + 1) * metrics.height());
    }

    // The check box shows EnableWarning inverted; Cancel and Abort leave it alone.
    void checkBoxStoresChoiceExceptOnCancelAndAbort_data()
    {
        QTest::addColumn<TDialogButtons>("preset");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("enableWarningAfter");
        QTest::newRow("OK ticked") << dtOKCancel << "OK" << true << false;
        QTest::newRow("OK untouched") << dtOKCancel << "OK" << false << true;
        QTest::newRow("Cancel ticked") << dtOKCancel << "Cancel" << true << true;
        QTest::newRow("Abort ticked") << dtAbortRetryIgnore << "Abort" << true << true;
        QTest::newRow("Ignore ticked") << dtAbortRetryIgnore << "Ignore" << true << false;
    }

    void checkBoxStoresChoiceExceptOnCancelAndAbort()
    {
        QFETCH(TDialogButtons, preset);
        QFETCH(QString, button);
        QFETCH(bool, tick);
        QFETCH(bool, enableWarningAfter);
        TDialog dialog;
        dialog.SetDialogButtons(preset);
        // With ShowWarningMessage set, the dialog shows the CheckDisable box with WarningMessage
        // as its caption.
        dialog.ShowWarningMessage = true;
        dialog.WarningMessage = "Não mostrar esta mensagem novamente";
        // Starts true, so a callback that never ran fails the check that the box opened unticked.
        bool startedTicked = true;
        int checkBottom = 0, clientHeight = 0;
        Run(dialog, "Texto", [&](QWidget* m) {
            auto* box = m->findChild<QCheckBox*>("CheckDisable");
            startedTicked = box->isChecked();
            // geometry().bottom() is the box's last pixel row, so adding 1 gives the edge just
            // below it.
            checkBottom = box->geometry().bottom() + 1;
            clientHeight = m->height();
            if (tick)
                box->setChecked(true);
            QTest::mouseClick(m->findChild<QPushButton*>(button), Qt::LeftButton);
        });
        QVERIFY(!startedTicked);
        QCOMPARE(dialog.EnableWarning, enableWarningAfter);
        // At least 16 pixels must stay between the bottom of the box and the bottom of the window.
        QVERIFY(checkBottom + 8 + 8 <= clientHeight);
    }

    void textIsLookedUpInMessages()
    {
        // In scripted mode Warn logs a question instead of showing a window. It takes its answers
        // from the queue that ScriptNextResult fills.
        TPrompts::SetScripted(true);
        TDialog dialog;
        // Entries are name=text pairs. The checks show that lookup ignores case and takes the
        // first match, that "Sem=" with nothing after the sign leaves the caller's text "sem" as
        // it was, and that text with no matching entry is shown unchanged.
        dialog.Messages = {"Sem=", "Apagar=Deseja apagar o certificado?", "apagar=segunda linha", "Nome"};
        // One scripted result is queued for each of the four Warn calls.
        for (int i = 0; i < 4; ++i)
            TPrompts::ScriptNextResult(mrOk);
        dialog.Warn("APAGAR");
        dialog.Warn("sem");
        dialog.Warn("Outro texto");
        dialog.Warn("Nome");
        QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion),
                 (std::vector<std::string>{"Deseja apagar o certificado?", "sem", "Outro texto", "Nome"}));
        // Warn uses the single OK button and the warning type, both recorded in the log's Detail
        // field.
        QCOMPARE(TPrompts::Log()[0].Detail, std::string("dtOK,mtWarning"));
    }

    void typeAndPresetStayAsTheLastCallLeftThem()
    {
        TPrompts::SetScripted(true);
        TDialog dialog;
        dialog.SetDialogButtons(dtYesNo);
        TPrompts::ScriptNextResult(mrYes);
        TPrompts::ScriptNextResult(mrNo);
        // Confirm sets the confirmation type. Execute right after it still logs dtYesNo with
        // mtConfirmation, so both settings stay as the last call left them.
        QCOMPARE(dialog.Confirm("Continuar?"), mrYes);
        QCOMPARE(dialog.Execute("E agora?"), mrNo);
        QCOMPARE(TPrompts::Log()[1].Detail, std::string("dtYesNo,mtConfirmation"));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    DialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DialogTest.moc"
