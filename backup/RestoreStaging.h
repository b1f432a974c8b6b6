// The files of one restore: each is written beside its target under a hidden
// name of its own, and all of them replace their targets only once the whole
// archive has been read and checked. Until then, and whenever putting them
// in place fails, the files that were there stay as they were.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "Classes.h"

// A staged file open for writing, whose close reports what the system could
// not write after all.
class TStagedStream : public THandleStream {
public:
    using THandleStream::THandleStream;

    // Closes the handle; false (errno set) when the system reports a failure,
    // such as data that could not be written after all.
    bool Close();
};

// What stands on the way from a folder down to a target.
enum class TFolderWay {
    Ready,    // every folder is there
    Missing,  // a folder is not there, or could not be made
    Link,     // a symbolic link, or a step up (".."), stands on the way
};

class TRestoreStaging {
public:
    TRestoreStaging() = default;
    // Whatever was not put in place is removed again.
    ~TRestoreStaging();
    TRestoreStaging(const TRestoreStaging&) = delete;
    TRestoreStaging& operator=(const TRestoreStaging&) = delete;

    // Recover, once for each folder, however its path is spelt.
    void CleanFolder(const std::string& folder);
    // Unless another process is putting files in place there: undoes a
    // restore into the folder that was stopped while it did so, as its
    // journal names them, and then removes whatever a stopped restore left
    // there, wiped. False when a journal stays, the files it names and the
    // leftovers (which may be the old files) left as they are, also while
    // another process holds the folder; then the reason, naming the journal
    // and the file in the way, goes to failure when one is given.
    static bool Recover(const std::string& folder, std::string* failure = nullptr);
    // Creates the missing folders above target; those made here are removed
    // again unless the restore is put in place. Below root (a folder that
    // target lies in; "" for none), each folder is opened from the one above
    // it and no symbolic link is followed: a link on the way is reported
    // before anything is made.
    TFolderWay MakeFolders(const std::string& target, const std::string& root = {});
    // The way from root down to the folder of target, as MakeFolders finds
    // it, without making anything.
    static TFolderWay LookAtFolders(const std::string& target, const std::string& root);

    // A new empty file for target, created exclusively with mode 0600 (or
    // the mode of the file it is to replace) and open for writing; it takes
    // the place of a file staged earlier for the same target. Its index goes
    // to index. Raises EFCreateError, also when the target is a folder or
    // its name is one of our own.
    int Stage(const std::string& target, std::size_t& index);
    // The staged file opened again for writing at its end (and for reading,
    // so that the owner may look at what it holds); -1 on failure.
    int OpenAgain(std::size_t index) const;
    int StagedCount() const;

    // Puts every staged file in place, the last staged first, after the data
    // has reached the disk. An existing target is first kept aside under a
    // second name; when a step fails, every target already replaced gets its
    // old file back, and the result is false with the reason. Before the
    // first step, a journal in each folder names every target and its second
    // name, so that a process stopped halfway is undone by the next Recover;
    // once every file is in place the journal says so on the disk before it
    // goes, so that nothing undoes the restore afterwards. Symbolic links at
    // targets are replaced, never followed. A folder that another process
    // holds for a few seconds more fails the commit.
    bool Commit(std::string& reason);
    // The number of targets that the last Commit replaced or created.
    int CommittedCount() const { return FCommitted; }

    // Removes the staged files and the folders made for them.
    void Discard();

private:
    // A folder by its identity on the disk, under the path it was first met by.
    struct TFolder {
        std::string Path;
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    struct TStaged {
        std::size_t Folder = 0;
        std::string Name;
        std::string Path;
        bool Dropped = false;
    };
    struct TReplaced {
        std::size_t Folder = 0;
        std::string Target;
        std::string Staged;
        std::string Aside;  // empty when there was no file at the target
    };

    static bool RecoverLocked(const std::string& folder, std::string& failure);
    // The index of the folder; false when it is not there.
    bool FolderIndex(const std::string& folder, std::size_t& index);
    std::string Target(const TStaged& staged) const;
    bool WriteJournals(const std::vector<TReplaced>& plan, const std::set<std::size_t>& folders, std::string& reason);
    // Each journal says that its restore is complete, or goes; false (errno
    // set) when one can do neither.
    bool CloseJournals();
    void RemoveJournals();
    bool PutBack(std::vector<TReplaced>& replaced);
    void GiveUp(std::vector<TReplaced>& replaced, bool whole);

    std::vector<TFolder> FFolders;
    std::set<std::size_t> FCleanedFolders;
    std::set<std::string> FReadyFolders;  // paths known to be there
    std::vector<TStaged> FStaged;
    std::vector<std::string> FMadeFolders;
    std::vector<std::string> FJournalFolders;  // where Commit wrote a journal
    int FCommitted = 0;
};
