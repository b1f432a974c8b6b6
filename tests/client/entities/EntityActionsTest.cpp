// Registering, editing and removing entities: what each action leaves in the
// entity list, in ENTITY.DAT and in the storage files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "EntityActions.h"
#include "FakeWorkspace.h"
#include "StringTable.h"

namespace {

class EntityActions : public ::testing::Test {
protected:
    void Open(const std::vector<TFixtureEntity>& entities, int active)
    {
        WriteEntityFiles(Dir.Path(), entities, active);
        Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
    }
    TRequestFile Reread(const std::string& name) const { return TRequestFile(Dir.File(name)); }

    TTempFolder Dir;
    TScriptedPrompts Prompts;
    std::unique_ptr<TFakeWorkspace> Ws;
};

const TFixtureEntity A{"ALFA", "11222333000181", "01", true, {"ANA", "111"}};
const TFixtureEntity B{"BETA", "99888777000100", "01", true, {"BIA", "222"}};
const TFixtureEntity C{"GAMA", "01222333000128", "01", true, {"CAIO", "333"}};

// With OK pressed, the form opens in mode 1 with nothing loaded. The new record becomes entity 1,
// is active and is shown, and the form is freed exactly once.
TEST_F(EntityActions, AddWithOkStoresTheRecordAndTheRequestData)
{
    Open({}, 0);
    Ws->FormScript = [](TFakeForm& form) {
        form.Fields = ValidFields();
        // This row is added after the rows ValidFields supplies. The Resp check below expects JOAO
        // DA SILVA first and MARIA second, so persons are stored in form order and numbered from
        // 1.
        form.Fields.Rows.push_back({"2", "MARIA", "00000000191"});
        return form.PressOK();
    };
    TEntityActions(*Ws).RequestAddExecute();

    EXPECT_EQ(Ws->LastFormMode, 1);
    EXPECT_FALSE(Ws->LastFormLoaded);
    EXPECT_EQ(Ws->FormsFreed, 1);
    ASSERT_EQ(Ws->Users().Count(), 1);
    // ActiveIndex counts from 1, and 0 means no entity is active.
    EXPECT_EQ(Ws->Users().ActiveIndex(), 1);
    EXPECT_EQ(Ws->Users().GetUser(1)->Number, 1);
    EXPECT_EQ(Ws->Shown, std::vector<int>{1});
    EXPECT_EQ(Ws->Hint, "ACME LTDA");
    EXPECT_EQ(Ws->CurrentStorage(), Ws->Users().GetStorage(1));
    EXPECT_GE(Ws->Refreshes, 1);
    EXPECT_GE(Ws->TaskUpdates, 1);

    // In ENTITY.DAT, Count holds live records and CountAll holds every number handed out, deleted
    // ones included.
    TRequestFile entity = Reread("ENTITY.DAT");
    EXPECT_EQ(entity.ReadString("General", "Count", ""), "1");
    EXPECT_EQ(entity.ReadString("General", "CountAll", ""), "1");
    EXPECT_EQ(entity.ReadString("General", "ActiveIndex", ""), "1");
    TStringList keys;
    entity.ReadKeyNames("Entity1", keys);
    // The keys are compared as a list, so both the order in which keys are written and the set of
    // keys are checked.
    EXPECT_EQ(keys, (TStringList{"filename", "Profile", "Tipo_Inscricao", "Inscricao", "Razao", "Endereco", "Bairro",
                                 "Cidade", "UF", "CEP", "Telefone", "Email", "Index"}));
    EXPECT_EQ(entity.ReadString("Entity1", "Inscricao", ""), "11222333000181");
    EXPECT_EQ(entity.ReadString("Entity1", "UF", ""), "DF");
    EXPECT_EQ(entity.ReadString("Entity1", "Index", ""), "1");

    // The storage file is named after the entity's number, here 1.
    TRequestFile storage = Reread("STORAGE.1.DAT");
    EXPECT_EQ(storage.ReadString("General", "Request", ""), "1");
    TStringList requestKeys;
    storage.ReadKeyNames("Request", requestKeys);
    EXPECT_EQ(requestKeys, TStringList(std::begin(RequestKeys), std::end(RequestKeys)));
    EXPECT_EQ(storage.ReadString("Request", "Tipo_Inscricao", ""), "01");
    TStringList resp;
    storage.ReadSectionLines("Resp", resp);
    // Persons are written as numbered Resp/Cpf pairs followed by RespCount. With two rows that
    // gives Resp1, Cpf1, Resp2, Cpf2 and RespCount=2.
    EXPECT_EQ(resp, (TStringList{"Resp1=JOAO DA SILVA", "Cpf1=52998224725", "Resp2=MARIA", "Cpf2=00000000191",
                                 "RespCount=2"}));
}

// No FormScript is set, so the form ends without OK. A and B hold numbers 1 and 2, so the add
// takes 3. Entity3 stays in ENTITY.DAT marked DELETED with its filename, giving CountAll 3 and
// Count 2. The active entity ends on 2 (BETA) even though 1 was active before.
TEST_F(EntityActions, CancelledAddUsesUpTheNumberAndLeavesNoStorageFile)
{
    Open({A, B}, 1);
    TEntityActions(*Ws).RequestAddExecute();

    EXPECT_EQ(Ws->Users().Count(), 2);
    EXPECT_EQ(Ws->Users().ActiveIndex(), 2);
    EXPECT_EQ(Ws->Users().GetUser(2)->Razao, "BETA");
    EXPECT_EQ(Ws->CurrentStorage(), Ws->Users().GetStorage(2));
    EXPECT_EQ(Ws->Shown, std::vector<int>{2});
    EXPECT_EQ(Ws->FormsFreed, 1);
    EXPECT_FALSE(FileExists(Dir.File("STORAGE.3.DAT")));
    TRequestFile entity = Reread("ENTITY.DAT");
    EXPECT_EQ(entity.ReadString("General", "CountAll", ""), "3");
    EXPECT_EQ(entity.ReadString("General", "Count", ""), "2");
    EXPECT_EQ(entity.ReadString("Entity3", "DELETED", ""), "1");
    EXPECT_EQ(entity.ReadString("Entity3", "filename", ""), Dir.File("STORAGE.3.DAT"));

    // The next entity gets the number after the one given up.
    Ws->FormScript = [](TFakeForm& form) {
        form.Fields = ValidFields("01222333000128");
        return form.PressOK();
    };
    TEntityActions(*Ws).RequestAddExecute();
    // The entity sits at position 3 but gets number 4, because the cancelled number 3 is not
    // handed out again.
    EXPECT_EQ(Ws->Users().GetUser(3)->Number, 4);
    EXPECT_TRUE(FileExists(Dir.File("STORAGE.4.DAT")));
}

// With an empty list, a cancelled add leaves no active entity and no current storage, and 0 is
// what gets shown.
TEST_F(EntityActions, CancelledFirstAddLeavesNoActiveEntity)
{
    Open({}, 0);
    TEntityActions(*Ws).RequestAddExecute();
    EXPECT_EQ(Ws->Users().Count(), 0);
    EXPECT_EQ(Ws->Users().ActiveIndex(), 0);
    EXPECT_EQ(Ws->CurrentStorage(), nullptr);
    EXPECT_EQ(Ws->Shown, std::vector<int>{0});
    EXPECT_FALSE(FileExists(Dir.File("STORAGE.1.DAT")));
}

// A storage file that cannot be made (the program folder gone with the stick
// it was on, so that it cannot even be listed to number the new entity) is
// told in the plain message box; no form opens and nothing of the new entity
// stays.
TEST_F(EntityActions, AStorageFileThatCannotBeMadeIsToldInThePlainMessageBox)
{
    Open({}, 0);
    // Deleting the folder makes the listing fail with ENOENT. The expected message is built from
    // the folder path and the system text for that error.
    std::filesystem::remove_all(Dir.Path());

    // The failure must be reported from inside the action and must not escape it as an exception.
    EXPECT_NO_THROW(TEntityActions(*Ws).RequestAddExecute());

    ASSERT_EQ(TPrompts::Log().size(), 1u);
    EXPECT_EQ(TPrompts::Log()[0].Kind, TPromptKind::pkMessage);
    EXPECT_EQ(TPrompts::Log()[0].Text,
              "Cannot list folder \"" + Dir.Path() + "\". " + SysErrorMessage(ENOENT));
    // A LastFormMode of -1 shows that no form was opened (add uses 1 and fill uses 0). The form
    // object is still freed once.
    EXPECT_EQ(Ws->LastFormMode, -1);
    EXPECT_EQ(Ws->FormsFreed, 1);
    EXPECT_EQ(Ws->Users().Count(), 0);
    EXPECT_EQ(Ws->Users().CountAll(), 0);
}

// Reusing A's Inscricao gives one plain message, loaded from string resource 65096, and the list
// keeps its single entity.
TEST_F(EntityActions, FormRefusingADuplicateKeepsTheNewEntityOut)
{
    Open({A}, 1);
    Ws->FormScript = [](TFakeForm& form) {
        form.Fields = ValidFields(A.Inscricao);
        return form.PressOK();
    };
    TEntityActions(*Ws).RequestAddExecute();
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage), std::vector<std::string>{LoadStr(65096)});
    EXPECT_EQ(Ws->Users().Count(), 1);
}

// Fill edits the active entity, 2, in place. The form opens in mode 0 with the record loaded, and
// both ENTITY.DAT and STORAGE.2.DAT are rewritten.
TEST_F(EntityActions, FillLoadsTheRecordAndRewritesBothFiles)
{
    Open({A, B}, 2);
    Ws->FormScript = [](TFakeForm& form) {
        // Each person is listed once, and the record's own number is free.
        EXPECT_EQ(form.Fields.Rows.size(), 1u);
        form.Fields.Name = "BETA NOVA";
        form.Fields.Rows.clear();
        form.Fields.Rows.push_back({"1", "OUTRO", "999"});
        return form.PressOK();
    };
    TEntityActions(*Ws).RequestFillExecute();

    EXPECT_EQ(Ws->LastFormMode, 0);
    EXPECT_TRUE(Ws->LastFormLoaded);
    EXPECT_EQ(Ws->CurrentStorage(), Ws->Users().GetStorage(2));
    // Only Entity2 changes: Entity1 keeps ALFA, and Entity2 keeps Index 2.
    EXPECT_EQ(Reread("ENTITY.DAT").ReadString("Entity2", "Razao", ""), "BETA NOVA");
    EXPECT_EQ(Reread("ENTITY.DAT").ReadString("Entity1", "Razao", ""), "ALFA");
    EXPECT_TRUE(Reread("ENTITY.DAT").ReadString("Entity2", "Index", "") == "2");
    TRequestFile storage = Reread("STORAGE.2.DAT");
    EXPECT_EQ(storage.ReadString("Request", "Razao", ""), "BETA NOVA");
    TStringList resp;
    storage.ReadSectionLines("Resp", resp);
    // Clearing the rows and adding one replaces the old list entirely, so none of B's old pairs
    // survive.
    EXPECT_EQ(resp, (TStringList{"Resp1=OUTRO", "Cpf1=999", "RespCount=1"}));
}

// A record saved without "Index" (the program ended while the new-entity
// form was open) keeps its edits in its own section.
TEST_F(EntityActions, FillOfARecordWithoutIndexWritesItsOwnSection)
{
    // The files are written and Entity2's Index is removed before the workspace exists, so the
    // workspace loads that record with Number 0.
    WriteEntityFiles(Dir.Path(), {A, B}, 2);
    {
        TRequestFile entity(Dir.File("ENTITY.DAT"));
        entity.RemoveKey("Entity2", "Index");
        entity.SaveToDisk();
    }
    Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
    ASSERT_EQ(Ws->Users().GetUser(2)->Number, 0);
    Ws->FormScript = [](TFakeForm& form) {
        form.Fields.Name = "BETA NOVA";
        return form.PressOK();
    };
    TEntityActions(*Ws).RequestFillExecute();

    TRequestFile entity = Reread("ENTITY.DAT");
    EXPECT_EQ(entity.ReadString("Entity2", "Razao", ""), "BETA NOVA");
    TStringList sections;
    entity.ReadSectionNames(sections);
    // A record with Number 0 must not be saved into an Entity0 section. Its edit goes to Entity2,
    // the section it was read from.
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "Entity0"), 0);
    // Rebuilding the workspace from disk shows the edit was saved where the loader looks for it.
    Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
    EXPECT_EQ(Ws->Users().GetUser(2)->Razao, "BETA NOVA");
}

// With RequestFilled false, the form opens unloaded, with an empty Id and the CNPJ type. No script
// presses OK, so both files must stay byte for byte as they were.
TEST_F(EntityActions, FillWithoutStoredRequestOpensEmptyAndCancelChangesNothing)
{
    TFixtureEntity bare = A;
    bare.RequestFilled = false;
    Open({bare}, 1);
    const std::string entityBefore = FileText(Dir.File("ENTITY.DAT"));
    const std::string storageBefore = FileText(Dir.File("STORAGE.1.DAT"));
    TEntityActions(*Ws).RequestFillExecute();

    EXPECT_FALSE(Ws->LastFormLoaded);
    EXPECT_EQ(Ws->LastFormFields.Id, "");
    EXPECT_EQ(Ws->LastFormFields.TypeIndex, TRequestFields::TypeCnpj);
    EXPECT_EQ(Ws->FormsFreed, 1);
    EXPECT_EQ(FileText(Dir.File("ENTITY.DAT")), entityBefore);
    EXPECT_EQ(FileText(Dir.File("STORAGE.1.DAT")), storageBefore);
}

TEST_F(EntityActions, RemoveMovesTheActivePositionBack)
{
    struct TCase {
        int Count, Active, ActiveAfter;
    };
    // Each case is Count, Active, ActiveAfter. Removing position a leaves a-1 active, but never
    // less than 1 while entities remain. For example, 3 with active 1 gives 1, 3 with active 3
    // gives 2, and 1 with active 1 gives 0.
    const TCase cases[] = {{1, 1, 0}, {3, 1, 1}, {3, 2, 1}, {3, 3, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.Count) + " active " + std::to_string(c.Active));
        std::vector<TFixtureEntity> entities = {A, B, C};
        entities.resize(static_cast<std::size_t>(c.Count));
        Open(entities, c.Active);
        TPrompts::Reset();
        // The confirmation question is answered OK.
        TPrompts::ScriptNextResult(mrOk);
        TEntityActions(*Ws).RequestRemoveExecute();

        ASSERT_EQ(TPrompts::Texts(TPromptKind::pkQuestion), std::vector<std::string>{LoadStr(65211)});
        // The detail starts with dtOKCancel, so the question is asked with OK and Cancel buttons.
        EXPECT_EQ(TPrompts::Log()[0].Detail.rfind("dtOKCancel", 0), 0u);
        EXPECT_EQ(Ws->Users().Count(), c.Count - 1);
        EXPECT_EQ(Ws->Users().ActiveIndex(), c.ActiveAfter);
        EXPECT_EQ(Ws->CurrentStorage(), Ws->Users().GetStorage(c.ActiveAfter));
        EXPECT_EQ(Ws->Shown, std::vector<int>{c.ActiveAfter});
        const std::string n = std::to_string(c.Active);
        // The storage file is deleted, but the ENTITY.DAT section stays, marked DELETED and
        // keeping its Razao.
        EXPECT_FALSE(FileExists(Dir.File("STORAGE." + n + ".DAT")));
        TRequestFile entity = Reread("ENTITY.DAT");
        EXPECT_EQ(entity.ReadString("Entity" + n, "DELETED", ""), "1");
        EXPECT_EQ(entity.ReadString("Entity" + n, "Razao", ""), entities[static_cast<std::size_t>(c.Active - 1)].Razao);
        // The workspace is dropped before the folder is wiped and re-created, so the next case
        // starts from empty files at the same path.
        Ws.reset();
        std::filesystem::remove_all(Dir.Path());
        std::filesystem::create_directory(Dir.Path());
    }
}

// Answering Cancel leaves ENTITY.DAT unchanged, keeps the storage file, and shows nothing.
TEST_F(EntityActions, RemoveAnsweredCancelChangesNothing)
{
    Open({A, B}, 2);
    const std::string before = FileText(Dir.File("ENTITY.DAT"));
    TPrompts::ScriptNextResult(mrCancel);
    TEntityActions(*Ws).RequestRemoveExecute();
    EXPECT_EQ(Ws->Users().Count(), 2);
    EXPECT_TRUE(FileExists(Dir.File("STORAGE.2.DAT")));
    EXPECT_EQ(FileText(Dir.File("ENTITY.DAT")), before);
    EXPECT_TRUE(Ws->Shown.empty());
}

// Five items make two whole pairs plus a lone C, and the lone C is not written. The old Resp9 key
// is gone afterwards, so the Resp section is rewritten rather than merged. The existing Later
// section keeps its place, and Resp comes last.
TEST(RequestData, OnlyCompletePairsAreWrittenAndTheListGoesLast)
{
    TTempFolder dir;
    TRequestFile storage(dir.File("S.DAT"));
    storage.WriteString("Resp", "Resp9", "OLD");
    storage.WriteString("Later", "Key", "V");
    TUserData user;
    user.Razao = "X";
    user.Responsaveis = std::make_unique<TStringList>(TStringList{"A", "1", "B", "2", "C"});
    StoreRequestData(user, storage);

    TRequestFile onDisk(dir.File("S.DAT"));
    TStringList sections;
    onDisk.ReadSectionNames(sections);
    EXPECT_EQ(sections, (TStringList{"Later", "General", "Request", "Resp"}));
    TStringList resp;
    onDisk.ReadSectionLines("Resp", resp);
    EXPECT_EQ(resp, (TStringList{"Resp1=A", "Cpf1=1", "Resp2=B", "Cpf2=2", "RespCount=2"}));
    // Matching the reread text shows the call saved to disk exactly what it holds in memory.
    EXPECT_EQ(onDisk.Text(), storage.Text());
}

TEST(RequestData, LoadFromStorageReplacesTheListAndKeepsTheNumber)
{
    struct TCase {
        const char* Name;
        TStringList Lines;
        std::string Inscricao;
        TStringList Persons;
    };
    // Inscricao is padded with zeros on the left to 14 digits: a missing value gives fourteen
    // zeros, and 111222333443 gives 00111222333443. A count beyond the keys pads the missing pairs
    // with empty strings, a count that is not a number gives an empty list, and in the last case
    // the section's three lines cap the list at three pairs, six entries.
    const TCase cases[] = {
        {"NoRequestSection", {}, "00000000000000", {}},
        {"NoRespSection", {"[Request]", "Inscricao=111222333443", "Razao=R"}, "00111222333443", {}},
        {"CountBeyondTheKeys", {"[Resp]", "Resp1=A", "Cpf1=1", "RespCount=2"}, "00000000000000",
         {"A", "1", "", ""}},
        {"CountNotANumber", {"[Resp]", "Resp1=A", "Cpf1=1", "RespCount=x"}, "00000000000000", {}},
        // No more persons than the section has lines: a damaged count must
        // not grow the list until memory runs out.
        {"CountFarBeyondTheSection", {"[Resp]", "Resp1=A", "Cpf1=1", "RespCount=2147483647"}, "00000000000000",
         {"A", "1", "", "", "", ""}},
    };
    // Each case loads twice into a user with a stale list and Number 7. The second load must give
    // the same result, which shows the list is replaced rather than appended to and the number is
    // never touched.
    for (const TCase& c : cases) {
        auto storage = TRequestFile::CreateFromLines(c.Lines);
        TUserData user;
        user.Number = 7;
        user.Responsaveis = std::make_unique<TStringList>(TStringList{"OLD", "0"});
        LoadUserDataFromStorage(storage.get(), user);
        LoadUserDataFromStorage(storage.get(), user);
        EXPECT_EQ(user.Inscricao, c.Inscricao) << c.Name;
        EXPECT_EQ(*user.Responsaveis, c.Persons) << c.Name;
        EXPECT_EQ(user.Number, 7) << c.Name;
    }
}

}  // namespace
