// What the request actions need of the main window: its entity list and
// current storage file, the message dialog, the few things they change on the
// window, and the modal windows they open. The main window supplies the real
// one; tests supply their own, so the actions run without a window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ActionState.h"

class TDialog;
class TFileDialog;
class TOpenDialog;
class TRequestFile;
class TSaveDialog;
class TUsersData;

// The password dialog in its mode for the current password of a key file.
class TCurrentPasswordPrompt {
public:
    virtual ~TCurrentPasswordPrompt() = default;
    // mrOk when a password was given.
    virtual int Execute() = 0;
    // NUL-terminated; valid until the prompt is freed, which wipes it.
    virtual const char* Password() const = 0;
};

// The password dialog in its mode for changing a key file's password: the
// current one and a new one.
class TChangePasswordPrompt {
public:
    virtual ~TChangePasswordPrompt() = default;
    // mrOk when both were given.
    virtual int Execute() = 0;
    // NUL-terminated; valid until the prompt is freed, which wipes them.
    virtual const char* Password() const = 0;
    virtual const char* NewPassword() const = 0;
};

class TRequestWorkspace {
public:
    virtual ~TRequestWorkspace() = default;

    virtual TUsersData& Users() = 0;
    virtual TRequestFile* CurrentStorage() = 0;
    virtual void SetCurrentStorage(TRequestFile* storage) = 0;

    // CurrentView := the view at the position, shown.
    virtual void ShowView(int position) = 0;
    // The captions of CurrentView's items, from the top.
    virtual std::vector<std::string> ItemCaptions() = 0;
    virtual void SetItemImage(int index, int image) = 0;
    // The certificate id of CurrentView's selected item; "" for none.
    virtual std::string SelectedId() = 0;
    // Removes the certificate from CurrentStorage and CurrentView without
    // asking, as "Remover" does once past its question, and saves the file.
    virtual void RemoveCertificate(const std::string& id) = 0;

    virtual TDialog& Dlg() = 0;
    virtual void UpdateTaskPanel() = 0;
    virtual void EnableRequestReceive() = 0;
    virtual void SetActionEnabled(TGovernedAction action, bool enabled) = 0;

    // The main window's open and save dialogs, which keep their settings
    // between uses, and the way to show one over the window.
    virtual TOpenDialog& OpenFile() = 0;
    virtual TSaveDialog& SaveFile() = 0;
    virtual bool ExecuteFileDialog(TFileDialog& dialog) = 0;

    // Mode 0 for the first certificate, as the signed request asks.
    virtual std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt() = 0;
    // Mode 0 naming the certificate whose key file is asked for.
    virtual std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(const std::string& certificateName) = 0;
    virtual std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt() = 0;
    // The agreement window as "Convênio" opens it once past its profile
    // test: the agreement file's path set, the window shown modally.
    virtual void ShowAgreement() = 0;

    // Lets a dialog that just closed leave the screen.
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};
