#include "DisketteRoutines.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Dialog.h"
#include "DriveA.h"
#include "FormatHex.h"
#include "ProgramFolder.h"
#include "RSAMedia.h"
#include "Request.h"
#include "StringTable.h"
#include "Wipe.h"

namespace {

enum : int {
    sInsertBlankDiskette = 65209,
    sInsertAuthorityDiskette = 65213,
    sConfirmClearDiskette = 65192,
};

const char* const DriveA = "A:\\";

// The local folder with its trailing "/"; "" for a drive with no diskette.
std::string FolderPath(const std::string& folder)
{
    if (IsDrivePath(folder))
        return DriveFolder();
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + '/';
}

class TDirectory {
public:
    explicit TDirectory(const std::string& path) : FDir(path.empty() ? nullptr : ::opendir(path.c_str())) {}
    ~TDirectory()
    {
        if (FDir != nullptr)
            ::closedir(FDir);
    }
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    bool IsOpen() const { return FDir != nullptr; }
    int Handle() const { return ::dirfd(FDir); }
    // The next entry's name other than "." and ".."; nullptr at the end.
    const char* Next()
    {
        while (const dirent* entry = ::readdir(FDir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                return entry->d_name;
        }
        return nullptr;
    }

private:
    DIR* FDir;
};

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

bool AskForWritableDrive(TDialog& dlg, int message, const std::function<void()>& processMessages)
{
    for (;;) {
        dlg.SetDialogButtons(dtOKCancel);
        if (dlg.Inform(LoadStr(message)) != 1)
            return false;
        if (processMessages)
            processMessages();
        if (IsDriveWritable(DriveA))
            return true;
    }
}

}  // namespace

bool IsDriveWritable(const std::string& folder)
{
    const std::string path = FolderPath(folder);
    if (path.empty())
        return false;
    std::string probe;
    try {
        probe = path + NewCertificateId() + "~tf";
    } catch (const std::exception&) {
        return false;
    }
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void ClearDrive(const std::string& folder)
{
    TDirectory dir(FolderPath(folder));
    if (!dir.IsOpen())
        return;
    // Relative to the open folder, so that a folder swapped meanwhile is not
    // the one emptied.
    while (const char* name = dir.Next()) {
        struct stat entry {};
        if (::fstatat(dir.Handle(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool link = S_ISLNK(entry.st_mode);
        const bool writableFile = S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) != 0;
        if (link || writableFile)
            ::unlinkat(dir.Handle(), name, 0);
    }
}

bool DriveHasFiles(const std::string& folder)
{
    TDirectory dir(FolderPath(folder));
    return dir.IsOpen() && dir.Next() != nullptr;
}

std::string ExtractKeyFile(const TRequestFile& storage, const std::string& id, const std::string& folder)
{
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

bool PrepareBlankDiskette(TDialog& dlg, const std::function<void()>& processMessages)
{
    if (!AskForWritableDrive(dlg, sInsertBlankDiskette, processMessages))
        return false;
    while (DriveHasFiles(DriveA)) {
        if (dlg.Confirm(LoadStr(sConfirmClearDiskette)) != 1)
            return false;
        ClearDrive(DriveA);
    }
    return true;
}

bool PrepareAuthorityDiskette(TDialog& dlg, const std::function<void()>& processMessages)
{
    return AskForWritableDrive(dlg, sInsertAuthorityDiskette, processMessages);
}
