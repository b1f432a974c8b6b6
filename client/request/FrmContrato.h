// The agreement window: the service agreement that the entity accepts, and
// from the accepted agreement the adhesion form, whose two printed copies go
// to the Certification Authority. Both can be printed and saved. The work is
// done by Agreement.h and SablotEngine.h; the window holds the widgets.
#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QTextBrowser>

#include "Prompts.h"
#include "SablotEngine.h"

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class TRequestFile;
class TUserData;

// The adhesion form's page: shown from the bytes the transformation wrote,
// kept as they are for saving. It never follows a link and never reads
// another file (pictures and style sheets of the page included).
class TTermoBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit TTermoBrowser(QWidget* parent = nullptr);

    void ShowPage(const std::string& bytes);
    const std::string& PageBytes() const { return FPage; }
    // False when the transformation failed or did not run.
    bool HasPage() const { return !FPage.empty(); }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::string FPage;
};

class TFrmContrato : public QDialog {
    Q_OBJECT

public:
    // exeDir: the program folder with its "/"; agreementFile: the agreement's
    // rich text; loadUserData fills a record from the active storage file.
    TFrmContrato(QWidget* owner, std::string exeDir, std::string agreementFile,
                 std::function<void(TUserData&)> loadUserData);

    // True after the last print was of the adhesion form. With no page
    // (a transformation that failed or did not run) there is none to print.
    bool Printed = false;
    // True after the last use of "Salvar" was on the adhesion form's page,
    // and there was a page.
    bool Saved = false;
    std::string TermoHtmlPath;
    // False when the agreement could not be read: the window closes as
    // soon as it is shown.
    bool AgreementLoaded() const { return FAgreementLoaded; }

    QFrame* Panel1 = nullptr;
    QPlainTextEdit* MemoAjuda = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr;
    QStackedWidget* PgContrato = nullptr;
    QWidget* tabContrato = nullptr;
    QWidget* tabTermoAdesao = nullptr;
    QTextEdit* redContrato = nullptr;
    QCheckBox* ckbAceito = nullptr;
    TTermoBrowser* TermoBrowser = nullptr;
    QPushButton* btnTermoAdesao = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* btnCancelar = nullptr;
    QPushButton* btnFinalizar = nullptr;
    TSaveDialog SaveDialog1;
    TSablotEngine SablotEngine;

public slots:
    void ckbAceitoClick();
    void btnTermoAdesaoClick();
    void tabTermoAdesaoShow();
    void btnImprimirClick();
    void btnSalvarClick();
    void btnFinalizarClick();
    void btnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The printing seams: the print dialog (true to print), whether the
    // system has a default printer, and the printer set to it.
    virtual bool ExecPrintDialog(QPrinter& printer);
    virtual bool HasDefaultPrinter();
    virtual void UseDefaultPrinter(QPrinter& printer);

private:
    void BuildWindow();
    void FormCreate();
    void FormActivate();
    bool OnAgreementPage() const;

    std::string FExeDir;
    std::string FAgreementFile;
    std::function<void(TUserData&)> FLoadUserData;
    bool FAgreementLoaded = false;
    bool FActivated = false;
};

// The open agreement window; nullptr when none is open.
extern TFrmContrato* FrmContrato;

// Opens the agreement window modally over the active storage file's request
// data and frees it afterwards, also when a failure leaves it.
void ShowAgreementWindow(QWidget* owner, const std::string& exeDir, const std::string& agreementFile,
                         const TRequestFile* storage);
