#include "PasswordPrompt.h"

#include <QPointer>

#include "KeyFilePwd.h"

namespace {

class TProvisionalPasswordPrompt : public TNewPasswordPrompt {
public:
    explicit TProvisionalPasswordPrompt(QWidget* owner) : FDialog(new TFrmPwd(owner)) {}
    ~TProvisionalPasswordPrompt() override { delete FDialog; }
    TProvisionalPasswordPrompt(const TProvisionalPasswordPrompt&) = delete;
    TProvisionalPasswordPrompt& operator=(const TProvisionalPasswordPrompt&) = delete;

    int Execute() override { return FDialog->Execute(1); }
    const char* NewPassword() const override { return FDialog ? FDialog->GetNewPassword().data() : ""; }

private:
    // Freed here, not by its owner, so that its blocks are zeroed as soon
    // as the password has been used.
    QPointer<TFrmPwd> FDialog;
};

}  // namespace

std::unique_ptr<TNewPasswordPrompt> NewProvisionalPasswordPrompt(QWidget* owner)
{
    return std::make_unique<TProvisionalPasswordPrompt>(owner);
}
