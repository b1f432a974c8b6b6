// Reads entries out of a zip archive, the form in which the help pages and
// their pictures are shipped.
#pragma once

#include <string>

#include "SysUtils.h"

DECLARE_EXCEPTION(EZipError, Exception);

struct zip;

class TZipFile {
public:
    TZipFile() = default;
    ~TZipFile();
    TZipFile(const TZipFile&) = delete;
    TZipFile& operator=(const TZipFile&) = delete;

    // Opens the archive and reads its directory; EZipError when it is no
    // readable archive (the previous one, if any, is closed either way).
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return FArchive != nullptr; }

    // The content of the entry of that name (letters compared without regard
    // to case). Empty when there is no such entry, when the name is blank or
    // is no plain relative name inside the archive, when the entry is larger
    // than kMaxEntrySize or cannot be read whole.
    std::string Extract(const std::string& name) const;

    // Plain relative names only: not absolute, no "..", no backslash, no scheme or drive.
    static bool IsAcceptableName(const std::string& name);

    static constexpr unsigned long long kMaxEntrySize = 16ull << 20;

private:
    zip* FArchive = nullptr;
};
