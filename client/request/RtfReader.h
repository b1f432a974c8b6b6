// A small reader of the rich text the agreement is written in: groups,
// paragraphs and line breaks, tabs, bold, italic and underline, font size,
// paragraph alignment, 8-bit characters as \'hh (Windows-1252) and Unicode
// ones as \uN with \ucN. The font and colour tables, the other known
// destinations and every unknown one marked \* are read and skipped; other
// control words are ignored.
//
// The reader knows nothing of widgets: it gives paragraphs of formatted runs,
// which RtfDocument.h puts into a text document. Input from outside is
// bounded in size and nesting; anything it cannot read raises ERtfError.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

DECLARE_EXCEPTION(ERtfError, Exception);

inline constexpr std::size_t MaxRtfSize = 4 * 1024 * 1024;
inline constexpr int MaxRtfDepth = 64;

enum class TRtfAlign { Left, Center, Right, Justify };

struct TRtfFormat {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;  // 12 points
    bool operator==(const TRtfFormat&) const = default;
};

struct TRtfRun {
    TRtfFormat Format;
    // U+2028 stands for a line break inside the paragraph.
    std::u16string Text;
};

struct TRtfParagraph {
    TRtfAlign Align = TRtfAlign::Left;
    std::vector<TRtfRun> Runs;
};

struct TRtfDocument {
    std::vector<TRtfParagraph> Paragraphs;
};

TRtfDocument ReadRtf(std::string_view text);

// The character of a Windows-1252 byte; 0 for the five bytes it leaves
// undefined.
char16_t Windows1252Char(unsigned char byte);
