// Every modal question, file dialog, password prompt and plain message box
// of the client passes through here. Normally the real window is shown; a
// test turns scripting on and queues the answers instead, so the actions run
// headless and every prompt they raise is recorded. A prompt that finds no
// scripted answer fails loudly (EUnscriptedPrompt) instead of blocking.
//
// Texts are single-byte Latin-1, as everywhere in the program; file names are
// the file system's own bytes.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ModalResult.h"
#include "SysUtils.h"

class QWidget;

DECLARE_EXCEPTION(EUnscriptedPrompt, Exception);

enum class TPromptKind { pkMessage, pkError, pkQuestion, pkOpenFile, pkSaveFile, pkPassword, pkWindow };

// One prompt as it was raised while scripting was on.
//   pkMessage:  Text = the message, Caption = the box's caption.
//   pkError:    Text = the failure's text (general error display).
//   pkQuestion: Text = the text shown, Caption, Detail = the button set and,
//               for TDialog, the type ("dtYesNo,mtConfirmation"; "mbYesNoCancel"
//               for MessageBox).
//   pkOpenFile, pkSaveFile: Text = the proposed file name, Caption = title,
//               Detail = the filter, Folder = the initial folder.
//   pkPassword: Text = the certificate name, Detail = the mode ("0", "1", "2").
//   pkWindow:   a modal window that only informs (About); see its unit.
struct TPromptRecord {
    TPromptKind Kind;
    std::string Text;
    std::string Caption;
    std::string Detail;
    std::string Folder;
};

// What a scripted password dialog hands back: ModalResult mrOk with the
// passwords typed, or mrCancel with none.
struct TPasswordAnswer {
    int ModalResult = mrCancel;
    std::string Password;
    std::string NewPassword;
};

class TPrompts {
public:
    static void SetScripted(bool on);
    static bool Scripted();
    // Empties the queue of answers and the log; the scripting switch stays.
    static void Reset();

    // Answers are taken in the order they were queued, each by a prompt of its kind.
    static void ScriptNextResult(int modalResult);
    static void ScriptNextFileName(const std::string& path);
    static void ScriptNextFileCancel();
    static void ScriptNextPassword(const std::string& password, const std::string& newPassword = "");
    static void ScriptNextPasswordCancel();

    static std::size_t PendingAnswers();
    static const std::vector<TPromptRecord>& Log();
    // The Text of every logged prompt of one kind, in order.
    static std::vector<std::string> Texts(TPromptKind kind);

    // For the dialogs themselves: record the prompt and take its answer.
    // Each raises EUnscriptedPrompt when the next answer is missing or of another kind.
    static void Record(const TPromptRecord& record);
    static int TakeResult(const TPromptRecord& record);
    static std::optional<std::string> TakeFileName(const TPromptRecord& record);
    static TPasswordAnswer TakePassword(int mode, const std::string& certificateName);
};

// The plain message box: the text, the application's title as caption, one OK button.
void ShowMessage(const std::string& text);

// The standard message box with its English buttons. Returns the modal result
// of the button pressed (mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo).
enum class TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbRetryCancel, mbAbortRetryIgnore };
enum class TMsgIcon { miNone, miWarning, miError, miInformation, miQuestion };
int MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons, TMsgIcon icon);

// The application's general error display: a message box with the failure's text.
void ShowException(const std::exception& e);

// The open and save dialogs, kept as objects so that each remembers its
// settings and last file name between uses, as the main window's do.
// Filter: pairs "Description|Patterns|..." with patterns separated by ";".
class TFileDialog {
public:
    virtual ~TFileDialog() = default;

    std::string Title;
    std::string Filter;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    // A save dialog asks before it lets an existing file be chosen, unless
    // its caller asks that question itself.
    bool OverwritePrompt = true;

    // True with FileName set to the chosen file; false when cancelled.
    bool Execute(QWidget* parent = nullptr);

protected:
    virtual bool IsSave() const = 0;
};

// Accepts only an existing file in an existing folder.
class TOpenDialog : public TFileDialog {
protected:
    bool IsSave() const override { return false; }
};

// Asks before overwriting; the folder must exist.
class TSaveDialog : public TFileDialog {
protected:
    bool IsSave() const override { return true; }
};

// The filter of a file dialog in the form Qt's dialogs take ("Desc (*.a *.b);;...").
std::string QtFileFilter(const std::string& filter);
