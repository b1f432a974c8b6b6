// The main window as the entity and certificate actions see it, without a
// window: a temporary program folder with its entity file and entity list,
// a record of what the actions did to the window, scripted forms, and the
// real kit or a medium that fails where a test says.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CertificateActions.h"
#include "Dialog.h"
#include "IdRules.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "Request.h"
#include "TempFolder.h"
#include "RequestFields.h"
#include "UserData.h"
#include "UsersData.h"
#include "Workspace.h"

class TFakeWorkspace;

// The entity form: its fields are what the test's script puts there.
class TFakeForm : public TEntityForm {
public:
    explicit TFakeForm(TFakeWorkspace& ws) : FWorkspace(ws) {}
    ~TFakeForm() override;
    void SetNewEntityMode(int mode) override { Mode = mode; }
    void SetUserData(TUserData* data) override { Data = data; }
    void LoadFromUserData() override
    {
        Loaded = true;
        Fields.Load(*Data);
    }
    int ShowModal() override;

    // Presses OK with the form's fields: 1 when the checks let it close, else
    // the user gives up with Cancel.
    int PressOK();

    int Mode = 0;
    TUserData* Data = nullptr;
    bool Loaded = false;
    TRequestFields Fields;

private:
    TFakeWorkspace& FWorkspace;
};

class TNoViews : public TUsersDataViews {
public:
    TCustomView* AddView() override { return nullptr; }
    void RemoveView(int position) override { Removed.push_back(position); }
    std::vector<int> Removed;
};

// Hands back what the prompt seam scripted for the password dialog.
class TScriptedPasswordPrompt : public TNewPasswordPrompt {
public:
    int Execute() override
    {
        TPasswordAnswer answer = TPrompts::TakePassword(1, "");
        FPassword = answer.NewPassword;
        return answer.ModalResult;
    }
    const char* NewPassword() const override { return FPassword.c_str(); }

private:
    std::string FPassword;
};

class TFakeWorkspace : public TWorkspace {
public:
    explicit TFakeWorkspace(const std::string& folder)
        : FFolder(folder), FEntityFile(folder + "ENTITY.DAT"), FUsers(FEntityFile, folder, [](unsigned) {})
    {
        FUsers.SetViews(&FViews);
        if (FUsers.ActiveIndex() > 0)
            FCurrentStorage = FUsers.GetStorage(FUsers.ActiveIndex());
        FRules.Add(IsValidCnpj);
        FRules.Add(IsValidCei);
        FRules.Add(IsValidCpf);
        NewMedium = [] { return NewKitKeyMedium(); };
    }

    TUsersData& Users() override { return FUsers; }
    TRequestFile& EntityFile() override { return FEntityFile; }
    TRequestFile* CurrentStorage() override { return FCurrentStorage; }
    void SetCurrentStorage(TRequestFile* storage) override { FCurrentStorage = storage; }
    void ShowView(int position) override { Shown.push_back(position); }
    void SetViewHint(const std::string& hint) override { Hint = hint; }
    TDialog& Dlg() override { return FDlg; }
    void RefreshEntities() override { ++Refreshes; }
    void UpdateTaskPanel() override { ++TaskUpdates; }
    void SetActionEnabled(TGovernedAction action, bool enabled) override { Enabled[action] = enabled; }

    std::vector<TCertificateItemInfo> Items() override { return ItemList; }
    std::string SelectedId() override { return Selected; }
    void AddCertificateItem(const std::string& id, const std::string& caption) override
    {
        if (!id.empty() && !caption.empty())
            ItemList.push_back({id, caption});
    }
    void EditLastCaption() override { Editing = ItemList.empty() ? "" : ItemList.back().Id; }
    void EditSelectedCaption() override { Editing = Selected; }
    void DeleteItem(const std::string& id) override
    {
        ItemList.erase(std::remove_if(ItemList.begin(), ItemList.end(),
                                      [&](const TCertificateItemInfo& item) { return item.Id == id; }),
                       ItemList.end());
        if (Selected == id)
            Selected.clear();
    }

    std::unique_ptr<TEntityForm> NewRequestForm() override
    {
        auto form = std::make_unique<TFakeForm>(*this);
        LastForm = form.get();
        return form;
    }
    std::unique_ptr<TNewPasswordPrompt> NewPasswordPrompt() override
    {
        return std::make_unique<TScriptedPasswordPrompt>();
    }
    std::unique_ptr<TNewKeyMedium> NewKeyMedium() override
    {
        auto medium = NewMedium();
        KeyFiles.push_back(medium->KeyFileName());
        return medium;
    }
    void ProcessMessages() override { ++MessagePumps; }
    void SetBusyCursor(bool busy) override
    {
        Busy = busy;
        CursorChanges.push_back(busy);
    }

    const TIdRules& Rules() const { return FRules; }

    // What the form does when it is shown; by default the user cancels.
    std::function<int(TFakeForm&)> FormScript = [](TFakeForm&) { return 2; };
    std::function<std::unique_ptr<TNewKeyMedium>()> NewMedium;

    // What the form saw when it was shown and freed.
    TFakeForm* LastForm = nullptr;
    int LastFormMode = -1;
    bool LastFormLoaded = false;
    TRequestFields LastFormFields;
    int FormsFreed = 0;

    std::vector<int> Shown;
    std::string Hint;
    int Refreshes = 0;
    int TaskUpdates = 0;
    std::map<TGovernedAction, bool> Enabled;
    std::vector<TCertificateItemInfo> ItemList;
    std::string Selected;
    std::string Editing;
    std::vector<std::string> KeyFiles;
    int MessagePumps = 0;
    bool Busy = false;
    std::vector<bool> CursorChanges;

private:
    std::string FFolder;
    TRequestFile FEntityFile;
    TNoViews FViews;
    TUsersData FUsers;
    TRequestFile* FCurrentStorage = nullptr;
    TDialog FDlg;
    TIdRules FRules;
};

inline TFakeForm::~TFakeForm()
{
    ++FWorkspace.FormsFreed;
    if (FWorkspace.LastForm == this)
        FWorkspace.LastForm = nullptr;
}

inline int TFakeForm::ShowModal()
{
    FWorkspace.LastFormMode = Mode;
    FWorkspace.LastFormLoaded = Loaded;
    const int result = FWorkspace.FormScript(*this);
    FWorkspace.LastFormFields = Fields;
    return result;
}

inline int TFakeForm::PressOK()
{
    const TRequestCheck check = Fields.Check(FWorkspace.Rules(), &FWorkspace.Users(), Data, FWorkspace.Dlg());
    if (!check.Accepted)
        return 2;
    Fields.Fill(*Data);
    return 1;
}

// Complete, valid request data: a real CNPJ, one person responsible.
inline TRequestFields ValidFields(const std::string& cnpj = "11222333000181", const std::string& name = "ACME LTDA")
{
    TRequestFields f;
    f.ProfileIndex = 0;
    f.TypeIndex = TRequestFields::TypeCnpj;
    f.Id = cnpj;
    f.Name = name;
    f.Phone = "6133334444";
    f.Address = "RUA DAS FLORES, 10";
    f.Locale = "CENTRO";
    f.City = "BRASILIA";
    f.Zip = "70000000";
    f.UFIndex = 6;  // DF
    f.Mail = "contato@acme.com.br";
    f.Rows = {{"1", "JOAO DA SILVA", "52998224725"}};
    f.RespCounter = 1;
    return f;
}

// Scripting on, nothing queued; off again at the end of the test.
class TScriptedPrompts {
public:
    TScriptedPrompts()
    {
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    ~TScriptedPrompts()
    {
        TPrompts::Reset();
        TPrompts::SetScripted(false);
    }
};

// One entity of a fixture: its record in ENTITY.DAT and its storage file.
struct TFixtureEntity {
    std::string Razao;
    std::string Inscricao;          // as stored: 14 characters
    std::string Tipo = "01";
    bool RequestFilled = true;      // [General] Request and the request data
    std::vector<std::string> Resp = {};  // name, CPF, ...
    bool Deleted = false;
    // Request keys whose values differ from the ones below, in both files.
    std::vector<std::pair<std::string, std::string>> Keys = {};
};

// Writes ENTITY.DAT and one STORAGE.<n>.DAT per entity, numbered from 1.
inline void WriteEntityFiles(const std::string& folder, const std::vector<TFixtureEntity>& entities, int active)
{
    TRequestFile entityFile(folder + "ENTITY.DAT");
    int live = 0;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const TFixtureEntity& e = entities[i];
        const int n = static_cast<int>(i) + 1;
        const std::string section = "Entity" + std::to_string(n);
        const std::string storagePath = folder + "STORAGE." + std::to_string(n) + ".DAT";
        entityFile.WriteString(section, "filename", storagePath);
        if (e.Deleted) {
            entityFile.WriteBoolean(section, "DELETED", true);
            continue;
        }
        ++live;
        std::vector<std::pair<std::string, std::string>> keys = {
            {"Profile", "01"},       {"Tipo_Inscricao", e.Tipo}, {"Inscricao", e.Inscricao},
            {"Razao", e.Razao},      {"Endereco", "RUA A, 1"},   {"Bairro", "CENTRO"},
            {"Cidade", "BRASILIA"},  {"UF", "DF"},               {"CEP", "70000000"},
            {"Telefone", "61333344"}, {"Email", "a@b.com"}};
        for (const auto& [key, value] : e.Keys) {
            for (auto& entry : keys) {
                if (entry.first == key)
                    entry.second = value;
            }
        }
        for (const auto& [key, value] : keys)
            entityFile.WriteString(section, key, value);
        entityFile.WriteInt(section, "Index", n);

        TRequestFile storage(storagePath);
        if (e.RequestFilled) {
            storage.WriteBoolean("General", "Request", true);
            for (const auto& [key, value] : keys)
                storage.WriteString("Request", key, value);
            for (std::size_t k = 0; k + 1 < e.Resp.size(); k += 2) {
                storage.WriteString("Resp", "Resp" + std::to_string(k / 2 + 1), e.Resp[k]);
                storage.WriteString("Resp", "Cpf" + std::to_string(k / 2 + 1), e.Resp[k + 1]);
            }
            storage.WriteInt("Resp", "RespCount", static_cast<int>(e.Resp.size() / 2));
        }
        storage.SaveToDisk();
    }
    entityFile.WriteInt("General", "Count", live);
    entityFile.WriteInt("General", "CountAll", static_cast<int>(entities.size()));
    entityFile.WriteInt("General", "ActiveIndex", active);
    entityFile.SaveToDisk();
}

inline std::string FileText(const std::string& path)
{
    return FileExists(path) ? ReadFileBytes(path) : std::string();
}
