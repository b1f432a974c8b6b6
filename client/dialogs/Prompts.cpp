/*
 * Routes every modal prompt either to a real Qt window or, when scripting is on, to a queue of
 * prepared answers held in one process-wide TScript. Test code queues answers with the ScriptNext
 * methods; each scripted prompt builds a TPromptRecord, and TakeAnswer logs it and pops the front
 * answer, which must match the prompt's kind. Answers therefore have to be queued in the exact
 * order the prompts will be raised. Plain messages and error displays are only logged and take no
 * answer. The real path builds a QMessageBox or QFileDialog from the single-byte texts and maps
 * Qt's buttons back to modal results.
 */
#include "Prompts.h"

#include <deque>
#include <variant>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "AnsiText.h"
#include "Application.h"
#include "TrimAndFold.h"

namespace {

// A queued answer for a message box question: the modal result it returns.
struct TResultAnswer {
    int ModalResult;
};
// A queued answer for an open or save dialog; an empty Path stands for the user cancelling.
struct TFileAnswer {
    std::optional<std::string> Path;
};

using TAnswer = std::variant<TResultAnswer, TFileAnswer, TPasswordAnswer>;

// The whole scripting state: the switch, the answers still to be handed out (front first) and
// every prompt raised while scripting was on.
struct TScript {
    bool On = false;
    std::deque<TAnswer> Answers;
    std::vector<TPromptRecord> Log;
};

// A function-local static, so the state exists on first use and is shared by every caller in the
// process.
TScript& Script()
{
    static TScript script;
    return script;
}

const char* KindName(TPromptKind kind)
{
    switch (kind) {
    case TPromptKind::pkMessage: return "message";
    case TPromptKind::pkError: return "error";
    case TPromptKind::pkQuestion: return "question";
    case TPromptKind::pkOpenFile: return "open dialog";
    case TPromptKind::pkSaveFile: return "save dialog";
    case TPromptKind::pkPassword: return "password dialog";
    case TPromptKind::pkWindow: return "window";
    }
    return "prompt";
}

// Takes the next answer, which must be of type T, or raises with what was asked.
template <typename T>
T TakeAnswer(const TPromptRecord& record)
{
    // The prompt is logged before any check, so a prompt that then fails as unscripted still shows
    // up in Log().
    TPrompts::Record(record);
    auto& answers = Script().Answers;
    const std::string what = std::string(KindName(record.Kind)) + " \"" + record.Text + "\"";
    if (answers.empty())
        throw EUnscriptedPrompt("Unscripted " + what);
    // The answer is not popped when its kind is wrong, so it stays at the front of the queue after
    // the exception.
    T* answer = std::get_if<T>(&answers.front());
    if (!answer)
        throw EUnscriptedPrompt("The next scripted answer is for another kind of prompt than the " + what);
    // Moved out before pop_front, because popping destroys the variant that *answer points into.
    T result = std::move(*answer);
    answers.pop_front();
    return result;
}

void WipeString(std::string& s)
{
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead,
    // since the string is cleared right after.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

QString FromFileName(const std::string& s)
{
    // File names are kept as the file system's own bytes, so they go through Qt's file-name codec
    // rather than the Latin-1 conversion used for texts.
    return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
}

std::string ToFileName(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

const char* ButtonsName(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::mbOK: return "mbOK";
    case TMsgButtons::mbOKCancel: return "mbOKCancel";
    case TMsgButtons::mbYesNo: return "mbYesNo";
    case TMsgButtons::mbYesNoCancel: return "mbYesNoCancel";
    case TMsgButtons::mbRetryCancel: return "mbRetryCancel";
    case TMsgButtons::mbAbortRetryIgnore: return "mbAbortRetryIgnore";
    }
    return "";
}

void Split(const std::string& text, char separator, std::vector<std::string>& parts)
{
    parts.clear();
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
}

} // namespace

void TPrompts::SetScripted(bool on)
{
    Script().On = on;
}

bool TPrompts::Scripted()
{
    return Script().On;
}

void TPrompts::Reset()
{
    // Queued passwords are zeroed byte by byte before the deque frees their strings.
    for (auto& answer : Script().Answers) {
        if (auto* p = std::get_if<TPasswordAnswer>(&answer)) {
            WipeString(p->Password);
            WipeString(p->NewPassword);
        }
    }
    Script().Answers.clear();
    Script().Log.clear();
}

void TPrompts::ScriptNextResult(int modalResult)
{
    Script().Answers.push_back(TResultAnswer{modalResult});
}

void TPrompts::ScriptNextFileName(const std::string& path)
{
    Script().Answers.push_back(TFileAnswer{path});
}

void TPrompts::ScriptNextFileCancel()
{
    Script().Answers.push_back(TFileAnswer{std::nullopt});
}

// A scripted password answer always carries mrOk; only ScriptNextPasswordCancel yields mrCancel.
void TPrompts::ScriptNextPassword(const std::string& password, const std::string& newPassword)
{
    Script().Answers.push_back(TPasswordAnswer{mrOk, password, newPassword});
}

void TPrompts::ScriptNextPasswordCancel()
{
    Script().Answers.push_back(TPasswordAnswer{mrCancel, "", ""});
}

std::size_t TPrompts::PendingAnswers()
{
    return Script().Answers.size();
}

const std::vector<TPromptRecord>& TPrompts::Log()
{
    return Script().Log;
}

std::vector<std::string> TPrompts::Texts(TPromptKind kind)
{
    std::vector<std::string> texts;
    for (const auto& record : Script().Log)
        if (record.Kind == kind)
            texts.push_back(record.Text);
    return texts;
}

void TPrompts::Record(const TPromptRecord& record)
{
    Script().Log.push_back(record);
}

int TPrompts::TakeResult(const TPromptRecord& record)
{
    return TakeAnswer<TResultAnswer>(record).ModalResult;
}

std::optional<std::string> TPrompts::TakeFileName(const TPromptRecord& record)
{
    return TakeAnswer<TFileAnswer>(record).Path;
}

TPasswordAnswer TPrompts::TakePassword(int mode, const std::string& certificateName)
{
    // The mode travels as its decimal text in Detail; Caption and Folder stay empty.
    return TakeAnswer<TPasswordAnswer>(
        TPromptRecord{TPromptKind::pkPassword, certificateName, "", std::to_string(mode), ""});
}

void ShowMessage(const std::string& text)
{
    // When scripted, a plain message is only logged; no queued answer is consumed, so tests queue
    // nothing for it.
    if (TPrompts::Scripted()) {
        TPrompts::Record(TPromptRecord{TPromptKind::pkMessage, text, ApplicationTitle(), "", ""});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, FromAnsi(ApplicationTitle()), FromAnsi(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons, TMsgIcon icon)
{
    // The button set goes into Detail by name (for example "mbYesNoCancel"), and the queued modal
    // result is returned as is, without checking that it belongs to that set.
    if (TPrompts::Scripted())
        return TPrompts::TakeResult(TPromptRecord{TPromptKind::pkQuestion, text, caption, ButtonsName(buttons), ""});

    QMessageBox::StandardButtons set;
    switch (buttons) {
    case TMsgButtons::mbOK: set = QMessageBox::Ok; break;
    case TMsgButtons::mbOKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case TMsgButtons::mbYesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case TMsgButtons::mbYesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case TMsgButtons::mbRetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    case TMsgButtons::mbAbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case TMsgIcon::miNone: break;
    case TMsgIcon::miWarning: boxIcon = QMessageBox::Warning; break;
    case TMsgIcon::miError: boxIcon = QMessageBox::Critical; break;
    case TMsgIcon::miInformation: boxIcon = QMessageBox::Information; break;
    case TMsgIcon::miQuestion: boxIcon = QMessageBox::Question; break;
    }
    QMessageBox box(boxIcon, FromAnsi(caption), FromAnsi(text), set);
    box.setTextFormat(Qt::PlainText);
    // Qt's standard button is translated back to the program's modal results.
    switch (box.exec()) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    default: return mrCancel; // closed without a button
    }
}

void ShowException(const std::exception& e)
{
    const std::string text = e.what();
    // Like ShowMessage, a scripted error display is only logged and takes no answer.
    if (TPrompts::Scripted()) {
        TPrompts::Record(TPromptRecord{TPromptKind::pkError, text, ApplicationTitle(), "", ""});
        return;
    }
    QMessageBox box(QMessageBox::Critical, FromAnsi(ApplicationTitle()), FromAnsi(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Converts "Desc|Patterns|Desc|Patterns" into Qt's "Desc (p1 p2);;Desc (p1)". Example: "Text
// (*.txt)|*.txt;*.*|All|*" gives "Text (*.txt *);;All (*)".
std::string QtFileFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    Split(filter, '|', parts);
    std::string result;
    // Parts are taken in pairs; a trailing description with no patterns after it is dropped, and
    // an empty filter yields "".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::vector<std::string> patterns;
        Split(parts[i + 1], ';', patterns);
        std::string list;
        // Each pattern is trimmed of spaces and empty ones between semicolons are skipped, so
        // "*.a; ;*.b" gives "*.a *.b".
        for (auto pattern : patterns) {
            pattern = Trim(pattern, " ");
            if (pattern.empty())
                continue;
            // Names without an extension are files too.
            if (pattern == "*.*")
                pattern.assign(1, '*');
            if (!list.empty())
                list += ' ';
            list += pattern;
        }
        // The description usually names its patterns already; Qt reads the
        // last bracketed group as the patterns, so ours take its place
        // instead of standing beside it.
        std::string description = Trim(parts[i], " ");
        // Only a description ending in ")" loses its last "(...)" group; "Text (*.txt)" becomes
        // "Text", while "Text (old) files" is kept whole.
        if (!description.empty() && description.back() == ')') {
            const std::size_t open = description.rfind('(');
            if (open != std::string::npos)
                description = Trim(description.substr(0, open), " ");
        }
        if (!result.empty())
            result += ";;";
        result += description + " (" + list + ")";
    }
    return result;
}

bool TFileDialog::Execute(QWidget* parent)
{
    const TPromptKind kind = IsSave() ? TPromptKind::pkSaveFile : TPromptKind::pkOpenFile;
    if (TPrompts::Scripted()) {
        // In scripted mode the current FileName, Title, Filter and InitialDir are logged, and a
        // queued name replaces FileName while a queued cancel leaves it untouched.
        const auto path = TPrompts::TakeFileName(TPromptRecord{kind, FileName, Title, Filter, InitialDir});
        if (!path)
            return false;
        FileName = *path;
        return true;
    }

    QFileDialog dialog(parent, FromAnsi(Title));
    // Clearing DontUseNativeDialog lets the platform's own dialog be used.
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    // The overwrite question is left to Qt unless the caller turned OverwritePrompt off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(IsSave() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!Filter.empty())
        dialog.setNameFilters(FromAnsi(QtFileFilter(Filter)).split(QStringLiteral(";;")));
    if (!DefaultExt.empty())
        dialog.setDefaultSuffix(FromAnsi(DefaultExt));
    if (!InitialDir.empty())
        dialog.setDirectory(FromFileName(InitialDir));
    if (!FileName.empty())
        dialog.selectFile(FromFileName(FileName));
    // Cancelling, or accepting with nothing selected, leaves FileName as it was and returns false.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = ToFileName(dialog.selectedFiles().first());
    return true;
}
