// What the entity and certificate actions need of the main window: its
// shared state (the entity file, the entity list, the current storage file
// and view), the few things they change on the window (actions, task panel,
// the active view's items, the cursor) and the modal windows they open. The
// main window supplies the real one; tests supply their own, so the actions
// run without a window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ActionState.h"

class TDialog;
class TRequestFile;
class TUserData;
class TUsersData;

// The entity and request form as the registration actions drive it.
class TEntityForm {
public:
    virtual ~TEntityForm() = default;
    // 1 registers a new entity, 0 edits the active one.
    virtual void SetNewEntityMode(int mode) = 0;
    // The record the form is filled into on OK; it stays its owner's.
    virtual void SetUserData(TUserData* data) = 0;
    // Fills the controls from the record.
    virtual void LoadFromUserData() = 0;
    // Shows the form modally; mrOk when it closed with OK.
    virtual int ShowModal() = 0;
};

// The password dialog in its mode for a key file being made.
class TNewPasswordPrompt {
public:
    virtual ~TNewPasswordPrompt() = default;
    // mrOk when a password was given.
    virtual int Execute() = 0;
    // NUL-terminated; valid until the prompt is freed, which wipes it.
    virtual const char* NewPassword() const = 0;
};

// The key file being made for a new certificate.
class TNewKeyMedium {
public:
    virtual ~TNewKeyMedium() = default;
    // The program folder + the new certificate id + ".PRI".
    virtual std::string KeyFileName() const = 0;
    virtual std::string GenerateSeed() = 0;
    virtual void GenerateKeys(const char* password, const TUserData& user) = 0;
    virtual void Open() = 0;
    virtual std::string GetPublicKey() = 0;
    virtual std::string GetUserInfo() = 0;
    virtual void Close() = 0;
};

// A certificate item of the current view.
struct TCertificateItemInfo {
    std::string Id;
    std::string Caption;
};

class TWorkspace {
public:
    virtual ~TWorkspace() = default;

    virtual TUsersData& Users() = 0;
    virtual TRequestFile& EntityFile() = 0;
    virtual TRequestFile* CurrentStorage() = 0;
    virtual void SetCurrentStorage(TRequestFile* storage) = 0;
    // CurrentView := the view at the position, shown; none below 1.
    virtual void ShowView(int position) = 0;
    virtual void SetViewHint(const std::string& hint) = 0;

    virtual TDialog& Dlg() = 0;
    virtual void RefreshEntities() = 0;
    virtual void UpdateTaskPanel() = 0;
    virtual void SetActionEnabled(TGovernedAction action, bool enabled) = 0;

    // The items of CurrentView.
    virtual std::vector<TCertificateItemInfo> Items() = 0;
    // "" when no item is selected.
    virtual std::string SelectedId() = 0;
    virtual void AddCertificateItem(const std::string& id, const std::string& caption) = 0;
    // Starts the in-place edit of the caption of the last item.
    virtual void EditLastCaption() = 0;
    virtual void EditSelectedCaption() = 0;
    // Deletes the item in one update of the view and arranges the icons again.
    virtual void DeleteItem(const std::string& id) = 0;

    virtual std::unique_ptr<TEntityForm> NewRequestForm() = 0;
    virtual std::unique_ptr<TNewPasswordPrompt> NewPasswordPrompt() = 0;
    virtual std::unique_ptr<TNewKeyMedium> NewKeyMedium() = 0;

    // Lets a dialog that just closed leave the screen.
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};
