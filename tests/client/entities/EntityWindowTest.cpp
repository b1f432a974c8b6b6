// The entity form and the certificates' in-place naming as a user meets them
// on screen, and the whole road in the real main window: from an empty
// program folder to an entity with two certificates and back.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "AnsiText.h"
#include "Application.h"
#include "CertificateActions.h"
#include "FakeWorkspace.h"
#include "Help.h"
#include "ListItem.h"
#include "MainCli.h"
#include "ModalHelper.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "PubData.h"
#include "RSAManager.h"
#include "Registry.h"
#include "Request.h"
#include "RequestForm.h"
#include "StringTable.h"
#include "UsersData.h"
#include "Views.h"

namespace fs = std::filesystem;

namespace {

// Converts each byte to the character of the same value. Passing the size converts exactly
// text.size() bytes, embedded zeros included. The tests use it for texts compared as they are.
// Where a record may hold bytes that the edits show as other characters, they use FromAnsi
// instead.
QString Q(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::string> Messages()
{
    // These are the texts of the message prompts that TPrompts recorded in scripted mode. init and
    // cleanup both reset the record, so a test sees only the messages its own steps raised.
    return TPrompts::Texts(TPromptKind::pkMessage);
}

// Types each character as a key press carrying it, accented ones included.
void TypeText(QWidget* widget, const QString& text)
{
    // Iterates UTF-16 units. A character outside the Basic Multilingual Plane would go out as two
    // events, one per surrogate half.
    for (QChar c : text) {
        // The key code is Key_unknown and only the text is set, so the field's filter is judged on
        // the character itself and not on a key it might map to. Each press and its release are
        // delivered at once through sendEvent, without the event queue.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Commits an in-place caption edit the way the user does: type, Enter.
void TypeIntoEditor(QWidget* view, const QString& text)
{
    // The open caption editor is taken to be the last visible QLineEdit child. On failure QVERIFY2
    // records it and returns from this helper only, so the calling test goes on.
    QLineEdit* editor = nullptr;
    for (QLineEdit* child : view->findChildren<QLineEdit*>())
        if (child->isVisible())
            editor = child;
    QVERIFY2(editor != nullptr, "no caption editor open");
    editor->selectAll();
    // setText replaces the whole text whatever the selection. Return then ends the edit the way a
    // user's Enter does.
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The first call lets the commit's queued work run. The flush of deferred deletions removes an
    // editor closed with deleteLater, so the next search does not find it again.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The caption editor open in the view.
QLineEdit* OpenEditor(QWidget* view)
{
    // Unlike TypeIntoEditor, this reports nothing when no editor is open: it returns nullptr and
    // leaves the check to the caller.
    QLineEdit* editor = nullptr;
    for (QLineEdit* child : view->findChildren<QLineEdit*>())
        if (child->isVisible())
            editor = child;
    return editor;
}

// Fills the open entity form with valid data and one person.
void FillIn(TFrmRequest* form, const QString& number, const QString& name)
{
    // The fields are set with setText, not typed. okChecksOpenThePageThatNeedsWork shows the same
    // kind of values getting past OK's checks.
    form->EditId->setText(number);
    form->EditName->setText(name);
    form->EditPhone->setText("6133334444");
    form->EditAddress->setText("RUA A, 1");
    form->EditCity->setText("BRASILIA");
    form->EditZip->setText("70000000");
    form->ComboUF->setCurrentIndex(6);
    form->EdtResp->setText("ANA");
    form->EdtCpfResp->setText("52998224725");
    // Adicionar turns the name and CPF edits into one row of the persons list. The later tests
    // rely on that row being present.
    form->BtnAdicionar->click();
}

// The same, and OK pressed.
void FillAndAccept(TFrmRequest* form, const QString& cnpj, const QString& name)
{
    FillIn(form, cnpj, name);
    // OK runs the form's checks. When they pass, the dialog is accepted and closes.
    form->ButtonOK->click();
}

}  // namespace

// Each private slot is one test. init and cleanup wrap every test in a fresh temporary program
// folder and registry root, with prompts scripted rather than shown, so no test sees another's
// files or recorded prompts.
class EntityWindowTest : public QObject {
    Q_OBJECT

private:
    // The temporary folder of the running test. It is created in init and released in cleanup,
    // only after the program folder and registry root no longer point into it.
    std::unique_ptr<TTempFolder> Dir;

private slots:
    void initTestCase()
    {
        // This runs once for the whole run, not once per test. cleanupTestCase finalizes it after
        // the last test.
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        // The title set here is the prefix that captionAndHintFollowTheActiveEntity expects at the
        // start of the main window's caption.
        SetApplicationTitle("Velsora Ambivar");
    }
    void cleanupTestCase() { RSAManagerFinalize(); }
    void init()
    {
        // The folder must exist before the program folder and registry root are pointed at it.
        Dir = std::make_unique<TTempFolder>();
        SetProgramFolder(Dir->Path());
        SetRegistryRoot(Dir->File("registry"));
        TPrompts::SetScripted(true);
        // Reset clears both the recorded texts and any queued answers, so every test starts from
        // an empty prompt log.
        TPrompts::Reset();
    }
    void cleanup()
    {
        // A scripted answer that a test queued but no prompt consumed fails the test here, even
        // when all its own checks passed.
        QCOMPARE(TPrompts::PendingAnswers(), std::size_t(0));
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        // The globals are cleared before Dir.reset deletes the folder, so nothing still names the
        // removed path.
        SetRegistryRoot("");
        SetProgramFolder("");
        Dir.reset();
    }

    // A fresh form is checked in its default mode. It has one selected profile, the ID types with
    // CNPJ first and CEI second, 27 states sampled at the first, sixth and last entry with none
    // chosen, and the first page current. Its title differs from the one set by
    // SetNewEntityMode(1).
    void formStartsWithItsListsAndCaptionByMode()
    {
        TFrmRequest form(nullptr, nullptr);
        QCOMPARE(form.windowTitle(), Q(LoadStr(65110)));
        QCOMPARE(form.ComboProfiles->count(), 1);
        QCOMPARE(form.ComboProfiles->currentIndex(), 0);
        QCOMPARE(form.ComboTypeId->currentText(), QString("CNPJ"));
        QCOMPARE(form.ComboTypeId->itemText(1), QString("CEI"));
        QCOMPARE(form.ComboUF->count(), 27);
        QCOMPARE(form.ComboUF->itemText(0), QString("AC"));
        QCOMPARE(form.ComboUF->itemText(5), QString("CE"));
        QCOMPARE(form.ComboUF->itemText(26), QString("TO"));
        QCOMPARE(form.ComboUF->currentIndex(), -1);
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        // Each edit's limit, typed one character past it and put in at once.
        const std::pair<QLineEdit*, int> limits[] = {
            {form.EditId, 14},     {form.EditName, 31},   {form.EditPhone, 12}, {form.EditAddress, 50},
            {form.EditLocale, 20}, {form.EditCity, 20},   {form.EditZip, 8},    {form.EditMail, 100},
            {form.EdtCpfResp, 11}, {form.EdtResp, 0},
        };
        for (const auto& [edit, limit] : limits) {
            // Each text is one character past the limit. For EditId, with limit 14, 15 sevens go
            // in and 14 stay. The limit 0 for EdtResp marks it as unlimited here, so all 201
            // sevens must stay.
            const QString text((limit > 0 ? limit : 200) + 1, QChar('7'));
            const QString kept = limit > 0 ? text.left(limit) : text;
            // Key by key and in one insert must both stop at the same limit, so the limit cannot
            // be got round by pasting.
            QTest::keyClicks(edit, text);
            QCOMPARE(edit->text(), kept);
            edit->clear();
            edit->insert(text);
            QCOMPARE(edit->text(), kept);
            edit->clear();
        }
        // The number edit refuses a context menu; the e-mail edit keeps Qt's default one.
        QCOMPARE(form.EditId->contextMenuPolicy(), Qt::PreventContextMenu);
        QCOMPARE(form.EditMail->contextMenuPolicy(), Qt::DefaultContextMenu);
        form.SetNewEntityMode(1);
        form.show();
        QCOMPARE(form.windowTitle(), Q(LoadStr(65111)));
        // reject closes the dialog without running OK's checks.
        form.reject();
    }

    // The form opens with the cursor in its first field, so that a number
    // typed at once goes in. A page chosen by a click on its tab, shown or
    // not, or by Ctrl+Tab and Ctrl+Shift+Tab, puts the cursor in that page's
    // first field wherever the focus was: on OK or "Cancelar" the space of
    // "Rua das Flores" would press the button. Tab from the page tabs goes
    // into the page; arrows on the focused tabs step through the pages.
    void theCursorGoesToTheChosenPagesFirstField()
    {
        TFrmRequest form(nullptr, nullptr);
        form.SetNewEntityMode(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The first field must already hold focus on show, with no click, so the number typed at
        // once lands in it.
        QCOMPARE(QApplication::focusWidget(), form.EditId);
        QTest::keyClicks(QApplication::focusWidget(), "11222333000181");
        QCOMPARE(form.EditId->text(), QString("11222333000181"));

        QTabBar* tabs = form.PageControl1->tabBar();
        // These are the fields that should take focus for pages 0, 1 and 2, in that order.
        QWidget* const first[] = {form.EditId, form.EditAddress, form.EdtResp};
        // The starting points are the two buttons outside the pages, the tab bar itself, and one
        // widget inside each page.
        QWidget* const starts[] = {form.ButtonOK, form.ButtonCancel, tabs, form.EditName, form.EditCity,
                                   form.ltvResp};
        for (QWidget* start : starts) {
            for (int page = 0; page < 3; ++page) {
                // Each tab is clicked both while its own page is current and while the next page
                // is. Page 2, for example, is clicked from 2 and from 0, so a click on the current
                // tab must move the focus as well.
                for (int shown : {page, (page + 1) % 3}) {
                    form.PageControl1->setCurrentIndex(shown);
                    // A start inside a hidden page cannot take focus, so that combination is
                    // skipped rather than tested from the wrong widget.
                    if (!start->isVisible())
                        continue;
                    // TabFocusReason makes the start's focus look as if the user tabbed to it.
                    start->setFocus(Qt::TabFocusReason);
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
                    QCOMPARE(form.PageControl1->currentIndex(), page);
                    QVERIFY2(QApplication::focusWidget() == first[page],
                             qPrintable(start->objectName() + " " + QString::number(page)));
                }
            }
            // Ctrl+Tab is tried only from the tab bar or from inside the pages. The buttons
            // outside the tab widget are not expected to switch pages.
            if (start == tabs || form.PageControl1->isAncestorOf(start)) {
                for (int page = 0; page < 3; ++page) {
                    for (const auto& [modifiers, next] :
                         {std::pair<Qt::KeyboardModifiers, int>{Qt::ControlModifier, (page + 1) % 3},
                          std::pair<Qt::KeyboardModifiers, int>{Qt::ControlModifier | Qt::ShiftModifier, (page + 2) % 3}}) {
                        form.PageControl1->setCurrentIndex(page);
                        if (!start->isVisible())
                            continue;
                        start->setFocus(Qt::TabFocusReason);
                        // With Shift held, Qt reports the key as Backtab, so that is the key sent
                        // along with both modifiers.
                        QTest::keyClick(QApplication::focusWidget(), modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                                        modifiers);
                        QCOMPARE(form.PageControl1->currentIndex(), next);
                        QVERIFY2(QApplication::focusWidget() == first[next],
                                 qPrintable(start->objectName() + " " + QString::number(page)));
                    }
                }
            }
        }

        // What a user types: the tab clicked with the focus on OK, then the
        // address.
        form.ButtonOK->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTest::keyClicks(QApplication::focusWidget(), "Rua das Flores");
        // The form still being open and the address holding the whole text, raised to upper case,
        // show that every key went to the address field.
        QVERIFY(form.isVisible());
        QCOMPARE(form.EditAddress->text(), QString("RUA DAS FLORES"));

        for (int page = 0; page < 3; ++page) {
            form.PageControl1->setCurrentIndex(page);
            // Focus is put on the tab bar of each page in turn. One Tab must then land on a widget
            // inside the current page.
            tabs->setFocus(Qt::BacktabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(form.PageControl1->currentWidget()->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QString::number(page)));
        }
        form.PageControl1->setCurrentIndex(0);
        tabs->setFocus(Qt::BacktabFocusReason);
        // Two Right arrows on the focused tab bar step from page 0 to page 2. The focus stays on
        // the tabs rather than moving into the page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(form.PageControl1->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), tabs);
        form.reject();
    }

    // A record's text longer than its field shows its start when the form
    // opens, whole, with nothing to undo; the end is still there for End.
    void textsLongerThanTheirFieldShowTheirStart()
    {
        TUserData user;
        // 59 characters for a field limited to 31, with two non-ASCII bytes. Those bytes check
        // that FromAnsi's conversion is kept through the load.
        user.Razao = "ACME IRMAOS & CIA \xC0\xD6 LTDA MUITO LONGA DEMAIS PARA O CAMPO";
        // 74 characters, against the 50 that EditAddress takes.
        user.Endereco = std::string(70, 'R') + " FIM";
        user.Bairro = "BAIRRO DE NOME MUITO MAIS LONGO QUE VINTE";
        user.Cidade = "CIDADE DE NOME MUITO MAIS LONGO QUE VINTE";
        user.Telefone = "55 61 3333 4444 5555 6666";
        // 135 characters, against the 100 that EditMail takes.
        user.Email = std::string(120, 'm') + "@exemplo.com.br";
        TFrmRequest form(nullptr, nullptr);
        form.SetUserData(&user);
        form.LoadFromUserData();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const std::pair<TFieldEdit*, std::string> fields[] = {
            {form.EditName, user.Razao},     {form.EditAddress, user.Endereco}, {form.EditLocale, user.Bairro},
            {form.EditCity, user.Cidade},    {form.EditPhone, user.Telefone},   {form.EditMail, user.Email},
        };
        for (const auto& [edit, text] : fields) {
            const QString name = edit->objectName();
            // Every text is shown whole, although each is longer than the limit measured in
            // formStartsWithItsListsAndCaptionByMode.
            QCOMPARE(edit->text(), FromAnsi(text));
            QVERIFY2(edit->cursorPosition() == 0, qPrintable(name));
            // Loading must leave no selection and no undo step, so the first undo cannot wipe the
            // loaded text.
            QVERIFY2(!edit->hasSelectedText() && !edit->isUndoAvailable(), qPrintable(name));
            // The start is what shows: the cursor stands at the left edge.
            QVERIFY2(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < edit->width() / 4, qPrintable(name));
            // Text() gives back the record's bytes unchanged, not a filtered or cut form of them.
            QCOMPARE(edit->Text(), text);
        }
        // end(false) moves the cursor without selecting. Past half the width, the view has
        // scrolled, which shows the end was kept.
        form.EditName->end(false);
        QVERIFY(form.EditName->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() > form.EditName->width() / 2);
        // Fields() returns the loaded name untouched when nothing was edited.
        QCOMPARE(form.Fields().Name, user.Razao);
        form.reject();
    }

    // Typing, pasting and composing all pass the same filter.
    void keyFiltersApplyToEveryWayTextEnters()
    {
        TFrmRequest form(nullptr, nullptr);
        form.show();
        // "joão 1-a" becomes "JOO 1A". Letters are raised to upper case, the ã and the hyphen are
        // dropped, and the digit and spaces stay.
        TypeText(form.EditName, QString::fromUtf8("joão 1-a"));
        QCOMPARE(form.EditName->text(), QString("JOO 1A"));

        QGuiApplication::clipboard()->setText(QString::fromUtf8("rua são joão, 10 [b]"));
        form.EditAddress->paste();
        // Where the platform gives no clipboard the paste brings nothing. The same text is then
        // inserted directly, which goes through the same filter as a paste.
        if (QGuiApplication::clipboard()->text().isEmpty())
            form.EditAddress->insert(QString::fromUtf8("rua são joão, 10 [b]"));
        // The comma is kept, while the brackets and the accented letters are dropped.
        QCOMPARE(form.EditAddress->text(), QString("RUA SO JOO, 10 B"));

        form.EditId->insert("12.345/67-8");
        QCOMPARE(form.EditId->text(), QString("12345678"));
        // A number pasted in its printed form keeps all its digits, and what
        // does not fit is what was put in last.
        form.EditId->clear();
        // The printed number has 18 characters and 14 digits. Only the digits stay, and they fill
        // the 14-character limit exactly.
        form.EditId->insert("12.345.678/0001-95");
        QCOMPARE(form.EditId->text(), QString("12345678000195"));
        // The field is full. The two digits inserted at position 2 are the part that does not fit,
        // so the text and the cursor stay as they were.
        form.EditId->setCursorPosition(2);
        form.EditId->insert("99");
        QCOMPARE(form.EditId->text(), QString("12345678000195"));
        QCOMPARE(form.EditId->cursorPosition(), 2);
        form.EditPhone->insert("(61) 3333-4444");
        // The printed phone number keeps only its 10 digits.
        QCOMPARE(form.EditPhone->text(), QString("6133334444"));

        // An input method commit goes through the same filter as typing. From "7é0" only the two
        // digits stay.
        QInputMethodEvent compose;
        compose.setCommitString(QString::fromUtf8("7é0"));
        QCoreApplication::sendEvent(form.EditZip, &compose);
        QCOMPARE(form.EditZip->text(), QString("70"));

        // The e-mail address takes what the data files can hold, accents and
        // the euro sign included, and nothing else.
        TypeText(form.EditMail, QString::fromUtf8("José@Ex.com\u0100€"));
        form.EditMail->insert(QString::fromUtf8("ç\U0001F600"));
        QCOMPARE(form.EditMail->text(), QString::fromUtf8("José@Ex.com€ç"));
        // The stored form holds one byte per character: é as 0xE9, the euro sign as 0x80 and ç as
        // 0xE7.
        QCOMPARE(form.Fields().Mail, std::string("Jos\xE9@Ex.com\x80\xE7"));
        form.reject();
    }

    // A record's text longer than its field's limit, or holding what the
    // filter would drop, is shown whole and loses nothing to the next key;
    // what the user types still passes the filter and the limit.
    void loadedTextKeepsWhatItHasAndTypingObeysTheField()
    {
        // 42 characters against EditName's limit of 31, used to test typing past the limit.
        const std::string longName = "ACME INDUSTRIA E COMERCIO DE PRODUTOS LTDA";
        TUserData user;
        user.Razao = longName;
        // A lower-case, accented city that typing could not produce, since the filter raises and
        // drops such letters.
        user.Cidade = "S\xE3o Paulo";
        user.Telefone = "+55 (11) 3333-4444";
        // The address holds bytes that the edit shows as an en dash and a euro sign, as the
        // comparison below shows.
        user.Endereco = "Rua A \x96 sala \x80 1";
        TFrmRequest form(nullptr, nullptr);
        form.SetUserData(&user);
        form.LoadFromUserData();
        form.show();
        // Everything is shown as it was loaded: past the limit, in lower case and with characters
        // the filter drops.
        QCOMPARE(form.EditName->text(), Q(longName));
        QCOMPARE(form.EditCity->text(), QString::fromUtf8("São Paulo"));
        QCOMPARE(form.EditPhone->text(), QString("+55 (11) 3333-4444"));
        QCOMPARE(form.EditAddress->text(), QString::fromUtf8("Rua A – sala € 1"));

        // Past the limit: a typed key adds nothing, a deleted one goes.
        form.EditName->end(false);
        // The text is already 42 characters, over 31, so the typed x is refused.
        TypeText(form.EditName, "x");
        QCOMPARE(form.EditName->text(), Q(longName));
        // Deleting is still allowed above the limit. One Backspace leaves the first 41 characters.
        QTest::keyClick(form.EditName, Qt::Key_Backspace);
        QCOMPARE(form.EditName->text(), Q(longName.substr(0, 41)));
        form.EditName->selectAll();
        // "joão " filters to "JOO ", 4 characters, and then only 27 of the 40 Ks fit before the
        // limit of 31.
        TypeText(form.EditName, QString::fromUtf8("joão ") + QString(40, QChar('k')));
        QCOMPARE(form.EditName->text(), QString("JOO ") + QString(27, QChar('K')));

        // Under the limit the typed text is filtered where it goes in, and
        // the loaded letters around it stay as they were, a letter typed
        // beside its twin included.
        form.EditCity->setCursorPosition(1);
        // The input is "São Paulo". At position 1 the ã is dropped and the a goes in raised,
        // giving "SAão Paulo". The loaded "ão" keeps its case.
        TypeText(form.EditCity, QString::fromUtf8("ãa"));
        // Position 6 is right after the P of "Paulo". The typed a goes in as A beside the loaded
        // lower-case a, giving "SAão PAaulo", 11 characters.
        form.EditCity->setCursorPosition(6);
        TypeText(form.EditCity, "a");
        form.EditCity->end(false);
        // Raised and stripped of "!", the suffix would be 13 characters. Only " - SP, BR" fits the
        // 20-character limit, so the city ends as 20 characters.
        TypeText(form.EditCity, QString::fromUtf8(" - sp, brasil!"));
        QCOMPARE(form.EditCity->text(), QString::fromUtf8("SAão PAaulo - SP, BR"));

        form.EditPhone->selectAll();
        // The 13 digits go in, and only the first 12 fit the limit. The letters, the plus sign,
        // the brackets and the separators are dropped.
        form.EditPhone->insert("+55 (61) 3333-4444 r. 9");
        QCOMPARE(form.EditPhone->text(), QString("556133334444"));

        const TRequestFields fields = form.Fields();
        // Fields() returns the edited texts in their stored byte form, with ã as 0xE3.
        QCOMPARE(fields.Name, std::string("JOO ") + std::string(27, 'K'));
        QCOMPARE(fields.City, std::string("SA\xE3o PAaulo - SP, BR"));
        // The address was never touched, so it comes back byte for byte, including the bytes the
        // filter would drop.
        QCOMPARE(fields.Address, user.Endereco);
        form.reject();
    }

    // Undo brings back a record's text as it was loaded, past the limit and
    // with what the filter would drop, and it goes back unchanged; redo
    // brings back the user's change; typing still obeys the field.
    void undoAndRedoBringBackWhatTheFieldHeld()
    {
        // Each case names a record member and a form edit through member pointers, so one loop
        // runs every field through the same undo and redo steps.
        struct TCase {
            const char* Name;
            std::string TUserData::*Key;
            TFieldEdit* TFrmRequest::*Edit;
            std::string Loaded;
            std::function<void(QLineEdit*)> Change;
            QString Changed;
        };
        const std::string longName = "ACME INDUSTRIA E COMERCIO DE PRODUTOS LTDA";
        // The loaded texts are past the limit, hold a letter the filter drops, are a printed
        // number, or hold a byte with no character. Each has a change whose expected result is
        // given.
        const TCase cases[] = {
            {"a letter deleted past the limit", &TUserData::Razao, &TFrmRequest::EditName, longName,
             [](QLineEdit* e) {
                 e->end(false);
                 QTest::keyClick(e, Qt::Key_Backspace);
             },
             Q(longName.substr(0, 41))},
            {"a name typed over", &TUserData::Razao, &TFrmRequest::EditName, longName,
             [](QLineEdit* e) {
                 e->selectAll();
                 TypeText(e, "JOAO");
             },
             QString("JOAO")},
            {"a letter the filter drops, deleted", &TUserData::Cidade, &TFrmRequest::EditCity, "S\xC3O PAULO",
             [](QLineEdit* e) {
                 e->setCursorPosition(1);
                 QTest::keyClick(e, Qt::Key_Delete);
             },
             QString("SO PAULO")},
            {"a printed number cut", &TUserData::Inscricao, &TFrmRequest::EditId, "11.222.333/0001-81",
             [](QLineEdit* e) {
                 e->selectAll();
                 QTest::keySequence(e, QKeySequence::Cut);
             },
             QString()},
            {"an unassigned byte of the e-mail deleted", &TUserData::Email, &TFrmRequest::EditMail, "ana\x81@b.com",
             [](QLineEdit* e) {
                 // Cursor position 4 is just after the fourth byte, so this Backspace removes that
                 // byte.
                 e->setCursorPosition(4);
                 QTest::keyClick(e, Qt::Key_Backspace);
             },
             QString("ana@b.com")},
        };
        for (const TCase& c : cases) {
            TUserData user;
            // The loaded text goes into whichever record member the case names.
            user.*c.Key = c.Loaded;
            TFrmRequest form(nullptr, nullptr);
            form.SetUserData(&user);
            form.LoadFromUserData();
            form.show();
            TFieldEdit* edit = form.*c.Edit;
            c.Change(edit);
            QVERIFY2(edit->text() == c.Changed, c.Name);
            // Undo must bring back exactly the loaded text, both as shown and as the record bytes
            // from Text(), although typing could never produce that text.
            QTest::keySequence(edit, QKeySequence::Undo);
            QVERIFY2(edit->text() == FromAnsi(c.Loaded), qPrintable(QString(c.Name) + ": " + edit->text()));
            QVERIFY2(edit->Text() == c.Loaded, c.Name);
            // Redo must bring back the user's change, filtered as it was.
            QTest::keySequence(edit, QKeySequence::Redo);
            QVERIFY2(edit->text() == c.Changed, qPrintable(QString(c.Name) + ": " + edit->text()));
            // Calling undo() directly must do the same as the key sequence.
            edit->undo();
            QVERIFY2(edit->Text() == c.Loaded, c.Name);
            // A character that the field drops still goes nowhere.
            edit->end(false);
            // U+0100 typed after the undo must still be refused. Undoing back to unfiltered text
            // must not loosen the field's filter.
            TypeText(edit, QString(QChar(0x100)));
            QVERIFY2(edit->Text() == c.Loaded, c.Name);
            form.reject();
        }
    }

    // What a field takes nothing of, typed, pasted or composed over a
    // selection, changes nothing: the selection and the record's text stay,
    // and so do the steps that undo takes back.
    void whatTheFieldTakesNothingOfChangesNothing()
    {
        struct TCase {
            const char* Name;
            std::string TUserData::*Key;
            TFieldEdit* TFrmRequest::*Edit;
            std::string Loaded;
            int SelStart, SelLength;
            std::function<void(QLineEdit*)> Put;
        };
        // The two factories build a step that types or composes the given text, so a case can
        // state its input in one expression.
        const auto typed = [](const QString& text) { return [text](QLineEdit* e) { TypeText(e, text); }; };
        const auto composed = [](const QString& text) {
            return [text](QLineEdit* e) {
                QInputMethodEvent compose;
                compose.setCommitString(text);
                QCoreApplication::sendEvent(e, &compose);
            };
        };
        const std::string longName = "ACME INDUSTRIA E COMERCIO DE PRODUTOS LTDA";
        // For the name, Backspace leaves 41 characters. Replacing 10 selected ones with X would
        // give 32, still over 31. In the city, the Backspace leaves "SÃO PAUL", and é, ÉÊ or a
        // composed é would each put nothing in place of the selection.
        const TCase cases[] = {
            {"a letter past the limit", &TUserData::Razao, &TFrmRequest::EditName, longName, 5, 10, typed("X")},
            {"an accented letter", &TUserData::Cidade, &TFrmRequest::EditCity, "S\xC3O PAULO", 0, 3,
             typed(QString::fromUtf8("é"))},
            {"a pasted text of accents", &TUserData::Cidade, &TFrmRequest::EditCity, "S\xC3O PAULO", 4, 4,
             [](QLineEdit* e) { e->insert(QString::fromUtf8("ÉÊ")); }},
            {"a composed accent", &TUserData::Cidade, &TFrmRequest::EditCity, "S\xC3O PAULO", 1, 1,
             composed(QString::fromUtf8("é"))},
            {"a sign in the number", &TUserData::Inscricao, &TFrmRequest::EditId, "11222333000181", 0, 13,
             typed("-")},
            {"a character no data file holds", &TUserData::Email, &TFrmRequest::EditMail, "jos\xE9@a.com", 0, 4,
             typed(QString(QChar(0x100)))},
        };
        for (const TCase& c : cases) {
            TUserData user;
            user.*c.Key = c.Loaded;
            TFrmRequest form(nullptr, nullptr);
            form.SetUserData(&user);
            form.LoadFromUserData();
            form.show();
            TFieldEdit* edit = form.*c.Edit;
            // A letter deleted first, for undo to take back afterwards.
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Backspace);
            const QString deleted = edit->text();
            edit->setSelection(c.SelStart, c.SelLength);
            c.Put(edit);
            // Both the text and the exact selection must be unchanged. A refused input must not
            // delete the selection it would have replaced.
            QVERIFY2(edit->text() == deleted, qPrintable(QString(c.Name) + ": " + edit->text()));
            QVERIFY2(edit->selectedText() == deleted.mid(c.SelStart, c.SelLength), c.Name);
            QTest::keySequence(edit, QKeySequence::Undo);
            // A single undo goes past the refused input straight to the loaded text, so the
            // refused input added no undo step.
            QVERIFY2(edit->Text() == c.Loaded, qPrintable(QString(c.Name) + ": " + edit->text()));
            form.reject();
        }
    }

    // Opened with "Preencher" and confirmed without a change, a record's
    // texts go back into the entity file and its storage file as they stand:
    // both files keep every byte.
    void untouchedRecordIsStoredBackByteForByte()
    {
        struct TCase {
            const char* Name;
            std::vector<std::pair<std::string, std::string>> Keys;
            std::vector<std::string> Resp;
            // Only the last case, a printed number, makes OK ask about the number. Its case queues
            // a No, and the form is then cancelled.
            bool NumberAsked;  // the number is no valid CNPJ: answered No
        };
        // The cases cover a long name, an accented lower-case address, a long phone with a printed
        // zip, lower-case letters in the name, e-mail and persons, and a printed number. The
        // persons are given as name and CPF pairs, one with a printed CPF.
        const std::vector<TCase> cases = {
            {"long legal name", {{"Razao", "ACME INDUSTRIA E COMERCIO DE PRODUTOS LTDA"}}, {"ANA", "52998224725"},
             false},
            {"accented and lower-case address",
             {{"Endereco", "Rua S\xE3o Jo\xE3o, 1.\xBA andar \x96 sala \x80 12 (fundos) [B]"},
              {"Bairro", "Jardim Paulistano do Norte"},
              {"Cidade", "S\xC3O PAULO"}},
             {"ANA", "52998224725"},
             false},
            {"long phone, printed zip", {{"Telefone", "+55 (11) 3333-4444 r. 12"}, {"CEP", "01310-100"}},
             {"ANA", "52998224725"}, false},
            {"small letters in the name, the e-mail and a person",
             {{"Razao", "Padaria P\xE3o de A\xE7\xFA" "car Ltda"}, {"Email", "jos\xE9@a\xE7ucar.com.br"}},
             {"Jos\xE9 da Concei\xE7\xE3o", "529.982.247-25", "BIA", "1"},
             false},
            {"printed number", {{"Inscricao", "11.222.333/0001-81"}}, {"ANA", "52998224725"}, true},
        };
        // One number per case, used by index; a case needs its own number here.
        const char* const numbers[] = {"11222333000181", "11222333000262", "11222333000343", "11222333000424",
                                       "11222333000505"};
        std::vector<TFixtureEntity> entities;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            TFixtureEntity e{"ENTIDADE", numbers[i]};
            e.Resp = cases[i].Resp;
            e.Keys = cases[i].Keys;
            entities.push_back(e);
        }
        WriteEntityFiles(Dir->Path(), entities, 1);
        TForm1 form;
        form.show();

        for (std::size_t i = 0; i < cases.size(); ++i) {
            const TCase& c = cases[i];
            const int position = static_cast<int>(i) + 1;
            // setCurrentIndex does not emit activated, which Qt emits only on user interaction.
            // The signal is emitted by hand so the main window switches the active entity as a
            // user's choice would.
            form.cbxEntity->setCurrentIndex(position - 1);
            emit form.cbxEntity->activated(position - 1);
            QCOMPARE(Users->ActiveIndex(), position);
            // Storage files are numbered by the entity's position, starting at 1.
            const std::string storagePath = Dir->File("STORAGE." + std::to_string(position) + ".DAT");
            // Both files are read before the form opens, to be compared byte for byte after it
            // closes.
            const std::string entityBefore = FileText(Dir->File("ENTITY.DAT"));
            const std::string storageBefore = FileText(storagePath);
            const TUserData& record = *Users->GetUser(position);
            // The fields are listed in the same order as the edits read below, with the first
            // person's name last.
            const std::vector<std::string> before = {record.Inscricao, record.Razao,  record.Telefone,
                                                     record.Endereco,  record.Bairro, record.Cidade,
                                                     record.CEP,       record.Email,  c.Resp[0]};

            std::vector<std::pair<QString, QString>> shown;
            // RequestFill opens the form modally and blocks. The zero timer runs this inside the
            // form's own event loop, once the form is the active modal widget.
            QTimer::singleShot(0, [&] {
                auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
                QVERIFY(request != nullptr);
                const QLineEdit* edits[] = {request->EditId,      request->EditName, request->EditPhone,
                                            request->EditAddress, request->EditLocale, request->EditCity,
                                            request->EditZip,     request->EditMail};
                for (std::size_t k = 0; k < std::size(edits); ++k)
                    shown.push_back({edits[k]->text(), FromAnsi(before[k])});
                // The second column of the first person row must show the first person's name as
                // loaded.
                shown.push_back({request->ltvResp->topLevelItem(0)->text(1), FromAnsi(before.back())});
                if (c.NumberAsked)
                    TPrompts::ScriptNextResult(mrNo);
                request->ButtonOK->click();
                // When OK leaves the form open, Cancel closes it, so that trigger returns and the
                // test can go on.
                if (request->isVisible())
                    request->ButtonCancel->click();
            });
            form.RequestFill->trigger();
            // No modal window may be left open, or the next case would block.
            QVERIFY2(QApplication::activeModalWidget() == nullptr, c.Name);
            for (const auto& [text, expected] : shown)
                QVERIFY2(text == expected, qPrintable(QString(c.Name) + ": " + text));
            QVERIFY2(Messages().empty(), c.Name);
            // Exactly one question is expected when the number is printed, and none otherwise. No
            // message is allowed either way.
            QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion).size(), std::size_t(c.NumberAsked ? 1 : 0));
            // The prompt log is cleared so each case counts only its own prompts.
            TPrompts::Reset();
            // Confirming without a change must leave both files identical, byte for byte, to what
            // they were.
            QVERIFY2(FileText(Dir->File("ENTITY.DAT")) == entityBefore, c.Name);
            QVERIFY2(FileText(storagePath) == storageBefore, c.Name);
        }
        form.SkipEntitySave = -1;
    }

    void okChecksOpenThePageThatNeedsWork()
    {
        TFrmRequest form(nullptr, nullptr);
        form.SetNewEntityMode(1);
        form.show();
        // An empty form is refused with one message and not accepted.
        form.ButtonOK->click();
        QCOMPARE(Messages(), std::vector<std::string>{LoadStr(65097)});
        QCOMPARE(form.result(), int(QDialog::Rejected));

        // A 13-digit number, one short of a CNPJ's 14. The two checks below show it gaining a
        // leading zero on acceptance.
        form.EditId->setText("1222333000128");
        form.EditName->setText("ACME");
        form.EditPhone->setText("61");
        form.EditAddress->setText("RUA A");
        form.EditCity->setText("BRASILIA");
        form.EditZip->setText("70000000");
        form.ComboUF->setCurrentIndex(0);
        form.ButtonOK->click();
        // With no person added, OK gives this message and switches to the persons page, where the
        // missing entry goes.
        QCOMPARE(Messages().back(), LoadStr(65099));
        QCOMPARE(form.PageControl1->currentWidget(), form.TabResp);

        // The edit keeps its own menu: opening it does not leave the edit, so
        // the CPF gets no zeros and a paste from the menu still has room.
        form.PageControl1->setCurrentWidget(form.TabResp);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.EdtCpfResp->setFocus();
        QVERIFY(form.EdtCpfResp->hasFocus());
        QTest::keyClicks(form.EdtCpfResp, "52");
        // A keyboard context menu request opens the edit's menu. The CPF must not yet be padded,
        // since the edit was not left.
        QContextMenuEvent menuRequest(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                      form.EdtCpfResp->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(form.EdtCpfResp, &menuRequest);
        QCoreApplication::processEvents();
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu != nullptr);
        QCOMPARE(form.EdtCpfResp->text(), QString("52"));
        menu->close();
        QCoreApplication::processEvents();
        QCOMPARE(form.EdtCpfResp->text(), QString("52"));
        {
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            QCOMPARE(form.EdtCpfResp->text(), QString("52"));
        }
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // When the form is activated again, the focus comes back to the CPF edit.
        QVERIFY(form.EdtCpfResp->hasFocus());
        form.EdtCpfResp->clear();

        // The CPF gets its zeros when the edit is left.
        form.EdtCpfResp->setFocus();
        QTest::keyClicks(form.EdtCpfResp, "191");
        // A FocusOut with TabFocusReason stands for the user tabbing away. This time "191" is
        // padded with eight zeros to 11 digits.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(form.EdtCpfResp, &leave);
        QCOMPARE(form.EdtCpfResp->text(), QString("00000000191"));
        form.EdtResp->setText("ANA");
        // The row shows the padded CPF in its third column. The name edit is emptied for the next
        // person, and Remover becomes usable.
        form.BtnAdicionar->click();
        QCOMPARE(form.ltvResp->topLevelItemCount(), 1);
        QCOMPARE(form.ltvResp->topLevelItem(0)->text(2), QString("00000000191"));
        QVERIFY(form.EdtResp->text().isEmpty());
        QVERIFY(form.BtnRemover->isEnabled());

        form.ButtonOK->click();
        // Acceptance pads the 13-digit number to "01222333000128". ComboUF index 0 is stored as
        // AC, and the persons are stored as name then CPF.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.EditId->text(), QString("01222333000128"));
        QCOMPARE(form.UserData()->Inscricao, std::string("01222333000128"));
        QCOMPARE(form.UserData()->UF, std::string("AC"));
        QCOMPARE(*form.UserData()->Responsaveis, (TStringList{"ANA", "00000000191"}));
    }

    // The number that the question or the refusal speaks of is the one the
    // edit shows while it is asked: with its zeros in front already.
    void theEditShowsThePaddedNumberWhileItIsAskedAbout()
    {
        // The entity written here has the same number that the CNPJ case pads to.
        WriteEntityFiles(Dir->Path(), {{"PRIMEIRA", "01222333000128"}}, 1);
        TFakeWorkspace ws(Dir->Path());
        struct TCase {
            int Type;
            QString Typed;
            QString Shown;
            std::string Asked;
        };
        // snprintf fills in the padded number and the type name in the string's format, truncating
        // at 512 bytes.
        char question[512];
        std::snprintf(question, sizeof question, LoadStr(65101).c_str(), "000000000012", "CEI");
        // Type 1 is CEI: "12" must be shown as 12 digits, "000000000012", while the question is
        // asked. Type 0 is CNPJ: the 13 typed digits gain one zero and match the entity written at
        // the start.
        const TCase cases[] = {
            {1, "12", "000000000012", question},
            {0, "1222333000128", "01222333000128", LoadStr(65096)},
        };
        for (const TCase& c : cases) {
            // The form is given the workspace's user list, so OK can compare the number with the
            // entities already there.
            TFrmRequest form(nullptr, &ws.Users());
            form.SetNewEntityMode(1);
            form.show();
            FillIn(&form, c.Typed, "ACME");
            form.ComboTypeId->setCurrentIndex(c.Type);
            QString shownWhileAsked;
            QString asked;
            // While the box is open, this reads the edit's text and joins the texts of all the
            // box's labels. Escape then closes the box without choosing.
            WhenModal([&](QWidget* modal) {
                shownWhileAsked = form.EditId->text();
                for (const QLabel* label : modal->findChildren<QLabel*>())
                    asked += label->text();
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            // Scripting is off only around this click, so a real box appears. It is turned back on
            // before cleanup, which expects scripted mode.
            TPrompts::SetScripted(false);  // the real boxes, open while the edit is read
            form.ButtonOK->click();
            TPrompts::SetScripted(true);
            QCOMPARE(asked, Q(c.Asked));
            QCOMPARE(shownWhileAsked, c.Shown);
            // Once the box is closed, the edit keeps the padded number.
            QCOMPARE(form.EditId->text(), c.Shown);
        }
    }

    // A button reached by Tab takes Return, and Enter on the keypad, for
    // itself; in a field they press OK. Only OK registers the entity.
    void returnPressesTheFocusedButton_data()
    {
        // Each focus target is tried with every key in PressKeys. OK and the two fields register
        // the entity and close the form. Cancel closes it without registering. Help leaves the one
        // added row. Adicionar adds a second row, and Remover removes the selected one.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("entities");  // registered afterwards
        QTest::addColumn<int>("persons");   // rows of the form left open; -1 when it closed
        for (Qt::Key key : PressKeys) {
            QTest::addRow("ButtonOK %s", KeyName(key)) << "ButtonOK" << key << 1 << -1;
            QTest::addRow("ButtonCancel %s", KeyName(key)) << "ButtonCancel" << key << 0 << -1;
            QTest::addRow("ButtonHelp %s", KeyName(key)) << "ButtonHelp" << key << 0 << 1;
            QTest::addRow("BtnAdicionar %s", KeyName(key)) << "BtnAdicionar" << key << 0 << 2;
            QTest::addRow("BtnRemover %s", KeyName(key)) << "BtnRemover" << key << 0 << 0;
            QTest::addRow("EditName %s", KeyName(key)) << "EditName" << key << 1 << -1;
            QTest::addRow("EdtCpfResp %s", KeyName(key)) << "EdtCpfResp" << key << 1 << -1;
        }
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(Qt::Key, key);
        QFETCH(int, entities);
        QFETCH(int, persons);
        // TPublicData is kept alive across the test so that its HelpWin can be checked after the
        // form closes.
        TPublicData data;
        TForm1 form;
        form.show();
        bool pressed = false;
        int rowsLeft = -1;
        WhenModal([&](QWidget* modal) {
            auto* request = qobject_cast<TFrmRequest*>(modal);
            QVERIFY(request != nullptr);
            FillIn(request, "11222333000181", "ACME LTDA");
            // What Adicionar and Remover would act on.
            request->EdtResp->setText("BETO");
            request->EdtCpfResp->setText("11144477735");
            request->ltvResp->setCurrentItem(request->ltvResp->topLevelItem(0));
            auto* target = request->findChild<QWidget*>(focus);
            // The page holding the target is made current, so the target is visible and can take
            // the focus.
            request->PageControl1->setCurrentWidget(request->TabResp->isAncestorOf(target) ? request->TabResp
                                                                                           : request->TabId);
            pressed = PressWithFocusOn(target, key);
            // A form left open is read for its row count and rejected, so that trigger returns.
            if (request->isVisible()) {
                rowsLeft = request->ltvResp->topLevelItemCount();
                request->reject();
            }
        });
        form.RequestAdd->trigger();
        QVERIFY(pressed);
        QCOMPARE(rowsLeft, persons);
        QCOMPARE(Users->Count(), entities);
        // The storage file of entity 1 exists exactly when OK registered the entity.
        QCOMPARE(fs::exists(Dir->File("STORAGE.1.DAT")), entities == 1);
        QCOMPARE(data.HelpWin->Visible(), focus == "ButtonHelp");
        if (focus == "ButtonHelp")
            QCOMPARE(data.HelpWin->CurrentTopic(), std::string("newentity.htm"));
        QVERIFY(Messages().empty());
    }

    void loadedRecordShowsItsPersons()
    {
        TUserData user;
        // A profile the list does not hold leaves no profile chosen.
        user.Profile = "99";
        // The ID type "02" selects the second entry, CEI.
        user.Tipo_Inscricao = "02";
        user.Inscricao = "00111222333443";
        // The state is matched without regard to case: "sp" selects SP.
        user.UF = "sp";
        // The persons are stored as a flat list of name and number pairs, so four strings give two
        // rows.
        user.Responsaveis = std::make_unique<TStringList>(TStringList{"ANA", "1", "BIA", "2"});
        TFrmRequest form(nullptr, nullptr);
        form.SetUserData(&user);
        form.LoadFromUserData();
        QCOMPARE(form.ComboProfiles->currentIndex(), -1);
        QCOMPARE(form.ComboTypeId->currentIndex(), 1);
        QCOMPARE(form.EditId->text(), QString("00111222333443"));
        QCOMPARE(form.ComboUF->currentText(), QString("SP"));
        QCOMPARE(form.ltvResp->topLevelItemCount(), 2);
        QCOMPARE(form.ltvResp->topLevelItem(1)->text(0), QString("2"));
        QVERIFY(form.BtnRemover->isEnabled());

        // Remover with no row selected gives one message and removes nothing.
        form.BtnRemover->click();
        QCOMPARE(Messages(), std::vector<std::string>{LoadStr(65102)});
        // Each removal needs its own selection. After the second removal the list is empty and
        // Remover is disabled.
        form.ltvResp->topLevelItem(0)->setSelected(true);
        form.BtnRemover->click();
        form.ltvResp->topLevelItem(0)->setSelected(true);
        form.BtnRemover->click();
        QCOMPARE(form.ltvResp->topLevelItemCount(), 0);
        QVERIFY(!form.BtnRemover->isEnabled());
    }

    void inPlaceRenameRefusesADuplicateAndABlankName()
    {
        WriteEntityFiles(Dir->Path(), {{"ACME", "11222333000181"}}, 1);
        TFakeWorkspace ws(Dir->Path());
        // The handler captures view by reference before the view exists. It is assigned at
        // construction, below, before any edit can call the handler.
        TCustomView* view = nullptr;
        TCustomView::TEditedHandler onEdited = [&](TCustomView*, TCustomItem* item, std::string& text) {
            // ItemList is rebuilt from every row's id and caption, so ViewEdited checks the typed
            // name against the captions as they stand.
            ws.ItemList.clear();
            for (int row = 0; row < view->count(); ++row)
                ws.ItemList.push_back({view->Item(row)->Id, view->Item(row)->Caption()});
            TCertificateActions(ws).ViewEdited(item->Id, item->Caption(), text);
        };
        QWidget window;
        TCertificateImages images;
        // The view is parented to window, which deletes it when the test ends.
        view = new TCustomView(&window, &images, nullptr, onEdited);
        window.resize(300, 200);
        view->resize(300, 200);
        window.show();
        // Two items are made, each with its id as its caption.
        for (const char* id : {"{A}", "{B}"}) {
            TCustomItem* item = view->MakeItem();
            item->Id = id;
            item->SetCaption(id);
        }

        view->EditCaption(view->Item(1));
        // "{a}" differs from the first item's caption only in case. It is refused as a duplicate,
        // the caption stays, and one message is shown.
        TypeIntoEditor(view, "{a}");
        QCOMPARE(view->Item(1)->Caption(), std::string("{B}"));
        QCOMPARE(Messages(), std::vector<std::string>{LoadStr(65215)});

        view->EditCaption(view->Item(1));
        // A name of only spaces is refused without a message, as the final count of one message
        // shows.
        TypeIntoEditor(view, "  ");
        QCOMPARE(view->Item(1)->Caption(), std::string("{B}"));

        // Pasted text may hold line breaks; the name is its first line.
        view->EditCaption(view->Item(1));
        // Only the first line is kept. The storage file is in sections, and a line break in a
        // value would put "[General]" on a line of its own.
        TypeIntoEditor(view, "CHAVE\n[General]");
        QCOMPARE(view->Item(1)->Caption(), std::string("CHAVE"));
        QCOMPARE(ws.CurrentStorage()->ReadString("{B}", "Name", ""), std::string("CHAVE"));

        view->EditCaption(view->Item(1));
        TypeIntoEditor(view, QString::fromUtf8("CHAVE NÚMERO 2"));
        // Ú is stored as the byte 0xDA, both in the caption and in the storage file.
        QCOMPARE(view->Item(1)->Caption(), std::string("CHAVE N\xDAMERO 2"));
        QCOMPARE(ws.CurrentStorage()->ReadString("{B}", "Name", ""), std::string("CHAVE N\xDAMERO 2"));
        // Only the duplicate raised a message; the blank name and the other renames raised none.
        QCOMPARE(Messages().size(), std::size_t(1));
    }

    // While a caption is being edited, every key is the editor's: Ctrl+Del
    // asks nothing (Yes being the default, the Enter that ends the rename
    // would remove the certificate), and no other shortcut fires. The editor
    // takes only what the storage file can hold, so a stored euro sign shows
    // as itself and an "Ā" cannot be typed instead of silently becoming "?".
    void renamingKeepsItsKeysAndItsCharacters()
    {
        WriteEntityFiles(Dir->Path(), {{"ACME", "11222333000181"}}, 1);
        {
            // The storage file is written in its own block, so it is saved and closed before the
            // main window reads it.
            TRequestFile storage(Dir->File("STORAGE.1.DAT"));
            storage.WriteString("General", "MasterKey", "{A}");
            // A name holding the byte 0x80, which the view must show as a euro sign.
            storage.WriteString("{A}", "Name", "CUSTO \x80 1");
            storage.SaveToDisk();
        }
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(CurrentView->Item(0)->text(), QString::fromUtf8("CUSTO \u20AC 1"));
        // Remove and New are both enabled, so the shortcuts below would act if they reached the
        // window instead of the editor.
        QVERIFY(form.FileRemove->isEnabled() && form.FileNew->isEnabled());

        CurrentView->setCurrentItem(CurrentView->Item(0));
        // Rename opens the caption editor on the current item.
        form.FileRename->trigger();
        QLineEdit* editor = OpenEditor(CurrentView);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), QString::fromUtf8("CUSTO \u20AC 1"));
        // The cursor moves to the end so that the typed text is appended.
        editor->end(false);
        const std::pair<int, Qt::KeyboardModifiers> shortcuts[] = {
            {Qt::Key_Delete, Qt::ControlModifier}, {Qt::Key_N, Qt::ControlModifier},
            {Qt::Key_E, Qt::ControlModifier},      {Qt::Key_P, Qt::ControlModifier},
            {Qt::Key_D, Qt::ControlModifier},      {Qt::Key_F1, Qt::NoModifier},
        };
        // Ctrl+Del, Ctrl+N, Ctrl+E, Ctrl+P, Ctrl+D and F1 go to the editor. None may raise a
        // prompt, and the same editor must still be open.
        for (const auto& [key, modifiers] : shortcuts)
            QTest::keyClick(editor, static_cast<Qt::Key>(key), modifiers);
        QVERIFY(TPrompts::Log().empty());
        QCOMPARE(OpenEditor(CurrentView), editor);

        // Ā is dropped, while the euro sign and Š are taken. They are stored below as 0x80 and
        // 0x8A.
        TypeText(editor, QString::fromUtf8(" \u0100\u20AC\u0160"));
        editor->insert(QString::fromUtf8("X\U0001F600"));  // pasted: refused whole
        QCOMPARE(editor->text(), QString::fromUtf8("CUSTO \u20AC 1 \u20AC\u0160"));
        // Return ends the edit. processEvents lets the rename reach the storage file.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();

        QVERIFY(TPrompts::Log().empty());
        QCOMPARE(CurrentView->count(), 1);
        // The caption and the stored name hold the same bytes. The loaded euro sign came through
        // unchanged.
        QCOMPARE(CurrentView->Item(0)->Caption(), std::string("CUSTO \x80 1 \x80\x8A"));
        QCOMPARE(CurrentStorage->ReadString("{A}", "Name", ""), std::string("CUSTO \x80 1 \x80\x8A"));
        form.SkipEntitySave = -1;
    }

    // The caption names the active entity, and its view's hint is its legal
    // name, after every action that adds, edits or removes one.
    void captionAndHintFollowTheActiveEntity()
    {
        TForm1 form;
        form.show();
        // The caption is the title alone when no name is given, and otherwise the title followed
        // by the active entity's legal name. With an entity active, the current view must be that
        // entity's view and carry its name as its hint.
        auto expect = [&](const char* razao) {
            const QString title = QString("Velsora Ambivar") + (*razao ? QString(" - Entidade Ativa: ") + razao : "");
            QCOMPARE(form.windowTitle(), title);
            if (*razao) {
                QCOMPARE(CurrentView->toolTip(), QString(razao));
                QCOMPARE(CurrentView, Views->GetView(Users->ActiveIndex()));
            }
        };
        // The zero timer fills in and accepts the form inside the modal loop that RequestAdd
        // starts.
        auto add = [&](const QString& cnpj, const QString& name) {
            QTimer::singleShot(0, [=] {
                auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
                QVERIFY(request != nullptr);
                FillAndAccept(request, cnpj, name);
            });
            form.RequestAdd->trigger();
        };

        add("11222333000181", "ACME LTDA");
        expect("ACME LTDA");
        add("11444777000161", "BETA SA");
        expect("BETA SA");
        // Adding a second entity makes it the active one, while the first entity's view keeps its
        // own hint.
        QCOMPARE(Views->GetView(1)->toolTip(), QString("ACME LTDA"));

        QTimer::singleShot(0, [] {
            auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
            QVERIFY(request != nullptr);
            request->EditName->setText("BETA NOVA SA");
            request->ButtonOK->click();
        });
        // Filling the active entity's form again with a new name updates both the caption and the
        // hint.
        form.RequestFill->trigger();
        expect("BETA NOVA SA");

        QTimer::singleShot(0, [] {
            auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
            QVERIFY(request != nullptr);
            request->ButtonCancel->click();
        });
        // A cancelled New Entity leaves the caption as it was.
        form.RequestAdd->trigger();
        expect("BETA NOVA SA");

        TPrompts::ScriptNextResult(mrOk);
        // The scripted Ok confirms the removal. The remaining entity becomes active, and after the
        // last removal only the title is left.
        form.RequestRemove->trigger();
        expect("ACME LTDA");
        TPrompts::ScriptNextResult(mrOk);
        form.RequestRemove->trigger();
        expect("");
    }

    // A backup made when only entity 1 existed, restored, leaves entity 2's
    // storage file with its key files under a number ENTITY.DAT no longer
    // counts: "Nova Entidade" and its Cancel leave that file as it was.
    void aNewEntityGivenUpLeavesAStorageFileLeftByARestore()
    {
        WriteEntityFiles(Dir->Path(), {{"ACME", "11222333000181"}}, 1);
        // A storage file for an entity number that ENTITY.DAT does not count, holding a master key
        // and its key file.
        const std::string left = "[General]\r\nMasterKey={B}\r\n[{B}]\r\nKeyFile=00FF\r\n";
        Dir->Write("STORAGE.2.DAT", left);
        {
            // The window lives in its own block, so whatever it writes when it closes is on disk
            // before the files are checked.
            TForm1 form;
            form.show();
            QTimer::singleShot(0, [] {
                auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
                QVERIFY(request != nullptr);
                request->ButtonCancel->click();
            });
            form.RequestAdd->trigger();
            QCOMPARE(Users->Count(), 1);
            // The given-up entity took the number 3, not 2, and ENTITY.DAT marks it as deleted.
            QCOMPARE(TRequestFile(Dir->File("ENTITY.DAT")).ReadString("Entity3", "DELETED", ""), std::string("1"));
        }
        QVERIFY(fs::exists(Dir->File("STORAGE.2.DAT")));
        // The leftover file is still there, with every byte as written, and the given-up entity
        // left no storage file of its own.
        QCOMPARE(ReadFileBytes(Dir->File("STORAGE.2.DAT")), left);
        QVERIFY(!fs::exists(Dir->File("STORAGE.3.DAT")));
    }

    // From an empty program folder to an entity with two named certificates,
    // and back to an empty entity list, in the real main window.
    void wholeRoadInTheMainWindow()
    {
        TForm1 form;
        // A fresh, empty program folder must not make the main window's startup fail.
        QVERIFY(!form.StartupFailed);
        form.show();

        QTimer::singleShot(0, [] {
            auto* request = qobject_cast<TFrmRequest*>(QApplication::activeModalWidget());
            QVERIFY(request != nullptr);
            FillAndAccept(request, "11222333000181", "ACME LTDA");
        });
        form.RequestAdd->trigger();
        QCOMPARE(Users->Count(), 1);
        QCOMPARE(form.cbxEntity->count(), 1);
        // The list names an entity by its position, its legal name and its number.
        QCOMPARE(form.cbxEntity->currentText(), QString("1 - ACME LTDA (11222333000181)"));
        QCOMPARE(form.TaskPage(), 65194);
        QVERIFY(form.FileNew->isEnabled());
        // With no certificate yet, New is enabled and Remove is not. The entity's storage file
        // already holds its legal name.
        QVERIFY(!form.FileRemove->isEnabled());
        QCOMPARE(TRequestFile(Dir->File("STORAGE.1.DAT")).ReadString("Request", "Razao", ""), std::string("ACME LTDA"));

        // This queues the answer for the password prompt that New raises. cleanup fails the test
        // if it is not consumed.
        TPrompts::ScriptNextPassword("", "SENHA2024");
        form.FileNew->trigger();
        QCOMPARE(CurrentView->count(), 1);
        // A new certificate opens its caption editor at once, so it can be named without Rename.
        TypeIntoEditor(CurrentView, "CERTIFICADO UM");
        const std::string first = CurrentView->Item(0)->Id;
        QCOMPARE(CurrentStorage->ReadString(first, "Name", ""), std::string("CERTIFICADO UM"));
        QVERIFY(form.FileRemove->isEnabled());
        QVERIFY(form.RequestSend->isEnabled());
        QCOMPARE(form.TaskPage(), 65195);

        TPrompts::ScriptNextPassword("", "OUTRASENHA9");
        form.FileNew->trigger();
        QCOMPARE(CurrentView->count(), 2);
        // "certificado um" differs from the first name only in case. It is refused, the new item
        // keeps its id as its caption, and one message is shown.
        TypeIntoEditor(CurrentView, "certificado um");
        const std::string second = CurrentView->Item(1)->Id;
        QCOMPARE(CurrentView->Item(1)->Caption(), second);
        QCOMPARE(Messages(), std::vector<std::string>{LoadStr(65215)});

        CurrentView->setCurrentItem(CurrentView->Item(1));
        form.FileRename->trigger();
        TypeIntoEditor(CurrentView, "CERTIFICADO DOIS");
        QCOMPARE(CurrentView->Item(1)->Caption(), std::string("CERTIFICADO DOIS"));
        {
            TRequestFile disk(Dir->File("STORAGE.1.DAT"));
            // The first certificate is the master key, and the second is listed under Keys.
            QCOMPARE(disk.ReadString("General", "MasterKey", ""), first);
            QCOMPARE(disk.ReadString("General", "Keys", ""), second);
        }

        CurrentView->setCurrentItem(CurrentView->Item(0));
        TPrompts::ScriptNextResult(mrYes);
        // The scripted Yes confirms the removal. The remaining certificate becomes the master key
        // and keeps its name.
        form.FileRemove->trigger();
        QCOMPARE(CurrentView->count(), 1);
        {
            TRequestFile disk(Dir->File("STORAGE.1.DAT"));
            QCOMPARE(disk.ReadString("General", "MasterKey", ""), second);
            QCOMPARE(disk.ReadString(second, "Name", ""), std::string("CERTIFICADO DOIS"));
        }

        CurrentView->setCurrentItem(CurrentView->Item(0));
        TPrompts::ScriptNextResult(mrYes);
        // Removing the last certificate brings back the page shown with no certificates, and
        // Remove is disabled again.
        form.FileRemove->trigger();
        QCOMPARE(CurrentView->count(), 0);
        QCOMPARE(form.TaskPage(), 65194);
        QVERIFY(!form.FileRemove->isEnabled());

        TPrompts::ScriptNextResult(mrOk);
        // Removing the entity deletes its storage file and empties the entity list.
        form.RequestRemove->trigger();
        QCOMPARE(Users->Count(), 0);
        QCOMPARE(form.cbxEntity->count(), 0);
        QCOMPARE(form.TaskPage(), 65198);
        QVERIFY(!fs::exists(Dir->File("STORAGE.1.DAT")));
        // Every file in the folder is checked, so no .PRI file may be left behind.
        for (const auto& entry : fs::directory_iterator(Dir->Path()))
            QVERIFY2(entry.path().extension() != ".PRI", entry.path().c_str());
    }
};

// QTEST_MAIN creates the application and runs every slot in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(EntityWindowTest)
#include "EntityWindowTest.moc"
