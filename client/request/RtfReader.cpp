#include "RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Destinations whose content is not text of the document.
constexpr std::string_view SkippedDestinations[] = {
    "author",    "buptim",   "colortbl", "comment",   "creatim",    "datastore", "doccomm",
    "fldinst",   "filetbl",  "fonttbl",  "footer",    "footerf",    "footerl",   "footerr",
    "footnote",  "generator", "header",  "headerf",   "headerl",    "headerr",   "info",
    "keywords",  "latentstyles", "listoverridetable", "listtable", "object", "operator",
    "pict",      "printim",  "private",  "revtim",    "revtbl",     "rsidtbl",   "stylesheet",
    "subject",   "themedata", "title",   "xmlnstbl",
};

// At most 10 digits keeps a control word's value, 9999999999 at most, well inside int64_t.
constexpr std::size_t MaxWordLength = 32;
constexpr std::size_t MaxNumberDigits = 10;

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for any non-hex character; the \' handler turns that into an error.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct TGroupState {
    TRtfFormat Format;
    TRtfAlign Align = TRtfAlign::Left;
    int SkipPerUnicode = 1;
    // Copied into nested groups, so a skipped destination also drops the text of every group
    // inside it.
    bool Skipped = false;
};

class TRtfParser {
public:
    explicit TRtfParser(std::string_view text) : FText(text) {}

    TRtfDocument Parse()
    {
        if (FText.size() > MaxRtfSize)
            throw ERtfError("The agreement file is too large");
        std::size_t start = 0;
        // Spaces and line breaks may come before "{\rtf"; for example, "\r\n{\rtf1" is matched
        // from offset 2.
        while (start < FText.size() && (FText[start] == ' ' || FText[start] == '\r' || FText[start] == '\n'))
            ++start;
        if (FText.substr(start, 5) != "{\\rtf")
            throw ERtfError("The agreement file is not rich text");
        // Starting at the '{' lets the loop's first step open the outermost group, so FStack holds
        // exactly one entry for the document's top level.
        FPos = start;
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            switch (c) {
            case '{': OpenGroup(); break;
            case '}':
                // The outermost group's alignment is kept here, because EndParagraph runs after
                // the stack has emptied.
                if (FStack.size() == 1)
                    FLastAlign = Top().Align;
                CloseGroup();
                if (FStack.empty()) {
                    // A last paragraph with no closing \par is added only if it holds runs;
                    // anything after the outermost '}' is never read.
                    EndParagraph(false);
                    return std::move(FDocument);
                }
                break;
            case '\\': Control(); break;
            // Raw line breaks are not text; only a backslash followed by a line break ends a
            // paragraph.
            case '\r':
            case '\n': break;
            default: Text(Windows1252Char(static_cast<unsigned char>(c))); break;
            }
        }
        // Reached only when the text runs out while groups are still open.
        throw ERtfError("The agreement file ends inside a group");
    }

private:
    TGroupState& Top() { return FStack.back(); }

    void OpenGroup()
    {
        if (static_cast<int>(FStack.size()) >= MaxRtfDepth)
            throw ERtfError("The agreement file nests its groups too deeply");
        FStack.push_back(FStack.empty() ? TGroupState{} : Top());
        FPendingSkip = 0;
    }

    void CloseGroup()
    {
        if (FStack.empty())
            throw ERtfError("The agreement file closes a group it never opened");
        FStack.pop_back();
        FPendingSkip = 0;
    }

    char Next()
    {
        if (FPos >= FText.size())
            throw ERtfError("The agreement file ends inside a control word");
        return FText[FPos++];
    }

    void Control()
    {
        const char c = Next();
        if (IsLetter(c)) {
            std::size_t begin = FPos - 1;
            while (FPos < FText.size() && IsLetter(FText[FPos]))
                ++FPos;
            // Counts the letters of the word; for example, 33 letters raises an error.
            if (FPos - begin > MaxWordLength)
                throw ERtfError("The agreement file holds a control word that is too long");
            const std::string_view word = FText.substr(begin, FPos - begin);
            bool hasValue = false;
            bool negative = false;
            int64_t value = 0;
            if (FPos < FText.size() && FText[FPos] == '-') {
                negative = true;
                ++FPos;
            }
            const std::size_t digits = FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) {
                // The check runs before each digit is added, so the 10th digit is accepted and the
                // 11th raises an error.
                if (FPos - digits >= MaxNumberDigits)
                    throw ERtfError("The agreement file holds a number that is too long");
                value = value * 10 + (FText[FPos] - '0');
                ++FPos;
            }
            hasValue = FPos > digits;
            if (negative && !hasValue)
                throw ERtfError("The agreement file holds a sign without a number");
            if (negative)
                value = -value;
            if (FPos < FText.size() && FText[FPos] == ' ')
                ++FPos;
            if (FPendingSkip > 0) {
                --FPendingSkip;
                return;
            }
            Word(word, hasValue, value);
            return;
        }
        switch (c) {
        case '\'': {
            const int high = HexValue(Next());
            const int low = HexValue(Next());
            if (high < 0 || low < 0)
                throw ERtfError("The agreement file holds a bad character code");
            Text(Windows1252Char(static_cast<unsigned char>(high * 16 + low)));
            break;
        }
        // \* marks an ignorable destination; the whole group is dropped without knowing which
        // destination it is.
        case '*': Top().Skipped = true; break;
        case '\\':
        case '{':
        case '}': Text(static_cast<char16_t>(c)); break;
        case '~': Text(0x00A0); break;
        case '_': Text(0x2011); break;
        case '\r':
        case '\n': Word("par", false, 0); break;
        // Any other control symbol is consumed and ignored.
        default: break;  // optional hyphens, index marks and the like
        }
    }

    void Word(std::string_view word, bool hasValue, int64_t value)
    {
        if (std::find(std::begin(SkippedDestinations), std::end(SkippedDestinations), word)
            != std::end(SkippedDestinations)) {
            Top().Skipped = true;
            return;
        }
        TGroupState& state = Top();
        // A bare word or a nonzero value turns a toggle on; for example, "\b0" turns bold off.
        const bool on = !hasValue || value != 0;
        if (word == "par" || word == "sect" || word == "page") {
            // Breaks inside skipped groups are ignored, so headers or footnotes add no empty
            // paragraphs; elsewhere even empty paragraphs are kept, which preserves blank lines.
            if (!state.Skipped)
                EndParagraph(true);
        } else if (word == "line") {
            Text(0x2028);
        } else if (word == "tab") {
            Text(u'\t');
        } else if (word == "b") {
            state.Format.Bold = on;
        } else if (word == "i") {
            state.Format.Italic = on;
        } else if (word == "ul") {
            state.Format.Underline = on;
        } else if (word == "ulnone") {
            state.Format.Underline = false;
        } else if (word == "fs") {
            // \fs with no value or a value of 0 or less resets the size to 24; values above 400
            // are capped at 400.
            state.Format.HalfPoints = hasValue && value > 0 ? static_cast<int>(std::min<int64_t>(value, 400)) : 24;
        } else if (word == "plain") {
            state.Format = TRtfFormat{};
        } else if (word == "pard") {
            state.Align = TRtfAlign::Left;
        } else if (word == "ql") {
            state.Align = TRtfAlign::Left;
        } else if (word == "qc") {
            state.Align = TRtfAlign::Center;
        } else if (word == "qr") {
            state.Align = TRtfAlign::Right;
        } else if (word == "qj") {
            state.Align = TRtfAlign::Justify;
        } else if (word == "uc") {
            state.SkipPerUnicode = static_cast<int>(std::clamp<int64_t>(hasValue ? value : 1, 0, 16));
        } else if (word == "u") {
            if (hasValue && value >= -32768 && value <= 65535) {
                Text(static_cast<char16_t>(value < 0 ? value + 65536 : value));
                // The skip is set after the character is added, so only the following fallback
                // characters are swallowed.
                FPendingSkip = state.SkipPerUnicode;
            }
        } else if (word == "lquote") {
            Text(0x2018);
        } else if (word == "rquote") {
            Text(0x2019);
        } else if (word == "ldblquote") {
            Text(0x201C);
        } else if (word == "rdblquote") {
            Text(0x201D);
        } else if (word == "bullet") {
            Text(0x2022);
        } else if (word == "endash") {
            Text(0x2013);
        } else if (word == "emdash") {
            Text(0x2014);
        }
    }

    void Text(char16_t c)
    {
        // Fallback characters are swallowed before any other check, including \' escapes and plain
        // bytes.
        if (FPendingSkip > 0) {
            --FPendingSkip;
            return;
        }
        const TGroupState& state = Top();
        // A zero code adds nothing; Windows1252Char returns zero for a NUL byte and for table
        // entries of 0.
        if (state.Skipped || c == 0)
            return;
        std::vector<TRtfRun>& runs = FParagraph.Runs;
        // A new run starts only when the format changes; for example, "a\b b" gives two runs, "a"
        // and a bold "b".
        if (runs.empty() || !(runs.back().Format == state.Format))
            runs.push_back(TRtfRun{state.Format, {}});
        runs.back().Text += c;
    }

    // A paragraph takes the alignment in force when it ends.
    void EndParagraph(bool always)
    {
        if (!always && FParagraph.Runs.empty())
            return;
        // Once the outermost group has closed, the stack is empty and FLastAlign supplies the
        // alignment.
        FParagraph.Align = FStack.empty() ? FLastAlign : Top().Align;
        FDocument.Paragraphs.push_back(std::move(FParagraph));
        FParagraph = TRtfParagraph{};
    }

    std::string_view FText;
    std::size_t FPos = 0;
    std::vector<TGroupState> FStack;
    int FPendingSkip = 0;
    TRtfParagraph FParagraph;
    TRtfAlign FLastAlign = TRtfAlign::Left;
    TRtfDocument FDocument;
};

}  // namespace

char16_t Windows1252Char(unsigned char byte)
{
    // Only 0x80 to 0x9F go through the table; every other byte is returned unchanged as its own
    // code point.
    if (byte >= 0x80 && byte <= 0x9F)
        return Windows1252High[byte - 0x80];
    return byte;
}

TRtfDocument ReadRtf(std::string_view text)
{
    return TRtfParser(text).Parse();
}
