/*
 * Makes hidden file names from a prefix and ten random characters drawn from one process-wide
 * generator. It creates such a file exclusively and recognises names of that form. Reseeding the
 * generator repeats the same sequence of names.
 */
#include "UniqueFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>

namespace {

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

constexpr char kSuffixDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 10;

std::string RandomSuffix()
{
    std::string suffix(kSuffixLength, '\0');
    for (char& c : suffix)
        c = kSuffixDigits[Generator()() % (sizeof kSuffixDigits - 1)];
    return suffix;
}

}  // namespace

int CreateUniqueFile(const std::string& folder, const char* prefix, unsigned mode, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = InFolder(folder, prefix + RandomSuffix());
        const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // O_EXCL makes a taken name fail with EEXIST, and only that failure draws a new name; any
        // other failure returns at once.
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    errno = EEXIST;
    return -1;
}

std::string UniqueName(const std::string& folder, const char* prefix)
{
    return InFolder(folder, prefix + RandomSuffix());
}

bool IsUniqueName(const std::string& name, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (name.size() != length + kSuffixLength || name.compare(0, length, prefix) != 0)
        return false;
    for (std::size_t i = length; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void SeedUniqueNames(uint64_t seed)
{
    Generator().seed(seed);
}
