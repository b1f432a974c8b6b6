#include "MainRoutine.h"

#include "Application.h"
#include "FrmBackup.h"
#include "MainBackup.h"
#include "MainCli.h"
#include "ProgramFolder.h"
#include "PubData.h"
#include "RSAManager.h"
#include "ShellStart.h"

namespace {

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
    if (application.Tag() == 1)
        ShellOpen(restartProgram, workingFolder);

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
