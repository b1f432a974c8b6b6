// The agreement window on the offscreen platform: its pages and buttons, the
// adhesion form made from the shipped style sheet, printing into PDF files,
// saving and finishing, with every question scripted.
#include <filesystem>
#include <functional>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "Agreement.h"
#include "FrmContrato.h"
#include "ModalHelper.h"
#include "Prompts.h"
#include "RtfDocument.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "UserData.h"

namespace fs = std::filesystem;

namespace {

// Folder holding the shipped agreement and style sheet; init copies both from here into each
// test's fresh program folder, so every test starts from the same data.
const std::string DataFolder = VA_AGREEMENT_DATA;

// Prints into PDF files instead of on paper.
class TTestContrato : public TFrmContrato {
public:
    // Fills the user data the adhesion form is built from; the tests look for these fields, such
    // as the city next to the fixed clock date in "BRASILIA, 02/01/2026." The PDF path is exeDir
    // with "printed.pdf" appended, so exeDir must end in a separator.
    TTestContrato(const std::string& exeDir, const std::string& agreementFile)
        : TFrmContrato(nullptr, exeDir, agreementFile, [](TUserData& user) {
              user.SetProfile("01");
              user.Razao = "ACME & FILHOS LTDA";
              user.SetTipoInscricao("01");
              user.SetInscricao("11222333000181");
              user.Cidade = "BRASILIA";
              user.Responsaveis = std::make_unique<TStringList>(TStringList{"ANA", "52998224725"});
          }),
          FOutput(exeDir + "printed.pdf")
    {
    }

    // What HasDefaultPrinter reports: true sends agreement prints straight to the printer, false
    // makes the window open the print dialog instead.
    bool DefaultPrinter = true;
    // What ExecPrintDialog returns; false acts as a rejected dialog even though the printer was
    // already pointed at the PDF file.
    bool DialogAccepts = true;
    // Counts print dialogs; returnPressesOnlyTheFocusedButton and printsIntoPdfFiles use it to
    // tell which print path ran.
    int DialogsShown = 0;
    // Counts prints sent to the default printer without a dialog.
    int DefaultPrints = 0;
    // Job title of the last print, recorded by ToPdf.
    QString DocName;
    std::string Output() const { return FOutput; }

protected:
    // Redirects the printer into the PDF file before answering. An accepted dialog then prints
    // into the file, and a rejected one leaves it absent because ToPdf deleted it.
    bool ExecPrintDialog(QPrinter& printer) override
    {
        ++DialogsShown;
        ToPdf(printer);
        return DialogAccepts;
    }
    bool HasDefaultPrinter() override { return DefaultPrinter; }
    // Counts the direct print and sends it to the PDF file, as the dialog path does.
    void UseDefaultPrinter(QPrinter& printer) override
    {
        ++DefaultPrints;
        ToPdf(printer);
    }

private:
    // Records the job title and deletes any earlier output first, so a test can tell whether this
    // print wrote a file. Then it switches the printer to PDF output at FOutput.
    void ToPdf(QPrinter& printer)
    {
        DocName = printer.docName();
        fs::remove(FOutput);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(FOutput));
    }
    std::string FOutput;
};

// Reads the bytes as Latin-1, so the escaped accented letters in expected captions compare equal
// to the window's texts.
QString Latin1(const char* text)
{
    return QString::fromLatin1(text);
}

}  // namespace

// Qt runs init before each test slot and cleanup after it, so every test gets its own temporary
// program folder and a cleared prompt script.
class AgreementWindowTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder that acts as the program folder; resetting it in cleanup deletes
    // the folder.
    std::unique_ptr<TTempFolder> Dir;
    // Path of that folder with a trailing separator, so file names are appended directly.
    std::string Exe;

    // Builds the window on the copied agreement and shows it. The caller owns it, and it closes
    // when the pointer goes out of scope.
    std::unique_ptr<TTestContrato> Open()
    {
        auto window = std::make_unique<TTestContrato>(Exe, Exe + "ConvEmpr.rtf");
        window->show();
        return window;
    }
    // A file counts as printed only if it exists and begins with "%PDF"; rfind with start position
    // 0 is a prefix test.
    static bool PdfWritten(const std::string& path)
    {
        return fs::exists(path) && ReadFileBytes(path).rfind("%PDF", 0) == 0;
    }

private slots:
    // Scripted prompts record each question and take answers from the script instead of blocking
    // on a real dialog. The clock is fixed at day 2, month 1, 2026, which the form shows as
    // 02/01/2026.
    void init()
    {
        Dir = std::make_unique<TTempFolder>();
        Exe = Dir->Path();
        fs::copy_file(DataFolder + "/ConvEmpr.rtf", Exe + "ConvEmpr.rtf");
        fs::copy_file(DataFolder + "/TermoAdesaoStyle.xsl", Exe + "TermoAdesaoStyle.xsl");
        TPrompts::SetScripted(true);
        TPrompts::Reset();
        SetAgreementClock([] { return TAgreementDate{2, 1, 2026}; });
    }
    // A leftover scripted answer means a test expected a question that never came, so this fails.
    // The real clock and prompts are then restored before the folder goes.
    void cleanup()
    {
        QVERIFY2(TPrompts::PendingAnswers() == 0, "an answer was scripted for a question never asked");
        SetAgreementClock({});
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        Dir.reset();
    }

    // A fresh window shows the agreement page, and only save and cancel are enabled. The
    // acceptance box starts unchecked, both texts are loaded, and no prompt appears.
    void opensOnTheAgreementWithItsButtons()
    {
        auto w = Open();
        QCOMPARE(w->windowTitle(), Latin1("Conv\xEAnio de Presta\xE7\xE3o de Servi\xE7os"));
        QCOMPARE(w->PgContrato->currentWidget(), w->tabContrato);
        QVERIFY(!w->btnImprimir->isEnabled());
        QVERIFY(!w->btnTermoAdesao->isEnabled());
        QVERIFY(!w->btnFinalizar->isEnabled());
        QVERIFY(w->btnSalvar->isEnabled());
        QVERIFY(w->btnCancelar->isEnabled());
        QVERIFY(!w->ckbAceito->isChecked());
        QVERIFY(w->MemoAjuda->toPlainText().startsWith(Latin1("Instru\xE7\xF5" "es:\n\n\nVoc\xEA deve enviar")));
        QVERIFY(w->redContrato->toPlainText().startsWith(Latin1("CONV\xCANIO DE PRESTA\xC7\xC3O DE SERVI\xC7OS")));
        // Vertical alignment flags are masked off, so only the horizontal centring is compared.
        QCOMPARE(w->redContrato->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QVERIFY(w->AgreementLoaded());
        QVERIFY(TPrompts::Log().empty());

        // The acceptance box alone enables and disables both the form button and the print button,
        // in both directions.
        w->ckbAceito->setChecked(true);
        QVERIFY(w->btnTermoAdesao->isEnabled());
        QVERIFY(w->btnImprimir->isEnabled());
        w->ckbAceito->setChecked(false);
        QVERIFY(!w->btnTermoAdesao->isEnabled());
        QVERIFY(!w->btnImprimir->isEnabled());
    }

    void makesTheAdhesionFormAndGoesBack()
    {
        // An earlier entity's page must not show through.
        Dir->Write("VerTermo.html", "<html><body>OUTRA ENTIDADE</body></html>");
        auto w = Open();
        w->ckbAceito->setChecked(true);
        // The first click builds the form and switches to its page. The button's caption flips to
        // the way back, and finish and print are enabled.
        QTest::mouseClick(w->btnTermoAdesao, Qt::LeftButton);
        QCOMPARE(w->PgContrato->currentWidget(), w->tabTermoAdesao);
        QCOMPARE(w->btnTermoAdesao->text(), Latin1("Conv. de Presta\xE7\xE3o de Servi\xE7os"));
        QVERIFY(w->btnFinalizar->isEnabled());
        QVERIFY(w->btnImprimir->isEnabled());
        // The page is written into the program folder; PageBytes matching the file shows the
        // browser displays exactly what the transformation wrote.
        QCOMPARE(w->TermoHtmlPath, Exe + "VerTermo.html");
        QVERIFY(w->TermoBrowser->toPlainText().contains("ACME & FILHOS LTDA"));
        QVERIFY(!w->TermoBrowser->toPlainText().contains("OUTRA ENTIDADE"));
        QVERIFY(w->TermoBrowser->toPlainText().contains("BRASILIA, 02/01/2026."));
        QCOMPARE(w->TermoBrowser->PageBytes(), ReadFileBytes(Exe + "VerTermo.html"));
        // The XML given to the transformation is left on disk and ends with the closing tag and
        // CRLF.
        QVERIFY(ReadFileBytes(Exe + "TermoAdesao.xml").ends_with("</termo>\r\n"));
        QVERIFY(TPrompts::Log().empty());

        // A second click toggles back to the agreement and disables finishing again.
        QTest::mouseClick(w->btnTermoAdesao, Qt::LeftButton);
        QCOMPARE(w->PgContrato->currentWidget(), w->tabContrato);
        QCOMPARE(w->btnTermoAdesao->text(), Latin1("Termo de Ades\xE3o ao Conv\xEAnio"));
        QVERIFY(!w->btnFinalizar->isEnabled());
    }

    // A truncated style sheet gives exactly one message, yet the page still switches and the stale
    // page stays hidden. With no style sheet at all there is no message, no page path and an empty
    // browser.
    void aBrokenOrMissingStyleSheetShowsNoEarlierPage()
    {
        Dir->Write("VerTermo.html", "<html><body>OUTRA ENTIDADE</body></html>");
        Dir->Write("TermoAdesaoStyle.xsl", "<xsl:stylesheet");
        auto w = Open();
        w->ckbAceito->setChecked(true);
        w->btnTermoAdesaoClick();
        const std::vector<std::string> messages = TPrompts::Texts(TPromptKind::pkMessage);
        QCOMPARE(messages.size(), std::size_t{1});
        QVERIFY(!messages[0].empty());
        QCOMPARE(w->PgContrato->currentWidget(), w->tabTermoAdesao);
        QVERIFY(!w->TermoBrowser->toPlainText().contains("OUTRA ENTIDADE"));

        fs::remove(Exe + "TermoAdesaoStyle.xsl");
        // Reset comes after Open, so only prompts caused by the click are checked.
        auto fresh = Open();
        TPrompts::Reset();
        fresh->ckbAceito->setChecked(true);
        fresh->btnTermoAdesaoClick();
        QVERIFY(TPrompts::Log().empty());
        QCOMPARE(fresh->TermoHtmlPath, std::string());
        QVERIFY(fresh->TermoBrowser->toPlainText().isEmpty());
    }

    // With no page, from a damaged style sheet or none, there is no adhesion
    // form: saving writes nothing and says so, printing prints nothing and
    // fails to the general error display, and neither counts as done.
    void aBlankAdhesionFormIsNeitherSavedNorPrinted()
    {
        // Runs once with a damaged style sheet and once with none; both must behave alike.
        fs::create_directories(Exe + "documentos");
        for (const bool damaged : {true, false}) {
            if (damaged)
                Dir->Write("TermoAdesaoStyle.xsl", "<xsl:stylesheet");
            else
                fs::remove(Exe + "TermoAdesaoStyle.xsl");
            auto w = Open();
            w->ckbAceito->setChecked(true);
            w->btnTermoAdesaoClick();
            QCOMPARE(w->PgContrato->currentWidget(), w->tabTermoAdesao);

            // A new name, and an existing one that the user lets be overwritten.
            const std::string error = "Erro ao gravar arquivo em disco !";
            // With a new name, the failing save asks its error question, answered with mrOk. No
            // .htm file appears and Saved stays false.
            TPrompts::Reset();
            TPrompts::ScriptNextFileName(Exe + "documentos/novo");
            TPrompts::ScriptNextResult(mrOk);
            w->btnSalvarClick();
            QVERIFY(!fs::exists(Exe + "documentos/novo.htm"));
            QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion), std::vector<std::string>{error});
            QCOMPARE(TPrompts::Log().back().Caption, std::string("E R R O"));
            QVERIFY(!w->Saved);
            // For an existing name, mrYes answers the overwrite question and mrOk the error. The
            // old bytes remain, so nothing was written.
            Dir->Write("documentos/termo.htm", "old");
            TPrompts::Reset();
            TPrompts::ScriptNextFileName(Exe + "documentos/termo.htm");
            TPrompts::ScriptNextResult(mrYes);
            TPrompts::ScriptNextResult(mrOk);
            w->btnSalvarClick();
            QCOMPARE(ReadFileBytes(Exe + "documentos/termo.htm"), std::string("old"));
            QCOMPARE(TPrompts::Texts(TPromptKind::pkQuestion).back(), error);
            QVERIFY(!w->Saved);

            // Printing with no page opens no dialog and writes no file. It reports through the
            // error prompt and leaves the window open.
            TPrompts::Reset();
            w->btnImprimir->click();
            QCOMPARE(w->DialogsShown, 0);
            QVERIFY(!fs::exists(w->Output()));
            QVERIFY(!w->Printed);
            QCOMPARE(TPrompts::Texts(TPromptKind::pkError),
                     std::vector<std::string>{"N\xE3o h\xE1 termo de ades\xE3o para imprimir."});
            QVERIFY(w->isVisible());

            // So finishing asks about saving.
            TPrompts::ScriptNextResult(mrNo);
            w->btnFinalizarClick();
            QCOMPARE(TPrompts::Log().back().Text, FinishQuestion(false, false));
        }
    }

    // Every button's caption fits it with room to spare on both sides: the
    // button's frame and an average letter each side, in the font the window
    // shows; for the first button with either caption it shows. The window
    // is 600 x 350 where that room fits, and no wider than the row of
    // buttons needs.
    void everyCaptionFitsItsButtonWithRoomOnBothSides()
    {
        // The window must be exposed before sizes are read, so layout has run.
        auto w = Open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->height(), 350);
        const QString toAgreement = Latin1("Conv. de Presta\xE7\xE3o de Servi\xE7os");
        // Returns a text verdict instead of a bool, so a failure message carries the numbers. The
        // ampersand is dropped because it only marks the mnemonic. For example, a caption 100 px
        // wide with frame 2 and average letter 7 needs 100 + 2*(2+7) = 118 px.
        const auto fits = [](const QPushButton* button, const QString& caption) {
            const QFontMetrics metrics = button->fontMetrics();
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            const int needed = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) +
                               2 * (frame + metrics.averageCharWidth());
            return QByteArray::number(needed) + (needed <= button->width() ? " fits in " : " is more than ") +
                   QByteArray::number(button->width());
        };
        // The form button is checked against both of its captions, since it keeps one geometry
        // while its caption flips.
        const std::vector<std::pair<QPushButton*, QString>> captions = {
            {w->btnTermoAdesao, w->btnTermoAdesao->text()}, {w->btnTermoAdesao, toAgreement},
            {w->btnSalvar, w->btnSalvar->text()},           {w->btnImprimir, w->btnImprimir->text()},
            {w->btnCancelar, w->btnCancelar->text()},       {w->btnFinalizar, w->btnFinalizar->text()},
        };
        for (const auto& [button, caption] : captions) {
            const QByteArray verdict = fits(button, caption);
            QVERIFY2(verdict.contains(" fits in "), (caption.toUtf8() + ": " + verdict).constData());
        }
        // The first button starts at the panel's left edge when the window
        // had to grow for them: no wider than they need.
        QVERIFY2(w->width() == 600 || w->btnTermoAdesao->x() <= 1,
                 qPrintable(QString("%1 wide, the row starts at %2").arg(w->width()).arg(w->btnTermoAdesao->x())));
        // Whichever case above held, the window is never narrower than 600.
        QVERIFY(w->width() >= 600);

        // Going to the form and back keeps the buttons as they are.
        const QRect first = w->btnTermoAdesao->geometry();
        w->ckbAceito->setChecked(true);
        w->btnTermoAdesaoClick();
        QCOMPARE(w->btnTermoAdesao->text(), toAgreement);
        // Lets any layout pass started by the caption change run before the geometry is compared.
        QApplication::processEvents();
        QCOMPARE(w->btnTermoAdesao->geometry(), first);
    }

    // The window has no default button: Return, and Enter on the keypad,
    // press the button that has the focus, and nothing anywhere else.
    void returnPressesOnlyTheFocusedButton()
    {
        // The folder makes the save press land in documentos/ as copia.rtf.
        fs::create_directories(Exe + "documentos");
        using TCheck = std::function<bool(TTestContrato&)>;
        // Check for a key that must do nothing: the window stays open, with no prompt and no
        // print, and the acceptance box still checked, so Return did not toggle it.
        const TCheck nothing = [](TTestContrato& w) {
            return w.isVisible() && TPrompts::Log().empty() && w.DefaultPrints == 0 && w.DialogsShown == 0 &&
                   w.ckbAceito->isChecked();
        };
        struct TCase {
            const char* Focus;
            bool OnForm;  // on the adhesion form's page
            TCheck Happened;
        };
        // Each focus target and what the key must cause. Saving expects ".rtf" added to the
        // scripted name. Finishing runs on the form page with Printed set, so it closes without a
        // question.
        const TCase cases[] = {
            {"btnTermoAdesao", false, [](auto& w) { return w.PgContrato->currentWidget() == w.tabTermoAdesao; }},
            {"btnSalvar", false, [this](auto&) { return fs::exists(Exe + "documentos/copia.rtf"); }},
            {"btnImprimir", false, [](auto& w) { return w.DefaultPrints == 1; }},
            {"btnCancelar", false, [](auto& w) { return !w.isVisible() && w.result() == QDialog::Rejected; }},
            {"btnFinalizar", true, [](auto& w) { return !w.isVisible() && w.result() == QDialog::Accepted; }},
            {"redContrato", false, nothing},
            {"ckbAceito", false, nothing},
            {"TermoBrowser", true, nothing},
        };
        // Every key in PressKeys is tried against every case, each on a fresh window.
        for (Qt::Key key : PressKeys) {
            for (const TCase& c : cases) {
                const QByteArray row = QByteArray(c.Focus) + " " + KeyName(key);
                // Deletes the earlier copy, so the save check sees only this press's file.
                fs::remove(Exe + "documentos/copia.rtf");
                auto w = Open();
                QVERIFY(QTest::qWaitForWindowActive(w.get()));
                w->ckbAceito->setChecked(true);
                if (c.OnForm) {
                    w->btnTermoAdesaoClick();
                    // Marks the form printed, so finishing closes without asking.
                    w->Printed = true;
                }
                // Clears prompts from opening and page switching, so only the key press counts.
                TPrompts::Reset();
                if (std::string(c.Focus) == "btnSalvar")
                    TPrompts::ScriptNextFileName(Exe + "documentos/copia");
                // The row names the focused widget and the key, so a failure shows which pair
                // broke.
                QVERIFY2(PressWithFocusOn(w->findChild<QWidget*>(c.Focus), key), row);
                QVERIFY2(c.Happened(*w), row);
            }
        }
    }

    // Each time the window comes back to the front, on the agreement's page,
    // the agreement's text has the focus, to be scrolled from the keyboard;
    // it wraps its lines and scrolls only up and down.
    void eachActivationFocusesTheAgreement()
    {
        auto w = Open();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Focus is checked right after the first activation, with no earlier focus change.
        QVERIFY(w->redContrato->hasFocus());
        QVERIFY(w->redContrato->verticalScrollBar()->isVisible());
        QVERIFY(!w->redContrato->horizontalScrollBar()->isVisible());
        // Activates another window and then this one again, giving the window a fresh activation.
        const auto elsewhereAndBack = [&w] {
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
        };
        // Focus is moved away first, so the check shows activation brings it back to the
        // agreement.
        w->btnSalvar->setFocus();
        elsewhereAndBack();
        QVERIFY(w->redContrato->hasFocus());

        // On the adhesion form's page the agreement is hidden; the focus stays.
        w->ckbAceito->setChecked(true);
        // On the form page the focus set before leaving must survive reactivation.
        w->btnTermoAdesaoClick();
        w->btnSalvar->setFocus();
        elsewhereAndBack();
        QVERIFY(w->btnSalvar->hasFocus());
    }

    void printsIntoPdfFiles()
    {
        auto w = Open();
        w->ckbAceito->setChecked(true);
        // The agreement: on the default printer as it is, under its job title.
        w->btnImprimirClick();
        QVERIFY(PdfWritten(w->Output()));
        QCOMPARE(w->DefaultPrints, 1);
        QCOMPARE(w->DialogsShown, 0);
        QCOMPARE(w->DocName, Latin1("Contrato de Conv\xEAnio"));
        // Printing the agreement does not mark anything printed; only the form's printing counts.
        QVERIFY(!w->Printed);
        // No printer set up: the dialog instead.
        w->DefaultPrinter = false;
        w->btnImprimirClick();
        QCOMPARE(w->DialogsShown, 1);
        QVERIFY(PdfWritten(w->Output()));

        // Switches to the form; with DefaultPrinter still false the dialog is used. The rejected
        // dialog writes no file, yet Printed is set.
        w->btnTermoAdesaoClick();
        w->DialogAccepts = false;
        w->btnImprimirClick();
        QCOMPARE(w->DialogsShown, 2);
        QVERIFY(!fs::exists(w->Output()));
        QVERIFY(w->Printed);
        w->DialogAccepts = true;
        w->btnImprimirClick();
        QVERIFY(PdfWritten(w->Output()));
        QVERIFY(w->Printed);
        // When the environment variable is set and non-empty, the printed form is copied there,
        // replacing any earlier copy.
        if (const char* artifacts = std::getenv("VA_TEST_ARTIFACTS"); artifacts && *artifacts)
            fs::copy_file(w->Output(), std::string(artifacts) + "/termo-de-adesao.pdf",
                          fs::copy_options::overwrite_existing);

        // Printing the agreement afterwards leaves the form unprinted again.
        w->btnTermoAdesaoClick();
        // Printing the agreement page clears Printed again.
        w->btnImprimirClick();
        QVERIFY(!w->Printed);
    }

    void savesTheAgreementAndThePage()
    {
        fs::create_directories(Exe + "documentos");
        auto w = Open();
        // A typed name without extension gets ".rtf"; an existing completed
        // name leads to the overwrite question, No to the dialog again.
        Dir->Write("documentos/copia.rtf", "old");
        // "copia" becomes copia.rtf, which exists, so the overwrite question comes. mrNo reopens
        // the dialog, and "outra" then saves as outra.rtf, giving three log entries.
        TPrompts::ScriptNextFileName(Exe + "documentos/copia");
        TPrompts::ScriptNextResult(mrNo);
        TPrompts::ScriptNextFileName(Exe + "documentos/outra");
        w->btnSalvarClick();
        QCOMPARE(ReadFileBytes(Exe + "documentos/outra.rtf"), ReadFileBytes(Exe + "ConvEmpr.rtf"));
        QCOMPARE(ReadFileBytes(Exe + "documentos/copia.rtf"), std::string("old"));
        const std::vector<TPromptRecord>& log = TPrompts::Log();
        QCOMPARE(log.size(), std::size_t{3});
        QCOMPARE(log[0].Kind, TPromptKind::pkSaveFile);
        // The filter text is a description and a pattern separated by "|".
        QCOMPARE(log[0].Detail, std::string("RTF files (*.rtf)|*.RTF"));
        QCOMPARE(log[0].Folder, Exe + "documentos/");
        QCOMPARE(log[1].Text, std::string("Arquivo j\xE1 existe. Deseja sobrescrever ?"));
        QCOMPARE(log[1].Caption, std::string("AVISO"));
        QCOMPARE(log[1].Detail, std::string("mbYesNoCancel"));
        QVERIFY(!w->Saved);

        // Yes overwrites; Cancel ends without saving.
        TPrompts::Reset();
        // An explicit ".rtf" name is used as typed, and mrYes replaces the old bytes.
        Dir->Write("documentos/outra.rtf", "old");
        TPrompts::ScriptNextFileName(Exe + "documentos/outra.rtf");
        TPrompts::ScriptNextResult(mrYes);
        w->btnSalvarClick();
        QCOMPARE(ReadFileBytes(Exe + "documentos/outra.rtf"), ReadFileBytes(Exe + "ConvEmpr.rtf"));
        Dir->Write("documentos/copia.rtf", "old");
        TPrompts::ScriptNextFileName(Exe + "documentos/copia.rtf");
        // mrCancel ends without writing and without reopening the dialog.
        TPrompts::ScriptNextResult(mrCancel);
        w->btnSalvarClick();
        QCOMPARE(ReadFileBytes(Exe + "documentos/copia.rtf"), std::string("old"));

        // The page: its bytes as the transformation wrote them.
        w->ckbAceito->setChecked(true);
        // On the form page the save writes an .htm copy of the page and sets Saved; the new name
        // raises no question.
        w->btnTermoAdesaoClick();
        TPrompts::Reset();
        TPrompts::ScriptNextFileName(Exe + "documentos/termo");
        w->btnSalvarClick();
        QVERIFY(w->Saved);
        QCOMPARE(ReadFileBytes(Exe + "documentos/termo.htm"), ReadFileBytes(Exe + "VerTermo.html"));
        QCOMPARE(TPrompts::Log()[0].Detail, std::string("HTM files (*.htm)|*.HTM"));

        // A save that fails says so, and the window stays.
        TPrompts::Reset();
        // A folder that does not exist makes the write fail; mrOk answers the error question.
        TPrompts::ScriptNextFileName(Exe + "no/such/folder/termo");
        TPrompts::ScriptNextResult(mrOk);
        w->btnSalvarClick();
        QCOMPARE(TPrompts::Log().back().Text, std::string("Erro ao gravar arquivo em disco !"));
        QCOMPARE(TPrompts::Log().back().Caption, std::string("E R R O"));
        QVERIFY(w->isVisible());

        // A cancelled dialog saves nothing but still counts as a use here.
        TPrompts::Reset();
        // This click returns to the agreement page; a cancelled dialog there leaves Saved false,
        // although the form was saved earlier.
        w->btnTermoAdesaoClick();
        TPrompts::ScriptNextFileCancel();
        w->btnSalvarClick();
        QVERIFY(!w->Saved);
    }

    // The save dialog starts in the program folder's "documentos/" when
    // there is one; without it in the user's documents folder, the desktop's
    // own (named in the user's folder settings, "Documents" without them),
    // and without that in the home folder: never in the folder the program
    // was started from.
    void theSaveDialogStartsInTheUsersDocuments_data()
    {
        // Columns: whether the program folder has documentos, the contents of user-dirs.dirs, a
        // folder to create under home, and the expected start folder with <exe> and <home>
        // replaced.
        QTest::addColumn<bool>("documentos");
        QTest::addColumn<QString>("userDirs");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the program's documentos") << true << "" << "Documents" << "<exe>documentos/";
        QTest::newRow("the documents folder") << false << "" << "Documents" << "<home>Documents/";
        QTest::newRow("the desktop's own name for it")
            << false << "XDG_DOCUMENTS_DIR=\"$HOME/Meus Documentos\"\n" << "Meus Documentos"
            << "<home>Meus Documentos/";
        // With no documents folder created and no settings naming one, the dialog starts in home
        // itself.
        QTest::newRow("no documents folder") << false << "" << "" << "<home>";
    }
    void theSaveDialogStartsInTheUsersDocuments()
    {
        QFETCH(bool, documentos);
        QFETCH(QString, userDirs);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        TTempFolder home;
        // HOME is set without the trailing separator, while expected folders use the path with it.
        // XDG_CONFIG_HOME points into the temporary home, so the real user's settings play no
        // part.
        TScopedEnvironment homeVariable("HOME", home.Path().substr(0, home.Path().size() - 1));
        TScopedEnvironment config("XDG_CONFIG_HOME", home.Path() + ".config");
        fs::create_directories(home.Path() + ".config");
        if (!userDirs.isEmpty())
            home.Write(".config/user-dirs.dirs", userDirs.toStdString());
        if (!made.isEmpty())
            fs::create_directories(home.Path() + made.toStdString());
        if (documentos)
            fs::create_directories(Exe + "documentos");
        // The working folder is recorded, so the start folder can be shown to differ from it.
        const std::string start = fs::current_path().string();
        auto w = Open();
        // Both pages are tried, since each has its own save dialog but both must start in the same
        // folder.
        for (bool onForm : {false, true}) {
            if (onForm) {
                w->ckbAceito->setChecked(true);
                w->btnTermoAdesaoClick();
            }
            TPrompts::Reset();
            // Cancelling leaves exactly one log record, the dialog itself, and writes nothing.
            TPrompts::ScriptNextFileCancel();
            w->btnSalvarClick();
            QCOMPARE(TPrompts::Log().size(), std::size_t{1});
            const std::string folder = TPrompts::Log()[0].Folder;
            QCOMPARE(QString::fromStdString(folder),
                     QString(expected).replace("<exe>", QString::fromStdString(Exe))
                         .replace("<home>", QString::fromStdString(home.Path())));
            QVERIFY(folder != start + "/");
        }
    }

    void finishingAsksByPrintedAndSaved()
    {
        const std::string printing = FinishQuestion(false, true);
        const std::string saving = FinishQuestion(false, false);
        struct TCase {
            bool Printed, Saved;
            std::string Question;  // "" for none
            int Answer;
            bool Closes;
        };
        // Printed means closing without a question. Saved but not printed asks the printing
        // question, and neither asks the saving question. Yes closes with Accepted, No keeps the
        // window open.
        const TCase cases[] = {
            {true, false, "", 0, true},   {true, true, "", 0, true},     {false, true, printing, mrNo, false},
            {false, true, printing, mrYes, true}, {false, false, saving, mrNo, false}, {false, false, saving, mrYes, true},
        };
        for (const TCase& c : cases) {
            TPrompts::Reset();
            auto w = Open();
            w->Printed = c.Printed;
            w->Saved = c.Saved;
            // An answer is scripted only when a question is expected; cleanup would fail on an
            // unused one.
            if (!c.Question.empty())
                TPrompts::ScriptNextResult(c.Answer);
            w->btnFinalizarClick();
            if (c.Question.empty()) {
                QVERIFY(TPrompts::Log().empty());
            } else {
                QCOMPARE(TPrompts::Log().size(), std::size_t{1});
                QCOMPARE(TPrompts::Log()[0].Text, c.Question);
                QCOMPARE(TPrompts::Log()[0].Detail, std::string("mbYesNo"));
            }
            QCOMPARE(w->isVisible(), !c.Closes);
            if (c.Closes)
                QCOMPARE(w->result(), int(QDialog::Accepted));
        }
        // Cancel closes the window without asking anything, whatever the state.
        TPrompts::Reset();
        auto w = Open();
        w->btnCancelarClick();
        QVERIFY(!w->isVisible());
        QVERIFY(TPrompts::Log().empty());
    }

    void anUnreadableAgreementClosesTheWindow()
    {
        // One content is not rich text at all; the other starts like rich text but leaves its
        // braces unbalanced.
        for (const std::string& content : {std::string("not rich text"), std::string("{\\rtf1 {{{")}) {
            TPrompts::Reset();
            Dir->Write("ConvEmpr.rtf", content);
            // Built without Open, so it is not shown; loading fails inside the constructor.
            auto w = std::make_unique<TTestContrato>(Exe, Exe + "ConvEmpr.rtf");
            QVERIFY(!w->AgreementLoaded());
            const std::vector<std::string> messages = TPrompts::Texts(TPromptKind::pkMessage);
            QCOMPARE(messages.size(), std::size_t{1});
            const std::string start = "Erro ao ler o arquivo que cont\xE9m o Conv\xEAnio";
            QVERIFY(messages[0].rfind(start, 0) == 0);
            // The message must run past its opening words, to over 140 characters.
            QVERIFY(messages[0].size() > 140);
            // The timer ends the dialog with 99 after two seconds as a fallback. exec returning
            // Rejected instead shows the window closed itself before the timer.
            QTimer::singleShot(2000, w.get(), [&w] { w->done(99); });
            QCOMPARE(w->exec(), int(QDialog::Rejected));
        }
        TPrompts::Reset();
        // A path with no file behind it also fails to load, with exactly one message.
        auto missing = std::make_unique<TTestContrato>(Exe, Exe + "nao-existe.rtf");
        QVERIFY(!missing->AgreementLoaded());
        QCOMPARE(TPrompts::Texts(TPromptKind::pkMessage).size(), std::size_t{1});
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(AgreementWindowTest)
#include "AgreementWindowTest.moc"
