#include "PasswordEdit.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QValidator>

#include "PasswordRules.h"

namespace {

class TPasswordValidator : public QValidator {
public:
    explicit TPasswordValidator(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int&) const override
    {
        const std::u16string_view text(reinterpret_cast<const char16_t*>(input.constData()),
                                       static_cast<std::size_t>(input.size()));
        return IsAdmissiblePassword(text) ? Acceptable : Invalid;
    }
};

// Shows every typed character as "*", whatever the style would draw.
class TPasswordStyle : public QProxyStyle {
public:
    explicit TPasswordStyle(const QString& base) : QProxyStyle(base) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Keys that move the cursor or delete and insert no character of their own.
bool IsEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

// Keys the dialog around the edit answers: Enter presses the default button,
// Escape the cancel button, Tab moves on.
bool IsDialogKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
           key == Qt::Key_Backtab;
}

// Room for the text, well beyond the longest password: the control edits
// its text where it lies as long as it fits, and a text that outgrew its
// buffer would move to a larger one and leave the old one to the heap
// uncleared, with the first characters typed still in it.
constexpr qsizetype kTextRoom = 4 * MaxPasswordLength;

}  // namespace

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(MaxPasswordLength);
    setEchoMode(QLineEdit::Password);
    // The widget does not own its style; the edit does, and frees it with itself.
    auto* style = new TPasswordStyle(QApplication::style()->name());
    style->setParent(this);
    setStyle(style);
    setValidator(new TPasswordValidator(this));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    GiveRoom();
}

TPasswordEdit::~TPasswordEdit()
{
    Wipe();
}

std::size_t TPasswordEdit::CopyTo(char* buffer, std::size_t size) const
{
    if (size == 0)
        return 0;
    // text() shares the control's own buffer; reading through it makes no copy.
    const QString shared = text();
    std::size_t n = 0;
    for (; n < static_cast<std::size_t>(shared.size()) && n + 1 < size; ++n)
        buffer[n] = static_cast<char>(shared.at(static_cast<qsizetype>(n)).unicode() & 0xFF);
    buffer[n] = '\0';
    return n;
}

void TPasswordEdit::Wipe()
{
    {
        const QString shared = text();
        const auto& buffer = shared.data_ptr();
        if (buffer.constAllocatedCapacity() > 0) {
            // The buffer is the control's own; overwrite it where it lies
            // instead of detaching a copy that would be wiped in its place.
            // Typing in front of the text can shift it within the buffer,
            // so the whole buffer is cleared, not only the text's place.
            auto* chars = const_cast<QChar*>(shared.constData()) - buffer.freeSpaceAtBegin();
            volatile char16_t* p = reinterpret_cast<volatile char16_t*>(chars);
            for (qsizetype i = 0; i < buffer.constAllocatedCapacity(); ++i)
                p[i] = 0;
        }
    }
    // Setting the text, unlike clear(), also drops the undo list.
    GiveRoom();
}

void TPasswordEdit::GiveRoom()
{
    // An empty text is taken over as it is, buffer and all.
    QString room;
    room.reserve(kTextRoom);
    setText(room);
}

void TPasswordEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (IsDialogKey(key)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (IsEditingKey(key) && (modifiers & ~Qt::ShiftModifier) == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Everything else is taken as a typed character: a digit or letter goes
    // in as a capital, and anything else (a control character such as the
    // one of Ctrl+V, a blank, an accented letter) inserts nothing.
    event->accept();
    const QString typed = event->text();
    if (typed.size() != 1 || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return;
    const char16_t c = typed.at(0).unicode();
    if (c > 0x7F)
        return;
    const char accepted = FilterPasswordChar(static_cast<char>(c));
    if (accepted == 0 || accepted == 8 || accepted == 127)
        return;
    insert(QString(QChar(accepted)));
}

void TPasswordEdit::inputMethodEvent(QInputMethodEvent* event)
{
    event->ignore();
}

void TPasswordEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TPasswordEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X selection; a password is never pasted.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TPasswordEdit::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void TPasswordEdit::dropEvent(QDropEvent* event)
{
    event->ignore();
}
