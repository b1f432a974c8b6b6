// The main window's handlers of the request road: each runs its action over
// the window's shared state through a workspace made for the call.
#include <QAction>
#include <QApplication>
#include <QCursor>

#include "CurrentPasswordPrompt.h"
#include "FrmContrato.h"
#include "MainCli.h"
#include "RequestSend.h"
#include "RequestWorkspace.h"
#include "UsersData.h"

namespace {

class TMainRequestWorkspace : public TRequestWorkspace {
public:
    explicit TMainRequestWorkspace(TForm1& form) : FForm(form) {}
    ~TMainRequestWorkspace() override { SetBusyCursor(false); }
    TMainRequestWorkspace(const TMainRequestWorkspace&) = delete;
    TMainRequestWorkspace& operator=(const TMainRequestWorkspace&) = delete;

    TUsersData& Users() override { return *::Users; }
    TRequestFile* CurrentStorage() override { return ::CurrentStorage; }
    void SetCurrentStorage(TRequestFile* storage) override { ::CurrentStorage = storage; }
    TDialog& Dlg() override { return *FForm.Dlg; }
    void UpdateTaskPanel() override { FForm.UpdateTaskPanel(); }
    void EnableRequestReceive() override { FForm.RequestReceive->setEnabled(true); }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() override
    {
        return ::NewCurrentPasswordPrompt(&FForm);
    }
    void ShowAgreement() override
    {
        SetBusyCursor(false);
        FForm.AgreementFile = FForm.ExeDir + "ConvEmpr.rtf";
        ShowAgreementWindow(&FForm, FForm.ExeDir, FForm.AgreementFile, ::CurrentStorage);
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void SetBusyCursor(bool busy) override
    {
        if (busy == FBusy)
            return;
        FBusy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

private:
    TForm1& FForm;
    bool FBusy = false;
};

}  // namespace

void TForm1::RequestSendExecute()
{
    TMainRequestWorkspace workspace(*this);
    TRequestSend(workspace).RequestSendExecute();
}

void TForm1::FileDealExecute()
{
    // Reached from the task panel's link too, whatever the action's state.
    if (::Users == nullptr || ::Users->ActiveIndex() < 1)
        return;
    const TUserData* user = ::Users->SelectUser(::Users->ActiveIndex());
    if (user == nullptr || user->Profile == "04")
        return;
    TMainRequestWorkspace workspace(*this);
    workspace.ShowAgreement();
}
