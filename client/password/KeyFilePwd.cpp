/*
 * Runs the password dialog. Execute records the mode and certificate name, then either takes a
 * scripted answer or builds the mode's edits and runs the window modally. On OK, ButtonOKClick
 * checks that the new password matches its confirmation and passes the rules, then copies each
 * edit's text into its block and frees the edit. Whatever closes the window, done wipes the edits
 * that remain. The constructor sets up the two blocks once, locked when possible, and the
 * destructor zeroes them; GetPassword and GetNewPassword only point into them.
 */
#include "KeyFilePwd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "AnsiText.h"
#include "LockedBuffer.h"
#include "Help.h"
#include "PasswordEdit.h"
#include "PubData.h"
#include "Prompts.h"
#include "StringTable.h"
#include "Wipe.h"

namespace {

// String-table identifiers passed to LoadStr and LoadQStr for the captions, prompts and messages.
enum : int {
    sLabelNewPassword = 65264,
    sLabelConfirmation = 65265,
    sPasswordsDiffer = 65286,
    sAskPassword = 65287,
    sAskNewPassword = 65288,
    sAskProvisionalPassword = 65289,
    sPasswordTitle = 65290,
    sButtonOK = 65291,
    sButtonCancel = 65292,
    sButtonHelp = 65293,
    sPasswordHint = 65294,
    sLabelPassword = 65295,
};

// The dialog's design sizes are outer sizes of a framed window; the client
// area is what is left inside a caption bar and the borders.
constexpr int FrameHeight = 27;
// The client width is the same in every mode; only the height changes with the mode.
constexpr int ClientWidth = 343;

}  // namespace

// The pictures are compiled into this static library, which a program takes
// only what it refers to from; without this call the linker leaves them out.
void LoadPasswordResources()
{
    // A function-local static is initialised only once, so however many dialogs are made, the
    // resource is registered a single time.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(password);
        return true;
    }();
    (void)loaded;
}

// Builds the fixed part of the window and the two password blocks; BuildControls adds the edits
// later, so PWD, NewPWD and ConfirmPWD stay null until Execute runs.
TFrmPwd::TFrmPwd(QWidget* owner) : QDialog(owner)
{
    LoadPasswordResources();
    setWindowTitle(LoadQStr(sPasswordTitle));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(QPixmap(":/password/key.png"));
    LabelMsg = new QLabel(this);
    LabelMsg->setObjectName("LabelMsg");
    LabelMsg->setGeometry(48, 8, 194, 77);
    LabelMsg->setWordWrap(true);
    LabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // All three buttons share one column at x 258 and are 75 by 25; tops of 8, 40 and 72 leave 7
    // pixels between them.
    auto makeButton = [this](const char* name, int caption, int top) {
        auto* button = new QPushButton(LoadQStr(caption), this);
        button->setObjectName(name);
        button->setGeometry(258, top, 75, 25);
        return button;
    };
    ButtonOK = makeButton("ButtonOK", sButtonOK, 8);
    ButtonCancel = makeButton("ButtonCancel", sButtonCancel, 40);
    ButtonHelp = makeButton("ButtonHelp", sButtonHelp, 72);
    // Return in an edit presses OK; on a button that has the focus it
    // presses that button, which a dialog's buttons do unless told otherwise.
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &TFrmPwd::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFrmPwd::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFrmPwd::ButtonHelpClick);
    setFixedSize(ClientWidth, 110);

    Mode = 0;
    CertificateName = "gerado em primeiro lugar";
    // ButtonOKClick runs this list in order, starting with the minimum-length rule.
    Rules.Add(MinLengthRule);

    PasswordBuffer = std::make_unique<TLockedBuffer>(BlockSize);
    NewPasswordBuffer = std::make_unique<TLockedBuffer>(BlockSize);
    // If any allocation or lock throws, both pointers move to the fallback arrays, even a block
    // that was already locked, so both blocks are always of one kind and FBlocksLocked describes
    // both.
    try {
        PasswordBlock = static_cast<char*>(PasswordBuffer->Alloc());
        PasswordBuffer->Lock();
        NewPasswordBlock = static_cast<char*>(NewPasswordBuffer->Alloc());
        NewPasswordBuffer->Lock();
        // Zeroing the whole block first means a password copied in later is followed by NULs up to
        // the end, which the full-block view of GetPassword relies on.
        std::memset(PasswordBlock, 0, BlockSize);
        std::memset(NewPasswordBlock, 0, BlockSize);
        FBlocksLocked = true;
    } catch (const Exception&) {
        // No locked memory: the passwords still leave the edits, into
        // ordinary blocks that are zeroed just the same.
        PasswordBlock = FFallbackPassword.data();
        // The fallback arrays are value-initialised, so they start zeroed without a memset.
        NewPasswordBlock = FFallbackNewPassword.data();
        FBlocksLocked = false;
    }
}

TFrmPwd::~TFrmPwd()
{
    // All four regions are cleared whichever pair is in use; each is BlockSize bytes long.
    WipeEdits();
    WipeMemory(PasswordBlock, BlockSize);
    WipeMemory(NewPasswordBlock, BlockSize);
    WipeMemory(FFallbackPassword.data(), BlockSize);
    WipeMemory(FFallbackNewPassword.data(), BlockSize);
    PasswordBlock = nullptr;
    NewPasswordBlock = nullptr;
    // Each buffer unlocks and releases itself, failures included.
    PasswordBuffer.reset();
    NewPasswordBuffer.reset();
}

int TFrmPwd::Execute(uint8_t mode, const std::string& certificateName)
{
    CertificateName = certificateName;
    return Execute(mode);
}

int TFrmPwd::Execute(uint8_t mode)
{
    Mode = mode;
    // When prompts are scripted, no window and no edits are built, and the answer goes straight
    // into the blocks.
    if (TPrompts::Scripted())
        return TakeScriptedAnswer();
    BuildControls(mode);
    return ShowPasswordWindow();
}

int TFrmPwd::ShowPasswordWindow()
{
    return exec();
}

TPasswordEdit* TFrmPwd::MakeEdit(const char* name, int top, QLabel*& label, int caption)
{
    auto* edit = new TPasswordEdit(this);
    edit->setObjectName(name);
    edit->setToolTip(LoadQStr(sPasswordHint));
    edit->setGeometry(131, top, 115, 21);
    label = new QLabel(LoadQStr(caption), this);
    label->setObjectName(QString("Label") + name);
    label->adjustSize();
    label->move(48, top);
    edit->show();
    label->show();
    return edit;
}

void TFrmPwd::MoveEdit(TPasswordEdit* edit, QLabel* label, int top)
{
    edit->move(131, top);
    label->move(48, top);
}

// Heights here include FrameHeight and become client heights at the end. Mode 0 ends at 150
// (client 123) and mode 2 at 210 (client 183). Mode 1 ends at 180 (client 153) once its two edits
// move up to rows 93 and 122. Any other mode keeps 137, a client height of 110.
void TFrmPwd::BuildControls(uint8_t mode)
{
    Mode = mode;
    int height = 110 + FrameHeight;
    if (mode == 0 || mode == 2) {
        PWD = MakeEdit("PWD", 93, LabelPWD, sLabelPassword);
        height = 150;
    }
    if (mode == 1 || mode == 2) {
        NewPWD = MakeEdit("NewPWD", 122, LabelNewPWD, sLabelNewPassword);
        height = 180;
        ConfirmPWD = MakeEdit("ConfirmPWD", 152, LabelConfirmPWD, sLabelConfirmation);
        height = 210;
    }
    // The edits come before the buttons in tab order.
    QWidget* previous = nullptr;
    // Null entries are skipped, so in mode 1 the tab chain runs NewPWD, ConfirmPWD, OK, Cancel,
    // Help.
    for (QWidget* w : std::initializer_list<QWidget*>{PWD, NewPWD, ConfirmPWD, ButtonOK, ButtonCancel, ButtonHelp}) {
        if (w == nullptr)
            continue;
        if (previous != nullptr)
            setTabOrder(previous, w);
        previous = w;
    }

    char message[1024];
    if (mode == 0) {
        // The prompt is a format that takes the certificate name and then the two length limits, 8
        // and 16.
        std::snprintf(message, sizeof message, LoadStr(sAskPassword).c_str(), CertificateName.c_str(),
                      MinPasswordLength, MaxPasswordLength);
        LabelMsg->setText(FromAnsi(message));
    } else if (mode == 1) {
        MoveEdit(NewPWD, LabelNewPWD, 93);
        MoveEdit(ConfirmPWD, LabelConfirmPWD, 122);
        height = 180;
        std::snprintf(message, sizeof message, LoadStr(sAskProvisionalPassword).c_str(), MinPasswordLength,
                      MaxPasswordLength);
        LabelMsg->setText(FromAnsi(message));
    } else if (mode == 2) {
        LabelMsg->setText(LoadQStr(sAskNewPassword));
    }
    // The box was sized for a narrower font than the desktop's; a message that
    // needs more lines pushes the edits and the window down instead of being cut.
    const int extra = std::max(0, LabelMsg->heightForWidth(LabelMsg->width()) - LabelMsg->height());
    if (extra > 0) {
        LabelMsg->resize(LabelMsg->width(), LabelMsg->height() + extra);
        const std::pair<TPasswordEdit*, QLabel*> rows[] = {
            {PWD, LabelPWD}, {NewPWD, LabelNewPWD}, {ConfirmPWD, LabelConfirmPWD}};
        for (const auto& [edit, label] : rows) {
            if (edit != nullptr)
                MoveEdit(edit, label, edit->y() + extra);
        }
        height += extra;
    }
    setFixedSize(ClientWidth, height - FrameHeight);
    // Focus goes to the mode's first edit: PWD in modes 0 and 2, NewPWD in mode 1.
    if (QWidget* first = PWD != nullptr ? static_cast<QWidget*>(PWD) : NewPWD)
        first->setFocus();
}

void TFrmPwd::ButtonOKClick()
{
    if (Mode == 1 || Mode == 2) {
        if (NewPWD == nullptr || ConfirmPWD == nullptr)
            return;
        // A mismatch clears both new-password edits and keeps the dialog open for another try.
        if (NewPWD->text().compare(ConfirmPWD->text(), Qt::CaseInsensitive) != 0) {
            NewPWD->Wipe();
            ConfirmPWD->Wipe();
            ShowMessage(LoadStr(sPasswordsDiffer));
            NewPWD->setFocus();
            return;
        }
        // One byte over the longest password leaves room for the NUL that CopyTo always writes, so
        // up to 16 characters reach the rules.
        char candidate[MaxPasswordLength + 1];
        const std::size_t length = NewPWD->CopyTo(candidate, sizeof candidate);
        bool passed = true;
        // The loop stops at the first rule that refuses; that rule has already left its text in
        // RuleMessage, which is shown below.
        for (int i = 0; i < Rules.Count() && passed; ++i)
            passed = Rules.Get(i)(std::string_view(candidate, length));
        // The copy is wiped before its verdict is acted on, so neither path leaves it on the
        // stack.
        WipeMemory(candidate, sizeof candidate);
        if (!passed) {
            // After a refusal, every edit is emptied, including the current password in mode 2.
            WipeEdits();
            ShowMessage(RuleMessage);
            if (PWD != nullptr)
                PWD->setFocus();
            else
                NewPWD->setFocus();
            return;
        }
    }
    if ((Mode == 0 || Mode == 2) && PWD != nullptr) {
        PWD->CopyTo(PasswordBlock, BlockSize);
        // FreeEdit nulls the member, so the WipeEdits in done skips an edit already cleared here.
        FreeEdit(PWD);
    }
    if ((Mode == 1 || Mode == 2) && NewPWD != nullptr) {
        NewPWD->CopyTo(NewPasswordBlock, BlockSize);
        FreeEdit(NewPWD);
    }
    // ConfirmPWD is passed in every mode; FreeEdit returns at once when it is null, as in mode 0.
    FreeEdit(ConfirmPWD);
    done(mrOk);
}

void TFrmPwd::ButtonHelpClick()
{
    if (PublicData == nullptr)
        return;
    PublicData->HelpWin->SetCurrentTopic("pwd.htm");
    PublicData->HelpWin->Show();
}

void TFrmPwd::done(int result)
{
    // Whatever closes the window, no password stays behind in an edit.
    WipeEdits();
    QDialog::done(result);
}

void TFrmPwd::reject()
{
    // Cancel, Escape and the close button all end here, so Execute returns mrCancel for each.
    done(mrCancel);
}

void TFrmPwd::FreeEdit(TPasswordEdit*& edit)
{
    if (edit == nullptr)
        return;
    edit->Wipe();
    edit->hide();
    // The edit may be the one whose Enter key is being handled right now.
    edit->deleteLater();
    edit = nullptr;
}

void TFrmPwd::WipeEdits()
{
    for (TPasswordEdit* edit : {PWD, NewPWD, ConfirmPWD}) {
        if (edit != nullptr)
            edit->Wipe();
    }
}

void TFrmPwd::StorePassword(char* block, std::string_view password)
{
    // Longer input is cut to 16 bytes, and block[n] is at most index 16, well inside the 32-byte
    // block. Example: a 20-character answer keeps its first 16 characters and a NUL.
    const std::size_t n = std::min(password.size(), static_cast<std::size_t>(MaxPasswordLength));
    std::memcpy(block, password.data(), n);
    block[n] = '\0';
}

int TFrmPwd::TakeScriptedAnswer()
{
    TPasswordAnswer answer = TPrompts::TakePassword(Mode, CertificateName);
    // Only an accepted answer touches the blocks; either way, both answer strings are zeroed
    // before returning.
    if (answer.ModalResult == mrOk) {
        if (Mode == 0 || Mode == 2)
            StorePassword(PasswordBlock, answer.Password);
        if (Mode == 1 || Mode == 2)
            StorePassword(NewPasswordBlock, answer.NewPassword);
    }
    WipeMemory(answer.Password.data(), static_cast<int32_t>(answer.Password.size()));
    WipeMemory(answer.NewPassword.data(), static_cast<int32_t>(answer.NewPassword.size()));
    return answer.ModalResult == mrOk ? mrOk : mrCancel;
}

std::string_view TFrmPwd::GetPassword() const
{
    if (Mode == 1 || PasswordBlock == nullptr)
        return std::string_view("", 0);
    // The view spans all 32 bytes, so size() is always BlockSize and the password ends at its
    // first NUL.
    return std::string_view(PasswordBlock, BlockSize);
}

std::string_view TFrmPwd::GetNewPassword() const
{
    if (Mode == 0 || NewPasswordBlock == nullptr)
        return std::string_view("", 0);
    return std::string_view(NewPasswordBlock, BlockSize);
}
