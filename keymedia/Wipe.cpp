#include "Wipe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StringTable.h"

namespace {

// String-table id of the flush failure's message.
enum : int { SFlushFailed = 65302 };

TWipeStreamOpener& Opener()
{
    static TWipeStreamOpener opener;
    return opener;
}

std::unique_ptr<TFlushedFileStream> OpenForWipe(const std::string& fileName, unsigned mode)
{
    if (Opener())
        return Opener()(fileName, mode);
    return std::make_unique<TFlushedFileStream>(fileName, mode);
}

}  // namespace

void TFlushedFileStream::Flush()
{
    if (::fsync(Handle()) != 0) {
        const int error = errno;
        std::string message = LoadStr(SFlushFailed);
        const std::size_t at = message.find("%d");
        if (at != std::string::npos)
            message.replace(at, 2, std::to_string(error));
        throw EFlushError(message);
    }
}

void TFlushedFileStream::Wipe()
{
    // One value for the whole file, drawn from the secure generator; 255 is
    // never used, so a draw of it is thrown back.
    unsigned char value = 255;
    while (value == 255) {
        if (RAND_bytes(&value, 1) != 1)
            throw EWipeError("EOSError: The secure random generator failed.");
    }
    WipeWith(value);
}

void TFlushedFileStream::WipeWith(uint8_t value)
{
    try {
        // Written a block at a time: a byte per call took most of a minute
        // for a data file of a few megabytes, which the clean-up after a
        // stopped restore wipes as it wipes key files.
        std::array<uint8_t, 64 * 1024> block;
        block.fill(value);
        SetPosition(0);
        for (;;) {
            // The size is asked again before every block, so a file that grows
            // while it is wiped is overwritten to its new end.
            const int64_t position = Position();
            const int64_t size = Size();
            if (position < 0 || size < 0)
                throw EStreamError("Stream seek error. " + SysErrorMessage(errno));
            if (position >= size)
                break;
            const auto count = static_cast<std::size_t>(std::min<int64_t>(size - position, block.size()));
            // Raises EWriteError for a write that writes nothing, which ends
            // the loop rather than retrying at the same position for ever.
            WriteBuffer(block.data(), count);
        }
    } catch (const Exception& e) {
        throw EWipeError(std::string(e.ClassName()) + ": " + e.Message());
    }
}

void WipeFile(const std::string& fileName)
{
    std::exception_ptr failure;
    {
        std::unique_ptr<TFlushedFileStream> stream;
        try {
            // A symbolic link is not opened: the wipe would overwrite the file
            // it names, wherever that is, and the deletion below would then
            // remove only the link. The link alone goes, with the open error.
            stream = OpenForWipe(fileName, fmOpenWrite | fmShareExclusive | fmOpenNoFollow);
            stream->Wipe();
            stream->Flush();
        } catch (...) {
            failure = std::current_exception();
        }
    }  // closed here, before the deletion
    ::unlink(fileName.c_str());
    if (failure)
        std::rethrow_exception(failure);
}

void WipeLeftover(const std::string& path) noexcept
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if ((S_ISREG(info.st_mode) && info.st_nlink > 1) || S_ISLNK(info.st_mode)) {
        ::unlink(path.c_str());
    } else if (S_ISREG(info.st_mode)) {
        try {
            WipeFile(path);
        } catch (...) {
            // The file is deleted all the same; only its blocks may stay.
        }
    }
}

void WipeMemory(void* address, int32_t count)
{
    if (count > 0)
        OPENSSL_cleanse(address, static_cast<std::size_t>(count));
}

void SetWipeStreamOpener(TWipeStreamOpener opener)
{
    Opener() = std::move(opener);
}
