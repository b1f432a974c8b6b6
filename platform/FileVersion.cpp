#include "FileVersion.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileDescriptor.h"
#include "FileVersionNumber.h"
#include "SysUtils.h"

namespace {

// The block the linker keeps in every program that uses this unit.
__attribute__((used)) const char kVersionBlock[] = "VAFILEVERSION:" VA_FILE_VERSION;
constexpr std::size_t kMarkerLength = 14; // "VAFILEVERSION:"
// The longest block: four numbers of five digits, three dots, the NUL.
constexpr std::size_t kMaxValueLength = 4 * 5 + 3 + 1;

// The version at text (which begins right after a marker), or "".
std::string ParseVersion(const char* text, std::size_t available)
{
    std::string result;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned long value = 0;
        std::size_t digits = 0;
        while (i < available && text[i] >= '0' && text[i] <= '9' && digits < 5) {
            value = value * 10 + static_cast<unsigned long>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 65535 || i >= available)
            return "";
        const char expected = part < 3 ? '.' : '\0';
        if (text[i] != expected)
            return "";
        ++i;
        result += std::to_string(value);
        if (part < 3)
            result += '.';
    }
    return result;
}

} // namespace

std::string EmbeddedFileVersion()
{
    return kVersionBlock + kMarkerLength;
}

std::string ReadFileVersion(const std::string& fileName)
{
    if (fileName.size() >= 256)
        return "";
    TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return "";
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return "";

    const std::string marker(kVersionBlock, kMarkerLength);
    // Each chunk keeps the tail of the one before, so that a block split
    // between two reads is still seen whole.
    const std::size_t keep = kMarkerLength + kMaxValueLength;
    std::vector<char> buffer(1 << 16);
    std::size_t filled = 0;
    bool atEnd = false;
    while (!atEnd) {
        const ssize_t n = ::read(file.Get(), buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(SysErrorMessage(errno));
        }
        atEnd = n == 0;
        filled += static_cast<std::size_t>(n);
        // Blocks that could still be cut off by the chunk's end wait for the next read.
        const std::size_t limit = atEnd ? filled : (filled > keep ? filled - keep : 0);
        const char* data = buffer.data();
        for (std::size_t at = 0; at < limit; ++at) {
            if (data[at] != 'V' || filled - at < kMarkerLength ||
                std::memcmp(data + at, marker.data(), kMarkerLength) != 0)
                continue;
            const std::string version = ParseVersion(data + at + kMarkerLength, filled - at - kMarkerLength);
            if (!version.empty())
                return version;
        }
        if (!atEnd) {
            std::memmove(buffer.data(), buffer.data() + limit, filled - limit);
            filled -= limit;
        }
    }
    return "";
}
