// The backup window "Cópia de Segurança": on "Copiar" the user chooses an
// archive and backs up the client's data files into it, on "Restaurar" the
// user chooses an archive and restores it into the program folder, after
// which the client restarts. The work is done by BackupSteps.h; the window
// holds the widgets and shows the steps' state.
#pragma once

#include <memory>

#include <QDialog>

#include "BackupSteps.h"
#include "WaitCursor.h"
#include "BackupWorkspace.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QToolButton;

class TFrmBackup : public QDialog, private TBackupScreen {
    Q_OBJECT

public:
    explicit TFrmBackup(std::unique_ptr<TBackupWorkspace> workspace, QWidget* parent = nullptr);
    ~TFrmBackup() override;

    QTabBar* TabControl1 = nullptr;
    QLabel* lblBackupName = nullptr;
    QLineEdit* edtBackupName = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* edtBackupPath = nullptr;
    QToolButton* BtnProcura = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblComment = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;

    TBackupSteps& Steps() { return FSteps; }
    TBackupFile& BackupFile1() { return FSteps.BackupFile1; }

    // Shows the window modally; the modal result, mrCancel when it was cancelled.
    int ShowModal();

public slots:
    void TabControl1Change(int index);
    void BtnProcuraClick();
    void ButtonOKClick();
    void ButtonCancelClick();

protected:
    // Cancel closes the window only once the operation that is running has
    // returned.
    void reject() override;
    // Esc presses Cancelar; Return on "..." presses "...".
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    void CloseIfAsked();

    void StateChanged() override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;
    QWidget* DialogOwner() override { return this; }

    std::unique_ptr<TBackupWorkspace> FWorkspace;
    TBackupSteps FSteps;
    bool FCloseAsked = false;
    TWaitCursor FCursor;  // while a step runs
};

// The instance that the main routine makes at start and never shows.
extern TFrmBackup* FrmBackup;
