// The modal dialog in which the user types a key file's password, in three
// modes: 0 the current password of a named certificate, 1 a provisional
// password for a key file being made, 2 the current and a new password.
//
// A dialog serves one request: create it, call Execute once, read the
// passwords only after Execute returned 1, then free it. The accepted
// passwords are moved out of the edits into two page-locked 32-byte blocks
// (or, when the system gives no locked memory, two ordinary blocks), each
// holding the password's bytes and a NUL; freeing the dialog zeroes both.
// While prompts are scripted, Execute takes the next scripted answer instead
// of showing the window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QDialog>

#include "PasswordRules.h"

class QLabel;
class QPushButton;
class TLockedBuffer;
class TPasswordEdit;

// Makes the dialog's pictures available; the dialog calls it itself.
void LoadPasswordResources();

class TFrmPwd : public QDialog {
    Q_OBJECT

public:
    static constexpr int BlockSize = 32;

    explicit TFrmPwd(QWidget* owner);
    ~TFrmPwd() override;

    // Returns mrOk after acceptance, mrCancel after Cancel, Escape or the close button.
    int Execute(uint8_t mode);
    int Execute(uint8_t mode, const std::string& certificateName);

    // The whole 32-byte block: the password, then NULs. data() is always
    // NUL-terminated and stays valid until the dialog is freed. Empty in the
    // mode that has no such password (1 for GetPassword, 0 for
    // GetNewPassword). Callers hand data() on as it is, copying nothing.
    std::string_view GetPassword() const;
    std::string_view GetNewPassword() const;

    // Whether the blocks are page-locked (false: the ordinary fallback).
    bool BlocksLocked() const { return FBlocksLocked; }

    // The window itself, as Execute shows it when prompts are not scripted.
    int ShowPasswordWindow();
    // Builds the mode's labels and edits and sets the message and height.
    void BuildControls(uint8_t mode);

    uint8_t Mode = 0;
    std::string CertificateName;
    TRules Rules;

    // Run-time controls; null while not created and after an edit is freed.
    QLabel* LabelPWD = nullptr;
    TPasswordEdit* PWD = nullptr;
    QLabel* LabelNewPWD = nullptr;
    TPasswordEdit* NewPWD = nullptr;
    QLabel* LabelConfirmPWD = nullptr;
    TPasswordEdit* ConfirmPWD = nullptr;

    QLabel* LabelMsg = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;

public slots:
    void ButtonOKClick();
    void ButtonHelpClick();
    void done(int result) override;
    void reject() override;

private:
    TPasswordEdit* MakeEdit(const char* name, int top, QLabel*& label, int caption);
    void MoveEdit(TPasswordEdit* edit, QLabel* label, int top);
    void FreeEdit(TPasswordEdit*& edit);
    void WipeEdits();
    int TakeScriptedAnswer();
    static void StorePassword(char* block, std::string_view password);

    std::unique_ptr<TLockedBuffer> PasswordBuffer;
    std::unique_ptr<TLockedBuffer> NewPasswordBuffer;
    // Used instead of the locked blocks when the system refuses them; zeroed
    // the same way.
    std::array<char, BlockSize> FFallbackPassword{};
    std::array<char, BlockSize> FFallbackNewPassword{};
    char* PasswordBlock = nullptr;
    char* NewPasswordBlock = nullptr;
    bool FBlocksLocked = false;
};
