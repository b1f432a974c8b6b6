// The window's edge for text: every text of the data files and of the string
// table is Windows-1252 (Ansi.h), and the window shows and takes it through
// here, so that what is shown, typed and stored always agree.
#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QValidator>

QString FromAnsi(std::string_view text);
// A character Windows-1252 cannot hold becomes "?". The edits that take a
// user's text refuse such characters as they are typed (TAnsiValidator), so
// none reaches here from the keyboard.
std::string ToAnsi(const QString& text);
// The string table's text of the id (LoadStr), as the window shows it.
QString LoadQStr(int id);
// True when Windows-1252 can hold every character of the text.
bool IsAnsi(const QString& text);

// Refuses an edit's text, typed or pasted, as soon as it holds a character
// that Windows-1252 cannot hold; the edit then keeps the text it had.
class TAnsiValidator : public QValidator {
public:
    explicit TAnsiValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int& position) const override;
};
