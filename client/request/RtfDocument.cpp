/*
 * Turns parsed rich text into a Qt text document for display. LoadRtfFile refuses a file whose
 * size on disk is above MaxRtfSize, then reads its bytes and parses them with ReadRtf.
 * FillTextDocument rebuilds the document from the result: one text block per paragraph, carrying
 * that paragraph's alignment, and one formatted insertion per run.
 */
#include "RtfDocument.h"

#include <sys/stat.h>

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "Classes.h"

namespace {

Qt::Alignment AlignmentOf(TRtfAlign align)
{
    switch (align) {
    case TRtfAlign::Left: return Qt::AlignLeft;
    case TRtfAlign::Center: return Qt::AlignHCenter;
    case TRtfAlign::Right: return Qt::AlignRight;
    case TRtfAlign::Justify: return Qt::AlignJustify;
    }
    // An enum value outside the four handled cases falls back to left alignment.
    return Qt::AlignLeft;
}

QTextCharFormat CharFormatOf(const TRtfFormat& format)
{
    QTextCharFormat chars;
    chars.setFontWeight(format.Bold ? QFont::Bold : QFont::Normal);
    chars.setFontItalic(format.Italic);
    chars.setFontUnderline(format.Underline);
    // HalfPoints counts half-points, so a value of 24 gives 12-point text.
    chars.setFontPointSize(format.HalfPoints / 2.0);
    return chars;
}

}  // namespace

void FillTextDocument(QTextDocument& document, const TRtfDocument& rtf)
{
    document.clear();
    QTextCursor cursor(&document);
    bool first = true;
    for (const TRtfParagraph& paragraph : rtf.Paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(AlignmentOf(paragraph.Align));
        // A cleared document still holds one empty block, so the first paragraph takes that
        // block's format; inserting another block here would leave an empty leading line.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const TRtfRun& run : paragraph.Runs) {
            // Run text is UTF-16 code units and is passed with its length, so no terminator is
            // needed.
            const QString text = QString::fromUtf16(run.Text.data(), static_cast<qsizetype>(run.Text.size()));
            cursor.insertText(text, CharFormatOf(run.Format));
        }
    }
}

void LoadRtfFile(QTextDocument& document, const std::string& fileName)
{
    struct stat info {};
    // If stat fails, this check is skipped; ReadRtf checks the size again on the bytes actually
    // read.
    if (::stat(fileName.c_str(), &info) == 0 && info.st_size > static_cast<off_t>(MaxRtfSize))
        throw ERtfError("The agreement file is too large");
    FillTextDocument(document, ReadRtf(ReadFileBytes(fileName)));
}
