#include "FrmContrato.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Agreement.h"
#include "AnsiText.h"
#include "Application.h"
#include "WaitCursor.h"
#include "EntityActions.h"
#include "RtfDocument.h"
#include "UserData.h"

TFrmContrato* FrmContrato = nullptr;

namespace {

// The window's own texts, in the single-byte form of the messages.
const char* const Caption = "Conv\xEAnio de Presta\xE7\xE3o de Servi\xE7os";
const char* const ToAdhesionForm = "Termo de Ades\xE3o ao Conv\xEAnio";
const char* const ToAgreement = "Conv. de Presta\xE7\xE3o de Servi\xE7os";
const char* const AcceptedText = "Eu concordo com os termos do conv\xEAnio de presta\xE7\xE3o de servi\xE7o";
const char* const ReadError = "Erro ao ler o arquivo que cont\xE9m o Conv\xEAnio de Presta\xE7\xE3o de Servi\xE7os. "
                              "Verifique se o mesmo n\xE3o est\xE1 sendo utilizado por outro aplicativo. ";
const char* const Instructions =
    "Instru\xE7\xF5" "es:\n\n\n"
    "Voc\xEA deve enviar \xE0 Autoridade Certificadora SOMENTE duas vias impressas do termo de ades\xE3o ao "
    "conv\xEAnio de presta\xE7\xE3o de servi\xE7os. \n\n"
    "Alertamos que o Conv\xEAnio de Presta\xE7\xE3o de Servi\xE7o N\xC3O necessita ser impresso nem levado \xE0 "
    "Autoridade Certificadora para assinatura.";
const char* const PrintJobTitle = "Contrato de Conv\xEAnio";
const char* const OverwriteQuestion = "Arquivo j\xE1 existe. Deseja sobrescrever ?";
const char* const SaveError = "Erro ao gravar arquivo em disco !";
const char* const NoPageToPrint = "N\xE3o h\xE1 termo de ades\xE3o para imprimir.";

// Where the save dialog starts: the program folder's "documentos/" when it
// has one; otherwise the user's documents folder, or the home folder without
// one, rather than wherever the program happened to be started from.
std::string SaveFolder(const std::string& exeDir)
{
    const std::string documentos = exeDir + "documentos/";
    std::error_code error;
    if (std::filesystem::is_directory(documentos, error))
        return documentos;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    std::string path = QFile::encodeName(folder).toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The width a button needs to show a caption with room on both sides: its
// frame and an average letter each side of the text, in the button's own
// font, and never less than the style asks for it.
int RoomFor(const QPushButton& button, const QString& caption)
{
    const QFontMetrics metrics = button.fontMetrics();
    const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    const int text = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&')));
    return std::max(text + 2 * (frame + metrics.averageCharWidth()), button.sizeHint().width());
}

}  // namespace

TTermoBrowser::TTermoBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TTermoBrowser::ShowPage(const std::string& bytes)
{
    FPage = bytes;
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    setHtml(decoder.decode(data));
}

QVariant TTermoBrowser::loadResource(int, const QUrl&)
{
    return {};
}

TFrmContrato::TFrmContrato(QWidget* owner, std::string exeDir, std::string agreementFile,
                           std::function<void(TUserData&)> loadUserData)
    : QDialog(owner), FExeDir(std::move(exeDir)), FAgreementFile(std::move(agreementFile)),
      FLoadUserData(std::move(loadUserData))
{
    BuildWindow();
    FormCreate();
}

void TFrmContrato::BuildWindow()
{
    setObjectName("FrmContrato");
    setWindowTitle(FromAnsi(Caption));
    resize(600, 350);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(3);
    layout->addWidget(Splitter1);

    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumWidth(40);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    MemoAjuda = new QPlainTextEdit(Panel1);
    MemoAjuda->setObjectName("MemoAjuda");
    MemoAjuda->setReadOnly(true);
    MemoAjuda->setBackgroundRole(QPalette::Button);
    MemoAjuda->viewport()->setBackgroundRole(QPalette::Button);
    MemoAjuda->setPlainText("Texto de Ajuda");
    left->addWidget(MemoAjuda);

    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName("Panel2");
    auto* right = new QVBoxLayout(Panel2);
    right->setContentsMargins(0, 0, 4, 4);
    PgContrato = new QStackedWidget(Panel2);
    PgContrato->setObjectName("PgContrato");
    right->addWidget(PgContrato, 1);

    tabContrato = new QWidget(PgContrato);
    tabContrato->setObjectName("tabContrato");
    auto* agreement = new QVBoxLayout(tabContrato);
    redContrato = new QTextEdit(tabContrato);
    redContrato->setObjectName("redContrato");
    redContrato->setReadOnly(true);
    redContrato->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redContrato->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette fill = redContrato->palette();
    fill.setColor(QPalette::Base, QColor(240, 251, 255));
    redContrato->setPalette(fill);
    agreement->addWidget(redContrato, 1);
    ckbAceito = new QCheckBox(FromAnsi(AcceptedText), tabContrato);
    ckbAceito->setObjectName("ckbAceito");
    agreement->addWidget(ckbAceito);
    PgContrato->addWidget(tabContrato);

    tabTermoAdesao = new QWidget(PgContrato);
    tabTermoAdesao->setObjectName("tabTermoAdesao");
    auto* form = new QVBoxLayout(tabTermoAdesao);
    TermoBrowser = new TTermoBrowser(tabTermoAdesao);
    TermoBrowser->setObjectName("TermoBrowser");
    form->addWidget(TermoBrowser);
    PgContrato->addWidget(tabTermoAdesao);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto makeButton = [&](const char* name, const char* caption, int width, const char* otherCaption = nullptr) {
        auto* button = new QPushButton(FromAnsi(caption), Panel2);
        button->setObjectName(name);
        // Wide enough for each caption it shows, in the system's font.
        width = std::max(width, RoomFor(*button, FromAnsi(caption)));
        if (otherCaption != nullptr)
            width = std::max(width, RoomFor(*button, FromAnsi(otherCaption)));
        button->setMinimumWidth(width);
        button->setFixedHeight(25);
        // The window has no default button. A dialog's button that takes
        // Return by itself would make itself the default once it had the
        // focus, and press itself on Return in the agreement's text from then
        // on; keyPressEvent lets only the focused button take it.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    btnTermoAdesao = makeButton("btnTermoAdesao", ToAdhesionForm, 177, ToAgreement);
    btnSalvar = makeButton("btnSalvar", "&Salvar", 56);
    btnImprimir = makeButton("btnImprimir", "&Imprimir", 60);
    btnCancelar = makeButton("btnCancelar", "&Cancelar", 56);
    btnFinalizar = makeButton("btnFinalizar", "&Finalizar", 97);
    right->addLayout(buttons);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCollapsible(0, false);
    // 600 pixels, or wider where the system's font needs it for the buttons.
    resize(std::max(600, 126 + Panel2->minimumSizeHint().width()), 350);
    Splitter1->setSizes({123, width() - 126});

    connect(ckbAceito, &QCheckBox::toggled, this, [this] { ckbAceitoClick(); });
    connect(btnTermoAdesao, &QPushButton::clicked, this, &TFrmContrato::btnTermoAdesaoClick);
    connect(btnSalvar, &QPushButton::clicked, this, &TFrmContrato::btnSalvarClick);
    // A print that fails is not caught here: it goes to the general error display.
    connect(btnImprimir, &QPushButton::clicked, this, Guarded([this] { btnImprimirClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, &TFrmContrato::btnCancelarClick);
    connect(btnFinalizar, &QPushButton::clicked, this, &TFrmContrato::btnFinalizarClick);
}

void TFrmContrato::FormCreate()
{
    Printed = false;
    Saved = false;
    TermoHtmlPath.clear();
    btnImprimir->setEnabled(false);
    btnTermoAdesao->setEnabled(false);
    btnFinalizar->setEnabled(false);
    try {
        LoadRtfFile(*redContrato->document(), FAgreementFile);
    } catch (const std::exception& e) {
        ShowMessage(std::string(ReadError) + e.what());
        // Closes right after it is shown.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    FAgreementLoaded = true;
    redContrato->moveCursor(QTextCursor::Start);
    ckbAceito->setChecked(false);
    PgContrato->setCurrentWidget(tabContrato);
    SaveDialog1.InitialDir = SaveFolder(FExeDir);
    SaveDialog1.OverwritePrompt = false;
    MemoAjuda->clear();
}

void TFrmContrato::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TFrmContrato::event(QEvent* event)
{
    // Coming back from a message box, a file or print dialog or another
    // program's window is an activation too.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TFrmContrato::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return presses the button that has the focus, and nothing else
        // in this window.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button != nullptr && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmContrato::FormActivate()
{
    if (!FActivated) {
        FActivated = true;
        MemoAjuda->setPlainText(FromAnsi(Instructions));
    }
    // The agreement's text is hidden behind the adhesion form's page, and a
    // hidden control takes no focus: there the focus stays where it was.
    if (OnAgreementPage())
        redContrato->setFocus();
}

bool TFrmContrato::OnAgreementPage() const
{
    return PgContrato->currentWidget() == tabContrato;
}

void TFrmContrato::ckbAceitoClick()
{
    const bool accepted = ckbAceito->isChecked();
    btnTermoAdesao->setEnabled(accepted);
    btnImprimir->setEnabled(accepted);
}

void TFrmContrato::btnTermoAdesaoClick()
{
    if (btnTermoAdesao->text() != FromAnsi(ToAdhesionForm)) {
        btnTermoAdesao->setText(FromAnsi(ToAdhesionForm));
        PgContrato->setCurrentWidget(tabContrato);
        btnFinalizar->setEnabled(false);
        return;
    }

    {
        TWaitCursor busy(true);

        const std::string xmlPath = FExeDir + "TermoAdesao.xml";
        try {
            TUserData user;
            if (FLoadUserData)
                FLoadUserData(user);
            WriteAdhesionFormXml(xmlPath, user);
        } catch (const std::exception& e) {
            ShowMessage(e.what());
            return;
        }

        const std::string styleSheet = FExeDir + "TermoAdesaoStyle.xsl";
        if (FileExists(styleSheet)) {
            TermoHtmlPath = FExeDir + "VerTermo.html";
            // A failed transformation must show no earlier entity's form.
            ::unlink(TermoHtmlPath.c_str());
            if (!SablotEngine.RunProcessorGen(styleSheet, xmlPath, TermoHtmlPath))
                ShowMessage(SablotEngine.LastError());
        }
        btnImprimir->setEnabled(true);
        btnTermoAdesao->setText(FromAnsi(ToAgreement));
    }
    PgContrato->setCurrentWidget(tabTermoAdesao);
    tabTermoAdesaoShow();
    btnFinalizar->setEnabled(true);
}

void TFrmContrato::tabTermoAdesaoShow()
{
    try {
        TermoBrowser->ShowPage(!TermoHtmlPath.empty() && FileExists(TermoHtmlPath) ? ReadFileBytes(TermoHtmlPath)
                                                                                    : std::string());
        TermoBrowser->setFocus();
    } catch (const std::exception&) {
    }
}

void TFrmContrato::btnImprimirClick()
{
    QPrinter printer(QPrinter::HighResolution);
    if (OnAgreementPage()) {
        Printed = false;
        printer.setDocName(FromAnsi(PrintJobTitle));
        // The agreement goes to the default printer as it is; with none set
        // up, the user picks one.
        if (HasDefaultPrinter())
            UseDefaultPrinter(printer);
        else if (!ExecPrintDialog(printer))
            return;
        redContrato->document()->print(&printer);
    } else {
        // A transformation that failed or did not run left no page, and a
        // blank sheet is no adhesion form.
        Printed = TermoBrowser->HasPage();
        if (!Printed)
            throw Exception(NoPageToPrint);
        if (ExecPrintDialog(printer))
            TermoBrowser->document()->print(&printer);
    }
}

void TFrmContrato::btnSalvarClick()
{
    const bool agreement = OnAgreementPage();
    // With no page there is nothing to save: the save below fails and says so.
    Saved = !agreement && TermoBrowser->HasPage();
    SaveDialog1.Filter = agreement ? "RTF files (*.rtf)|*.RTF" : "HTM files (*.htm)|*.HTM";
    const std::string testText = agreement ? ".RTF" : ".HTM";
    const std::string extension = agreement ? ".rtf" : ".htm";

    std::string name;
    for (;;) {
        if (!SaveDialog1.Execute(this))
            return;
        name = CompleteSaveName(SaveDialog1.FileName, testText, extension);
        if (!std::filesystem::exists(name))
            break;
        const int answer = MessageBox(OverwriteQuestion, "AVISO", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion);
        if (answer == mrYes)
            break;
        if (answer != mrNo)
            return;
    }

    bool saved = false;
    try {
        if (agreement) {
            CopyFileInChunks(FAgreementFile, name);
            saved = true;
        } else {
            saved = SaveBrowserDocument(TermoBrowser->PageBytes(), name);
        }
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved)
        MessageBox(SaveError, "E R R O", TMsgButtons::mbOK, TMsgIcon::miError);
}

void TFrmContrato::btnFinalizarClick()
{
    const std::string question = FinishQuestion(Printed, Saved);
    if (question.empty() || MessageBox(question, "AVISO", TMsgButtons::mbYesNo, TMsgIcon::miQuestion) == mrYes)
        accept();
}

void TFrmContrato::btnCancelarClick()
{
    reject();
}

bool TFrmContrato::ExecPrintDialog(QPrinter& printer)
{
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
}

bool TFrmContrato::HasDefaultPrinter()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

void TFrmContrato::UseDefaultPrinter(QPrinter& printer)
{
    printer.setPrinterName(QPrinterInfo::defaultPrinter().printerName());
}

void ShowAgreementWindow(QWidget* owner, const std::string& exeDir, const std::string& agreementFile,
                         const TRequestFile* storage)
{
    auto loader = [storage](TUserData& user) { LoadUserDataFromStorage(storage, user); };
    std::unique_ptr<TFrmContrato> window = std::make_unique<TFrmContrato>(owner, exeDir, agreementFile, loader);
    FrmContrato = window.get();
    struct TForget {
        ~TForget() { FrmContrato = nullptr; }
    } forget;
    window->exec();
}
