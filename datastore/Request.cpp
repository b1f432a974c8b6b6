#include "Request.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PathNames.h"
#include "TrimAndFold.h"
#include "WholeFileSave.h"

namespace {

bool SyncOnSave = true;

bool SameTextPrefix(const char* a, const std::string& b)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        if (FoldedAscii(a[i]) != FoldedAscii(b[i]))
            return false;
    return true;
}

// True when the line's key (the text before its first "=") is ident. Looks at
// no more than ident's length, however long the value is.
bool LineHasKey(const std::string& line, const std::string& ident)
{
    const std::size_t n = ident.size();
    if (line.size() <= n || line[n] != '=')
        return false;
    if (std::memchr(line.data(), '=', n) != nullptr)
        return false;
    return SameTextPrefix(line.data(), ident);
}

// The text read as a 32-bit integer: blanks, a sign, then decimal digits or
// "$" and hexadecimal digits. Hexadecimal gives the 32-bit pattern, so
// $FFFFFFFF reads as -1.
bool TryReadInt32(const std::string& s, int32_t& value)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i < s.size() && s[i] == '$') {
        ++i;
        if (i == s.size())
            return false;
        uint64_t v = 0;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            v = v * 16 + static_cast<uint64_t>(digit);
            if (v > 0xFFFFFFFFull)
                return false;
        }
        uint32_t bits = static_cast<uint32_t>(v);
        if (negative)
            bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Calendar conversions for TDateTime: day 0 is 30 December 1899.
constexpr int64_t DaysFrom1970To1899 = -25569;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads one to maxDigits decimal digits, so that "1/2/2003" reads as a date too.
bool ReadNumber(const std::string& s, std::size_t& i, unsigned maxDigits, unsigned& value)
{
    const std::size_t start = i;
    value = 0;
    while (i < s.size() && i - start < maxDigits && s[i] >= '0' && s[i] <= '9')
        value = value * 10 + static_cast<unsigned>(s[i++] - '0');
    return i > start;
}

bool ParseDate(const std::string& s, std::size_t& i, double& days)
{
    unsigned d, m, y;
    if (!ReadNumber(s, i, 2, d) || i >= s.size() || s[i++] != '/')
        return false;
    if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i++] != '/')
        return false;
    if (!ReadNumber(s, i, 4, y))
        return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    days = static_cast<double>(DaysFromCivil(y, m, d) - DaysFrom1970To1899);
    return true;
}

bool ParseTime(const std::string& s, std::size_t& i, double& fraction)
{
    unsigned h, n, sec = 0;
    if (!ReadNumber(s, i, 2, h) || i >= s.size() || s[i++] != ':')
        return false;
    if (!ReadNumber(s, i, 2, n))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadNumber(s, i, 2, sec))
            return false;
    }
    if (h > 23 || n > 59 || sec > 59)
        return false;
    fraction = (h * 3600.0 + n * 60.0 + sec) / 86400.0;
    return true;
}

std::string FormatDate(TDateTime value)
{
    int64_t y;
    unsigned m, d;
    CivilFromDays(static_cast<int64_t>(std::floor(value)) + DaysFrom1970To1899, y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04lld", d, m, static_cast<long long>(y));
    return text;
}

std::string FormatTime(TDateTime value)
{
    const double fraction = value - std::floor(value);
    long seconds = std::lround(fraction * 86400.0);
    if (seconds >= 86400)
        seconds = 86399;
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Writes bytes to path through a temporary file in the same folder that
// replaces path only once it is whole on the device.
void ReplaceFile(const std::string& path, const std::string& bytes)
{
    // The data files hold whole key files, so they are for their owner only;
    // a file already kept stricter than that stays so.
    SaveWholeFile(path, bytes, {S_IRUSR | S_IWUSR, true, SyncOnSave});
}

// True when the file at path already is what ReplaceFile(path, bytes) would
// leave, so that writing it again would change nothing but its inode and
// time. It is read afresh: what was loaded earlier may be stale. A link, a
// folder, a fifo, a mode wider than the save's or a file another program
// holds locked all count as different.
bool AlreadyOnDisk(const std::string& path, const std::string& bytes)
{
    // The name is looked at first, so that a file of another size (the
    // usual case when it differs) costs no open.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 07777 & ~0600u) != 0
        || info.st_size != static_cast<off_t>(bytes.size()))
        return false;
    // Should something else take the name meanwhile, a link is not followed
    // and a fifo cannot stall the open; its bytes are what is compared.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool same = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    char chunk[65536];
    std::size_t done = 0;
    while (same) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            same = false;
            break;
        }
        const std::size_t got = static_cast<std::size_t>(n);
        same = got <= bytes.size() - done && std::memcmp(chunk, bytes.data() + done, got) == 0;
        done += got;
        // A read that brings less than it asked for has met the end of the
        // file; one more would only say so.
        if (got < sizeof chunk) {
            same = same && done == bytes.size();
            break;
        }
    }
    ::close(fd);
    return same;
}

// The file's bytes, read into a buffer of the file's size at once: a big file
// is touched in memory once instead of at every doubling of a growing buffer.
// Others may not write while it is read; it is closed before the parse. A
// read that fails halfway is an error like a file that does not open: taking
// the part read for the whole would lose the rest at the next save.
// The size is the one seen just before the file was opened; it only sizes
// the buffer, and a file that changed since is read whole all the same.
std::string ReadWholeFile(const std::string& path, std::size_t size)
{
    TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
    // One byte more than the size: the read that fills less than it asked
    // for, once the size is reached, has met the end, and no further read is
    // needed to learn it. Bytes past the size (a file still growing) are
    // read on into a larger buffer.
    std::string bytes(size + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536);
        const std::size_t room = bytes.size() - done;
        const ssize_t n = ::read(stream.Handle(), bytes.data() + done, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(errno));
        done += static_cast<std::size_t>(n);
        if (n == 0 || (static_cast<std::size_t>(n) < room && done >= size))
            break;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

void SetRequestFileSync(bool enabled)
{
    SyncOnSave = enabled;
}

TStringList SplitTextLines(const std::string& text)
{
    const char* p = text.data();
    const void* nul = std::memchr(p, '\0', text.size());
    const char* const end = nul ? static_cast<const char*>(nul) : p + text.size();
    // The next CR and the next LF are each found with memchr and looked for
    // again only once passed, so the text is scanned once, at memchr speed.
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    TStringList lines;
    while (p < end) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const char* q = cr < lf ? cr : lf;
        lines.emplace_back(p, q);
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else if (q < end)
            ++q;
        p = q;
    }
    return lines;
}

// ---- TCustomRequestFile: the typed readers and writers over the two text operations

int32_t TCustomRequestFile::ReadInt(const std::string& section, const std::string& ident, int32_t def) const
{
    std::string s = ReadString(section, ident, "");
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = "$" + s.substr(2);
    int32_t value;
    return TryReadInt32(s, value) ? value : def;
}

void TCustomRequestFile::WriteInt(const std::string& section, const std::string& ident, int32_t value)
{
    WriteString(section, ident, std::to_string(value));
}

bool TCustomRequestFile::ReadBoolean(const std::string& section, const std::string& ident, bool def) const
{
    return ReadInt(section, ident, def ? 1 : 0) != 0;
}

void TCustomRequestFile::WriteBoolean(const std::string& section, const std::string& ident, bool value)
{
    WriteString(section, ident, BoolTexts[value ? 1 : 0]);
}

TDateTime TCustomRequestFile::ReadDateValue(const std::string& section, const std::string& ident,
                                            TDateTime def) const
{
    const std::string s = ReadString(section, ident, "");
    std::size_t i = 0;
    double days;
    if (s.empty() || !ParseDate(s, i, days) || i != s.size())
        return def;
    return days;
}

TDateTime TCustomRequestFile::ReadDateTimeValue(const std::string& section, const std::string& ident,
                                                TDateTime def) const
{
    const std::string s = ReadString(section, ident, "");
    std::size_t i = 0;
    double days = 0, fraction = 0;
    if (s.empty())
        return def;
    if (s.find('/') != std::string::npos) {
        if (!ParseDate(s, i, days))
            return def;
        if (i < s.size()) {
            if (s[i++] != ' ' || !ParseTime(s, i, fraction))
                return def;
        }
    } else if (!ParseTime(s, i, fraction)) {
        return def;
    }
    if (i != s.size())
        return def;
    return days + fraction;
}

double TCustomRequestFile::ReadFloatValue(const std::string& section, const std::string& ident, double def) const
{
    const std::string s = ReadString(section, ident, "");
    if (s.empty() || s[0] == ' ')
        return def;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(value))
        return def;
    return value;
}

TDateTime TCustomRequestFile::ReadTimeValue(const std::string& section, const std::string& ident,
                                            TDateTime def) const
{
    const std::string s = ReadString(section, ident, "");
    std::size_t i = 0;
    double fraction;
    if (s.empty() || !ParseTime(s, i, fraction) || i != s.size())
        return def;
    return fraction;
}

void TCustomRequestFile::WriteDateValue(const std::string& section, const std::string& ident, TDateTime value)
{
    WriteString(section, ident, FormatDate(value));
}

void TCustomRequestFile::WriteDateTimeValue(const std::string& section, const std::string& ident,
                                            TDateTime value)
{
    WriteString(section, ident, FormatDate(value) + " " + FormatTime(value));
}

void TCustomRequestFile::WriteFloatValue(const std::string& section, const std::string& ident, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    WriteString(section, ident, text);
}

void TCustomRequestFile::WriteTimeValue(const std::string& section, const std::string& ident, TDateTime value)
{
    WriteString(section, ident, FormatTime(value));
}

// ---- TRequestFile

TRequestFile::TRequestFile(const std::string& path) : TCustomRequestFile(path)
{
    LoadFile();
}

TRequestFile::TRequestFile(const std::string& path, const TStringList* lines) : TCustomRequestFile(path)
{
    LoadLines(lines);
}

std::unique_ptr<TRequestFile> TRequestFile::CreateFromLines(const TStringList* lines)
{
    return std::unique_ptr<TRequestFile>(new TRequestFile("plimso.ini", lines));
}

std::unique_ptr<TRequestFile> TRequestFile::CreateEmpty(const std::string& path)
{
    return std::unique_ptr<TRequestFile>(new TRequestFile(path, nullptr));
}

void TRequestFile::Clear()
{
    FSections.clear();
    FIndex.clear();
    FIndexValid = true;
}

void TRequestFile::Assign(const TRequestFile& source)
{
    if (&source == this)
        return;
    Clear();
    for (const auto& section : source.FSections)
        AddSection(section->Name) = section->Lines;
}

TStringList& TRequestFile::AddSection(const std::string& name)
{
    FSections.push_back(std::make_unique<TSection>(TSection{name, {}}));
    if (FIndexValid)
        FIndex.try_emplace(FoldedAscii(name), FSections.size() - 1);
    return FSections.back()->Lines;
}

std::ptrdiff_t TRequestFile::FindSectionIndex(const std::string& name) const
{
    if (!FIndexValid) {
        FIndex.clear();
        for (std::size_t i = 0; i < FSections.size(); ++i)
            FIndex.try_emplace(FoldedAscii(FSections[i]->Name), i);
        FIndexValid = true;
    }
    const auto found = FIndex.find(FoldedAscii(name));
    return found == FIndex.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

TRequestFile::TSection* TRequestFile::FindSection(const std::string& name) const
{
    const std::ptrdiff_t i = FindSectionIndex(name);
    return i < 0 ? nullptr : FSections[static_cast<std::size_t>(i)].get();
}

std::string TRequestFile::ReadString(const std::string& section, const std::string& ident,
                                     const std::string& def) const
{
    if (const TSection* s = FindSection(section))
        for (const std::string& line : s->Lines)
            if (LineHasKey(line, ident))
                return line.substr(ident.size() + 1);
    return def;
}

void TRequestFile::WriteString(const std::string& section, const std::string& ident, const std::string& value)
{
    TSection* s = FindSection(section);
    TStringList& lines = s ? s->Lines : AddSection(section);
    std::string line = ident + "=" + value;
    for (std::string& existing : lines) {
        if (LineHasKey(existing, ident)) {
            existing = std::move(line);
            return;
        }
    }
    lines.push_back(std::move(line));
}

void TRequestFile::ReadKeyNames(const std::string& section, TStringList& list) const
{
    list.clear();
    if (const TSection* s = FindSection(section)) {
        for (const std::string& line : s->Lines) {
            const std::size_t eq = line.find('=');
            list.push_back(eq == std::string::npos ? std::string() : line.substr(0, eq));
        }
    }
}

void TRequestFile::ReadSectionNames(TStringList& list) const
{
    list.clear();
    for (const auto& s : FSections)
        list.push_back(s->Name);
}

void TRequestFile::ReadSectionLines(const std::string& section, TStringList& list) const
{
    list.clear();
    if (const TSection* s = FindSection(section))
        list = s->Lines;
}

void TRequestFile::RemoveSection(const std::string& section)
{
    const std::ptrdiff_t i = FindSectionIndex(section);
    if (i < 0)
        return;
    FSections.erase(FSections.begin() + i);
    FIndexValid = false;
}

void TRequestFile::RemoveKey(const std::string& section, const std::string& ident)
{
    if (TSection* s = FindSection(section)) {
        for (auto line = s->Lines.begin(); line != s->Lines.end(); ++line) {
            if (LineHasKey(*line, ident)) {
                s->Lines.erase(line);
                return;
            }
        }
    }
}

void TRequestFile::StoreLines(TStringList& list) const
{
    for (const auto& s : FSections) {
        list.push_back("[" + s->Name + "]");
        list.insert(list.end(), s->Lines.begin(), s->Lines.end());
        list.emplace_back();
    }
}

void TRequestFile::SaveToStrings(TStringList& list) const
{
    StoreLines(list);
}

std::string TRequestFile::Text() const
{
    std::size_t size = 0;
    for (const auto& s : FSections) {
        size += s->Name.size() + 6;
        for (const std::string& line : s->Lines)
            size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto& s : FSections) {
        text += '[';
        text += s->Name;
        text += "]\r\n";
        for (const std::string& line : s->Lines) {
            text += line;
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

void TRequestFile::SaveToDisk()
{
    ReplaceFile(FilePath(), Text());
}

bool TRequestFile::SaveToDiskIfChanged()
{
    const std::string text = Text();
    if (AlreadyOnDisk(FilePath(), text))
        return false;
    ReplaceFile(FilePath(), text);
    return true;
}

void TRequestFile::LoadFile()
{
    // What FileExists asks, with the size kept for the read.
    struct stat info {};
    if (FilePath().empty() || !IsRegularFile(FilePath(), &info)) {
        Clear();
        return;
    }
    ParseOwnedLines(SplitTextLines(ReadWholeFile(FilePath(), static_cast<std::size_t>(info.st_size))));
}

void TRequestFile::LoadLines(const TStringList* lines)
{
    if (!lines) {
        Clear();
        return;
    }
    ParseLines(*lines);
}

void TRequestFile::ParseLines(const TStringList& lines)
{
    ParseOwnedLines(TStringList(lines));
}

void TRequestFile::ParseOwnedLines(TStringList&& lines)
{
    Clear();
    TStringList* current = nullptr;
    for (std::string& line : lines) {
        if (line.empty() || line[0] == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &AddSection(line.substr(1, line.size() - 2));
            continue;
        }
        if (current)
            current->push_back(std::move(line));
    }
}
