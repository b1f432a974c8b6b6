// The main window's handlers of the request road: each runs its action over
// the window's shared state through a workspace made for the call.
#include <QAction>

#include "WaitCursor.h"
#include "CurrentPasswordPrompt.h"
#include "FrmContrato.h"
#include "KeyDiskette.h"
#include "MainCli.h"
#include "RequestReceive.h"
#include "RequestSend.h"
#include "RequestWorkspace.h"
#include "UsersData.h"
#include "Views.h"

namespace {

// Same pattern as the entity workspace, for the send, receive and diskette actions: it forwards to
// the globals and the form, and adds the form's file dialogs and the password prompts.
class TMainRequestWorkspace : public TRequestWorkspace {
public:
    explicit TMainRequestWorkspace(TForm1& form) : FForm(form) {}
    TMainRequestWorkspace(const TMainRequestWorkspace&) = delete;
    TMainRequestWorkspace& operator=(const TMainRequestWorkspace&) = delete;

    TUsersData& Users() override { return *::Users; }
    TRequestFile* CurrentStorage() override { return ::CurrentStorage; }
    void SetCurrentStorage(TRequestFile* storage) override { ::CurrentStorage = storage; }
    void ShowView(int position) override { ::CurrentView = ::Views->ShowView(position); }
    // Captions in row order, so index n here is the row SetItemImage takes as index n.
    std::vector<std::string> ItemCaptions() override
    {
        std::vector<std::string> captions;
        if (::CurrentView != nullptr) {
            for (int row = 0; row < ::CurrentView->count(); ++row)
                captions.push_back(::CurrentView->Item(row)->Caption());
        }
        return captions;
    }
    void SetItemImage(int index, int image) override
    {
        // An index outside the rows is ignored, e.g. with 2 rows index 2 does nothing, as does a
        // missing view.
        if (::CurrentView != nullptr && index >= 0 && index < ::CurrentView->count())
            ::CurrentView->Item(index)->SetImageIndex(image);
    }
    std::string SelectedId() override
    {
        const TCustomItem* item = ::CurrentView ? ::CurrentView->Selected() : nullptr;
        return item ? item->Id : std::string();
    }
    void RemoveCertificate(const std::string& id) override
    {
        if (::CurrentView == nullptr)
            return;
        // The selection is tried first, and the rows are walked from 0 only while it does not
        // carry the id. With rows A and C and "C" asked for, the walk stops at row 1. With no
        // match the item ends as the last row, fails the check below, and nothing is removed. Ids
        // compare exactly here.
        TCustomItem* item = ::CurrentView->Selected();
        for (int row = 0; (item == nullptr || item->Id != id) && row < ::CurrentView->count(); ++row)
            item = ::CurrentView->Item(row);
        // confirm is false, so the removal asks nothing more of the user.
        if (item != nullptr && item->Id == id)
            FForm.RemoveCertificate(item, false);
    }

    TDialog& Dlg() override { return *FForm.Dlg; }
    void UpdateTaskPanel() override { FForm.UpdateTaskPanel(); }
    void EnableRequestReceive() override { FForm.RequestReceive->setEnabled(true); }
    void SetActionEnabled(TGovernedAction action, bool enabled) override
    {
        FForm.GovernedAction(action)->setEnabled(enabled);
    }

    TOpenDialog& OpenFile() override { return FForm.OpenFile; }
    TSaveDialog& SaveFile() override { return FForm.SaveFile; }
    // The form's own dialogs, run with the form as parent.
    bool ExecuteFileDialog(TFileDialog& dialog) override { return dialog.Execute(&FForm); }

    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() override
    {
        return ::NewCurrentPasswordPrompt(&FForm);
    }
    std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(const std::string& certificateName) override
    {
        return ::NewCurrentPasswordPrompt(&FForm, certificateName);
    }
    std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt() override
    {
        return ::NewChangePasswordPrompt(&FForm);
    }
    void ShowAgreement() override
    {
        // The cursor is set back to normal before the agreement window opens.
        SetBusyCursor(false);
        // The path is kept in the form's AgreementFile as well as passed to the window.
        FForm.AgreementFile = FForm.ExeDir + "ConvEmpr.rtf";
        ShowAgreementWindow(&FForm, FForm.ExeDir, FForm.AgreementFile, ::CurrentStorage);
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void SetBusyCursor(bool busy) override { FCursor.Set(busy); }

private:
    TForm1& FForm;
    TWaitCursor FCursor;
};

}  // namespace

// Each handler builds a fresh workspace and hands it to a temporary action object for the one
// call.
void TForm1::RequestSendExecute()
{
    TMainRequestWorkspace workspace(*this);
    TRequestSend(workspace).RequestSendExecute();
}

void TForm1::RequestReceiveExecute()
{
    TMainRequestWorkspace workspace(*this);
    TRequestReceive(workspace).RequestReceiveExecute();
}

void TForm1::FileDiskExecute()
{
    TMainRequestWorkspace workspace(*this);
    TKeyDiskette(workspace).FileDiskExecute();
}

void TForm1::FileDealExecute()
{
    // Reached from the task panel's link too, whatever the action's state.
    if (::Users == nullptr || ::Users->ActiveIndex() < 1)
        return;
    // A missing user, or one whose Profile is "04", gets no agreement window.
    const TUserData* user = ::Users->SelectUser(::Users->ActiveIndex());
    if (user == nullptr || user->Profile == "04")
        return;
    // The workspace is made only once the checks pass, and the agreement is shown directly, with
    // no action class.
    TMainRequestWorkspace workspace(*this);
    workspace.ShowAgreement();
}
