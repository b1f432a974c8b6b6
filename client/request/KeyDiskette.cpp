#include "KeyDiskette.h"

#include <exception>
#include <memory>

#include <QFile>

#include "ActionGuards.h"
#include "AnsiText.h"
#include "CertificateId.h"
#include "Dialog.h"
#include "DisketteRoutines.h"
#include "DriveA.h"
#include "MessageFormat.h"
#include "NoReplaceMove.h"
#include "Prompts.h"
#include "RSAMedia.h"
#include "Request.h"
#include "StringTable.h"
#include "UsersData.h"
#include "Wipe.h"

namespace {

enum : int {
    sKeyDisketteTitle = 65160,
    sKeyDisketteFilter = 65161,
    sNotSignedYet = 65186,
    sWrongCurrentPassword = 65187,
    sTooManyAttempts = 65188,
    sKeyFileNotObtained = 65202,
    sKeyDisketteFailed = 65207,
};

bool IsKeyFileExtension(const std::string& extension)
{
    if (extension.size() != 4 || extension[0] != '.')
        return false;
    const char* const wanted = "PRI";
    for (std::size_t i = 1; i < 4; ++i) {
        char c = extension[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != wanted[i - 1])
            return false;
    }
    return true;
}

}  // namespace

std::string ProposedKeyFileName(const std::string& certificateName)
{
    std::string name = certificateName;
    for (char& c : name) {
        if (c == '/')
            c = '-';
    }
    // The name is the data files' Windows-1252; a file name is the file
    // system's own encoding.
    return DriveFolder() + QFile::encodeName(FromAnsi(name)).toStdString() + ".PRI";
}

std::string KeyFileTarget(const std::string& chosen)
{
    const std::size_t slash = chosen.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.find_last_of('.');
    const std::string extension = dot == std::string::npos || dot < nameStart ? "" : chosen.substr(dot);
    return IsKeyFileExtension(extension) ? chosen : chosen + ".PRI";
}

void TKeyDiskette::FileDiskExecute()
{
    TRequestWorkspace& ws = FWorkspace;
    const std::string id = ws.SelectedId();
    if (id.empty() || ws.CurrentStorage() == nullptr)
        return;
    if (!ws.CurrentStorage()->ReadBoolean(id, "Signed", false)) {
        ShowMessage(LoadStr(sNotSignedYet));
        return;
    }

    TUsersData& users = ws.Users();
    const int active = users.ActiveIndex();
    TRequestFile* storage = users.GetStorage(active);
    if (storage == nullptr)
        return;
    ws.SetCurrentStorage(storage);
    ws.ShowView(active);
    // The id names the key file on the diskette; one of another form is a
    // damaged storage file, stopped before the diskette is cleared.
    CheckCertificateId(*storage, id);

    if (!PrepareBlankDiskette(ws.Dlg(), [&ws] { ws.ProcessMessages(); }))
        return;

    TSaveDialog& save = ws.SaveFile();
    save.Title = LoadStr(sKeyDisketteTitle);
    save.Filter = LoadStr(sKeyDisketteFilter);
    save.FileName = ProposedKeyFileName(storage->ReadString(id, "Name", ""));
    if (!ws.ExecuteFileDialog(save))
        return;
    // A drive text that names no file on the diskette gives no target, and
    // the move below fails like one refused.
    const std::string chosen = LocalPath(save.FileName);
    const std::string target = chosen.empty() ? "" : KeyFileTarget(chosen);

    ws.ProcessMessages();
    TBusyCursor busy(ws);
    std::string path;
    busy.Set(true);
    try {
        path = ExtractKeyFile(*storage, id, "A:\\");
    } catch (const EInvalidCertificateId&) {
        throw;
    } catch (const std::exception&) {
        path.clear();
    }
    busy.Set(false);
    if (path.empty()) {
        ShowMessage(FillPlaceholders(LoadStr(sKeyFileNotObtained), {id}));
        return;
    }

    // Never over another file: the user's own file of that name stays, and
    // this copy of the key goes.
    if (target.empty() || MoveFileNoReplace(path, target, [](const std::string& copy) { WipeFile(copy); }) != 0) {
        TPendingFailure failedWipe;
        TTemporaryKeyFile(path).Discard(failedWipe);
        ShowMessage(LoadStr(sKeyDisketteFailed));
        failedWipe.Raise();
        return;
    }

    // From here on the key file is at target. A failure of the kit is not
    // handled here: the file stays there under its old password and the
    // failure reaches the general error display, the dialog, the medium and
    // the cursor released on the way.
    std::unique_ptr<TChangePasswordPrompt> password = ws.NewChangePasswordPrompt();
    if (password->Execute() != mrOk) {
        password.reset();
        WipeFile(target);
        return;
    }

    ws.ProcessMessages();
    auto media = std::make_unique<TRSAMedia>(target);
    media->Open();
    int attempts = 1;
    busy.Set(true);
    bool changed = media->ChangePassword(password->Password(), password->NewPassword());
    busy.Set(false);
    while (!changed && attempts < MaxPasswordAttempts) {
        ShowMessage(LoadStr(sWrongCurrentPassword));
        password.reset();
        password = ws.NewChangePasswordPrompt();
        if (password->Execute() != mrOk) {
            password.reset();
            media.reset();
            WipeFile(target);
            return;
        }
        ws.ProcessMessages();
        ++attempts;
        busy.Set(true);
        changed = media->ChangePassword(password->Password(), password->NewPassword());
        busy.Set(false);
    }
    password.reset();
    media->Close();
    media.reset();

    if (changed) {
        ws.RemoveCertificate(id);
        return;
    }
    ShowMessage(LoadStr(sTooManyAttempts));
    busy.Set(true);
    WipeFile(target);
}
