/*
 * Converts text between the Windows-1252 bytes of the data files and string table and the QString
 * the widgets use, through UTF-16 both ways.
 */
#include "AnsiText.h"

#include "Ansi.h"
#include "StringTable.h"

namespace {

std::u16string_view Utf16(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

QString FromAnsi(std::string_view text)
{
    const std::u16string utf16 = AnsiToUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

QString LoadQStr(int id)
{
    return FromAnsi(LoadStr(id));
}

std::string ToAnsi(const QString& text)
{
    // Starts as one '?' per UTF-16 unit and overwrites each one CharToAnsi can map, so an
    // unmappable character stays '?'.
    std::string bytes(static_cast<std::size_t>(text.size()), '?');
    for (qsizetype i = 0; i < text.size(); ++i) {
        unsigned char byte;
        if (CharToAnsi(text[i].unicode(), byte))
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    return bytes;
}

bool IsAnsi(const QString& text)
{
    return IsAnsiText(Utf16(text));
}

QValidator::State TAnsiValidator::validate(QString& input, int&) const
{
    return IsAnsi(input) ? Acceptable : Invalid;
}
