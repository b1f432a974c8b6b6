// The backup window's work, apart from its widgets: choosing the archive to
// write or to restore, backing up the client's data files (each storage file
// first gets a fresh fingerprint and is saved), restoring an archive into the
// program folder and what follows a restore, and what the window shows
// meanwhile. Every question goes through the prompt seams, so the steps run
// headless under a test's scripted answers.
#pragma once

#include <memory>
#include <string>

#include "BackupFile.h"
#include "Classes.h"
#include "Prompts.h"

class QWidget;
class TBackupWorkspace;
class TRequestFile;

// The window's unit-level texts, shared by every instance; each instance's
// creation clears and sets them again.
extern std::string RestoreArchive;  // the archive chosen on "Restaurar"
extern std::string BackupArchive;   // the archive chosen with "..."
extern std::string AppDir;          // the program folder, with its "/"

// The archive name as the window completes it: ".bkp" is appended unless
// ".BKP" occurs anywhere in the name's upper-case form.
std::string CompleteArchiveName(const std::string& name);

// Whether an archive path lies on a removable medium, where a backup goes
// into volumes of one diskette each: a path made for drive A: (its first
// character "A" in either case), or one inside the folder of drive A:.
bool IsRemovableArchivePath(const std::string& path);

// The client's data files in the program folder, as a backup takes them:
// ENTITY.DAT, then every STORAGE.*.DAT in name order; hidden files and
// anything but plain files are left out. A folder that cannot be listed, or
// whose listing breaks off, raises EInOutError with the system's reason.
TStringList DataFileList(const std::string& programFolder);

// The name under which the client reads a restored entry: "ENTITY.DAT" for
// an entry named entity.dat and "STORAGE.<n>.DAT" for storage.<n>.dat (n
// decimal digits), in any letter case; "" for every other name, which is not
// restored. Only the data files may come from an archive: a program or a
// library put into the program folder would be run by the restart. A
// restore takes a storage file's name from its entity's record instead
// where that names it in another letter case.
std::string ClientDataFileName(const std::string& fileName);

// What the steps need of the screen.
class TBackupScreen {
public:
    virtual ~TBackupScreen() = default;
    // What the window shows has changed.
    virtual void StateChanged() = 0;
    // Lets pending events run (a repaint, a click on Cancelar).
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // The window over which the file dialogs open; nullptr for none.
    virtual QWidget* DialogOwner() = 0;
};

class TBackupSteps : private TBackupUserInterface {
public:
    // Tab indexes.
    enum : int { tabCopiar = 0, tabRestaurar = 1 };

    TBackupSteps(TBackupWorkspace& workspace, TBackupScreen& screen);
    ~TBackupSteps() override;
    TBackupSteps(const TBackupSteps&) = delete;
    TBackupSteps& operator=(const TBackupSteps&) = delete;

    TBackupFile BackupFile1;
    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;

    // What the window shows. File names are the file system's bytes, the
    // comment is Windows-1252.
    int TabIndex = tabCopiar;
    bool ButtonOKEnabled = false;
    std::string BackupName;  // edtBackupName, always hidden: the archive's title
    std::string BackupPath;  // edtBackupPath; the window writes what the user types
    std::string Comment;     // lblComment
    bool ProgressVisible = true;
    int ProgressPosition = 0;
    std::string FileLabel;   // Label1: the file being stored or restored

    // True while OK's operation runs.
    bool Working() const { return FWorking; }

    void FormCreate();
    // The user has switched to the tab at index.
    void TabControl1Change(int index);
    void BtnProcuraClick();
    // Runs the operation of the tab shown; ignored while one runs. A restore
    // that raises a failure leaves here with it, and nothing follows it.
    void ButtonOKClick();
    // Stops the running operation at its next check.
    void ButtonCancelClick();
    void BackupFile1Progress(const std::string& fileName, TPercentage percent);

private:
    class TBusy;
    class TPromptScope;

    void DoBackup();
    void DoRestore();
    void FingerprintStorageFiles();
    void RestoreFilter(std::string& fileName, bool& doRestore) const;
    void ReadEntityRecords(const std::string& fileName, TStream& stream);
    std::string RecordedStorageName(const std::string& name) const;
    void ShowBusy();
    void Changed();

    // The component's questions and pending events go to the window.
    void ProcessMessages() override;
    bool AskOkCancel(const std::string& text) override;
    void ShowError(const std::string& text) override;

    TBackupWorkspace& FWorkspace;
    TBackupScreen& FScreen;
    bool FWorking = false;
    int FBusyDepth = 0;
    int FPromptDepth = 0;
    bool FCursorBusy = false;
    std::string FRestoreFolder;
    // The entity file the client reads after the running restore: the one
    // restored, or the one there. Its records name the storage files.
    std::unique_ptr<TRequestFile> FEntityRecords;
};
