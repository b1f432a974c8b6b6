// The main window's handler of "Cópia de Segurança": the backup window over
// the window's shared state.
#include "MainBackup.h"

#include <QCoreApplication>

#include "Application.h"
#include "BackupWorkspace.h"
#include "FrmBackup.h"
#include "MainCli.h"

namespace {

class TMainBackupWorkspace : public TBackupWorkspace {
public:
    explicit TMainBackupWorkspace(TForm1& form) : FForm(form) {}

    TUsersData* Users() override { return ::Users; }
    std::string ExeDir() override { return FForm.ExeDir; }
    void SetSkipEntitySave(int32_t value) override { FForm.SkipEntitySave = value; }
    void SetRestartFlag(int value) override
    {
        if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance()))
            application->SetTag(value);
    }
    void CloseMainWindow() override { FForm.close(); }

private:
    TForm1& FForm;
};

}  // namespace

std::unique_ptr<TBackupWorkspace> NewMainBackupWorkspace(TForm1& form)
{
    return std::make_unique<TMainBackupWorkspace>(form);
}

void TForm1::FileBackupExecute()
{
    // A window of its own for each use, freed when its modal run ends,
    // however it ends.
    TFrmBackup frmBackup(NewMainBackupWorkspace(*this), this);
    frmBackup.ShowModal();
}
