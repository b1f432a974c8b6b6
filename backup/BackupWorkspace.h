// What the backup window needs of the main window: its entity list, whose
// storage files a backup fingerprints and saves first, the program folder
// that a restore writes into, and the three things a restore that returned
// does to it: no data file written at shut-down, the restart flag, and the
// window closed. The main window supplies the real one; tests their own.
#pragma once

#include <cstdint>
#include <string>

class TUsersData;

class TBackupWorkspace {
public:
    virtual ~TBackupWorkspace() = default;

    // The live entities and their storage files; nullptr while there is no
    // entity list (a start-up that failed).
    virtual TUsersData* Users() = 0;
    // The program folder, with its trailing "/".
    virtual std::string ExeDir() = 0;
    // Any value other than 0 makes the main window's shut-down write no
    // data file.
    virtual void SetSkipEntitySave(int32_t value) = 0;
    // 1 starts the restart program once the client has ended.
    virtual void SetRestartFlag(int value) = 0;
    // Ends the message loop, and with it the program.
    virtual void CloseMainWindow() = 0;
};
