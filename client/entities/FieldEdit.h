// The entity form's edits: a key filter and a length limit for what the user
// puts in, and a record's own text, shown and given back as it stands.
#pragma once

#include <string>

#include <QLineEdit>
#include <QSet>
#include <QString>
#include <QValidator>

#include "RequestFields.h"

// A field's key filter and length limit for every way text enters it:
// typing, paste, drag and drop and input methods all pass through the
// validator of a line edit. Only what was just put in passes the filter and
// counts against the limit; the text that was there stays as it is, so a
// record's text longer than the limit, or with characters the filter would
// drop, is neither cut nor changed by the next key. The limit is kept here,
// after the filter, and not as the edit's own maximum, which would cut a
// pasted "12.345.678/0001-95" to its first 14 characters before the filter
// ever saw the digits.
class TKeyFilterValidator : public QValidator {
    Q_OBJECT

public:
    // maxLength 0: no limit.
    TKeyFilterValidator(TKeyFilter filter, int maxLength, QObject* parent);
    State validate(QString& input, int& pos) const override;
    int MaxLength() const { return FMaxLength; }
    // The next text the edit takes is the program's, which passes whole.
    void PassNext(const QString& text);
    // Where the edit's selection, or its cursor when nothing is selected,
    // lies in the text last let through: what the user types or pastes
    // takes its place.
    void SetSelection(int start, int end);

private:
    TKeyFilter FFilter;
    int FMaxLength;
    // The edit's text as last let through: what the new text is compared
    // with to find what the user put in.
    mutable QString FShown;
    // Every text let through since the program last put one in. Undo and
    // redo bring back only these, and they come back as they were: through
    // the filter, a loaded text's undone deletion would lose the very
    // letters it restores, and one typed over would come back cut.
    mutable QSet<QString> FHeld;
    int FSelStart = 0;
    int FSelEnd = 0;
};

class TFieldEdit : public QLineEdit {
    Q_OBJECT

public:
    TFieldEdit(TKeyFilter filter, int maxLength, QWidget* parent);

    // A text the program puts in (a record's, or one it made from the
    // field's own): shown whole, past the filter and the limit.
    void ShowText(const std::string& text);
    // The field's text as the data files hold it: the one ShowText put in,
    // byte for byte, as long as the edit still shows it.
    std::string Text() const;

private:
    TKeyFilterValidator* FValidator;
    std::string FShownBytes;
    QString FShownText;
};
