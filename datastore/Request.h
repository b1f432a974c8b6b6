// The sectioned text file behind every data, request, reply and export file:
// "[Section]" heads followed by "Name=Value" lines, held wholly in memory.
// A file is read whole when the object is made; nothing reaches the disk
// until SaveToDisk. The text is single-byte and kept byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes.h"

// The texts written for false and true.
inline constexpr const char* BoolTexts[2] = {"0", "1"};

// Days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// Whether a save writes a file whose disk already holds exactly the bytes it
// would write: always, or only when something there differs.
enum class TSaveWhen { Always, Changed };

class TCustomRequestFile {
public:
    explicit TCustomRequestFile(std::string path) : FFilePath(std::move(path)) {}
    virtual ~TCustomRequestFile() = default;
    TCustomRequestFile(const TCustomRequestFile&) = delete;
    TCustomRequestFile& operator=(const TCustomRequestFile&) = delete;

    const std::string& FilePath() const { return FFilePath; }

    // The value of the first line keyed ident in the first section of that
    // name; def when either is missing. An empty value is "", not def.
    virtual std::string ReadString(const std::string& section, const std::string& ident,
                                   const std::string& def) const = 0;
    // Replaces the first line keyed ident in place, or appends one; a missing
    // section is created at the end.
    virtual void WriteString(const std::string& section, const std::string& ident,
                             const std::string& value) = 0;

    // Decimal, or hexadecimal after "$", "0x" or "0X"; def for anything else.
    virtual int32_t ReadInt(const std::string& section, const std::string& ident, int32_t def) const;
    virtual void WriteInt(const std::string& section, const std::string& ident, int32_t value);
    virtual bool ReadBoolean(const std::string& section, const std::string& ident, bool def) const;
    virtual void WriteBoolean(const std::string& section, const std::string& ident, bool value);

    // Dates as DD/MM/YYYY, times as HH:MM:SS, numbers with a decimal point.
    // Text that does not convert reads as def.
    virtual TDateTime ReadDateValue(const std::string& section, const std::string& ident, TDateTime def) const;
    virtual TDateTime ReadDateTimeValue(const std::string& section, const std::string& ident, TDateTime def) const;
    virtual double ReadFloatValue(const std::string& section, const std::string& ident, double def) const;
    virtual TDateTime ReadTimeValue(const std::string& section, const std::string& ident, TDateTime def) const;
    virtual void WriteDateValue(const std::string& section, const std::string& ident, TDateTime value);
    virtual void WriteDateTimeValue(const std::string& section, const std::string& ident, TDateTime value);
    virtual void WriteFloatValue(const std::string& section, const std::string& ident, double value);
    virtual void WriteTimeValue(const std::string& section, const std::string& ident, TDateTime value);

    virtual void ReadKeyNames(const std::string& section, TStringList& list) const = 0;
    virtual void ReadSectionNames(TStringList& list) const = 0;
    virtual void ReadSectionLines(const std::string& section, TStringList& list) const = 0;
    virtual void RemoveSection(const std::string& section) = 0;
    virtual void RemoveKey(const std::string& section, const std::string& ident) = 0;
    virtual void SaveToDisk() = 0;

private:
    std::string FFilePath;
};

class TRequestFile : public TCustomRequestFile {
public:
    // Reads the file at path; a path that names no existing file gives an
    // empty object. An existing file that cannot be read raises EFOpenError.
    explicit TRequestFile(const std::string& path);
    // An object over the given lines, named "plimso.ini"; nullptr gives an
    // empty one. Only its text is ever taken, never saved to disk.
    static std::unique_ptr<TRequestFile> CreateFromLines(const TStringList* lines);
    static std::unique_ptr<TRequestFile> CreateFromLines(const TStringList& lines) { return CreateFromLines(&lines); }
    // An empty object on path that reads nothing from it: whatever is there
    // now is replaced whole at the first SaveToDisk.
    static std::unique_ptr<TRequestFile> CreateEmpty(const std::string& path);
    ~TRequestFile() override = default;

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& def) const override;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
    void ReadKeyNames(const std::string& section, TStringList& list) const override;
    void ReadSectionNames(TStringList& list) const override;
    void ReadSectionLines(const std::string& section, TStringList& list) const override;
    void RemoveSection(const std::string& section) override;
    void RemoveKey(const std::string& section, const std::string& ident) override;
    // Replaces the file at FilePath with the written form. The new text goes
    // to a temporary file beside it, is flushed to the device and then renamed
    // over the old file, so a failed save (EFCreateError, EWriteError) leaves
    // the old file whole. A symbolic link at FilePath is itself replaced,
    // never the file it names. The file is readable by its owner only (mode
    // 0600, or the old file's mode where that is stricter).
    void SaveToDisk() override;
    // SaveToDisk, unless the file at FilePath is already exactly what it
    // would leave: a regular file (no link), readable by its owner only,
    // whose bytes read now equal the written form. Anything else (no file,
    // one byte apart, a file that cannot be read or checked) is saved as by
    // SaveToDisk, with its flushes and its errors. True when it wrote.
    bool SaveToDiskIfChanged();
    // Appends the written form, one item per line, after what list holds.
    virtual void SaveToStrings(TStringList& list) const;

    void Clear();
    // Takes over a copy of every section and line of source; FilePath stays.
    void Assign(const TRequestFile& source);
    // A new empty section at the end, even when one of that name exists.
    TStringList& AddSection(const std::string& name);
    void StoreLines(TStringList& list) const;
    void LoadFile();
    void LoadLines(const TStringList* lines);
    void ParseLines(const TStringList& lines);

    // The written form as one byte string: every line followed by CR LF.
    std::string Text() const;

private:
    struct TSection {
        std::string Name;
        TStringList Lines;
    };

    TRequestFile(const std::string& path, const TStringList* lines);
    void ParseOwnedLines(TStringList&& lines);
    TSection* FindSection(const std::string& name) const;
    std::ptrdiff_t FindSectionIndex(const std::string& name) const;

    std::vector<std::unique_ptr<TSection>> FSections;
    // Folded name -> position of the first section of that name. Rebuilt
    // lazily after a removal, so that a file of many sections stays cheap.
    mutable std::unordered_map<std::string, std::size_t> FIndex;
    mutable bool FIndexValid = true;
};

// Splits text into lines at CR LF, lone LF or lone CR; a NUL ends the text.
TStringList SplitTextLines(const std::string& text);

// SaveToDisk flushes every file to the device before it replaces the old
// one. Only the benchmarks turn that off, to show what the flush costs.
void SetRequestFileSync(bool enabled);
