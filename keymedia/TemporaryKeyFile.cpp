#include "TemporaryKeyFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <utility>

#include "Wipe.h"

void TPendingFailure::Keep(std::exception_ptr failure)
{
    if (!FFailure)
        FFailure = std::move(failure);
}

void TPendingFailure::Raise()
{
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
}

TTemporaryKeyFile::~TTemporaryKeyFile()
{
    TPendingFailure ignored;
    Discard(ignored);
}

void TTemporaryKeyFile::Wipe()
{
    std::string path;
    path.swap(FPath);
    WipeFile(path);
}

void TTemporaryKeyFile::Discard(TPendingFailure& pending) noexcept
{
    if (FPath.empty())
        return;
    // The name itself is looked at: a link in the key file's place is
    // there, and WipeFile deletes it without following it.
    struct stat info {};
    if (::lstat(FPath.c_str(), &info) != 0 && errno == ENOENT) {
        FPath.clear();
        return;
    }
    try {
        Wipe();
    } catch (...) {
        pending.Keep(std::current_exception());
    }
}
