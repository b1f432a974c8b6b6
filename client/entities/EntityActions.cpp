#include "EntityActions.h"

#include <exception>
#include <memory>

#include "Dialog.h"
#include "Prompts.h"
#include "Request.h"
#include "StringTable.h"
#include "UserData.h"
#include "UsersData.h"
#include "Workspace.h"

const char* const RequestKeys[11] = {"Profile", "Tipo_Inscricao", "Inscricao", "Razao",    "Endereco", "Bairro",
                                     "Cidade",  "UF",             "CEP",       "Telefone", "Email"};

namespace {

enum : int { sConfirmEntityRemoval = 65211 };

// The text between the entry's first "(" and its first ")".
std::string EntryInscricao(const std::string& entryText)
{
    const std::size_t open = entryText.find('(');
    const std::size_t close = entryText.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return entryText.substr(open + 1, close - open - 1);
}

const std::string* RequestField(const TUserData& user, int key)
{
    const std::string* fields[11] = {&user.Profile, &user.Tipo_Inscricao, &user.Inscricao, &user.Razao,
                                     &user.Endereco, &user.Bairro,        &user.Cidade,    &user.UF,
                                     &user.CEP,      &user.Telefone,      &user.Email};
    return fields[key];
}

void WriteRequestKeys(const TUserData& user, TRequestFile& file, const std::string& section)
{
    for (int key = 0; key < 11; ++key)
        file.WriteString(section, RequestKeys[key], *RequestField(user, key));
}

// The form goes and the entity file is saved however the action ends; a
// failure keeps going to the general error display, and what was saved
// before it stays on disk.
template <typename Body>
void RunWithForm(TWorkspace& workspace, std::unique_ptr<TEntityForm>& form, Body body)
{
    try {
        body();
    } catch (...) {
        form.reset();
        try {
            workspace.EntityFile().SaveToDisk();
        } catch (const std::exception&) {
            // The first failure is the one the user needs to see.
        }
        throw;
    }
    form.reset();
    workspace.EntityFile().SaveToDisk();
}

}  // namespace

void StoreRequestData(const TUserData& user, TRequestFile& storage)
{
    storage.WriteBoolean("General", "Request", true);
    WriteRequestKeys(user, storage, "Request");
    storage.RemoveSection("Resp");
    if (user.Responsaveis) {
        const TStringList& list = *user.Responsaveis;
        const std::size_t pairs = list.size() / 2;
        for (std::size_t k = 1; k <= pairs; ++k) {
            storage.WriteString("Resp", "Resp" + std::to_string(k), list[2 * k - 2]);
            storage.WriteString("Resp", "Cpf" + std::to_string(k), list[2 * k - 1]);
        }
        storage.WriteString("Resp", "RespCount", std::to_string(pairs));
    }
    storage.SaveToDisk();
}

void StoreEntityRecord(const TUserData& user, TRequestFile& entityFile, const std::string& section)
{
    WriteRequestKeys(user, entityFile, section);
}

void LoadUserDataFromStorage(const TRequestFile* storage, TUserData& user)
{
    if (storage == nullptr)
        return;
    user.SetProfile(storage->ReadString("Request", "Profile", ""));
    user.SetTipoInscricao(storage->ReadString("Request", "Tipo_Inscricao", ""));
    user.SetInscricao(storage->ReadString("Request", "Inscricao", ""));
    user.Razao = storage->ReadString("Request", "Razao", "");
    user.Endereco = storage->ReadString("Request", "Endereco", "");
    user.Bairro = storage->ReadString("Request", "Bairro", "");
    user.Cidade = storage->ReadString("Request", "Cidade", "");
    user.UF = storage->ReadString("Request", "UF", "");
    user.CEP = storage->ReadString("Request", "CEP", "");
    user.Telefone = storage->ReadString("Request", "Telefone", "");
    user.Email = storage->ReadString("Request", "Email", "");

    if (!user.Responsaveis)
        user.Responsaveis = std::make_unique<TStringList>();
    user.Responsaveis->clear();
    AppendResponsaveis(*storage, *user.Responsaveis);
}

std::string EntityBoxEntry(int position, const TUserData& user)
{
    return std::to_string(position) + " - " + user.Razao + " (" + user.Inscricao + ")";
}

TUserData* SelectEntityOfEntry(TUsersData& users, int entry, const std::string& entryText)
{
    // The number alone would make the last of two entities that share it
    // active whichever of them was chosen, and a legal name holding "(" would
    // hide its entity's number: the entry is its position's own entity
    // whenever it reads as that entity's entry.
    const int position = entry + 1;
    if (position >= 1 && position <= users.Count() && EntityBoxEntry(position, *users.GetUser(position)) == entryText)
        return users.SelectUser(position);
    return users.SelectByInscricao(EntryInscricao(entryText));
}

void TEntityActions::LoadUserDataFromStorage(TUserData& user)
{
    ::LoadUserDataFromStorage(FWorkspace.CurrentStorage(), user);
}

void TEntityActions::RequestAddExecute()
{
    TWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    std::unique_ptr<TEntityForm> form = ws.NewRequestForm();
    form->SetNewEntityMode(1);
    // A storage file that cannot be made is told in the plain message box,
    // after the form has gone as with any failure; nothing of the entity is
    // left.
    try {
        RunWithForm(ws, form, [&] {
            TUserData* user = users.AddEntity();
            form->SetUserData(user);
            users.SelectUser(users.Count());

            if (form->ShowModal() == mrOk) {
                ws.ShowView(users.ActiveIndex());
                ws.SetViewHint(user->Razao);
                ws.SetCurrentStorage(users.GetStorage(users.ActiveIndex()));
                StoreRequestData(*user, *ws.CurrentStorage());
                const int number = users.CountAll();
                StoreEntityRecord(*user, ws.EntityFile(), "Entity" + std::to_string(number));
                ws.EntityFile().WriteInt("Entity" + std::to_string(number), "Index", number);
                user->Number = number;
                ws.EntityFile().SaveToDisk();
                ws.RefreshEntities();
                ws.UpdateTaskPanel();
            } else {
                // The removal marks the entity's section by its number.
                user->Number = users.CountAll();
                form->SetUserData(nullptr);
                users.RemoveEntity(users.Count());
                ws.SetCurrentStorage(users.GetStorage(users.ActiveIndex()));
                ws.ShowView(users.ActiveIndex());
                ws.RefreshEntities();
                ws.UpdateTaskPanel();
            }
        });
    } catch (const EStorageCreateError& e) {
        ShowMessage(e.what());
    }
}

void TEntityActions::RequestFillExecute()
{
    TWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    std::unique_ptr<TEntityForm> form = ws.NewRequestForm();
    RunWithForm(ws, form, [&] {
        // Reached from the task panel's link too, whatever the action's state.
        if (users.ActiveIndex() < 1)
            return;
        TRequestFile* storage = users.GetStorage(users.ActiveIndex());
        ws.SetCurrentStorage(storage);
        TUserData* user = users.SelectUser(users.ActiveIndex());
        form->SetUserData(user);
        if (storage->ReadBoolean("General", "Request", false))
            form->LoadFromUserData();

        if (form->ShowModal() == mrOk) {
            StoreRequestData(*user, *storage);
            // Into the section the record came from: one saved without
            // "Index" has the number 0, and an [Entity0] is read by nothing.
            StoreEntityRecord(*user, ws.EntityFile(),
                              user->Section.empty() ? "Entity" + std::to_string(user->Number) : user->Section);
            ws.EntityFile().SaveToDisk();
            ws.RefreshEntities();
            ws.UpdateTaskPanel();
        }
    });
}

void TEntityActions::RequestRemoveExecute()
{
    TWorkspace& ws = FWorkspace;
    TUsersData& users = ws.Users();
    if (users.ActiveIndex() < 1)
        return;
    ws.Dlg().SetDialogButtons(dtOKCancel);
    if (ws.Dlg().Inform(LoadStr(sConfirmEntityRemoval)) != mrOk)
        return;
    users.RemoveEntity(users.ActiveIndex());
    ws.SetCurrentStorage(users.GetStorage(users.ActiveIndex()));
    ws.ShowView(users.ActiveIndex());
    ws.RefreshEntities();
    ws.UpdateTaskPanel();
}
