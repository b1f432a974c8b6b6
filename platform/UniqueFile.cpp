#include "UniqueFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>

namespace {

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

std::string RandomSuffix()
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(10, '\0');
    for (char& c : suffix)
        c = digits[Generator()() % (sizeof digits - 1)];
    return suffix;
}

}  // namespace

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

int CreateUniqueFile(const std::string& folder, const char* prefix, unsigned mode, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = InFolder(folder, prefix + RandomSuffix());
        const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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

void SeedUniqueNames(uint64_t seed)
{
    Generator().seed(seed);
}
