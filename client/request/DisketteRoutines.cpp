/*
 * These diskette helpers use plain POSIX calls. FolderPath first maps a folder text to a local
 * path, which is then probed with a throwaway file, listed, or emptied through a TDirectory
 * handle. The two Prepare sequences loop on a dialog until drive A: can be written or the user
 * cancels.
 */
#include "DisketteRoutines.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Dialog.h"
#include "DriveA.h"
#include "RSAMedia.h"
#include "StringTable.h"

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
    // A drive text becomes the folder that DriveA.h maps it to, which is empty without a diskette,
    // so every caller treats that drive as absent.
    if (IsDrivePath(folder))
        return DriveFolder();
    // An empty folder stays empty; otherwise there is exactly one trailing slash, so "/mnt/x"
    // becomes "/mnt/x/" and names can be appended.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + '/';
}

class TDirectory {
public:
    // An empty path opens nothing, which leaves IsOpen false rather than calling opendir on "".
    explicit TDirectory(const std::string& path) : FDir(path.empty() ? nullptr : ::opendir(path.c_str())) {}
    ~TDirectory()
    {
        if (FDir != nullptr)
            ::closedir(FDir);
    }
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    bool IsOpen() const { return FDir != nullptr; }
    // Handle and Next need an open stream, so callers use them only after IsOpen.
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

bool AskForWritableDrive(TDialog& dlg, int message, const std::function<void()>& processMessages)
{
    // Repeats until the probe succeeds: only a refusal of the dialog leaves with false, so an
    // unwritable diskette is asked for again.
    for (;;) {
        dlg.SetDialogButtons(dtOKCancel);
        if (dlg.Inform(LoadStr(message)) != mrOk)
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
        // If NewCertificateId throws, the folder counts as not writable. The GUID-based name makes
        // a clash with an existing file unlikely.
        probe = path + NewCertificateId() + "~tf";
    } catch (const std::exception&) {
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link at the probe name; the probe is created owner-only and
    // unlinked at once.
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
        // An entry that vanished or cannot be examined is skipped.
        if (::fstatat(dir.Handle(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool link = S_ISLNK(entry.st_mode);
        // unlinkat with flag 0 never removes a directory, and its failures are ignored.
        const bool writableFile = S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) != 0;
        if (link || writableFile)
            ::unlinkat(dir.Handle(), name, 0);
    }
}

bool DriveHasFiles(const std::string& folder)
{
    TDirectory dir(FolderPath(folder));
    // The first entry other than "." and ".." is enough, and a folder that cannot be opened counts
    // as empty.
    return dir.IsOpen() && dir.Next() != nullptr;
}

bool PrepareBlankDiskette(TDialog& dlg, const std::function<void()>& processMessages)
{
    if (!AskForWritableDrive(dlg, sInsertBlankDiskette, processMessages))
        return false;
    // Checked again after each clearing: folders and read-only files survive ClearDrive, so the
    // question repeats until the drive is empty or the user declines.
    while (DriveHasFiles(DriveA)) {
        if (dlg.Confirm(LoadStr(sConfirmClearDiskette)) != mrOk)
            return false;
        ClearDrive(DriveA);
    }
    return true;
}

bool PrepareAuthorityDiskette(TDialog& dlg, const std::function<void()>& processMessages)
{
    // The same drive prompt with the authority's message, and the diskette's files are not
    // cleared.
    return AskForWritableDrive(dlg, sInsertAuthorityDiskette, processMessages);
}
