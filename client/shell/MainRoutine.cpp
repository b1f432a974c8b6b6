#include "MainRoutine.h"

#include "ActionLeftovers.h"
#include "Application.h"
#include "BackupFile.h"
#include "ClientLock.h"
#include "FrmBackup.h"
#include "MainBackup.h"
#include "MainCli.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "PubData.h"
#include "RSAManager.h"
#include "ShellStart.h"

namespace {

// A second client the user starts says so at once; a moment's wait lets a
// client that is just ending go. The client that the restart program brings
// back after a restore starts about four and a half seconds after the one
// that ran the restore began to end; while that one is marked as ending for
// the restart, this is what it may take beyond them.
constexpr std::chrono::milliseconds kClientLockWait{1000};
constexpr std::chrono::milliseconds kRestartLockWait{10000};

constexpr const char* kAnotherClientNotice =
    "Outra c\xF3pia desta aplica\xE7\xE3o j\xE1 est\xE1 em execu\xE7\xE3o com os mesmos arquivos de dados. "
    "Esta c\xF3pia ser\xE1 imediatamente terminada.";

// A save or a key-file action killed halfway left a copy of a data file or
// a temporary key file in the program folder. With the folder held, no
// action of another client can be writing one, so each such name is a
// leftover, and it goes before the main window reads anything.
void ClearKilledActionLeftovers()
{
    RemoveActionLeftovers(ProgramFolder());
}

// The backup window is made here, once, and never shown (the backup action
// makes its own); making it sets the backup window's shared texts.
void CreateBackupWindow()
{
    FrmBackup = new TFrmBackup(NewMainBackupWorkspace(*Form1));
}

}  // namespace

std::string RestartProgramPath()
{
    return ProgramFolder() + "Brontel";
}

int RunMainRoutine(TApplication& application)
{
    application.SetTag(0);
    SetApplicationTitle("Velsora Ambivar");
    application.setApplicationName(QString::fromLatin1("Velsora Ambivar"));

    // Held until the main window, the last to write the data files, is gone.
    TClientLock folderLock(ProgramFolder(), kClientLockWait, kRestartLockWait);
    if (folderLock.Busy()) {
        ShowMessage(kAnotherClientNotice);
        return 0;
    }
    // Only a client that holds the folder may take a name of ours there for
    // a leftover: where no lock can be had at all (a lock file that cannot
    // be made, a file system without locks), another client may be using it.
    if (folderLock.Held())
        ClearKilledActionLeftovers();

    // A restore stopped while it put the data files in place (the client
    // killed, the machine gone down) left some new and some old; the old set
    // comes back before the main window reads any of them. Should that fail,
    // the client must not start on files that may be mixed: the start fails
    // as when the data files cannot be opened, with no data file read or
    // written, and the journal and the old files stay for the next start.
    try {
        UndoInterruptedRestore(ProgramFolder());
    } catch (const std::exception& e) {
        ShowStartupFailure(e);
        return 0;
    }
    Form1 = new TForm1;
    SetKitWindowHandle(Form1);
    PublicData = new TPublicData;
    CreateBackupWindow();
    // Tooltips (the hints of the views and the password edits) are always
    // on in this toolkit; there is no switch to turn.

    if (!Form1->StartupFailed) {
        Form1->show();
        application.exec();
    }

    const std::string restartProgram = RestartProgramPath();
    const std::string workingFolder = ProgramFolder();
    if (application.Tag() == 1) {
        // The client the restart program brings back waits for this one.
        folderLock.MarkEndingForRestart();
        ShellOpen(restartProgram, workingFolder);
    }

    // The main window goes last: its destruction writes the data files,
    // after the restart program has been started.
    delete FrmBackup;
    FrmBackup = nullptr;
    delete PublicData;
    PublicData = nullptr;
    SetKitWindowHandle(nullptr);
    delete Form1;
    Form1 = nullptr;
    return 0;
}
