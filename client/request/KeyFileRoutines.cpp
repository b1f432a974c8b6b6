#include "KeyFileRoutines.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "CertificateId.h"
#include "DriveA.h"
#include "FormatHex.h"
#include "ProgramFolder.h"
#include "Request.h"
#include "Wipe.h"

namespace {

// What the failure to write leaves: nothing, and the key bytes that made it
// to the disk overwritten first.
void DiscardKeyFile(const std::string& path) noexcept
{
    try {
        WipeFile(path);
    } catch (const std::exception&) {
        ::unlink(path.c_str());
    }
}

bool ASCIISameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

std::string ExtractKeyFile(const TRequestFile& storage, const std::string& id, const std::string& folder)
{
    // The id becomes part of the path: "..", a "/", a drive text's "\" or a
    // NUL that cuts the ".PRI" off would reach a file elsewhere.
    CheckCertificateId(storage, id);
    const std::unique_ptr<TMemoryStream> bytes = HexToStream(storage.ReadString(id, "KeyFile", ""));
    const std::string name = folder + id + ".PRI";
    const std::string path = LocalPath(name);
    if (path.empty())
        throw EFCreateError("Cannot create file \"" + name + "\". There is no diskette in drive A:");

    // A link in the key file's place is replaced, never written through.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
        ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(errno));
    ::fchmod(fd, 0600);
    const bool written = WriteAll(fd, bytes->Bytes().data(), bytes->Bytes().size());
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int reason = written ? errno : writeError;
        DiscardKeyFile(path);
        throw EWriteError("Cannot write file \"" + path + "\". " + SysErrorMessage(reason));
    }

    struct stat result {};
    if (::stat(path.c_str(), &result) == 0 && result.st_size > 0)
        return path;
    ::unlink(path.c_str());
    return "";
}

std::string ExtractKeyFileToAppDir(const TRequestFile& storage, const std::string& id)
{
    return ExtractKeyFile(storage, id, ProgramFolder());
}

bool ContainsKey(const std::string& id, const TStringList& list)
{
    bool found = false;
    for (const std::string& item : list)
        found = ASCIISameText(id, item) || found;
    return found;
}

std::string ZeroPad(int number, int width)
{
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}
