// Wipes that fail, as on a device gone away: the overwrite writes nothing,
// and WipeFile raises its EWipeError after deleting the file, as it always
// does.
#pragma once

#include <memory>
#include <string>

#include "Wipe.h"

// A wipe stream that takes none of the bytes written to it.
class TWritesNothing : public TFlushedFileStream {
public:
    using TFlushedFileStream::TFlushedFileStream;
    std::size_t Write(const void*, std::size_t) override { return 0; }
};

// Every wipe fails while the object lives.
class TFailingWipes {
public:
    TFailingWipes()
    {
        SetWipeStreamOpener([](const std::string& name, unsigned mode) -> std::unique_ptr<TFlushedFileStream> {
            return std::make_unique<TWritesNothing>(name, mode);
        });
    }
    ~TFailingWipes() { SetWipeStreamOpener({}); }
    TFailingWipes(const TFailingWipes&) = delete;
    TFailingWipes& operator=(const TFailingWipes&) = delete;

    // The general error display's text for such a wipe.
    static bool IsItsFailure(const std::string& text) { return text.rfind("EWriteError: ", 0) == 0; }
};
