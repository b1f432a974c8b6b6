#include "FieldEdit.h"

#include <algorithm>

#include "Ansi.h"
#include "AnsiText.h"

TKeyFilterValidator::TKeyFilterValidator(TKeyFilter filter, int maxLength, QObject* parent)
    : QValidator(parent), FFilter(filter), FMaxLength(maxLength)
{
}

void TKeyFilterValidator::PassNext(const QString& text)
{
    FShown = text;
    FHeld = {text};
}

void TKeyFilterValidator::SetSelection(int start, int end)
{
    FSelStart = start;
    FSelEnd = end;
}

QValidator::State TKeyFilterValidator::validate(QString& input, int& pos) const
{
    if (input == FShown)
        return Acceptable;
    if (FHeld.contains(input)) {
        FShown = input;
        return Acceptable;
    }
    const QString& old = FShown;
    const QStringView in(input);
    const qsizetype size = input.size();
    // What the user typed, pasted, dropped or composed took the place of the
    // selection, or went in at the cursor. Any other change (a deleted
    // letter, an undo) is what lies between the parts that the old and the
    // new text share at either end, the new text's cursor standing at the
    // end of what went in, which tells a letter typed beside its twin from
    // the twin itself.
    const qsizetype selStart = std::clamp<qsizetype>(FSelStart, 0, old.size());
    const qsizetype selEnd = std::clamp<qsizetype>(FSelEnd, selStart, old.size());
    qsizetype prefix = selStart;
    qsizetype suffix = old.size() - selEnd;
    if (size < prefix + suffix || in.left(prefix) != QStringView(old).left(prefix) ||
        in.right(suffix) != QStringView(old).right(suffix)) {
        const qsizetype common = std::min(old.size(), size);
        prefix = 0;
        while (prefix < common && input[prefix] == old[prefix])
            ++prefix;
        suffix = size - pos;
        if (pos >= 0 && suffix >= 0 && suffix <= old.size() && in.right(suffix) == QStringView(old).right(suffix)) {
            prefix = std::min({prefix, static_cast<qsizetype>(pos), old.size() - suffix});
        } else {
            suffix = 0;
            while (suffix < common - prefix && input[size - 1 - suffix] == old[old.size() - 1 - suffix])
                ++suffix;
        }
    }
    const QString added = input.mid(prefix, size - prefix - suffix);

    QString kept;
    kept.reserve(added.size());
    for (const QChar ch : added) {
        unsigned char byte = 0;
        if (!CharToAnsi(ch.unicode(), byte) || byte == 8 || byte == 127)
            continue;
        const char c = FilterKey(FFilter, static_cast<char>(byte));
        if (c != 0)
            kept.append(QChar(static_cast<char16_t>(AnsiToChar(static_cast<unsigned char>(c)))));
    }
    // What does not fit is what was put in last; a text already at or past
    // the limit takes nothing more, and loses nothing either.
    if (FMaxLength > 0)
        kept.truncate(std::max<qsizetype>(0, FMaxLength - prefix - suffix));
    // Of a key or a paste that puts nothing in, the edit keeps nothing: not
    // the loss of the selection it went over (a record's "Ã" cannot be typed
    // back), nor the loss of its undo steps, which a text the validator
    // changes would take with it.
    if (kept.isEmpty() && !added.isEmpty())
        return Invalid;

    if (kept != added) {
        input = input.left(prefix) + kept + input.right(suffix);
        pos = static_cast<int>(prefix + kept.size());
    }
    FShown = input;
    FHeld.insert(input);
    return Acceptable;
}

TFieldEdit::TFieldEdit(TKeyFilter filter, int maxLength, QWidget* parent)
    : QLineEdit(parent), FValidator(new TKeyFilterValidator(filter, maxLength, this))
{
    setValidator(FValidator);
    // The signals come after each change and each move, so the validator
    // always holds where the next change will go in.
    auto track = [this] {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        FValidator->SetSelection(start, hasSelectedText() ? selectionEnd() : start);
    };
    connect(this, &QLineEdit::selectionChanged, this, track);
    connect(this, &QLineEdit::cursorPositionChanged, this, track);
}

void TFieldEdit::ShowText(const std::string& text)
{
    const QString shown = FromAnsi(text);
    FValidator->PassNext(shown);
    setText(shown);
    // A text longer than the field shows its start, where it is read from;
    // the cursor left at its end would show only the end. Moving the cursor
    // is no change of the text: the undo steps and the text stay as they are.
    setCursorPosition(0);
    FShownBytes = text;
    FShownText = this->text();
}

std::string TFieldEdit::Text() const
{
    const QString current = text();
    return current == FShownText ? FShownBytes : ToAnsi(current);
}
