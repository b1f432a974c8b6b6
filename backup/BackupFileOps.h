// The file-system calls of the archive component whose failure it must
// handle, behind one seam: tests make the k-th rename or a flush fail, or
// stop a process in the middle of a rename, without a faulty disk.
#pragma once

#include <functional>
#include <string>

// Each member stands for the system call of its name and answers like it:
// 0, or -1 with errno set. An empty member calls the system.
struct TBackupFileOps {
    std::function<int(const std::string& from, const std::string& to)> Rename;
    // fsync of one open file or folder.
    std::function<int(int handle)> Flush;
    // syncfs of the file system that holds the open file or folder.
    std::function<int(int handle)> SyncFileSystem;
    std::function<int(int handle)> Close;
    std::function<int(const std::string& path)> Unlink;
};

// Puts the calls in place for the whole process; TBackupFileOps{} brings
// back the system's.
void SetBackupFileOps(TBackupFileOps ops);

int BackupRename(const std::string& from, const std::string& to);
int BackupFlush(int handle);
// Puts the folder's entries (a new name, a rename) on the device through the
// flush above; false (errno set) when the folder cannot be opened or flushed.
bool BackupFlushFolder(const std::string& folder);
int BackupSyncFileSystem(int handle);
int BackupClose(int handle);
int BackupUnlink(const std::string& path);
