// The names of the volumes of one backup. Each volume is written whole under
// a temporary name first (TArchiveOutput); this decides when it takes its
// own name, so that the volumes of two backups never make one chain, and a
// backup that does not complete leaves the earlier archive of its name.
//
// Where every volume lies in one folder on one medium, no volume takes its
// name before the last one is whole. A medium that may be changed at the
// prompt for the next volume (a removable one) gets each volume under its
// name before that prompt; the files it replaces are kept aside until the
// backup ends, and while the medium stays the same one a backup that does
// not complete puts them back. Either way a volume of an earlier archive
// that would follow the new one in the chain is moved aside first, and a
// completed backup leaves, on its last medium, exactly its own chain.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class TVolumeChain {
public:
    TVolumeChain(std::string archiveName, bool removable);
    // Abandon, unless the chain is complete.
    ~TVolumeChain();
    TVolumeChain(const TVolumeChain&) = delete;
    TVolumeChain& operator=(const TVolumeChain&) = delete;

    // The volume, whole on the disk under its temporary name.
    void Add(int volume, const std::string& temporaryPath);
    // Before the next volume is asked for. Raises EWriteError.
    void BeforeChange();
    // Once the next volume was asked for and confirmed.
    void AfterChange();
    // The last volume was added: the chain takes its names and the volumes
    // of an earlier archive beyond it go. Raises EWriteError.
    void Complete();
    // The backup does not complete: its temporary volumes go and, where the
    // medium is the one they went to, the files it replaced come back.
    void Abandon();

private:
    struct TIdentity {
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        struct timespec Modified {};
        bool operator==(const TIdentity& other) const;
    };

    std::string Name(int volume) const;
    void Place(bool last);
    void MoveAside(const std::string& path, bool keepName);
    bool OnSameMedium() const;
    static bool IdentityOf(const std::string& path, TIdentity& identity);
    static bool IsVolume(const std::string& path);

    std::string FArchive;
    std::string FFolder;
    bool FRemovable;
    bool FComplete = false;
    std::vector<std::pair<int, std::string>> FPending;  // volume, temporary path
    // On the present medium: the volumes that took their names, and the
    // files moved aside for them (their path, their second name).
    std::vector<std::pair<int, TIdentity>> FPlaced;
    std::vector<std::pair<std::string, std::string>> FAside;
    TIdentity FFolderIdentity;
};
