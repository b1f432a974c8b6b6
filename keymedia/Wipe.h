// Destroys secrets that must not stay behind: temporary key files on disk and
// password blocks in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"

// "A %d Windows error occurred." with the system's error number.
DECLARE_EXCEPTION(EFlushError, EWriteError);
// "<class of the error that stopped the overwrite>: <its message>".
DECLARE_EXCEPTION(EWipeError, EWriteError);

class TFlushedFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;

    // Puts everything written through the handle onto the disk (EFlushError).
    void Flush();
    // Overwrites the whole file with one random byte value from 0 to 254.
    void Wipe();
    // Overwrites the whole file with value, one byte per write call; any
    // failure, a write that writes nothing included, ends it with EWipeError.
    void WipeWith(uint8_t value);
};

// Overwrites the file once, flushes it and deletes it. The deletion is tried
// whatever failed before it; the first failure (the open error, EWipeError or
// EFlushError) then reaches the caller. A symbolic link is never followed: it
// is deleted, the file it names left alone, and the open error raised.
void WipeFile(const std::string& fileName);

// What a stopped process of this program left under a name of its own (a
// temporary key file, the copy of a data file that a save or a restore
// wrote): overwritten and deleted as WipeFile does, a failure of the
// overwrite dropped, since the file is deleted all the same. A file that
// has another name as well (it is still the live file under that name) and
// a symbolic link lose this name alone; anything else (a folder) stays.
void WipeLeftover(const std::string& path) noexcept;

// Zeroes count bytes from address in a way the compiler cannot drop; a count
// of 0 or less touches nothing.
void WipeMemory(void* address, int32_t count);

// How WipeFile opens its file. Tests put a stream of their own in place to
// make the overwrite fail midway; an empty function restores the default.
using TWipeStreamOpener = std::function<std::unique_ptr<TFlushedFileStream>(const std::string& fileName, unsigned mode)>;
void SetWipeStreamOpener(TWipeStreamOpener opener);
