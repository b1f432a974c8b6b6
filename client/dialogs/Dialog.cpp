/*
 * Shows message boxes: TDialog holds the caption, message type, button preset and an optional "do
 * not show again" check box, and Execute first maps the text through Messages. ShowDialog answers
 * from the prompt script when prompts are scripted, and otherwise builds a TFrmSimpleDialog and
 * runs it modally. The form lays out an icon, the wrapped message, the check box and a button
 * column on the right in pixels, growing the window to fit all of them, and each button ends the
 * dialog with its modal result. kButtons, kGlyphFiles and the TButtonKind bit positions share one
 * index, so their orders must match.
 */
#include "Dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "AnsiText.h"
#include "Application.h"
#include "Prompts.h"
#include "StringTable.h"

namespace {

// Indexed by TButtonKind; CaptionId is looked up through LoadQStr. Help's result mrNone means
// clicking it does not close the dialog.
const TButtonInfo kButtons[kButtonKindCount] = {
    {"Yes", 65279, mrYes},         {"No", 65248, mrNo},             {"OK", 65249, mrOk},
    {"Cancel", 65250, mrCancel},   {"Abort", 65251, mrAbort},       {"Retry", 65252, mrRetry},
    {"Ignore", 65253, mrIgnore},   {"All", 65254, mrAll},           {"NoToAll", 65255, mrNoToAll},
    {"YesToAll", 65256, mrYesToAll}, {"Help", 65257, mrNone},
};

// Indexed by DialogType, so this order has to follow that enum's order.
const char* const kIconFiles[] = {
    ":/dialogs/icon-warning.png",
    ":/dialogs/icon-error.png",
    ":/dialogs/icon-information.png",
    ":/dialogs/icon-confirmation.png",
};

const char* const kGlyphFiles[kButtonKindCount] = {
    ":/dialogs/glyph-yes.png",    ":/dialogs/glyph-no.png",     ":/dialogs/glyph-ok.png",
    ":/dialogs/glyph-cancel.png", ":/dialogs/glyph-abort.png",  ":/dialogs/glyph-retry.png",
    ":/dialogs/glyph-ignore.png", ":/dialogs/glyph-all.png",    ":/dialogs/glyph-notoall.png",
    ":/dialogs/glyph-yestoall.png", ":/dialogs/glyph-help.png",
};

// Width of the button column on the right.
constexpr int kButtonsPanelWidth = 101;

// One bit per button kind at the kind's position; presets and Buttons() are these bits ORed
// together.
constexpr TButtonSet Bit(TButtonKind kind)
{
    return 1u << kind;
}

// Upper-cases ASCII letters and the Windows-1252 accented lower-case letters by subtracting 32,
// e.g. 0xE9 becomes 0xC9. The division sign 0xF7 is excluded and 0xFF is left as it is.
unsigned char FoldLatin1(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 32);
    return c;
}

// Case-insensitive byte comparison; strings of different length never match.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldLatin1(static_cast<unsigned char>(a[i])) != FoldLatin1(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A glyph picture holds the normal and the greyed glyph side by side.
QIcon GlyphIcon(TButtonKind kind)
{
    // A missing picture gives a null pixmap and an empty icon, so the button shows no glyph.
    const QPixmap strip(QString::fromLatin1(kGlyphFiles[kind]));
    QIcon icon;
    if (strip.isNull())
        return icon;
    // E.g. a strip 36 pixels wide gives an 18-pixel normal glyph and an 18-pixel greyed one,
    // matching the 18x18 icon size of the buttons.
    const int half = strip.width() / 2;
    icon.addPixmap(strip.copy(0, 0, half, strip.height()), QIcon::Normal);
    icon.addPixmap(strip.copy(half, 0, half, strip.height()), QIcon::Disabled);
    return icon;
}

} // namespace

void LoadDialogResources()
{
    // The static's initializer runs once, so the resources are registered before the first window
    // uses them and never again.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(dialogs);
        return true;
    }();
    (void)loaded;
}

QFont DialogFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

const TButtonInfo& ButtonInfo(TButtonKind kind)
{
    return kButtons[kind];
}

TButtonSet PresetButtons(TDialogButtons preset)
{
    switch (preset) {
    case dtOK: return Bit(bkOK);
    case dtYesNo: return Bit(bkYes) | Bit(bkNo);
    case dtYesNoCancel: return Bit(bkYes) | Bit(bkNo) | Bit(bkCancel);
    case dtOKCancel: return Bit(bkOK) | Bit(bkCancel);
    case dtAbortRetryIgnore: return Bit(bkAbort) | Bit(bkRetry) | Bit(bkIgnore);
    case dtYesNoAll: return Bit(bkYes) | Bit(bkNo) | Bit(bkNoToAll) | Bit(bkYesToAll);
    }
    // Reached only for a value outside the listed presets.
    return Bit(bkOK);
}

int DefaultButtonKind(TButtonSet buttons)
{
    // First kind present in the order OK, Yes, Retry: dtYesNoCancel gives Yes, dtAbortRetryIgnore
    // gives Retry; -1 when none is present.
    for (TButtonKind kind : {bkOK, bkYes, bkRetry})
        if (buttons & Bit(kind))
            return kind;
    return -1;
}

int CancelButtonKind(TButtonSet buttons)
{
    // First kind present in the order Cancel, No, OK, Abort: dtYesNo gives No, dtOK gives OK,
    // dtAbortRetryIgnore gives Abort.
    for (TButtonKind kind : {bkCancel, bkNo, bkOK, bkAbort})
        if (buttons & Bit(kind))
            return kind;
    return -1;
}

const char* DialogButtonsName(TDialogButtons preset)
{
    switch (preset) {
    case dtOK: return "dtOK";
    case dtYesNo: return "dtYesNo";
    case dtYesNoCancel: return "dtYesNoCancel";
    case dtOKCancel: return "dtOKCancel";
    case dtAbortRetryIgnore: return "dtAbortRetryIgnore";
    case dtYesNoAll: return "dtYesNoAll";
    }
    return "";
}

const char* DialogTypeName(TDialogType type)
{
    switch (type) {
    case mtWarning: return "mtWarning";
    case mtError: return "mtError";
    case mtInformation: return "mtInformation";
    case mtConfirmation: return "mtConfirmation";
    }
    return "";
}

TDialog::TDialog(QObject* owner) : QObject(owner), Caption(ApplicationTitle())
{
    // Starts with dtOK, so a dialog always has at least one button.
    SetDialogButtons(dtOK);
}

void TDialog::SetDialogButtons(TDialogButtons preset)
{
    FDialogButtons = preset;
    FButtons = PresetButtons(preset);
}

int TDialog::Confirm(const std::string& text)
{
    DialogType = mtConfirmation;
    return Execute(text);
}

int TDialog::Inform(const std::string& text)
{
    DialogType = mtInformation;
    return Execute(text);
}

int TDialog::Warn(const std::string& text)
{
    DialogType = mtWarning;
    return Execute(text);
}

int TDialog::Execute(const std::string& text)
{
    // Each entry is "key=value"; the first whose key equals the text, ignoring case, replaces it.
    // E.g. "Save?=Save the changes?" shows "Save the changes?" for the text "SAVE?", and an empty
    // value keeps the original text.
    for (const std::string& line : Messages) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || !SameText(line.substr(0, eq), text))
            continue;
        const std::string value = line.substr(eq + 1);
        return ShowDialog(value.empty() ? text : value);
    }
    return ShowDialog(text);
}

int TDialog::ShowDialog(const std::string& text)
{
    if (TPrompts::Scripted()) {
        // E.g. "dtYesNo,mtConfirmation".
        const std::string detail = std::string(DialogButtonsName(FDialogButtons)) + "," + DialogTypeName(DialogType);
        return TPrompts::TakeResult(TPromptRecord{TPromptKind::pkQuestion, text, Caption, detail, ""});
    }
    TFrmSimpleDialog form(*this, text);
    const int result = form.exec();
    // The box's state is kept only when the answer was not Cancel or Abort; a ticked box sets
    // EnableWarning to false.
    if (form.HasCheckBox() && result != mrCancel && result != mrAbort)
        EnableWarning = !form.CheckBoxTicked();
    return result;
}

TEdges TDialog::CalcMessageRect(const std::string& text, const QFontMetrics& metrics)
{
    const QString line = FromAnsi(text);
    const int w = metrics.horizontalAdvance(line);
    const int h = metrics.height();
    // The text area is at most 200 wide, from left 48 to 248, with one line per started 200
    // pixels. E.g. w=450 gives right 248 and bottom 8+3h; w=120 gives right 168 and bottom 8+h.
    return TEdges{48, 8, w >= 200 ? 248 : 48 + w, 8 + (w / 200 + 1) * h};
}

TFrmSimpleDialog::TFrmSimpleDialog(const TDialog& dialog, const std::string& text)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    LoadDialogResources();
    setFont(DialogFont());
    setWindowTitle(FromAnsi(dialog.Caption));
    setWindowModality(Qt::ApplicationModal);

    auto* buttonsPanel = new QWidget(this);
    buttonsPanel->setObjectName("ButtonsPanel");
    auto* panel2 = new QWidget(this);
    panel2->setObjectName("Panel2");
    auto* mainPanel = new QFrame(panel2);
    mainPanel->setObjectName("MainPanel");
    mainPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    mainPanel->setLineWidth(1);

    const QFontMetrics metrics(font());

    auto* icon = new QLabel(mainPanel);
    icon->setObjectName("DisplayIcon");
    icon->setGeometry(8, 8, 32, 32);
    icon->setPixmap(QPixmap(QString::fromLatin1(kIconFiles[dialog.DialogType])));
    // The content below the icon starts at 48 at the least.
    int y = 48;

    auto* message = new QLabel(mainPanel);
    message->setObjectName("Message");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMargin(0);
    message->setText(FromAnsi(text));
    const TEdges start = TDialog::CalcMessageRect(text, metrics);
    // The label keeps its left and top and fits itself to the wrapped text:
    // narrower when the lines are shorter, as high as they need.
    // Two pixels of slack: the whole-pixel width of a line is rounded, its
    // glyphs are laid out with fractional advances.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, start.Right - start.Left + 2, 1 << 20),
                                               Qt::TextWordWrap, FromAnsi(text));
    // Two more pixels are added, matching the slack given to the measuring rectangle.
    const int labelWidth = wrapped.width() + 2;
    // Takes the larger of the measured height and the label's own height for that width, so the
    // wrapped text is never clipped.
    const int labelHeight = std::max(wrapped.height(), message->heightForWidth(labelWidth));
    message->setGeometry(start.Left, start.Top, labelWidth, labelHeight);
    const int labelBottom = start.Top + labelHeight;
    const int labelRight = start.Left + labelWidth;
    y = std::max(y, labelBottom + 8);
    int x = labelRight + 8;

    if (dialog.ShowWarningMessage) {
        FCheckDisable = new QCheckBox(FromAnsi(dialog.WarningMessage), mainPanel);
        FCheckDisable->setObjectName("CheckDisable");
        const QString caption = FromAnsi(dialog.WarningMessage);
        // 24 pixels beyond the caption leave room for the box itself.
        const int width = metrics.horizontalAdvance(caption) + 24;
        const int height = std::max(metrics.height(), FCheckDisable->sizeHint().height());
        FCheckDisable->setGeometry(8, y, width, height);
        // A ticked box means the warning is turned off.
        FCheckDisable->setChecked(!dialog.EnableWarning);
        y = FCheckDisable->geometry().y() + height + 8;
        x = std::max(x, 8 + width + 8);
    }

    const int defaultKind = DefaultButtonKind(dialog.Buttons());
    const int cancelKind = CancelButtonKind(dialog.Buttons());
    QList<QPushButton*> buttons;
    // The first button sits 8 from the top and each next one 32 lower: 25 for the button and 7 of
    // gap.
    int t = 8;
    for (int k = 0; k < kButtonKindCount; ++k) {
        const auto kind = static_cast<TButtonKind>(k);
        if (!(dialog.Buttons() & Bit(kind)))
            continue;
        const TButtonInfo& info = kButtons[k];
        auto* button = new QPushButton(LoadQStr(info.CaptionId), buttonsPanel);
        buttons << button;
        button->setObjectName(info.Name);
        button->setGeometry(12, t, 78, 25);
        button->setIcon(GlyphIcon(kind));
        button->setIconSize(QSize(18, 18));
        button->setAutoDefault(true);
        if (k == defaultKind) {
            button->setDefault(true);
            FDefaultButton = button;
        }
        if (k == cancelKind)
            FCancelButton = button;
        const int result = info.ModalResult;
        // A result of mrNone, which only Help has, leaves the dialog open.
        connect(button, &QPushButton::clicked, this, [this, result] {
            if (result != mrNone)
                done(result);
        });
        t += 32;
    }
    // The column is as wide as the buttons' 78 pixels allow; a caption that
    // needs more widens every button and the column with it, so that none is cut.
    int buttonWidth = 78;
    for (auto* button : buttons)
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    for (auto* button : buttons)
        button->resize(buttonWidth, 25);
    // The column grows by what the widest button exceeds 78, e.g. a 90-pixel caption gives
    // 101+12=113.
    const int buttonsPanelWidth = kButtonsPanelWidth + buttonWidth - 78;

    // When the button column is taller than the content, the bottom follows the column and the
    // check box moves down to stay 8 above it.
    if (t + 8 > y) {
        y = t + 8;
        if (FCheckDisable)
            FCheckDisable->move(8, y - 8 - FCheckDisable->height());
    }
    // A minimum of 80 makes the client height at least 88, with the check box ending at 72.
    if (y < 80) {
        y = 80;
        if (FCheckDisable)
            FCheckDisable->move(8, 72 - FCheckDisable->height());
    }

    const int clientHeight = y + 8;
    x += buttonsPanelWidth;
    // A minimum of 280 makes the client width at least 288.
    if (x < 280)
        x = 280;
    const int clientWidth = x + 8;
    setFixedSize(clientWidth, clientHeight);
    buttonsPanel->setGeometry(clientWidth - buttonsPanelWidth, 0, buttonsPanelWidth, clientHeight);
    panel2->setGeometry(0, 0, clientWidth - buttonsPanelWidth, clientHeight);
    mainPanel->setGeometry(3, 3, panel2->width() - 6, clientHeight - 6);

    // Centred on the primary screen, not on any owner window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(clientWidth / 2, clientHeight / 2));
}

bool TFrmSimpleDialog::CheckBoxTicked() const
{
    return FCheckDisable && FCheckDisable->isChecked();
}

void TFrmSimpleDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Enter answers with the default button until the user moves the focus.
    if (FDefaultButton)
        FDefaultButton->setFocus(Qt::OtherFocusReason);
}

void TFrmSimpleDialog::keyPressEvent(QKeyEvent* event)
{
    // Only Escape with no modifier other than the keypad one. It clicks the cancel button, so the
    // result is the same as clicking it; with no such button, Escape is taken and does nothing.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (FCancelButton)
            FCancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmSimpleDialog::reject()
{
    // Closing through the title bar or reject always gives mrCancel, whatever buttons the dialog
    // has.
    done(mrCancel);
}
