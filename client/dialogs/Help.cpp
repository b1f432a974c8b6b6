/*
 * Implements the help window and the component that owns it. THelp opens the zip archive in
 * SetFileName and serves its entries through Extract, which the window's HTML view also uses for
 * pictures and style sheets. SetCurrentTopic stores a topic and passes it through ShowTopic to the
 * window, which loads the page or a not-found page. The view's Processing(false) signal then
 * records the document in the history and refreshes Back and Forward. Topics, Back and Forward all
 * go through SetCurrentTopic, so every navigation takes this one path, and Show ties the window to
 * any running modal dialog until that dialog hides or is destroyed.
 */
#include "Help.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include "AnsiText.h"
#include "Dialog.h"
#include "HtmlView.h"
#include "StringTable.h"

namespace {

// String table ids given to LoadQStr for the three panel captions and the window title.
enum : int {
    sTopicsButton = 65280,
    sBackButton = 65281,
    sForwardButton = 65282,
    sHelpTitle = 65283,
};

// Both sides go through FromAnsi before a case-insensitive compare, so history lookups treat
// "Index.htm" and "index.htm" as one topic.
bool SameText(const std::string& a, const std::string& b)
{
    return QString::compare(FromAnsi(a), FromAnsi(b), Qt::CaseInsensitive) == 0;
}

// The help window's info-tip background.
const QColor kInfoBackground(0xFF, 0xFF, 0xE1);

// The program's main window: the shown top-level window that is one.
QWidget* ShownMainWindow()
{
    // The first visible QMainWindow among the top-level widgets wins; nullptr when none is shown.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

// Puts the window's centre on the main window's, inside the main window's
// screen; without a shown main window the window stays where it is. The
// window has no frame yet when it is first shown: it is placed by its inside,
// with the main window's frame taken for its own.
void CentreOverMainWindow(QWidget& window)
{
    QWidget* main = ShownMainWindow();
    if (main == nullptr)
        return;
    const QRect mainInside = main->geometry();
    const QRect mainFrame = main->frameGeometry();
    // Frame thickness per side, taken from the main window; for example, inside at (100,130) and
    // frame at (92,100) give left 8 and top 30.
    const QMargins frame(mainInside.left() - mainFrame.left(), mainInside.top() - mainFrame.top(),
                         mainFrame.right() - mainInside.right(), mainFrame.bottom() - mainInside.bottom());
    QRect inside(QPoint(), window.size());
    inside.moveCenter(mainInside.center());
    QRect outer = inside.marginsAdded(frame);
    if (QScreen* screen = main->screen()) {
        const QRect room = screen->availableGeometry();
        // Clamps the framed rectangle into the screen's free area; with room 0..1919 and width
        // 500, a left of 1600 becomes min(1600, 1420) = 1420.
        outer.moveLeft(std::max(room.left(), std::min(outer.left(), room.right() - outer.width() + 1)));
        outer.moveTop(std::max(room.top(), std::min(outer.top(), room.bottom() - outer.height() + 1)));
    }
    // The margins come off again because setGeometry takes the inside rectangle.
    window.setGeometry(outer.marginsRemoved(frame));
}

} // namespace

// A flat panel with a picture and a caption that acts as a button: pressing
// lowers it, releasing over it raises it again and clicks.
class TPanelButton : public QFrame {
public:
    // Fixed 84 by 38 pixels: a 32-pixel picture at (3,3) and the caption from x 38.
    TPanelButton(const QString& caption, QWidget* parent) : QFrame(parent)
    {
        setFixedSize(84, 38);
        setCursor(Qt::PointingHandCursor);
        setFrameStyle(QFrame::NoFrame);
        FPicture = new QLabel(this);
        FPicture->setGeometry(3, 3, 32, 32);
        FPicture->setCursor(Qt::PointingHandCursor);
        // The labels let mouse events through so presses and releases reach the frame's handlers.
        FPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The caption's leading blanks only make room for the picture; the
        // text is placed right of it instead, where any font leaves it whole.
        FFullCaption = caption;
        FCaption = new QLabel(caption.trimmed(), this);
        FCaption->setGeometry(38, 0, 46, 38);
        FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
        FPicture->raise();
    }

    std::function<void()> OnClick;

    void SetPicture(const QPixmap& picture) { FPicture->setPixmap(picture); }
    QString Caption() const { return FFullCaption; }

    // Greyed caption and the greyed picture while disabled.
    void SetActive(bool active, const QPixmap& picture)
    {
        setEnabled(active);
        SetPicture(picture);
        QPalette palette = FCaption->palette();
        palette.setColor(QPalette::WindowText,
                         active ? QApplication::palette().color(QPalette::ButtonText)
                                : QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        FCaption->setPalette(palette);
    }

protected:
    // Only the left button sinks the frame; other buttons are ignored.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        setFrameStyle(QFrame::NoFrame);
        // Releasing outside the panel cancels the click, though the frame still comes back up.
        if (rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
    }

private:
    QLabel* FPicture;
    QLabel* FCaption;
    QString FFullCaption;
};

// Fills the first two "%s" of the format in order; for example, "A %s B %s C" with x and y gives
// "A x B y C". Any further "%s" stays as text, and if the format has fewer, the extra arguments
// are dropped. Escaping happens first, so names with < or & show literally.
QString HelpNotFoundPage(const char* what, const QString& name)
{
    const QString format = LoadQStr(sHelpNotFoundPage);
    const QString args[2] = {FromAnsi(what).toHtmlEscaped(), name.toHtmlEscaped()};
    QString page;
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = format.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        page += format.mid(from, at - from) + arg;
        from = at + 2;
    }
    return page + format.mid(from);
}

TFrmHelp::TFrmHelp(THelp* helpComponent) : QWidget(nullptr, Qt::Window), HelpComponent(helpComponent)
{
    LoadDialogResources();
    setObjectName("FrmHelp");
    setFont(DialogFont());
    setWindowIcon(QIcon(QStringLiteral(":/dialogs/help-topics.png")));
    // Closing the main window ends the program even while help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(422, 508);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    panel1->setFixedHeight(41);
    layout->addWidget(panel1);
    // The panels stand side by side in the top strip; only Topics gets its picture here, while
    // Back and Forward get theirs from EnableBack and EnableForward.
    FTopicButton = new TPanelButton(LoadQStr(sTopicsButton), panel1);
    FTopicButton->setObjectName("TopicButton");
    FTopicButton->move(2, 2);
    FTopicButton->SetPicture(QPixmap(QStringLiteral(":/dialogs/help-topics.png")));
    FTopicButton->OnClick = [this] { ButtonContentsClick(); };
    FBackButton = new TPanelButton(LoadQStr(sBackButton), panel1);
    FBackButton->setObjectName("BackButton");
    FBackButton->move(87, 2);
    FBackButton->OnClick = [this] { ButtonBackClick(); };
    FForwardButton = new TPanelButton(LoadQStr(sForwardButton), panel1);
    FForwardButton->setObjectName("ForwardButton");
    FForwardButton->move(171, 2);
    FForwardButton->OnClick = [this] { ButtonForwardClick(); };

    auto* panel2 = new QFrame(this);
    panel2->setObjectName("Panel2");
    panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(panel2);
    inner->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(panel2, 1);

    FHTMLView = new THtmlView(panel2);
    FHTMLView->setObjectName("HTMLView");
    inner->addWidget(FHTMLView);
    QPalette palette = FHTMLView->palette();
    palette.setColor(QPalette::Base, kInfoBackground);
    FHTMLView->setPalette(palette);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    FHTMLView->document()->setDefaultFont(font);
    // Every picture or style sheet a page names is read from the archive, so pages never reach the
    // file system.
    FHTMLView->SetResourceProvider([this](const std::string& name) { return HelpComponent->Extract(name); });
    connect(FHTMLView, &THtmlView::Processing, this, &TFrmHelp::HTMLViewProcessing);
    connect(FHTMLView, &THtmlView::HotSpotClick, this, &TFrmHelp::HTMLViewHotSpotClick);

    // The panels take no focus; the keys of the desktop's help browsers
    // press them from anywhere in the window, while they are enabled.
    const auto addKey = [this](QKeyCombination key, TPanelButton* panel) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [panel] {
            if (panel->isEnabled() && panel->OnClick)
                panel->OnClick();
        });
    };
    addKey(Qt::AltModifier | Qt::Key_Left, FBackButton);
    addKey(Qt::AltModifier | Qt::Key_Right, FForwardButton);
    addKey(Qt::AltModifier | Qt::Key_Home, FTopicButton);

    // FormCreate
    EnableBack(false);
    EnableForward(false);
    setWindowTitle(LoadQStr(sHelpTitle));
}

QWidget* TFrmHelp::TopicButton() const
{
    return FTopicButton;
}

QWidget* TFrmHelp::BackButton() const
{
    return FBackButton;
}

QWidget* TFrmHelp::ForwardButton() const
{
    return FForwardButton;
}

// Ignoring the close keeps the widget alive; THelp::Visible then reports false.
void TFrmHelp::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void TFrmHelp::LoadNotFoundPage(const char* what, const QString& name)
{
    FHTMLView->LoadFromString(HelpNotFoundPage(what, name));
}

// With no archive, the not-found page names the archive and FCurrentDoc keeps its old value. An
// empty extract, whether the entry is missing or empty, shows the not-found page for the topic;
// FCurrentDoc is already set by then, so that topic still enters the history.
void TFrmHelp::ShowTopic(const std::string& topic)
{
    if (HelpComponent->FileMissing()) {
        LoadNotFoundPage("arquivo", QFile::decodeName(QByteArray::fromStdString(HelpComponent->FileName())));
    } else {
        FCurrentDoc = topic;
        const std::string page = HelpComponent->Extract(topic);
        if (!page.empty())
            FHTMLView->LoadFromBytes(page);
        else
            LoadNotFoundPage("documento", FromAnsi(topic));
    }
    SetButtons();
}

// A document already in the history only moves the index there, and later entries stay. For
// example, with [a,b,c] at index 2, Back to b gives index 1, and Forward stays enabled. A new
// document is appended and becomes the last entry.
void TFrmHelp::HTMLViewProcessing(bool on)
{
    if (!on) {
        int found = -1;
        for (std::size_t i = 0; i < FHistory.size(); ++i) {
            if (SameText(FHistory[i], FCurrentDoc)) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found >= 0) {
            FHistoryIndex = found;
        } else {
            FHistory.push_back(FCurrentDoc);
            FHistoryIndex = static_cast<int>(FHistory.size()) - 1;
        }
    }
    SetButtons();
}

void TFrmHelp::HTMLViewHotSpotClick(const QString& target, bool* handled)
{
    // Empty and "#" targets stay unhandled, so the view scrolls to the anchor itself.
    if (target.isEmpty() || target.startsWith(QLatin1Char('#')))
        return;
    // Goes straight to the form, so THelp's CurrentTopic keeps its previous value.
    ShowTopic(ToAnsi(target));
    *handled = true;
}

void TFrmHelp::SetButtons()
{
    // With an empty history and index 0, both tests are false; with [a,b] at index 0, only Forward
    // is enabled.
    EnableBack(FHistoryIndex > 0);
    EnableForward(FHistoryIndex < static_cast<int>(FHistory.size()) - 1);
}

void TFrmHelp::EnableBack(bool enabled)
{
    // Both the enabled state and the picture change, so a disabled panel also looks greyed.
    FBackButton->SetActive(enabled, QPixmap(enabled ? QStringLiteral(":/dialogs/help-back.png")
                                                    : QStringLiteral(":/dialogs/help-back-disabled.png")));
}

void TFrmHelp::EnableForward(bool enabled)
{
    FForwardButton->SetActive(enabled, QPixmap(enabled ? QStringLiteral(":/dialogs/help-forward.png")
                                                       : QStringLiteral(":/dialogs/help-forward-disabled.png")));
}

void TFrmHelp::ButtonContentsClick()
{
    // Without a contents topic, the button does nothing.
    if (!HelpComponent->Contents().empty())
        HelpComponent->SetCurrentTopic(HelpComponent->Contents());
}

void TFrmHelp::ButtonBackClick()
{
    // Goes through SetCurrentTopic, so CurrentTopic follows the history move; the index itself
    // changes only when the load reports back through Processing.
    if (FHistoryIndex > 0)
        HelpComponent->SetCurrentTopic(FHistory[FHistoryIndex - 1]);
}

void TFrmHelp::ButtonForwardClick()
{
    if (FHistoryIndex < static_cast<int>(FHistory.size()) - 1)
        HelpComponent->SetCurrentTopic(FHistory[FHistoryIndex + 1]);
}

THelp::THelp(QObject* owner) : QObject(owner)
{
    // The form is created without a parent widget, so the destructor deletes it.
    FHelpForm = new TFrmHelp(this);
}

THelp::~THelp()
{
    // Removes the event filter from a still-open modal dialog before the form goes away.
    DetachFromModalDialog();
    delete FHelpForm;
}

void THelp::SetCurrentTopic(const std::string& topic)
{
    FCurrentTopic = topic;
    ShowTopic(topic);
}

void THelp::SetFileName(const std::string& fileName)
{
    FFileName = fileName;
    // The old archive is closed and the help marked missing before the new file is checked. If
    // Open throws, FFileMissing stays true.
    FZipFile.Close();
    FFileMissing = true;
    if (!FileExists(fileName))
        return;
    FZipFile.Open(fileName);
    FFileMissing = false;
}

std::string THelp::Extract(const std::string& name) const
{
    // Without an archive, every name yields an empty string, which the callers treat as not found.
    return FFileMissing ? std::string() : FZipFile.Extract(name);
}

int THelp::Height() const
{
    return FHelpForm->height();
}

void THelp::SetHeight(int height)
{
    FHelpForm->resize(FHelpForm->width(), height);
}

int THelp::Width() const
{
    return FHelpForm->width();
}

void THelp::SetWidth(int width)
{
    FHelpForm->resize(width, FHelpForm->height());
}

void THelp::SetTopMost(bool topMost)
{
    FTopMost = topMost;
    const bool shown = FHelpForm->isVisible();
    // Changing a window flag hides a shown window in Qt, so the earlier visibility is restored.
    FHelpForm->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    if (shown)
        FHelpForm->show();
}

bool THelp::Visible() const
{
    return FHelpForm->isVisible();
}

void THelp::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        FHelpForm->hide();
}

void THelp::Show()
{
    // Binding to a modal dialog happens first, so the window is usable beside it once shown.
    AttachToModalDialog();
    // Over the window the user works in, the first time; after that where
    // the user left it.
    if (!FPlaced && !FHelpForm->isVisible()) {
        CentreOverMainWindow(*FHelpForm);
        // Stays false when no main window was shown, so centring is tried again on the next Show.
        FPlaced = ShownMainWindow() != nullptr;
    }
    FHelpForm->show();
    FHelpForm->raise();
    // Raising and activating bring an already shown window to the front as well.
    FHelpForm->activateWindow();
}

void THelp::ShowTopic(const std::string& topic)
{
    FHelpForm->ShowTopic(topic);
}

// A modal dialog blocks every other window except those that belong to it,
// so while one runs the help window is tied to it for as long as it is shown.
void THelp::AttachToModalDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The same modal dialog as last time needs no change.
    if (modal == FModalOwner)
        return;
    DetachFromModalDialog();
    // With no modal dialog, or when the modal widget is this window, the help stays unbound.
    if (!modal || modal->window() == FHelpForm)
        return;
    // Creating the native windows first makes both windowHandle calls return non-null.
    FHelpForm->winId();
    modal->winId();
    FHelpForm->windowHandle()->setTransientParent(modal->windowHandle());
    FModalOwner = modal;
    // The filter lets the binding end when that dialog hides or is destroyed.
    modal->installEventFilter(this);
}

void THelp::DetachFromModalDialog()
{
    if (!FModalOwner)
        return;
    FModalOwner->removeEventFilter(this);
    FModalOwner = nullptr;
    // The handle can be null if the help window was never shown.
    if (FHelpForm->windowHandle())
        FHelpForm->windowHandle()->setTransientParent(nullptr);
}

bool THelp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FModalOwner && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy))
        DetachFromModalDialog();
    // Passes events on, so the dialog still receives its own Hide and Destroy.
    return QObject::eventFilter(watched, event);
}
