// What the request actions need of the main window: its entity list and
// current storage file, the message dialog, the few things they change on the
// window, and the modal windows they open. The main window supplies the real
// one; tests supply their own, so the actions run without a window.
#pragma once

#include <memory>

class TDialog;
class TRequestFile;
class TUsersData;

// The password dialog in its mode for the current password of a key file.
class TCurrentPasswordPrompt {
public:
    virtual ~TCurrentPasswordPrompt() = default;
    // 1 when a password was given.
    virtual int Execute() = 0;
    // NUL-terminated; valid until the prompt is freed, which wipes it.
    virtual const char* Password() const = 0;
};

class TRequestWorkspace {
public:
    virtual ~TRequestWorkspace() = default;

    virtual TUsersData& Users() = 0;
    virtual TRequestFile* CurrentStorage() = 0;
    virtual void SetCurrentStorage(TRequestFile* storage) = 0;

    virtual TDialog& Dlg() = 0;
    virtual void UpdateTaskPanel() = 0;
    virtual void EnableRequestReceive() = 0;

    virtual std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() = 0;
    // The agreement window as "Convênio" opens it once past its profile
    // test: the agreement file's path set, the window shown modally.
    virtual void ShowAgreement() = 0;

    // Lets a dialog that just closed leave the screen.
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};
