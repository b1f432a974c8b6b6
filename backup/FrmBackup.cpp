/*
 * Builds the backup dialog in Qt and joins it to TBackupSteps. Widget signals go to the steps. The
 * steps call back through StateChanged, which copies their fields into the widgets, and through
 * the busy cursor and event pumping. File names cross as the file system's bytes, while the
 * comment and labels cross as Windows-1252 text. Closing waits: reject only records the wish, and
 * CloseIfAsked closes once no OK operation runs, so a close asked during a backup takes effect
 * when ButtonOKClick returns.
 */
#include "FrmBackup.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>

#include "AnsiText.h"
#include "Application.h"
#include "BackupWorkspace.h"
#include "StringTable.h"

// The destructor clears this only while it still points at that instance.
TFrmBackup* FrmBackup = nullptr;

namespace {

QString FromFileName(const std::string& name)
{
    // QFile's local file-name encoding, so a name goes to and from the widgets as the same bytes.
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string ToFileName(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

// Tabs of a fixed width, as the window was laid out for.
class TFixedTabBar : public QTabBar {
public:
    explicit TFixedTabBar(QWidget* parent) : QTabBar(parent) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        // Every tab is 80 pixels wide, at the height Qt would give it.
        return QSize(80, QTabBar::tabSizeHint(index).height());
    }
};

}  // namespace

TFrmBackup::TFrmBackup(std::unique_ptr<TBackupWorkspace> workspace, QWidget* parent)
    : QDialog(parent), FWorkspace(std::move(workspace)), FSteps(*FWorkspace, *this)
{
    BuildWindow();
    // Comes after BuildWindow because its Changed() reaches StateChanged, which writes into the
    // widgets.
    FSteps.FormCreate();
}

TFrmBackup::~TFrmBackup()
{
    if (FrmBackup == this)
        FrmBackup = nullptr;
}

void TFrmBackup::BuildWindow()
{
    setObjectName("FrmBackup");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(LoadQStr(sBackupCaption));
    QFont dialogFont = font();
    dialogFont.setPixelSize(11);  // 8 points at 96 dpi
    setFont(dialogFont);
    setFixedSize(466, 157);

    TabControl1 = new TFixedTabBar(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->addTab(QStringLiteral("Copiar"));
    TabControl1->addTab(QStringLiteral("Restaurar"));
    TabControl1->setDrawBase(false);
    TabControl1->setExpanding(false);
    TabControl1->setGeometry(8, 8, 361, TabControl1->sizeHint().height());
    const int tabHeight = TabControl1->height();
    auto* page = new QFrame(this);
    page->setObjectName("TabPage");
    page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // The page overlaps the tab bar's bottom by one pixel and ends at 149: a 21-pixel tab bar
    // gives y 28 and height 121.
    page->setGeometry(8, 8 + tabHeight - 1, 361, 149 - (8 + tabHeight - 1));
    // Lowered below the widgets created after it, so they draw on top of it.
    page->lower();

    const int top = 8 + tabHeight;
    lblBackupName = new QLabel(FromAnsi("Nome da C\xF3pia:"), this);
    lblBackupName->setObjectName("lblBackupName");
    lblBackupName->move(16, top + 8);
    lblBackupName->hide();
    edtBackupName = new QLineEdit(this);
    edtBackupName->setObjectName("edtBackupName");
    edtBackupName->setGeometry(100, top + 6, 257, 21);
    // Hidden, yet StateChanged still writes BackupName into it.
    edtBackupName->hide();

    Label6 = new QLabel(QStringLiteral("Caminho:"), this);
    Label6->setObjectName("Label6");
    Label6->setGeometry(16, top + 6, 100, 14);
    edtBackupPath = new QLineEdit(this);
    edtBackupPath->setObjectName("edtBackupPath");
    edtBackupPath->setGeometry(16, top + 21, 313, 21);
    BtnProcura = new QToolButton(this);
    BtnProcura->setObjectName("BtnProcura");
    BtnProcura->setText(QStringLiteral("..."));
    BtnProcura->setGeometry(333, top + 21, 25, 21);
    // A speed button to the mouse, whose click leaves the focus where it
    // was; Tab reaches it, since choosing the archive is the only way to
    // OK on "Copiar", and Space or Return presses it there.
    BtnProcura->setFocusPolicy(Qt::TabFocus);

    Label3 = new QLabel(FromAnsi("Coment\xE1rio:"), this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(16, top + 47, 100, 14);
    lblComment = new QLabel(this);
    lblComment->setObjectName("lblComment");
    lblComment->setGeometry(16, top + 61, 342, 14);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(16, top + 78, 342, 12);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fills to 3 pixels above 149: with top 29 the label starts at 121 and is 25 high.
    Label1->setGeometry(16, top + 92, 342, 149 - (top + 92) - 3);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setGeometry(381, top, 75, 25);
    // Return presses OK, except where keyPressEvent sends it to "...".
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(381, top + 32, 75, 25);
    ButtonHelp = new QPushButton(QStringLiteral("Ajuda"), this);
    ButtonHelp->setObjectName("ButtonHelp");
    ButtonHelp->setGeometry(381, top + 64, 75, 25);

    setTabOrder(TabControl1, edtBackupPath);
    setTabOrder(edtBackupPath, BtnProcura);
    setTabOrder(BtnProcura, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonHelp);
    TabControl1->setFocus();

    connect(TabControl1, &QTabBar::currentChanged, this, &TFrmBackup::TabControl1Change);
    connect(BtnProcura, &QToolButton::clicked, this, &TFrmBackup::BtnProcuraClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFrmBackup::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFrmBackup::ButtonCancelClick);
    // textEdited fires only on the user's typing, not on setText, so StateChanged's writes do not
    // come back into BackupPath.
    connect(edtBackupPath, &QLineEdit::textEdited, this,
            [this](const QString& text) { FSteps.BackupPath = ToFileName(text); });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

int TFrmBackup::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TFrmBackup::StateChanged()
{
    // The blocker stops currentChanged, which would run TabControl1Change again and reopen the
    // restore dialog.
    if (TabControl1->currentIndex() != FSteps.TabIndex) {
        const QSignalBlocker blocker(TabControl1);
        TabControl1->setCurrentIndex(FSteps.TabIndex);
    }
    ButtonOK->setEnabled(FSteps.ButtonOKEnabled);
    const QString path = FromFileName(FSteps.BackupPath);
    // Set only when it differs, so a refresh while the user types does not replace the text and
    // move its cursor.
    if (edtBackupPath->text() != path)
        edtBackupPath->setText(path);
    edtBackupName->setText(FromAnsi(FSteps.BackupName));
    lblComment->setText(FromAnsi(FSteps.Comment));
    ProgressBar1->setVisible(FSteps.ProgressVisible);
    ProgressBar1->setValue(FSteps.ProgressPosition);
    Label1->setText(FromFileName(FSteps.FileLabel));
}

void TFrmBackup::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TFrmBackup::SetBusyCursor(bool busy)
{
    FCursor.Set(busy);
}

void TFrmBackup::CloseIfAsked()
{
    // The wish is cleared before closing, and kept while an OK operation still runs.
    if (FCloseAsked && !FSteps.Working()) {
        FCloseAsked = false;
        QDialog::reject();
    }
}

void TFrmBackup::TabControl1Change(int index)
{
    RunGuarded([this, index] { FSteps.TabControl1Change(index); });
}

void TFrmBackup::BtnProcuraClick()
{
    RunGuarded([this] { FSteps.BtnProcuraClick(); });
}

void TFrmBackup::ButtonOKClick()
{
    // A failure the steps do not catch (an archive header that cannot be
    // read) is shown here, and the window stays open.
    RunGuarded([this] { FSteps.ButtonOKClick(); });
    // A close asked during the operation (Cancel, Escape, the title bar) is carried out here.
    CloseIfAsked();
}

void TFrmBackup::ButtonCancelClick()
{
    // The running operation is cancelled first; the close then waits in CloseIfAsked until it has
    // returned.
    FSteps.ButtonCancelClick();
    reject();
}

void TFrmBackup::reject()
{
    // The title bar's close and Escape both end up here as well.
    FCloseAsked = true;
    CloseIfAsked();
}

void TFrmBackup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Through Cancel, so Escape also cancels a running operation instead of only closing.
        ButtonCancel->click();
        return;
    }
    // A tool button takes Space by itself but lets Return go by, which
    // would press OK instead of "..." that has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == BtnProcura) {
        BtnProcura->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
