// The program's own message box: an icon for the kind of message, the text
// wrapped at 200 pixels, a column of captioned glyph buttons from a preset,
// and optionally a check box. Callers set the preset before every call and
// compare the modal result with the standard ones (mrOk, mrYes, ...).
#pragma once

#include <string>

#include <QDialog>
#include <QObject>

#include "Classes.h"
#include "ModalResult.h"

class QCheckBox;
class QFontMetrics;
class QPushButton;
class QWidget;

enum TDialogButtons : int { dtOK, dtYesNo, dtYesNoCancel, dtOKCancel, dtAbortRetryIgnore, dtYesNoAll };

// The order is the index of the icon.
enum TDialogType : int { mtWarning, mtError, mtInformation, mtConfirmation };

// The button kinds, in the order in which the buttons stand.
enum TButtonKind : int { bkYes, bkNo, bkOK, bkCancel, bkAbort, bkRetry, bkIgnore, bkAll, bkNoToAll, bkYesToAll, bkHelp };
inline constexpr int kButtonKindCount = 11;

// Set of button kinds, one bit per kind.
using TButtonSet = unsigned;

struct TButtonInfo {
    const char* Name;   // component name
    int CaptionId;      // string table
    int ModalResult;    // mrNone: the button does not close the box
};
const TButtonInfo& ButtonInfo(TButtonKind kind);

TButtonSet PresetButtons(TDialogButtons preset);
// Enter presses this one: OK when present, else Yes, else Retry. -1 for none.
int DefaultButtonKind(TButtonSet buttons);
// Escape presses this one: Cancel when present, else No, else OK, else Abort. -1 for none.
int CancelButtonKind(TButtonSet buttons);

const char* DialogButtonsName(TDialogButtons preset);
const char* DialogTypeName(TDialogType type);

// A rectangle by its edges, as the layout below is written.
struct TEdges {
    int Left, Top, Right, Bottom;
};

class TDialog : public QObject {
    Q_OBJECT

public:
    explicit TDialog(QObject* owner = nullptr);

    std::string Caption;
    TDialogType DialogType = mtWarning;
    bool EnableWarning = true;
    // Lines "Name=Text": a text passed to Execute that is a name here shows that line's text.
    TStringList Messages;
    bool ShowWarningMessage = false;
    std::string WarningMessage;

    TDialogButtons DialogButtons() const { return FDialogButtons; }
    void SetDialogButtons(TDialogButtons preset);
    TButtonSet Buttons() const { return FButtons; }

    int Confirm(const std::string& text);
    int Inform(const std::string& text);
    int Warn(const std::string& text);
    int Execute(const std::string& text);

    // Builds, shows modally and frees the window; the modal result.
    virtual int ShowDialog(const std::string& text);

    // Where the text starts: wrapped at 200 pixels, one line per started 200 pixels.
    static TEdges CalcMessageRect(const std::string& text, const QFontMetrics& metrics);

private:
    TDialogButtons FDialogButtons = dtOK;
    TButtonSet FButtons = 0;
};

// The window of one TDialog call.
class TFrmSimpleDialog : public QDialog {
    Q_OBJECT

public:
    TFrmSimpleDialog(const TDialog& dialog, const std::string& text);

    bool HasCheckBox() const { return FCheckDisable != nullptr; }
    bool CheckBoxTicked() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    // The window's close button.
    void reject() override;

private:
    QCheckBox* FCheckDisable = nullptr;
    QPushButton* FDefaultButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

// The font of the program's dialogs (8-point sans serif at 96 dpi).
QFont DialogFont();

// Makes the pictures of the dialogs, the help and About available.
void LoadDialogResources();
