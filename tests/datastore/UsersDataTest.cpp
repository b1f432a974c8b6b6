#include "UsersData.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ListError.h"
#include "TempFolder.h"
#include "UserNotRoot.h"

namespace {

// Records what the entity list asks of the views; the views themselves are
// never looked into, so any distinct address serves as one.
class TFakeViews : public TUsersDataViews {
public:
    TCustomView* AddView() override
    {
        Calls.push_back("add");
        return reinterpret_cast<TCustomView*>(&FTokens[Calls.size() % 8]);
    }
    void RemoveView(int position) override { Calls.push_back("remove " + std::to_string(position)); }

    std::vector<std::string> Calls;

private:
    char FTokens[8] = {};
};

// A program folder with its entity file, opened as the main window does.
struct TProgram {
    std::string EntityPath() const { return Folder.File("ENTITY.DAT"); }

    // The entity list over the ENTITY.DAT of the folder, as the main window
    // opens it; waits between open attempts are only counted.
    std::unique_ptr<TUsersData> Open()
    {
        EntityFile = std::make_unique<TRequestFile>(EntityPath());
        auto users = std::make_unique<TUsersData>(*EntityFile, Folder.Path(),
                                                  [this](unsigned ms) { Waits.push_back(ms); });
        users->SetViews(&Views, &CurrentView);
        return users;
    }

    // n entities added and registered as the registration action does.
    std::unique_ptr<TUsersData> OpenWith(int n)
    {
        auto users = Open();
        for (int i = 0; i < n; ++i) {
            TUserData* user = users->AddEntity();
            user->Number = users->CountAll();
            user->SetInscricao(std::to_string(1000 + i));
            EntityFile->WriteInt("Entity" + std::to_string(user->Number), "Index", user->Number);
        }
        EntityFile->SaveToDisk();
        return users;
    }

    TTempFolder Folder;
    std::unique_ptr<TRequestFile> EntityFile;
    TFakeViews Views;
    TCustomView* CurrentView = nullptr;
    std::vector<unsigned> Waits;
};

class UsersData : public ::testing::Test, protected TProgram {};

TEST_F(UsersData, MissingEntityFileGivesAnEmptyListAndWritesNothing)
{
    auto users = Open();
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(users->CountAll(), 0);
    EXPECT_EQ(users->ActiveIndex(), 0);
    EXPECT_EQ(users->GetUser(0), nullptr);
    EXPECT_EQ(users->GetStorage(0), nullptr);
    EXPECT_EQ(users->SelectUser(0), nullptr);
    EXPECT_THROW(users->GetUser(1), EListError);
    EXPECT_THROW(users->RemoveEntity(1), EListError);
    users->RemoveEntity(0);
    EXPECT_TRUE(Folder.Entries().empty());
}

TEST_F(UsersData, LoadsLiveRecordsAndRewritesTheirStorageFiles)
{
    Folder.Write("ENTITY.DAT",
                 "[General]\r\nCount=2\r\nCountAll=3\r\nActiveIndex=2\r\n"
                 "[Entity1]\r\nfilename=" + Folder.File("STORAGE.1.DAT") + "\r\nProfile=1\r\nTipo_Inscricao=2\r\n"
                 "Inscricao=102030405067\r\nRazao=EMPRESA\r\nEndereco=RUA\r\nBairro=\r\nCidade=CIDADE\r\nUF=SP\r\n"
                 "CEP=01001000\r\nTelefone=11\r\nEmail=a@b.c\r\nIndex=1\r\n"
                 "[Entity2]\r\nfilename=" + Folder.File("STORAGE.2.DAT") + "\r\nDELETED=1\r\n"
                 "[Entity3]\r\nfilename=" + Folder.File("STORAGE.3.DAT") + "\r\n");
    Folder.Write("STORAGE.1.DAT", "stray\n[Resp]\nResp1=JOSE\nCpf1=13579246828\nresp2=ANA\nCPF2=98765432100\n"
                                  "RespCount=2\n;note\n[General]\nRequest=1\n");
    auto users = Open();

    ASSERT_EQ(users->Count(), 2);
    EXPECT_EQ(users->CountAll(), 3);
    EXPECT_EQ(users->ActiveIndex(), 2);

    const TUserData* first = users->GetUser(1);
    EXPECT_EQ(first->Profile, "01");
    EXPECT_EQ(first->Tipo_Inscricao, "02");
    EXPECT_EQ(first->Inscricao, "00102030405067");
    EXPECT_EQ(first->Razao, "EMPRESA");
    EXPECT_EQ(first->Bairro, "");
    EXPECT_EQ(first->Email, "a@b.c");
    EXPECT_EQ(first->Number, 1);
    EXPECT_EQ(*first->Responsaveis, (TStringList{"JOSE", "13579246828", "ANA", "98765432100"}));
    EXPECT_EQ(Folder.Read("STORAGE.1.DAT"),
              "[Resp]\r\nResp1=JOSE\r\nCpf1=13579246828\r\nresp2=ANA\r\nCPF2=98765432100\r\nRespCount=2\r\n\r\n"
              "[General]\r\nRequest=1\r\n\r\n");

    // A record with only its file name: every default, and its missing
    // storage file made, empty.
    const TUserData* bare = users->GetUser(2);
    EXPECT_EQ(bare->Profile, "00");
    EXPECT_EQ(bare->Tipo_Inscricao, "00");
    EXPECT_EQ(bare->Inscricao, "00000000000000");
    EXPECT_EQ(bare->Razao, "0");
    EXPECT_EQ(bare->Email, "0");
    EXPECT_EQ(bare->Number, 0);
    ASSERT_NE(bare->Responsaveis, nullptr);
    EXPECT_TRUE(bare->Responsaveis->empty());
    EXPECT_EQ(users->GetStorage(2)->FilePath(), Folder.File("STORAGE.3.DAT"));
    EXPECT_EQ(Folder.Read("STORAGE.3.DAT"), "");
    EXPECT_FALSE(FileExists(Folder.File("STORAGE.2.DAT")));
    EXPECT_TRUE(Waits.empty());
}

// A stored path is used as it stands only when it is the program folder and
// the file name; any other is taken as its file name in the folder, also one
// that starts with the folder but holds a "\\" or ":" after it, which would
// otherwise make a file of that whole name beside the data files.
TEST_F(UsersData, AStoredPathIsUsedOnlyWhenItIsTheFolderAndTheFileName)
{
    struct Case {
        std::string stored;
        std::string used;  // file name in the program folder
    };
    const Case cases[] = {
        {"C:\\Arquivos de programas\\Velsora\\STORAGE.1.DAT", "STORAGE.1.DAT"},
        {"A:STORAGE.1.DAT", "STORAGE.1.DAT"},
        {"/elsewhere/STORAGE.1.DAT", "STORAGE.1.DAT"},
        {Folder.File("sub/STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("../STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {"/mnt" + Folder.File("STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {"STORAGE.1.DAT", "STORAGE.1.DAT"},
        {Folder.File("STORAGE.3VA\\STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("x\\y\\STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File(".\\STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("C:\\VA\\STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("A:STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("STORAGE.1.DAT"), "STORAGE.1.DAT"},
        {Folder.File("storage.1.dat"), "storage.1.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Folder.Write("ENTITY.DAT", "[General]\r\nCount=1\r\nCountAll=1\r\nActiveIndex=1\r\n[Entity1]\r\nfilename="
                                   + c.stored + "\r\n");
        auto users = Open();
        EXPECT_EQ(users->GetStorage(1)->FilePath(), Folder.File(c.used));
        EXPECT_EQ(TRequestFile(EntityPath()).ReadString("Entity1", "filename", ""), Folder.File(c.used));
        EXPECT_TRUE(FileExists(Folder.File(c.used)));
        std::filesystem::remove(Folder.File(c.used));
        EXPECT_EQ(Folder.Entries(), std::vector<std::string>{"ENTITY.DAT"});
    }
}

TEST_F(UsersData, DamagedCountsAreBoundedByWhatTheFilesHold)
{
    // The numbers after the last record have no section and are passed over
    // without a write, and without a lookup for each of them.
    const std::string entity = "[General]\r\nCount=2147483647\r\nCountAll=2147483647\r\nActiveIndex=9\r\n"
                               "[Entity1]\r\nfilename=" + Folder.File("STORAGE.1.DAT") + "\r\n\r\n";
    Folder.Write("ENTITY.DAT", entity);
    Folder.Write("STORAGE.1.DAT", "[Resp]\r\nResp1=JOSE\r\nCpf1=13579246828\r\nRespCount=2147483647\r\n");
    EXPECT_EQ(Open()->Count(), 1);
    EXPECT_EQ(Folder.Read("ENTITY.DAT"), entity);

    Folder.Write("ENTITY.DAT", "[General]\r\nCount=2147483647\r\nCountAll=1\r\nActiveIndex=9\r\n"
                               "[Entity1]\r\nfilename=" + Folder.File("STORAGE.1.DAT") + "\r\n");
    auto users = Open();
    EXPECT_EQ(users->Count(), 1);
    EXPECT_EQ(users->ActiveIndex(), 1);
    const TStringList& persons = *users->GetUser(1)->Responsaveis;
    ASSERT_LE(persons.size(), 6u);
    EXPECT_EQ(persons[0], "JOSE");
    EXPECT_EQ(persons[1], "13579246828");

    Folder.Write("STORAGE.1.DAT", "[Resp]\r\nResp1=JOSE\r\nRespCount=-5\r\n");
    EXPECT_TRUE(Open()->GetUser(1)->Responsaveis->empty());
}

TEST_F(UsersData, AddingWritesTheEntityFileAndAnEmptyStorageFile)
{
    auto users = Open();
    TUserData* user = users->AddEntity();

    EXPECT_EQ(user, users->GetUser(1));
    EXPECT_EQ(user->Inscricao, "");
    EXPECT_EQ(user->Responsaveis, nullptr);
    EXPECT_EQ(user->Number, 0);
    EXPECT_EQ(users->Count(), 1);
    EXPECT_EQ(users->CountAll(), 1);
    EXPECT_EQ(users->ActiveIndex(), 0);
    EXPECT_EQ(Views.Calls, (std::vector<std::string>{"add"}));
    EXPECT_NE(CurrentView, nullptr);
    EXPECT_EQ(Folder.Read("STORAGE.1.DAT"), "");
    EXPECT_EQ(Folder.Read("ENTITY.DAT"), "[Entity1]\r\nfilename=" + Folder.File("STORAGE.1.DAT")
                                             + "\r\n\r\n[General]\r\nCount=1\r\nCountAll=1\r\n\r\n");
}

TEST_F(UsersData, RemovedNumbersAreNeverGivenAgain)
{
    auto users = OpenWith(2);
    users->SelectUser(2);
    users->RemoveEntity(2);
    EXPECT_FALSE(FileExists(Folder.File("STORAGE.2.DAT")));

    users = Open();  // as at the next start
    EXPECT_EQ(users->Count(), 1);
    EXPECT_EQ(users->CountAll(), 2);
    users->AddEntity();
    EXPECT_EQ(users->CountAll(), 3);
    EXPECT_EQ(users->GetStorage(2)->FilePath(), Folder.File("STORAGE.3.DAT"));
    EXPECT_TRUE(TRequestFile(EntityPath()).ReadBoolean("Entity2", "DELETED", false));
    EXPECT_EQ(TRequestFile(EntityPath()).ReadString("Entity2", "Index", ""), "2");
}

TEST_F(UsersData, RemovingTheActiveEntity)
{
    struct Case {
        int count, position, activeAfter;
    };
    const Case cases[] = {{1, 1, 0}, {3, 1, 1}, {3, 2, 1}, {3, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entities, removing " + std::to_string(c.position));
        TProgram program;
        const TTempFolder& Folder = program.Folder;
        auto users = program.OpenWith(c.count);
        users->SelectUser(c.position);
        const TUserData* next = c.position < c.count ? users->GetUser(c.position + 1) : nullptr;
        program.Views.Calls.clear();

        users->RemoveEntity(c.position);

        EXPECT_EQ(users->Count(), c.count - 1);
        EXPECT_EQ(users->CountAll(), c.count);
        EXPECT_EQ(users->ActiveIndex(), c.activeAfter);
        EXPECT_EQ(program.Views.Calls, (std::vector<std::string>{"remove " + std::to_string(c.position)}));
        if (next) {
            EXPECT_EQ(users->GetUser(c.position), next);
        }
        const std::string removed = "STORAGE." + std::to_string(c.position) + ".DAT";
        EXPECT_FALSE(FileExists(Folder.File(removed)));
        const TRequestFile onDisk(program.EntityPath());
        EXPECT_TRUE(onDisk.ReadBoolean("Entity" + std::to_string(c.position), "DELETED", false));
        EXPECT_EQ(onDisk.ReadString("Entity" + std::to_string(c.position), "filename", ""), Folder.File(removed));
        EXPECT_EQ(onDisk.ReadInt("General", "Count", -1), c.count - 1);
        EXPECT_EQ(onDisk.ReadInt("General", "ActiveIndex", -1), c.activeAfter);
    }
}

TEST_F(UsersData, RemovingWhenTheStorageFileIsAlreadyGone)
{
    auto users = OpenWith(1);
    std::filesystem::remove(Folder.File("STORAGE.1.DAT"));
    users->RemoveEntity(1);
    EXPECT_EQ(users->Count(), 0);
}

TEST_F(UsersData, SelectingByRegistrationNumber)
{
    auto users = OpenWith(3);
    users->GetUser(1)->SetInscricao("98765432000198");
    users->GetUser(3)->SetInscricao("98765432000198");
    users->SelectUser(2);
    const std::string before = Folder.Read("ENTITY.DAT");

    EXPECT_EQ(users->SelectByInscricao("102030405067"), nullptr);
    EXPECT_EQ(users->SelectByInscricao("0098765432000198"), nullptr);
    EXPECT_EQ(users->ActiveIndex(), 2);
    EXPECT_EQ(Folder.Read("ENTITY.DAT"), before);
    EXPECT_FALSE(users->IsInscricaoFree("98765432000198"));
    EXPECT_TRUE(users->IsInscricaoFree("98765432000199"));

    EXPECT_EQ(users->SelectByInscricao("98765432000198"), users->GetUser(3));  // the last match wins
    EXPECT_EQ(users->ActiveIndex(), 3);
    EXPECT_EQ(TRequestFile(EntityPath()).ReadInt("General", "ActiveIndex", 0), 3);
}

TEST_F(UsersData, StorageFileThatStaysLockedEndsTheCreation)
{
    OpenWith(1);
    TFileStream holder(Folder.File("STORAGE.1.DAT"), fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(Open(), EFOpenError);
    EXPECT_EQ(Waits, std::vector<unsigned>(TUsersData::StorageOpenAttempts - 1, 1000));
}

TEST_F(UsersData, StorageFileThatComesFreeIsOpenedOnALaterAttempt)
{
    OpenWith(1);
    auto holder = std::make_unique<TFileStream>(Folder.File("STORAGE.1.DAT"), fmOpenReadWrite | fmShareExclusive);
    EntityFile = std::make_unique<TRequestFile>(EntityPath());
    TUsersData users(*EntityFile, Folder.Path(), [&](unsigned ms) {
        Waits.push_back(ms);
        if (Waits.size() == 3)
            holder.reset();
    });
    EXPECT_EQ(users.Count(), 1);
    EXPECT_EQ(Waits.size(), 3u);
}

TEST_F(UsersData, AddingIsAbandonedWholeWhenTheStorageFileCannotBeMade)
{
    // A program folder that is gone (a stick pulled out) takes no new file.
    const std::string entity = "[General]\r\nCount=0\r\nCountAll=1\r\n\r\n[Entity1]\r\nDELETED=1\r\n\r\n";
    Folder.Write("ENTITY.DAT", entity);
    EntityFile = std::make_unique<TRequestFile>(EntityPath());
    TUsersData users(*EntityFile, Folder.File("gone/"));
    users.SetViews(&Views, &CurrentView);

    EXPECT_THROW(users.AddEntity(), EStorageCreateError);

    EXPECT_EQ(users.Count(), 0);
    EXPECT_EQ(users.CountAll(), 1);
    EXPECT_TRUE(Views.Calls.empty());
    EXPECT_EQ(EntityFile->Text(), entity);
    EXPECT_EQ(Folder.Read("ENTITY.DAT"), entity);
    EXPECT_EQ(Folder.Entries(), std::vector<std::string>{"ENTITY.DAT"});
}

TEST_F(UsersData, AddingIsTakenBackWholeWhenTheEntityFileCannotBeSaved)
{
    // What the entity file held before: nothing, a leftover section without
    // the key, and one whose key (in its own letter case) is replaced in place.
    const std::string befores[] = {
        "",
        "[Entity1]\r\nProfile=01\r\n",
        "[Entity1]\r\nFileName=C:\\OLD\\STORAGE.1.DAT\r\nProfile=01\r\n[General]\r\nCount=0\r\n",
        "[General]\r\n[entity1]\r\nDELETED=1\r\nno key\r\n[Other]\r\n[Entity1]\r\nRazao=OLD\r\n",
    };
    for (const std::string& before : befores) {
        SCOPED_TRACE(before);
        // An entity file in a folder that does not exist: every save fails.
        TRequestFile entityFile(Folder.File("gone/ENTITY.DAT"));
        entityFile.ParseLines(SplitTextLines(before));
        const std::string inMemory = entityFile.Text();
        TUsersData users(entityFile, Folder.Path());
        users.SetViews(&Views, &CurrentView);
        Views.Calls.clear();

        EXPECT_THROW(users.AddEntity(), EFCreateError);

        EXPECT_EQ(entityFile.Text(), inMemory);
        EXPECT_EQ(users.Count(), 0);
        EXPECT_EQ(users.CountAll(), 0);
        EXPECT_TRUE(Views.Calls.empty());
        EXPECT_TRUE(Folder.Entries().empty());  // the new storage file is gone again
    }
}

// The files of an installed program folder besides the data files.
const char* const ProgramFiles[] = {"libpx_med32.so", "libdunrsak.so", "HELP.DAT", "Quenvar"};

// An entity file may come from a backup or another machine: a record whose
// "filename" is not its own STORAGE.<n>.DAT, or that has no section at all,
// is left out as it stands on disk, and the records around it load.
TEST_F(UsersData, RecordsThatDoNotNameTheirOwnStorageFileAreLeftOut)
{
    struct Case {
        std::string what;
        std::string entity2;  // the text of [Entity2], "<dir>" for the program folder; "" for none
    };
    const Case cases[] = {
        {"no section", ""},
        {"no filename", "[Entity2]\r\nRazao=E2\r\n"},
        {"empty filename", "[Entity2]\r\nfilename=\r\n"},
        {"the folder itself", "[Entity2]\r\nfilename=<dir>\r\n"},
        {"a kit library", "[Entity2]\r\nfilename=C:\\VA\\libpx_med32.so\r\n"},
        {"the other kit library", "[Entity2]\r\nfilename=<dir>libdunrsak.so\r\n"},
        {"the help archive", "[Entity2]\r\nfilename=<dir>HELP.DAT\r\n"},
        {"the program", "[Entity2]\r\nfilename=<dir>Quenvar\r\n"},
        {"the entity file", "[Entity2]\r\nfilename=C:\\VA\\ENTITY.DAT\r\nIndex=2\r\n"},
        {"another record's storage file", "[Entity2]\r\nfilename=<dir>STORAGE.1.DAT\r\n"},
        {"a later record's storage file", "[Entity2]\r\nfilename=C:\\VA\\STORAGE.3.DAT\r\n"},
        {"the storage file of an entity still to come", "[Entity2]\r\nfilename=<dir>STORAGE.4.DAT\r\n"},
        {"leading zeros", "[Entity2]\r\nfilename=<dir>STORAGE.02.DAT\r\n"},
        {"a longer name", "[Entity2]\r\nfilename=<dir>STORAGE.2.DAT.OLD\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgram program;
        const TTempFolder& folder = program.Folder;
        for (const char* name : ProgramFiles)
            folder.Write(name, std::string("contents of ") + name);
        std::string entity2 = c.entity2;
        if (const std::size_t at = entity2.find("<dir>"); at != std::string::npos)
            entity2.replace(at, 5, folder.Path());
        const std::string entity =
            "[General]\r\nCount=3\r\nCountAll=3\r\nActiveIndex=3\r\n\r\n"
            "[Entity1]\r\nfilename=" + folder.File("STORAGE.1.DAT") + "\r\nRazao=E1\r\nIndex=1\r\n\r\n"
            + (entity2.empty() ? "" : entity2 + "\r\n")
            + "[Entity3]\r\nfilename=" + folder.File("STORAGE.3.DAT") + "\r\nRazao=E3\r\nIndex=3\r\n\r\n";
        folder.Write("ENTITY.DAT", entity);
        folder.Write("STORAGE.1.DAT", "[General]\r\nMasterKey={1}\r\n\r\n");

        auto users = program.Open();

        ASSERT_EQ(users->Count(), 2);
        EXPECT_EQ(users->GetUser(1)->Razao, "E1");
        EXPECT_EQ(users->GetUser(2)->Razao, "E3");
        EXPECT_EQ(users->ActiveIndex(), 1);  // the stored 3 is past the list
        EXPECT_EQ(folder.Read("ENTITY.DAT"), entity);
        EXPECT_EQ(folder.Read("STORAGE.1.DAT"), "[General]\r\nMasterKey={1}\r\n\r\n");
        for (const char* name : ProgramFiles)
            EXPECT_EQ(folder.Read(name), std::string("contents of ") + name) << name;

        // Removing every entity that loaded touches nothing else either, and
        // the left-out record's section stays as it was.
        users->RemoveEntity(2);
        users->RemoveEntity(1);
        for (const char* name : ProgramFiles)
            EXPECT_EQ(folder.Read(name), std::string("contents of ") + name) << name;
        TStringList kept, expected;
        TRequestFile(program.EntityPath()).ReadSectionLines("Entity2", kept);
        TRequestFile::CreateFromLines(SplitTextLines(entity2))->ReadSectionLines("Entity2", expected);
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(program.Open()->Count(), 0);
    }
}

TEST_F(UsersData, StorageFileNamesAreComparedWithoutLetterCase)
{
    Folder.Write("ENTITY.DAT", "[General]\r\nCount=1\r\nCountAll=12\r\n"
                               "[entity12]\r\nfilename=C:\\VA\\storage.12.dat\r\nRazao=OLD\r\n");
    auto users = Open();
    ASSERT_EQ(users->Count(), 1);
    EXPECT_EQ(users->GetUser(1)->Razao, "OLD");
    EXPECT_EQ(users->GetStorage(1)->FilePath(), Folder.File("storage.12.dat"));
}

// A removal marks the section its record was loaded from or added in, also
// when that is not the one at the record's list position or the one its
// "Index" names. Each case starts from records 1 to 3, Razao "E<n>".
TEST_F(UsersData, RemovalMarksTheRecordsOwnSection)
{
    struct Case {
        std::string what;
        std::vector<std::string> extra;   // keys per record, "" for "Index=<n>"
        std::vector<int> removals;        // positions, one after the other
        std::vector<int> deleted;         // sections marked DELETED afterwards
        std::vector<std::string> after;   // Razao of the entities at the next start
    };
    const Case cases[] = {
        {"a removal after an earlier one", {"", "", ""}, {1, 1}, {1, 2}, {"E3"}},
        {"the middle one, then the last", {"", "", ""}, {2, 2}, {2, 3}, {"E1"}},
        {"after a deleted record", {"DELETED=1", "", ""}, {1}, {1, 2}, {"E3"}},
        {"a record without Index", {"", "Razao=E2", ""}, {2}, {2}, {"E1", "E3"}},
        {"only records without Index", {"Razao=E1", "Razao=E2", "Razao=E3"}, {3, 1}, {1, 3}, {"E2"}},
        {"an Index that names another record", {"", "Index=3", "Index=1"}, {2}, {2}, {"E1", "E3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgram program;
        std::string entity = "[General]\r\nCount=3\r\nCountAll=3\r\nActiveIndex=1\r\n";
        for (int n = 1; n <= 3; ++n) {
            const std::string& extra = c.extra[static_cast<std::size_t>(n - 1)];
            entity += "[Entity" + std::to_string(n) + "]\r\nfilename=" + program.Folder.File("STORAGE." + std::to_string(n) + ".DAT")
                      + "\r\nRazao=E" + std::to_string(n) + "\r\n"
                      + (extra.empty() ? "Index=" + std::to_string(n) : extra) + "\r\n";
        }
        program.Folder.Write("ENTITY.DAT", entity);
        auto users = program.Open();
        for (const int position : c.removals)
            users->RemoveEntity(position);

        const TRequestFile onDisk(program.EntityPath());
        std::vector<int> deleted;
        for (int n = 0; n <= 3; ++n)
            if (onDisk.ReadBoolean("Entity" + std::to_string(n), "DELETED", false))
                deleted.push_back(n);
        EXPECT_EQ(deleted, c.deleted);
        users = program.Open();
        std::vector<std::string> after;
        for (int position = 1; position <= users->Count(); ++position)
            after.push_back(users->GetUser(position)->Razao);
        EXPECT_EQ(after, c.after);
        for (int n = 1; n <= 3; ++n) {
            const bool gone = std::find(c.deleted.begin(), c.deleted.end(), n) != c.deleted.end();
            EXPECT_EQ(FileExists(program.Folder.File("STORAGE." + std::to_string(n) + ".DAT")), !gone) << n;
        }
    }
}

// The new-entity form was open when the program was killed: the record has
// its file name only, and cancelling its removal must last.
TEST_F(UsersData, AnEntityLeftWithoutIndexCanBeRemovedForGood)
{
    auto users = OpenWith(1);
    users->AddEntity();  // no Index written, as before the form's OK
    users = Open();
    ASSERT_EQ(users->Count(), 2);
    EXPECT_EQ(users->GetUser(2)->Number, 0);
    users->RemoveEntity(2);
    EXPECT_EQ(Open()->Count(), 1);
    EXPECT_FALSE(FileExists(Folder.File("STORAGE.2.DAT")));
}

// A new entity takes a number the loader reads back, above both CountAll
// and every "Entity<n>" section on disk: a damaged, negative or low CountAll
// must neither number it Entity0 or Entity-1 (lost at the next start) nor
// hand it a section left under its number, with a DELETED=1 or another
// record's data. What was there stays as it stood.
TEST_F(UsersData, ANewEntityIsNumberedAboveTheCountAndEveryRecord)
{
    struct Case {
        std::string countAll;  // the value of [General] CountAll, "" for none
        std::string sections;  // besides [Entity1], live with Razao=E1
        int number;            // of the new entity
    };
    const Case cases[] = {
        {"1", "", 2},
        {"", "", 2},
        {"-1", "", 2},
        {"-7", "", 2},
        {"$FFFFFFFF", "", 2},
        {"abc", "", 2},
        {"1", "[Entity2]\r\nfilename=C:\\VA\\STORAGE.2.DAT\r\nRazao=OLD\r\nDELETED=1\r\n", 3},
        {"1", "[ENTITY2]\r\nDELETED=1\r\n", 3},
        {"1", "[Entity2]\r\nRazao=OLD\r\n[Entity2]\r\nDELETED=1\r\n", 3},
        {"-1", "[Entity5]\r\nDELETED=1\r\n", 6},
        {"2", "[entity9]\r\nDELETED=1\r\n[Entity3]\r\nDELETED=1\r\n", 10},
        // Names the lookup by "Entity" + n never reaches do not count.
        {"1", "[Entity07]\r\nDELETED=1\r\n[Entity99999999999]\r\n[Entity-4]\r\n[Entity 8]\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("CountAll=" + c.countAll + " " + c.sections);
        TProgram program;
        const TTempFolder& folder = program.Folder;
        const std::string entity = "[General]\r\nCount=1\r\n" + (c.countAll.empty() ? "" : "CountAll=" + c.countAll + "\r\n")
                                   + "[Entity1]\r\nfilename=" + folder.File("STORAGE.1.DAT") + "\r\nRazao=E1\r\n"
                                   + c.sections;
        folder.Write("ENTITY.DAT", entity);
        auto users = program.Open();
        TUserData* user = users->AddEntity();
        const std::string section = "Entity" + std::to_string(c.number);
        const std::string path = folder.File("STORAGE." + std::to_string(c.number) + ".DAT");
        EXPECT_EQ(users->CountAll(), c.number);
        EXPECT_EQ(users->GetStorage(users->Count())->FilePath(), path);
        EXPECT_EQ(folder.Read("STORAGE." + std::to_string(c.number) + ".DAT"), "");
        // As the registration then writes it.
        user->Number = users->CountAll();
        program.EntityFile->WriteString(section, "Razao", "NEW");
        program.EntityFile->SaveToDisk();

        const TRequestFile onDisk(program.EntityPath());
        EXPECT_EQ(onDisk.ReadInt("General", "CountAll", 0), c.number);
        TStringList lines;
        onDisk.ReadSectionLines(section, lines);
        EXPECT_EQ(lines, (TStringList{"filename=" + path, "Razao=NEW"}));
        const auto original = TRequestFile::CreateFromLines(SplitTextLines(entity));
        TStringList names;
        original->ReadSectionNames(names);
        for (const std::string& name : names) {
            if (name == "General")
                continue;
            TStringList kept, expected;
            onDisk.ReadSectionLines(name, kept);
            original->ReadSectionLines(name, expected);
            EXPECT_EQ(kept, expected) << name;
        }

        // The next start finds it after the live record (which a bad count
        // had kept out); its removal marks its own section.
        users = program.Open();
        ASSERT_EQ(users->Count(), 2);
        EXPECT_EQ(users->GetUser(1)->Razao, "E1");
        EXPECT_EQ(users->GetUser(2)->Razao, "NEW");
        EXPECT_EQ(users->GetStorage(2)->FilePath(), path);
        users->RemoveEntity(2);
        EXPECT_TRUE(TRequestFile(program.EntityPath()).ReadBoolean(section, "DELETED", false));
        EXPECT_EQ(program.Open()->Count(), 1);
    }
}

// Every file of the folder but ENTITY.DAT, with its bytes.
std::map<std::string, std::string> FilesBesidesTheEntityFile(const TTempFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : folder.Entries())
        if (name != "ENTITY.DAT")
            files[name] = folder.Read(name);
    return files;
}

// A restore brings back only what its archive holds: the storage file of an
// entity the archive did not know, with its key files, stays in the folder
// under a number that the restored ENTITY.DAT no longer counts. A new entity
// takes the first number whose storage file is not there in any letter case,
// and every file there before stays as it was, also when the new entity is
// given up again (the form's Cancel).
TEST_F(UsersData, ANewEntityNeverTakesAStorageFileThatIsThere)
{
    struct Case {
        std::string what;
        std::string countAll;
        std::vector<std::string> left;  // besides entity 1's STORAGE.1.DAT
        int number;                     // of the new entity
    };
    const Case cases[] = {
        {"a backup of entity 1 alone restored", "1", {"STORAGE.2.DAT"}, 3},
        {"past a gap", "2", {"STORAGE.3.DAT"}, 4},
        {"in another letter case", "1", {"storage.2.dat"}, 3},
        {"several in a row", "1", {"STORAGE.2.DAT", "Storage.3.Dat", "STORAGE.5.DAT"}, 4},
        {"no entity's file name", "1", {"STORAGE.02.DAT"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgram program;
        const TTempFolder& folder = program.Folder;
        folder.Write("ENTITY.DAT", "[General]\r\nCount=1\r\nCountAll=" + c.countAll + "\r\nActiveIndex=1\r\n"
                                   "[Entity1]\r\nfilename=" + folder.File("STORAGE.1.DAT") + "\r\nIndex=1\r\n");
        folder.Write("STORAGE.1.DAT", "[General]\r\nMasterKey={1}\r\n\r\n");
        for (const std::string& name : c.left)
            folder.Write(name, "[General]\r\nMasterKey={" + name + "}\r\n[{" + name + "}]\r\nKeyFile=00FF\r\n");
        auto users = program.Open();
        const std::map<std::string, std::string> before = FilesBesidesTheEntityFile(folder);

        users->AddEntity();

        const std::string name = "STORAGE." + std::to_string(c.number) + ".DAT";
        EXPECT_EQ(users->CountAll(), c.number);
        EXPECT_EQ(users->GetStorage(users->Count())->FilePath(), folder.File(name));
        EXPECT_EQ(before.count(name), 0u);
        std::map<std::string, std::string> after = before;
        after[name] = "";
        EXPECT_EQ(FilesBesidesTheEntityFile(folder), after);

        users->GetUser(users->Count())->Number = users->CountAll();
        users->RemoveEntity(users->Count());
        EXPECT_EQ(FilesBesidesTheEntityFile(folder), before);
    }
}

// A program folder its user may write but not list (mode 0300) hides a
// storage file left under another letter case: a number taken without the
// list could make STORAGE.2.DAT beside storage.2.dat, and a backup keeps
// only one of the two. The add stops with the listing's error instead, and
// nothing of the new entity is on disk or in memory.
TEST_F(UsersData, AFolderThatCannotBeListedTakesNoNewEntity)
{
    const std::string entity = "[General]\r\nCount=1\r\nCountAll=1\r\nActiveIndex=1\r\n[Entity1]\r\nfilename=" +
                               Folder.File("STORAGE.1.DAT") + "\r\nIndex=1\r\n";
    Folder.Write("ENTITY.DAT", entity);
    Folder.Write("STORAGE.1.DAT", "[General]\r\nMasterKey={1}\r\n");
    Folder.Write("storage.2.dat", "[General]\r\nMasterKey={2}\r\n[{2}]\r\nKeyFile=00FF\r\n");
    auto users = Open();
    const std::string loaded = EntityFile->Text();
    const std::map<std::string, std::string> before = {{"ENTITY.DAT", Folder.Read("ENTITY.DAT")},
                                                       {"STORAGE.1.DAT", Folder.Read("STORAGE.1.DAT")},
                                                       {"storage.2.dat", Folder.Read("storage.2.dat")}};

    const int outcome = RunAsUserNotRoot({Folder.Path()}, [&] {
        if (::chmod(Folder.Path().c_str(), 0300) != 0)
            return 10;
        int result = 0;
        try {
            users->AddEntity();
            result = 11;
        } catch (const EStorageCreateError& e) {
            if (e.Message() != "Cannot list folder \"" + Folder.Path() + "\". " + SysErrorMessage(EACCES))
                result = 12;
        }
        if (users->Count() != 1 || users->CountAll() != 1 || !Views.Calls.empty() || EntityFile->Text() != loaded)
            result = 13;
        ::chmod(Folder.Path().c_str(), 0700);
        return result;
    });
    if (outcome == kNoUserNotRoot)
        GTEST_SKIP() << "no user who is not root to run as";
    EXPECT_EQ(outcome, 0) << "10 no mode 0300, 11 an entity added, 12 another message, 13 changed in memory";
    std::map<std::string, std::string> after;
    for (const std::string& name : Folder.Entries())
        after[name] = Folder.Read(name);
    EXPECT_EQ(after, before);
}

TEST_F(UsersData, DataFilesAreForTheirOwnerOnly)
{
    const mode_t mask = ::umask(0);
    OpenWith(2);
    ::chmod(Folder.File("STORAGE.1.DAT").c_str(), 0644);
    Open();
    ::umask(mask);
    for (const char* name : {"ENTITY.DAT", "STORAGE.1.DAT", "STORAGE.2.DAT"}) {
        struct stat info {};
        ASSERT_EQ(::stat(Folder.File(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
}

// A storage file that is a link (to a file of the program folder or
// elsewhere) is read through it, but every save replaces the link itself:
// the file it pointed to is never written, and a removal deletes the link.
TEST_F(UsersData, StorageFileThatIsALinkNeverWritesItsTarget)
{
    TTempFolder elsewhere;
    elsewhere.Write("target", "[Outside]\r\nkeep=1\r\n");
    Folder.Write("HELP.DAT", "PK help archive");
    std::filesystem::create_symlink(elsewhere.File("target"), Folder.File("STORAGE.1.DAT"));
    std::filesystem::create_symlink(Folder.File("HELP.DAT"), Folder.File("STORAGE.2.DAT"));
    Folder.Write("ENTITY.DAT", "[General]\r\nCountAll=2\r\n[Entity1]\r\nfilename=" + Folder.File("STORAGE.1.DAT")
                                   + "\r\n[Entity2]\r\nfilename=" + Folder.File("STORAGE.2.DAT") + "\r\n");
    auto users = Open();
    ASSERT_EQ(users->Count(), 2);
    EXPECT_EQ(users->GetStorage(1)->ReadString("Outside", "keep", ""), "1");
    users->GetStorage(1)->WriteString("General", "MasterKey", "{1}");
    users->GetStorage(1)->SaveToDisk();

    EXPECT_EQ(elsewhere.Read("target"), "[Outside]\r\nkeep=1\r\n");
    EXPECT_EQ(Folder.Read("HELP.DAT"), "PK help archive");
    EXPECT_FALSE(std::filesystem::is_symlink(Folder.File("STORAGE.1.DAT")));
    EXPECT_EQ(Folder.Read("STORAGE.1.DAT"), "[Outside]\r\nkeep=1\r\n\r\n[General]\r\nMasterKey={1}\r\n\r\n");
    users->RemoveEntity(2);
    users->RemoveEntity(1);
    EXPECT_EQ(Folder.Read("HELP.DAT"), "PK help archive");
    EXPECT_EQ(elsewhere.Read("target"), "[Outside]\r\nkeep=1\r\n");
}

}  // namespace
