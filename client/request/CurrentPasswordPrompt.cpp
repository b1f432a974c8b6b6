/*
 * These prompts ask for a key file's password, and each one owns a single TFrmPwd dialog created
 * on the owner widget. The factory functions choose the dialog's mode: the current password, with
 * or without a certificate name, or a change of password. Callers run Execute and then read the
 * password texts while the prompt still exists.
 */
#include "CurrentPasswordPrompt.h"

#include <optional>

#include <QPointer>

#include "KeyFilePwd.h"

namespace {

class TKeyFilePasswordPrompt : public TCurrentPasswordPrompt {
public:
    TKeyFilePasswordPrompt(QWidget* owner, std::optional<std::string> certificateName)
        : FDialog(new TFrmPwd(owner)), FCertificateName(std::move(certificateName))
    {
    }
    // When the owner has already destroyed the dialog, the QPointer reads null and the delete does
    // nothing.
    ~TKeyFilePasswordPrompt() override { delete FDialog; }
    // Copying is barred because two prompts would both delete the one dialog.
    TKeyFilePasswordPrompt(const TKeyFilePasswordPrompt&) = delete;
    TKeyFilePasswordPrompt& operator=(const TKeyFilePasswordPrompt&) = delete;

    // With a certificate name the dialog is run for that certificate; without one, in its plain
    // current-password mode.
    int Execute() override { return FCertificateName ? FDialog->Execute(0, *FCertificateName) : FDialog->Execute(0); }
    // When the dialog is already gone, an empty text is returned instead of reading through a null
    // pointer.
    const char* Password() const override { return FDialog ? FDialog->GetPassword().data() : ""; }

private:
    // Freed here, not by its owner, so that its blocks are zeroed as soon
    // as the password has been used.
    QPointer<TFrmPwd> FDialog;
    std::optional<std::string> FCertificateName;
};

class TKeyFileChangePasswordPrompt : public TChangePasswordPrompt {
public:
    explicit TKeyFileChangePasswordPrompt(QWidget* owner) : FDialog(new TFrmPwd(owner)) {}
    ~TKeyFileChangePasswordPrompt() override { delete FDialog; }
    TKeyFileChangePasswordPrompt(const TKeyFileChangePasswordPrompt&) = delete;
    TKeyFileChangePasswordPrompt& operator=(const TKeyFileChangePasswordPrompt&) = delete;

    int Execute() override { return FDialog->Execute(2); }
    const char* Password() const override { return FDialog ? FDialog->GetPassword().data() : ""; }
    // The new password comes from the same dialog, with the same empty fallback once it is gone.
    const char* NewPassword() const override { return FDialog ? FDialog->GetNewPassword().data() : ""; }

private:
    QPointer<TFrmPwd> FDialog;
};

}  // namespace

std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner)
{
    // No certificate name is given, so Execute runs the dialog without one.
    return std::make_unique<TKeyFilePasswordPrompt>(owner, std::nullopt);
}

std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner, const std::string& certificateName)
{
    return std::make_unique<TKeyFilePasswordPrompt>(owner, certificateName);
}

std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt(QWidget* owner)
{
    return std::make_unique<TKeyFileChangePasswordPrompt>(owner);
}
