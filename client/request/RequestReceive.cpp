#include "RequestReceive.h"

#include <memory>

#include "CertificateActions.h"
#include "Dialog.h"
#include "DisketteRoutines.h"
#include "DriveA.h"
#include "Prompts.h"
#include "Request.h"
#include "StringTable.h"
#include "UsersData.h"

namespace {

enum : int {
    sReceiveTitle = 65158,
    sReceiveFilter = 65159,
    sInvalidReply = 65204,
};

}  // namespace

void TRequestReceive::RequestReceiveExecute()
{
    TRequestWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    // Reached from the task panel's link too, whatever the action's state.
    if (users.ActiveIndex() < 1)
        return;
    // A storage file whose references would name key files elsewhere stops
    // the action before anything is asked, probed or written.
    CheckReferencedIds(*users.GetStorage(users.ActiveIndex()));

    if (!PrepareAuthorityDiskette(ws.Dlg(), [&ws] { ws.ProcessMessages(); }))
        return;

    TOpenDialog& open = ws.OpenFile();
    open.Title = LoadStr(sReceiveTitle);
    open.Filter = LoadStr(sReceiveFilter);
    open.InitialDir = DriveFolder();
    if (!ws.ExecuteFileDialog(open))
        return;
    ws.ProcessMessages();

    const std::unique_ptr<TRequestFile> reply = ReadReplyFile(LocalPath(open.FileName));
    if (reply == nullptr || !IsAuthorityReply(*reply)) {
        ShowMessage(LoadStr(sInvalidReply));
        return;
    }

    const int active = users.ActiveIndex();
    TRequestFile* storage = users.GetStorage(active);
    ws.SetCurrentStorage(storage);
    ws.ShowView(active);

    // The first item of that caption shows the signed image, as the list
    // view's own caption search finds it.
    TReplyIntake intake(ws, [&ws](const std::string& name) {
        const std::vector<std::string> captions = ws.ItemCaptions();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            if (SameCaption(captions[i], name)) {
                ws.SetItemImage(static_cast<int>(i), 1);
                break;
            }
        }
    });
    TReplyOutcome outcome = intake.TakeIn(*storage, *reply);
    if (!outcome.Message.empty())
        ShowMessage(outcome.Message);
    outcome.FailedWipe.Raise();
}
