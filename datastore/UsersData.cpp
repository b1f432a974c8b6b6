#include "UsersData.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ListError.h"
#include "TrimAndFold.h"

namespace {

const char* const General = "General";

std::string EntitySection(int64_t n)
{
    return "Entity" + std::to_string(n);
}

void SleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The n of a name that is prefix + n + suffix (any letter case), 0 for any
// other name. Only decimal without leading zeros counts, as the names made
// from "Entity" + n and "STORAGE." + n + ".DAT" have it, and only numbers a
// 32-bit count can reach.
int64_t NumberInName(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    const std::string folded = FoldedAscii(name);
    if (folded.size() <= prefix.size() + suffix.size() || folded.compare(0, prefix.size(), prefix) != 0
        || folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits = folded.substr(prefix.size(), folded.size() - prefix.size() - suffix.size());
    if (digits.size() > 10 || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int64_t n = std::stoll(digits);
    return n <= INT32_MAX ? n : 0;
}

// The n of a section named "Entity<n>".
int64_t RecordNumber(const std::string& name)
{
    return NumberInName(name, "entity", "");
}

// The n of a file named STORAGE.<n>.DAT; files from the original platform
// may carry the name in any letter case.
int64_t StorageFileNumber(const std::string& name)
{
    return NumberInName(name, "storage.", ".dat");
}

// The numbers n from 1 to countAll that have an "Entity<n>" section, in
// ascending order. Walking the sections rather than every number up to
// CountAll keeps a damaged count of 2^31-1 from costing billions of lookups.
std::vector<int64_t> RecordNumbers(const TRequestFile& file, int32_t countAll)
{
    TStringList names;
    file.ReadSectionNames(names);
    std::vector<int64_t> numbers;
    for (const std::string& name : names) {
        const int64_t n = RecordNumber(name);
        if (n > 0 && n <= countAll)
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The highest n of the "Entity<n>" sections present; 0 when there is none.
int64_t HighestRecordNumber(const TRequestFile& file)
{
    TStringList names;
    file.ReadSectionNames(names);
    int64_t highest = 0;
    for (const std::string& name : names)
        highest = std::max(highest, RecordNumber(name));
    return highest;
}

// The numbers of the storage files in the folder, whatever their letter
// case, as the backup finds and restores them. A restore brings back only
// what its archive holds, so the file of an entity the archive did not know
// may lie there under a number the entity file no longer counts. A folder
// that cannot be listed (one its user may write but not read) raises: a
// number taken on a guess could make a second storage file beside one
// under another letter case, and a backup keeps only one of the two.
std::set<int64_t> StorageFileNumbers(const std::string& folder)
{
    int failure = 0;
    const std::vector<std::string> names = FolderEntries(folder, &failure);
    if (failure != 0)
        throw EStorageCreateError("Cannot list folder \"" + folder + "\". " + SysErrorMessage(failure));
    std::set<int64_t> numbers;
    for (const std::string& name : names) {
        if (const int64_t n = StorageFileNumber(name); n > 0)
            numbers.insert(n);
    }
    return numbers;
}

// Makes path as a new, empty file, only when nothing is there under that
// name: false when something is. Any other failure raises.
bool MakeNewFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw EStorageCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(errno));
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string StoredFileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\:/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

TUsersData::TUsersData(TRequestFile& entityFile, std::string programFolder, TWaitFunction wait)
    : FEntityFile(entityFile), FProgramFolder(std::move(programFolder)),
      FWait(wait ? std::move(wait) : TWaitFunction(SleepMilliseconds))
{
    FCountAll = FEntityFile.ReadInt(General, "CountAll", 0);
    FActiveIndex = FEntityFile.ReadInt(General, "ActiveIndex", 0);

    for (const int64_t n : RecordNumbers(FEntityFile, FCountAll)) {
        const std::string section = EntitySection(n);
        if (FEntityFile.ReadBoolean(section, "DELETED", false))
            continue;

        // A record may name only its own storage file, STORAGE.<n>.DAT. The
        // entity file may come from a backup or another machine, and a
        // "filename" naming HELP.DAT, a kit library, the program, the entity
        // file or another record's storage file would have that file
        // rewritten here, overwritten by that entity's saves and deleted
        // with it. Such a record is left out, its section as it stands,
        // and the others load.
        std::string path = FEntityFile.ReadString(section, "filename", "");
        const std::string name = StoredFileName(path);
        if (StorageFileNumber(name) != n)
            continue;

        // A stored path is used only when it is the program folder followed
        // by the file name alone. Any other (a C:\ path of the original
        // platform, data copied from another installation, a path that leads
        // on into another folder, or one whose "\" or ":" would be taken here
        // as part of a file name) is taken as its file name in the program
        // folder, so a damaged or foreign entity file cannot make the program
        // rewrite or delete a file elsewhere, nor make one of another name.
        if (path != FProgramFolder + name) {
            path = FProgramFolder + name;
            FEntityFile.WriteString(section, "filename", path);
            FEntityFile.SaveToDisk();
        }

        std::unique_ptr<TRequestFile> storage = OpenStorage(path);
        // Rewritten in the written form; one already in it is left alone,
        // so a start over unchanged files costs their reading only.
        storage->SaveToDiskIfChanged();

        auto user = std::make_unique<TUserData>();
        user->Section = section;
        user->SetProfile(FEntityFile.ReadString(section, "Profile", "0"));
        user->SetTipoInscricao(FEntityFile.ReadString(section, "Tipo_Inscricao", "0"));
        user->SetInscricao(FEntityFile.ReadString(section, "Inscricao", "0"));
        user->Razao = FEntityFile.ReadString(section, "Razao", "0");
        user->Endereco = FEntityFile.ReadString(section, "Endereco", "0");
        user->Bairro = FEntityFile.ReadString(section, "Bairro", "0");
        user->Cidade = FEntityFile.ReadString(section, "Cidade", "0");
        user->UF = FEntityFile.ReadString(section, "UF", "0");
        user->CEP = FEntityFile.ReadString(section, "CEP", "0");
        user->Telefone = FEntityFile.ReadString(section, "Telefone", "0");
        user->Email = FEntityFile.ReadString(section, "Email", "0");
        user->Number = FEntityFile.ReadInt(section, "Index", 0);
        user->Responsaveis = std::make_unique<TStringList>();
        AppendResponsaveis(*storage, *user->Responsaveis);

        FUserList.push_back(std::move(user));
        FStorageList.push_back(std::move(storage));
    }

    // The lists are what the rest of the program walks through, so the count
    // and the active position are made to fit them. The program itself
    // always writes them consistent; only a damaged file differs, and it is
    // put right at the next save.
    FCount = static_cast<int32_t>(FUserList.size());
    if (FActiveIndex < 1 || FActiveIndex > FCount)
        FActiveIndex = FCount > 0 ? 1 : 0;
}

TUsersData::~TUsersData() = default;

void TUsersData::SetViews(TUsersDataViews* views, TCustomView** currentView)
{
    FViews = views;
    FCurrentView = currentView;
}

std::unique_ptr<TRequestFile> TUsersData::OpenStorage(const std::string& path)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return std::make_unique<TRequestFile>(path);
        } catch (const Exception&) {
            if (attempt >= StorageOpenAttempts)
                throw;
        }
        FWait(StorageOpenRetryMs);
    }
}

void AppendResponsaveis(const TRequestFile& storage, TStringList& list)
{
    // One pass over the section instead of one lookup per key.
    TStringList lines;
    storage.ReadSectionLines("Resp", lines);
    std::unordered_map<std::string, std::string> values;
    for (std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values.try_emplace(FoldedAscii(line.substr(0, eq)), line.substr(eq + 1));
    }
    const int64_t count = std::min<int64_t>(storage.ReadInt("Resp", "RespCount", 0),
                                            static_cast<int64_t>(lines.size()));
    auto value = [&](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    for (int64_t i = 1; i <= count; ++i) {
        list.push_back(value("resp" + std::to_string(i)));
        list.push_back(value("cpf" + std::to_string(i)));
    }
}

void TUsersData::CheckPosition(int position) const
{
    if (position > FCount)
        RaiseListIndexError(position - 1);
}

void TUsersData::SaveEntityInt(const char* ident, int32_t value)
{
    FEntityFile.WriteInt(General, ident, value);
    FEntityFile.SaveToDisk();
}

TUserData* TUsersData::GetUser(int position) const
{
    if (position < 1)
        return nullptr;
    CheckPosition(position);
    return FUserList[static_cast<std::size_t>(position - 1)].get();
}

TRequestFile* TUsersData::GetStorage(int position) const
{
    if (position < 1)
        return nullptr;
    CheckPosition(position);
    return FStorageList[static_cast<std::size_t>(position - 1)].get();
}

TUserData* TUsersData::SelectUser(int position, TSaveWhen when)
{
    TUserData* user = GetUser(position);
    if (!user)
        return nullptr;
    FActiveIndex = position;
    if (when == TSaveWhen::Changed) {
        FEntityFile.WriteInt(General, "ActiveIndex", FActiveIndex);
        FEntityFile.SaveToDiskIfChanged();
    } else {
        SaveEntityInt("ActiveIndex", FActiveIndex);
    }
    return user;
}

TUserData* TUsersData::SelectByInscricao(const std::string& s)
{
    int found = 0;
    for (int position = 1; position <= FCount; ++position)
        if (FUserList[static_cast<std::size_t>(position - 1)]->Inscricao == s)
            found = position;
    return found > 0 ? SelectUser(found) : nullptr;
}

bool TUsersData::IsInscricaoFree(const std::string& s) const
{
    for (const auto& user : FUserList)
        if (user->Inscricao == s)
            return false;
    return true;
}

TUserData* TUsersData::AddEntity()
{
    // Above the sections present too: a CountAll that is damaged, negative
    // or lower than the records on disk must neither give a number the
    // loader never reads (Entity0, Entity-1) nor hand the new entity a
    // section left under its number, with a DELETED=1 or another record's
    // data in it. Above every storage file already there as well: one left
    // by a restore holds another entity's key files.
    const std::set<int64_t> taken = StorageFileNumbers(FProgramFolder);
    int64_t n = std::max<int64_t>({FCountAll, 0, HighestRecordNumber(FEntityFile)});
    std::string path;
    for (++n;; ++n) {
        if (n > INT32_MAX)
            throw EListError("List capacity out of bounds (" + std::to_string(n) + ")");
        if (taken.count(n) > 0)
            continue;
        // Made new before the entity file names it, so that no file there
        // before is ever emptied; when it cannot be made, its error leaves
        // here with nothing of the new entity on disk or in memory.
        path = FProgramFolder + "STORAGE." + std::to_string(n) + ".DAT";
        if (MakeNewFile(path))
            break;
    }
    auto storage = TRequestFile::CreateEmpty(path);

    // An entity file that cannot be saved is taken back whole, so a later
    // save of it does not name a storage file that is gone.
    const std::string section = EntitySection(n);
    const std::unique_ptr<TRequestFile> before = TRequestFile::CreateFromLines(nullptr);
    before->Assign(FEntityFile);
    FEntityFile.WriteString(section, "filename", path);
    try {
        FEntityFile.SaveToDisk();
    } catch (const Exception&) {
        FEntityFile.Assign(*before);
        ::unlink(path.c_str());
        throw;
    }

    FStorageList.push_back(std::move(storage));
    if (FViews) {
        TCustomView* view = FViews->AddView();
        if (FCurrentView)
            *FCurrentView = view;
    }
    FUserList.push_back(std::make_unique<TUserData>());
    FUserList.back()->Section = section;
    ++FCount;
    FCountAll = static_cast<int32_t>(n);
    FEntityFile.WriteInt(General, "Count", FCount);
    FEntityFile.WriteInt(General, "CountAll", FCountAll);
    FEntityFile.SaveToDisk();
    return FUserList.back().get();
}

void TUsersData::RemoveEntity(int position)
{
    if (position < 1)
        return;
    CheckPosition(position);
    const std::size_t index = static_cast<std::size_t>(position - 1);

    // The section the record came from, whatever its "Index" says: a record
    // saved without one (the program ended while the new-entity form was
    // open) has the number 0, and [Entity0] would mark nothing.
    const TUserData& user = *FUserList[index];
    FEntityFile.WriteBoolean(user.Section.empty() ? EntitySection(user.Number) : user.Section, "DELETED", true);
    FEntityFile.SaveToDisk();

    ::unlink(FStorageList[index]->FilePath().c_str());  // a file that stays is no harm
    FStorageList.erase(FStorageList.begin() + static_cast<std::ptrdiff_t>(index));
    if (FViews)
        FViews->RemoveView(position);
    FUserList.erase(FUserList.begin() + static_cast<std::ptrdiff_t>(index));

    --FCount;
    SaveEntityInt("Count", FCount);
    --FActiveIndex;
    if (FActiveIndex < 1)
        FActiveIndex = FCount > 0 ? 1 : 0;
    SaveEntityInt("ActiveIndex", FActiveIndex);
}
