// The main window's handlers of the entity and certificate actions: each runs
// its action over the window's shared state through a workspace made for the
// call.
#include <QAction>

#include "AnsiText.h"
#include "WaitCursor.h"
#include "CertificateActions.h"
#include "EntityActions.h"
#include "MainCli.h"
#include "PasswordPrompt.h"
#include "RequestForm.h"
#include "UsersData.h"
#include "Views.h"
#include "Workspace.h"

namespace {

// Adapter that answers each workspace call from the window's globals (::Users, ::EntityFile,
// ::CurrentStorage, ::CurrentView, ::Views) or from the form it was made with. Apart from the form
// reference and the wait cursor it keeps no state, so a workspace made for a call sees the globals
// as they stand then. Copying is deleted so that one call has one cursor.
class TMainWorkspace : public TWorkspace {
public:
    explicit TMainWorkspace(TForm1& form) : FForm(form) {}
    TMainWorkspace(const TMainWorkspace&) = delete;
    TMainWorkspace& operator=(const TMainWorkspace&) = delete;

    // Dereferences ::Users and ::EntityFile without a check: callers need both set.
    TUsersData& Users() override { return *::Users; }
    TRequestFile& EntityFile() override { return *::EntityFile; }
    TRequestFile* CurrentStorage() override { return ::CurrentStorage; }
    void SetCurrentStorage(TRequestFile* storage) override { ::CurrentStorage = storage; }
    // ::CurrentView becomes whatever TViews::ShowView returns, which is null for a position
    // outside 1..Count; that is why every view method below checks for null.
    void ShowView(int position) override { ::CurrentView = ::Views->ShowView(position); }
    void SetViewHint(const std::string& hint) override
    {
        if (::CurrentView != nullptr)
            ::CurrentView->setToolTip(FromAnsi(hint));
    }

    TDialog& Dlg() override { return *FForm.Dlg; }
    void RefreshEntities() override { FForm.RefreshEntities(); }
    void UpdateTaskPanel() override { FForm.UpdateTaskPanel(); }
    void SetActionEnabled(TGovernedAction action, bool enabled) override
    {
        FForm.GovernedAction(action)->setEnabled(enabled);
    }

    // One entry per row in row order, with the id and caption; empty when no view is current.
    std::vector<TCertificateItemInfo> Items() override
    {
        std::vector<TCertificateItemInfo> items;
        if (::CurrentView != nullptr) {
            for (int row = 0; row < ::CurrentView->count(); ++row) {
                const TCustomItem* item = ::CurrentView->Item(row);
                items.push_back({item->Id, item->Caption()});
            }
        }
        return items;
    }
    std::string SelectedId() override
    {
        // An empty string when there is no current view or it has no selection.
        const TCustomItem* item = ::CurrentView ? ::CurrentView->Selected() : nullptr;
        return item ? item->Id : std::string();
    }
    void AddCertificateItem(const std::string& id, const std::string& caption) override
    {
        FForm.AddCertificateItem(id, caption);
    }
    void EditLastCaption() override
    {
        // The last row, e.g. row 2 when the view holds 3 items; an empty view or none at all does
        // nothing.
        if (::CurrentView != nullptr && ::CurrentView->count() > 0)
            ::CurrentView->EditCaption(::CurrentView->Item(::CurrentView->count() - 1));
    }
    void EditSelectedCaption() override
    {
        if (::CurrentView != nullptr)
            ::CurrentView->EditCaption(::CurrentView->Selected());
    }
    void DeleteItem(const std::string& id) override
    {
        TCustomView* view = ::CurrentView;
        if (view == nullptr)
            return;
        // Repaints stay off while the row is taken, and only the first row whose id matches
        // exactly goes. The loop breaks right after takeItem because the later rows have shifted
        // up.
        view->setUpdatesEnabled(false);
        for (int row = 0; row < view->count(); ++row) {
            if (view->Item(row)->Id == id) {
                delete view->takeItem(row);
                break;
            }
        }
        // Updates come back on and the layout is redone so the removed row's gap closes.
        view->setUpdatesEnabled(true);
        view->doItemsLayout();
    }

    // The form is made with the form as parent and the ::Users pointer; the caller owns it.
    std::unique_ptr<TEntityForm> NewRequestForm() override
    {
        return std::make_unique<TFrmRequest>(&FForm, ::Users);
    }
    std::unique_ptr<TNewPasswordPrompt> NewPasswordPrompt() override { return NewProvisionalPasswordPrompt(&FForm); }
    std::unique_ptr<TNewKeyMedium> NewKeyMedium() override { return NewKitKeyMedium(); }

    void ProcessMessages() override { QCoreApplication::processEvents(); }
    // The cursor object lives only as long as this workspace, which is one handler call.
    void SetBusyCursor(bool busy) override { FCursor.Set(busy); }

private:
    TForm1& FForm;
    TWaitCursor FCursor;
};

}  // namespace

// Each handler builds a workspace on the stack and a temporary actions object over it, then runs
// one method; both are gone when the handler returns.
void TForm1::RequestAddExecute()
{
    TMainWorkspace workspace(*this);
    TEntityActions(workspace).RequestAddExecute();
}

void TForm1::RequestFillExecute()
{
    TMainWorkspace workspace(*this);
    TEntityActions(workspace).RequestFillExecute();
}

void TForm1::RequestRemoveExecute()
{
    TMainWorkspace workspace(*this);
    TEntityActions(workspace).RequestRemoveExecute();
}

// A null user does nothing; otherwise the data comes from the current storage file.
void TForm1::LoadUserDataFromStorage(TUserData* user)
{
    if (user != nullptr)
        ::LoadUserDataFromStorage(::CurrentStorage, *user);
}

bool TForm1::CanAddCertificate()
{
    return ::CanAddCertificate(::CurrentStorage);
}

void TForm1::FileNewExecute()
{
    TMainWorkspace workspace(*this);
    TCertificateActions(workspace).FileNewExecute();
}

void TForm1::FileRenameExecute()
{
    TMainWorkspace workspace(*this);
    TCertificateActions(workspace).FileRenameExecute();
}

// text is in and out: on a failure it is put back to the item's current caption, so the edit is
// undone.
void TForm1::ViewEdited(TCustomView*, TCustomItem* item, std::string& text)
{
    if (item == nullptr)
        return;
    // Called from inside the view's editor, which cannot pass a failure on.
    try {
        TMainWorkspace workspace(*this);
        TCertificateActions(workspace).ViewEdited(item->Id, item->Caption(), text);
    } catch (const EUnscriptedPrompt&) {
        throw;
    } catch (const std::exception& e) {
        text = item->Caption();
        ShowException(e);
    }
}

void TForm1::FileRemoveExecute()
{
    TMainWorkspace workspace(*this);
    TCertificateActions(workspace).FileRemoveExecute();
}

// A null item does nothing; confirm is passed on as given.
void TForm1::RemoveCertificate(TCustomItem* item, bool confirm)
{
    if (item == nullptr)
        return;
    TMainWorkspace workspace(*this);
    TCertificateActions(workspace).RemoveCertificate(item->Id, confirm);
}
