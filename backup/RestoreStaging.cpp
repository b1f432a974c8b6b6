#include "RestoreStaging.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ArchiveStreams.h"
#include "BackupFileOps.h"
#include "PathNames.h"
#include "Wipe.h"

namespace {

// The journal of a restore in a folder: this head, the number of targets,
// and for each target its name and the second name of its old file (empty
// when it had none), every field ended by a zero byte, which no file name
// holds. Names are of files right in the folder. Once every file is in
// place, the field kJournalComplete follows.
constexpr const char kJournalHead[] = "VA-RESTORE-JOURNAL 1";
constexpr const char kJournalComplete[] = "complete";
// Far more than the journal of any restore; a larger file is no journal.
constexpr std::size_t kLargestJournal = 16u << 20;
// How long a commit waits for a folder that another process holds: the
// recovery or the commit of another restore there takes far less.
constexpr auto kLockPatience = std::chrono::seconds(3);

struct TJournal {
    std::vector<std::pair<std::string, std::string>> Steps;
    bool Complete = false;
};

std::string NameInFolder(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string JournalText(const std::vector<std::pair<std::string, std::string>>& steps)
{
    std::string text = std::string(kJournalHead) + '\0' + std::to_string(steps.size()) + '\0';
    for (const auto& [target, aside] : steps)
        text += target + '\0' + aside + '\0';
    return text;
}

// A name a journal may act on: a file right in its folder.
bool IsNameInFolder(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The journal lies in the folder like any file there and may have been put
// there by anyone: it is taken only when every part of it is one that a
// restore writes, and otherwise nothing it names is touched.
bool ParseJournal(const std::string& text, TJournal& journal)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            return false;  // cut short
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 2 || fields[0] != kJournalHead || fields[1].empty() || fields[1].size() > 9 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::size_t steps = 2 * std::stoul(fields[1]);
    journal.Complete = fields.size() == 2 + steps + 1 && fields.back() == kJournalComplete;
    if (fields.size() != 2 + steps + (journal.Complete ? 1 : 0))
        return false;
    std::set<std::string> names;
    for (std::size_t i = 2; i < 2 + steps; i += 2) {
        const std::string& target = fields[i];
        const std::string& aside = fields[i + 1];
        if (!IsNameInFolder(target) || target.rfind(kOwnPrefix, 0) == 0 || !names.insert(target).second)
            return false;
        if (!aside.empty() &&
            (!IsNameInFolder(aside) || aside.rfind(kAsidePrefix, 0) != 0 || !names.insert(aside).second))
            return false;
        journal.Steps.emplace_back(target, aside);
    }
    return true;
}

// The system's answer for a name that no file can have in this folder: too
// long for its file system, however that counts a name's length, or spelt
// in a way it does not take (exFAT and NTFS refuse bytes that are not
// UTF-8, and some of their drivers characters such as ':').
bool CannotExistHere(int error)
{
    return error == ENAMETOOLONG || error == EILSEQ || error == EINVAL;
}

// The whole journal; false when it cannot be read now.
bool ReadJournal(const std::string& path, std::size_t size, std::string& text)
{
    THandleStream journal(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (journal.Handle() < 0)
        return false;
    text.assign(size, '\0');
    return journal.Read(text.data(), size) == size;
}

// Creates the file with the text and puts both on the disk; false (errno
// set) when any of it fails, the file then gone again.
bool WriteNewFile(const std::string& path, const std::string& text)
{
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    TStagedStream file(handle);
    bool written = file.Write(text.data(), text.size()) == text.size() && BackupFlush(handle) == 0;
    int reason = errno;
    if (!file.Close() && written) {
        written = false;
        reason = errno;
    }
    if (!written || !BackupFlushFolder(FolderOfPath(path))) {
        reason = written ? errno : reason;
        ::unlink(path.c_str());
        errno = reason;
        return false;
    }
    return true;
}

// Adds the field that says the restore is complete to the journal, on the
// disk; false (errno set) when that fails.
bool MarkComplete(const std::string& path)
{
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return false;
    TStagedStream file(handle);
    bool marked = file.Write(kJournalComplete, sizeof kJournalComplete) == sizeof kJournalComplete &&
                  BackupFlush(handle) == 0;
    int reason = errno;
    if (!file.Close() && marked) {
        marked = false;
        reason = errno;
    }
    errno = reason;
    return marked;
}

// The journal gone from the folder, on the disk; false (errno set) when not.
bool RemoveJournal(const std::string& folder)
{
    return BackupUnlink(InFolder(folder, kJournalName)) == 0 && BackupFlushFolder(folder);
}

// What a stopped restore left in the folder: its staged files and the old
// files it kept aside. They are data files with the sealed key files in
// them, and go as a key file goes, overwritten first. A file kept aside
// may still be the live file under a second name (the restore was stopped
// before the new file took the name), and a link kept aside names a file
// elsewhere: those names go alone. No other name is touched, whatever it
// starts with.
void RemoveRestoreLeftovers(const std::string& folder)
{
    for (const std::string& name : NamesWithPrefix(folder, {kStagedPrefix, kAsidePrefix}))
        WipeLeftover(InFolder(folder, name));
}

// An advisory lock on a folder, held while a restore puts its files in place
// there or undoes one: a second client, started meanwhile, must not undo a
// restore that is still under way, nor take its old files for leftovers. The
// system lets it go when the process ends, killed or not. It is waited for
// no longer than patience.
class TFolderLock {
public:
    TFolderLock(const std::string& folder, std::chrono::milliseconds patience)
        : FHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A folder that cannot be opened or locked is looked at without the lock.
        if (FHandle < 0)
            return;
        const auto until = std::chrono::steady_clock::now() + patience;
        while (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            FBusy = errno == EWOULDBLOCK;
            if (!FBusy || std::chrono::steady_clock::now() >= until) {
                ::close(FHandle);
                FHandle = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FBusy = false;
    }
    ~TFolderLock()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Another process holds it.
    bool Busy() const { return FBusy; }

private:
    int FHandle;
    bool FBusy = false;
};

// The folders between root and the file name of target; false when one of
// them is a step up.
bool FoldersBelow(const std::string& target, const std::string& root, std::vector<std::string>& parts)
{
    std::vector<std::string> below = PathParts(target.substr(std::min(root.size(), target.size())));
    below.pop_back();  // the file name
    for (const std::string& part : below) {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    return true;
}

// Opens each folder of parts from the one above it, starting at root,
// without following a link; with made, a missing one is created and its
// path goes there.
TFolderWay WalkFolders(const std::string& root, const std::vector<std::string>& parts,
                       std::vector<std::string>* made)
{
    int folder = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return TFolderWay::Missing;
    std::string path = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
    TFolderWay way = TFolderWay::Ready;
    for (const std::string& part : parts) {
        path += "/" + part;
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder, part.c_str(), flags);
        if (next < 0 && errno == ENOENT && made) {
            if (::mkdirat(folder, part.c_str(), 0777) == 0)
                made->push_back(path);
            next = ::openat(folder, part.c_str(), flags);
        }
        if (next < 0) {
            struct stat info {};
            const bool link = ::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            way = link ? TFolderWay::Link : TFolderWay::Missing;
            break;
        }
        ::close(folder);
        folder = next;
    }
    ::close(folder);
    return way;
}

}  // namespace

bool TStagedStream::Close()
{
    const int handle = FHandle;
    FHandle = -1;
    return handle < 0 || BackupClose(handle) == 0;
}

TRestoreStaging::~TRestoreStaging()
{
    Discard();
}

bool TRestoreStaging::FolderIndex(const std::string& folder, std::size_t& index)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    for (index = 0; index < FFolders.size(); ++index) {
        if (FFolders[index].Device == info.st_dev && FFolders[index].Inode == info.st_ino)
            return true;
    }
    FFolders.push_back({folder, info.st_dev, info.st_ino});
    return true;
}

std::string TRestoreStaging::Target(const TStaged& staged) const
{
    return InFolder(FFolders[staged.Folder].Path, staged.Name);
}

void TRestoreStaging::CleanFolder(const std::string& folder)
{
    // Once per folder: a second spelling of one must not take the files
    // staged there already for leftovers.
    std::size_t index = 0;
    if (FolderIndex(folder, index) && FCleanedFolders.insert(index).second)
        Recover(folder);
}

bool TRestoreStaging::Recover(const std::string& folder, std::string* failure)
{
    const TFolderLock lock(folder, std::chrono::milliseconds(0));
    std::string reason;
    if (lock.Busy())
        reason = "Cannot lock folder \"" + folder + "\". " + SysErrorMessage(EWOULDBLOCK);
    else if (RecoverLocked(folder, reason))
        return true;
    if (failure)
        *failure = reason;
    return false;
}

bool TRestoreStaging::RecoverLocked(const std::string& folder, std::string& failure)
{
    const std::string path = InFolder(folder, kJournalName);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            failure = "Cannot open file \"" + path + "\". " + SysErrorMessage(errno);
            return false;
        }
        RemoveRestoreLeftovers(folder);
        return true;
    }
    std::string text;
    TJournal journal;
    bool sound = false;
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kLargestJournal) {
        if (!ReadJournal(path, static_cast<std::size_t>(info.st_size), text)) {
            // Tried again next time.
            failure = "Cannot open file \"" + path + "\". " + SysErrorMessage(errno != 0 ? errno : EIO);
            return false;
        }
        sound = ParseJournal(text, journal);
    }
    if (sound && !journal.Complete) {
        // Each old file that is still under its second name goes back over
        // its target, and a target that had no file before goes again. What
        // is not there was never touched, or was put back already; so is a
        // name that no file can have in this folder, whatever the system
        // says to tell so, while every other step is still done. An answer
        // that leaves open whether a file is there (no access, a failing
        // disk) fails the recovery: the first such failure is the one told.
        const std::string undoing = "Cannot undo the stopped restore that \"" + path + "\" records: ";
        auto fail = [&](const std::string& what, int error) {
            if (failure.empty())
                failure = undoing + what + ". " + SysErrorMessage(error);
        };
        for (const auto& [name, asideName] : journal.Steps) {
            const std::string target = InFolder(folder, name);
            struct stat file {};
            if (!asideName.empty()) {
                const std::string aside = InFolder(folder, asideName);
                if (::lstat(aside.c_str(), &file) != 0) {
                    if (errno != ENOENT && !CannotExistHere(errno))
                        fail("cannot look at \"" + aside + "\"", errno);
                    continue;
                }
                // The old file may have been a symbolic link, kept aside as
                // it was. A target that cannot be made here answers its
                // rename as some drivers answer a missing file.
                if ((S_ISREG(file.st_mode) || S_ISLNK(file.st_mode)) && BackupRename(aside, target) != 0 &&
                    errno != ENOENT && !CannotExistHere(errno))
                    fail("cannot put \"" + aside + "\" back as \"" + target + "\"", errno);
            } else if (::lstat(target.c_str(), &file) != 0) {
                if (errno != ENOENT && !CannotExistHere(errno))
                    fail("cannot look at \"" + target + "\"", errno);
            } else if (S_ISREG(file.st_mode) && ::unlink(target.c_str()) != 0) {
                fail("cannot delete \"" + target + "\"", errno);
            }
        }
        // The journal stays for the next try until every old file is back.
        if (!failure.empty())
            return false;
        if (!BackupFlushFolder(folder)) {
            fail("cannot flush folder \"" + folder + "\"", errno);
            return false;
        }
    }
    // The journal goes before the leftovers: a stop in between leaves only
    // leftovers, which the next recovery removes without a journal to act on.
    if (BackupUnlink(path) != 0) {
        failure = "Cannot delete file \"" + path + "\". " + SysErrorMessage(errno);
        return false;
    }
    BackupFlushFolder(folder);
    RemoveRestoreLeftovers(folder);
    return true;
}

TFolderWay TRestoreStaging::LookAtFolders(const std::string& target, const std::string& root)
{
    std::vector<std::string> parts;
    if (!FoldersBelow(target, root, parts))
        return TFolderWay::Link;
    return WalkFolders(root, parts, nullptr);
}

TFolderWay TRestoreStaging::MakeFolders(const std::string& target, const std::string& root)
{
    std::string folder = FolderOfPath(target);
    if (FReadyFolders.count(folder) != 0)
        return TFolderWay::Ready;
    const std::string targetFolder = folder;
    if (!root.empty() && target.compare(0, root.size(), root) == 0) {
        std::vector<std::string> parts;
        if (!FoldersBelow(target, root, parts))
            return TFolderWay::Link;
        // The destination itself is the caller's, made as any folder is.
        const std::string rootFolder = FolderOfPath(root + "x");
        if (FReadyFolders.count(rootFolder) == 0 && MakeFolders(root + "x") != TFolderWay::Ready)
            return TFolderWay::Missing;
        const TFolderWay way = WalkFolders(root, parts, &FMadeFolders);
        if (way == TFolderWay::Ready)
            FReadyFolders.insert(targetFolder);
        return way;
    }
    std::vector<std::string> missing;
    struct stat info {};
    while (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return TFolderWay::Missing;
        missing.push_back(folder);
        const std::string parent = FolderOfPath(folder);
        if (parent == folder)
            return TFolderWay::Missing;
        folder = parent;
    }
    if (!S_ISDIR(info.st_mode))
        return TFolderWay::Missing;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0)
            FMadeFolders.push_back(*it);
        else if (errno != EEXIST)
            return TFolderWay::Missing;
    }
    if (!missing.empty() && (::stat(targetFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return TFolderWay::Missing;
    FReadyFolders.insert(targetFolder);
    return TFolderWay::Ready;
}

int TRestoreStaging::Stage(const std::string& target, std::size_t& index)
{
    // A file restored under one of our names would be taken for ours: a
    // journal of its own making acted on, a leftover removed.
    const std::string name = NameInFolder(target);
    if (name.rfind(kOwnPrefix, 0) == 0)
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(EINVAL));
    // Only a target that is there or plainly missing can take a file: a
    // name too long for the folder, or one its file system does not take,
    // is refused here, before anything is put in place, so that no journal
    // ever names it; so is a target the system cannot tell about.
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    if (exists && S_ISDIR(old.st_mode))
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(EISDIR));
    std::size_t folder = 0;
    if (!FolderIndex(FolderOfPath(target), folder))
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    std::string path;
    const int handle = CreateUniqueFile(FFolders[folder].Path, kStagedPrefix, 0600, path);
    if (handle < 0)
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    // A replaced file keeps its permissions; a new one stays private to the
    // user, as the data it holds may be key files.
    if (exists && S_ISREG(old.st_mode))
        ::fchmod(handle, old.st_mode & 0777);

    for (TStaged& staged : FStaged) {
        if (!staged.Dropped && staged.Folder == folder && staged.Name == name) {
            ::unlink(staged.Path.c_str());
            staged.Dropped = true;
        }
    }
    FStaged.push_back({folder, name, path, false});
    index = FStaged.size() - 1;
    return handle;
}

int TRestoreStaging::OpenAgain(std::size_t index) const
{
    if (index >= FStaged.size() || FStaged[index].Dropped)
        return -1;
    const int handle = ::open(FStaged[index].Path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    return handle;
}

int TRestoreStaging::StagedCount() const
{
    return static_cast<int>(std::count_if(FStaged.begin(), FStaged.end(), [](const TStaged& s) { return !s.Dropped; }));
}

bool TRestoreStaging::PutBack(std::vector<TReplaced>& replaced)
{
    bool whole = true;
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (it->Aside.empty())
            whole = ::unlink(it->Target.c_str()) == 0 && whole;
        else
            whole = BackupRename(it->Aside, it->Target) == 0 && whole;
    }
    replaced.clear();
    return whole;
}

void TRestoreStaging::GiveUp(std::vector<TReplaced>& replaced, bool whole)
{
    // Where an old file could not be put back, the journals stay, and the
    // next restore or start of the client puts it back.
    if (PutBack(replaced) && whole)
        RemoveJournals();
}

bool TRestoreStaging::WriteJournals(const std::vector<TReplaced>& plan, const std::set<std::size_t>& folders,
                                    std::string& reason)
{
    for (const std::size_t folder : folders) {
        std::vector<std::pair<std::string, std::string>> steps;
        for (const TReplaced& step : plan) {
            if (step.Folder == folder)
                steps.emplace_back(NameInFolder(step.Target), step.Aside.empty() ? "" : NameInFolder(step.Aside));
        }
        const std::string text = JournalText(steps);
        const std::string& path = FFolders[folder].Path;
        // A journal that is already there belongs to a restore not yet
        // undone, and stays.
        if (text.size() > kLargestJournal || !WriteNewFile(InFolder(path, kJournalName), text)) {
            reason = SysErrorMessage(text.size() > kLargestJournal ? EFBIG : errno);
            RemoveJournals();
            return false;
        }
        FJournalFolders.push_back(path);
    }
    return true;
}

bool TRestoreStaging::CloseJournals()
{
    bool closed = true;
    int reason = 0;
    for (const std::string& folder : FJournalFolders) {
        const bool marked = MarkComplete(InFolder(folder, kJournalName));
        if (!RemoveJournal(folder) && !marked) {
            closed = false;
            reason = errno;
        }
    }
    if (closed)
        FJournalFolders.clear();
    errno = reason;
    return closed;
}

void TRestoreStaging::RemoveJournals()
{
    for (const std::string& folder : FJournalFolders)
        RemoveJournal(folder);
    FJournalFolders.clear();
}

bool TRestoreStaging::Commit(std::string& reason)
{
    FCommitted = 0;
    // The staged data goes to the disk in one step for all files, before any
    // name changes: one file-system sync costs far less than one per file.
    std::set<std::size_t> folders;
    for (const TStaged& staged : FStaged) {
        if (!staged.Dropped)
            folders.insert(staged.Folder);
    }
    for (const std::size_t folder : folders) {
        const int handle = ::open(FFolders[folder].Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0 || BackupSyncFileSystem(handle) != 0) {
            reason = SysErrorMessage(errno);
            if (handle >= 0)
                ::close(handle);
            return false;
        }
        ::close(handle);
    }

    // One lock per folder, however many spellings its files came by: a
    // second lock on one folder would wait on the first.
    std::vector<std::unique_ptr<TFolderLock>> locks;
    for (const std::size_t folder : folders) {
        locks.push_back(std::make_unique<TFolderLock>(FFolders[folder].Path, kLockPatience));
        if (locks.back()->Busy()) {
            reason = SysErrorMessage(EWOULDBLOCK);
            return false;
        }
    }

    // Every step is decided, and written into the journals, before the first.
    std::vector<TReplaced> plan;
    for (auto it = FStaged.rbegin(); it != FStaged.rend(); ++it) {
        if (it->Dropped)
            continue;
        struct stat old {};
        TReplaced step{it->Folder, Target(*it), it->Path, {}};
        const bool exists = ::lstat(step.Target.c_str(), &old) == 0;
        // As when it was staged: a target the system cannot tell about
        // now may hold a file that the rename would take away unkept.
        if (!exists && errno != ENOENT) {
            reason = SysErrorMessage(errno);
            return false;
        }
        if (exists) {
            // A folder at a target came after its file was staged, such as
            // one that another entry of the same archive needs on its way:
            // a folder is never moved aside, as the journals and staged
            // files below it would go with it.
            if (S_ISDIR(old.st_mode)) {
                reason = SysErrorMessage(EISDIR);
                return false;
            }
            step.Aside = UniqueName(FFolders[it->Folder].Path, kAsidePrefix);
        }
        plan.push_back(step);
    }
    if (!WriteJournals(plan, folders, reason))
        return false;

    std::vector<TReplaced> replaced;
    for (const TReplaced& step : plan) {
        bool linked = false;
        if (!step.Aside.empty()) {
            // A second name for the old file keeps it whole and in place
            // until the new one takes over its name in one step.
            linked = ::link(step.Target.c_str(), step.Aside.c_str()) == 0;
            if (!linked && BackupRename(step.Target, step.Aside) != 0) {
                // A file system without hard links: the old file moves aside.
                reason = SysErrorMessage(errno);
                GiveUp(replaced, true);
                return false;
            }
        }
        if (BackupRename(step.Staged, step.Target) != 0) {
            reason = SysErrorMessage(errno);
            bool whole = true;
            if (linked)
                ::unlink(step.Aside.c_str());
            else if (!step.Aside.empty())
                whole = BackupRename(step.Aside, step.Target) == 0;
            GiveUp(replaced, whole);
            return false;
        }
        replaced.push_back(step);
    }

    // Every file is in place. Each journal says so on the disk before it
    // goes, so that no later recovery undoes a restore that was reported
    // done. One that can neither say so nor go would undo it at the next
    // start: the restore fails instead, with its old files back now. The
    // old files go last: a stop before leaves them to the next recovery.
    if (!CloseJournals()) {
        reason = SysErrorMessage(errno);
        GiveUp(replaced, true);
        return false;
    }
    for (const TReplaced& step : replaced) {
        if (!step.Aside.empty())
            ::unlink(step.Aside.c_str());
    }
    for (const std::size_t folder : folders)
        BackupFlushFolder(FFolders[folder].Path);
    FCommitted = static_cast<int>(replaced.size());
    FStaged.clear();
    FMadeFolders.clear();
    return true;
}

void TRestoreStaging::Discard()
{
    for (const TStaged& staged : FStaged) {
        if (!staged.Dropped)
            ::unlink(staged.Path.c_str());
    }
    FStaged.clear();
    for (auto it = FMadeFolders.rbegin(); it != FMadeFolders.rend(); ++it)
        ::rmdir(it->c_str());
    FMadeFolders.clear();
}
