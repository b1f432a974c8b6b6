#include "CurrentPasswordPrompt.h"

#include <QPointer>

#include "KeyFilePwd.h"

namespace {

class TKeyFilePasswordPrompt : public TCurrentPasswordPrompt {
public:
    explicit TKeyFilePasswordPrompt(QWidget* owner) : FDialog(new TFrmPwd(owner)) {}
    ~TKeyFilePasswordPrompt() override { delete FDialog; }
    TKeyFilePasswordPrompt(const TKeyFilePasswordPrompt&) = delete;
    TKeyFilePasswordPrompt& operator=(const TKeyFilePasswordPrompt&) = delete;

    int Execute() override { return FDialog->Execute(0); }
    const char* Password() const override { return FDialog ? FDialog->GetPassword().data() : ""; }

private:
    // Freed here, not by its owner, so that its blocks are zeroed as soon
    // as the password has been used.
    QPointer<TFrmPwd> FDialog;
};

}  // namespace

std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner)
{
    return std::make_unique<TKeyFilePasswordPrompt>(owner);
}
