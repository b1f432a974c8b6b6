// The list of the live entities over the entity file ENTITY.DAT: one record
// and one storage file STORAGE.<n>.DAT per entity, in ascending order of the
// entity numbers, and the 1-based position of the active entity. Every
// change of an entity's existence or of the active position is saved into
// the entity file before the operation returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Request.h"
#include "UserData.h"

// The storage file of a new entity could not be made; its text is what the
// user is shown.
DECLARE_EXCEPTION(EStorageCreateError, EFCreateError);

// One certificate list view of the main window; the entity list only passes
// it on.
class TCustomView;

// The main window's per-entity list views, which the entity list keeps in
// step with its own positions.
class TUsersDataViews {
public:
    virtual ~TUsersDataViews() = default;
    // Appends a new hidden view for a new entity and returns it.
    virtual TCustomView* AddView() = 0;
    // Frees the view at the 1-based position; the later ones move down.
    virtual void RemoveView(int position) = 0;
};

class TUsersData {
public:
    // How the entity list waits between two attempts to open a storage file
    // at creation; tests pass one that does not sleep.
    using TWaitFunction = std::function<void(unsigned milliseconds)>;
    static constexpr int StorageOpenAttempts = 10;
    static constexpr unsigned StorageOpenRetryMs = 1000;

    // Loads every live entity of the entity file and opens and at once saves
    // its storage file (one whose disk already holds exactly its written
    // form is not written again); programFolder ends with "/". A storage file that
    // still cannot be opened after the last attempt raises its open error.
    // A record is left out, with nothing written, when it has no section or
    // its "filename" does not name its own STORAGE.<n>.DAT. The entity file
    // is written and saved here, never owned.
    TUsersData(TRequestFile& entityFile, std::string programFolder, TWaitFunction wait = {});
    ~TUsersData();
    TUsersData(const TUsersData&) = delete;
    TUsersData& operator=(const TUsersData&) = delete;

    // The views exist only after the list that they are built from; every
    // AddEntity stores the new view in *currentView when it is given.
    void SetViews(TUsersDataViews* views, TCustomView** currentView = nullptr);

    int32_t Count() const { return FCount; }
    int32_t CountAll() const { return FCountAll; }
    int32_t ActiveIndex() const { return FActiveIndex; }

    // Positions are 1-based: below 1 gives nullptr and writes nothing, above
    // Count raises EListError.
    TUserData* GetUser(int position) const;
    TRequestFile* GetStorage(int position) const;
    // Makes the entity at position the active one and saves that; with
    // TSaveWhen::Changed, an entity file whose disk already holds exactly
    // its written form is not written again.
    TUserData* SelectUser(int position, TSaveWhen when = TSaveWhen::Always);
    // The last entity whose registration number equals s exactly becomes the
    // active one; nullptr, and nothing written, when none does.
    TUserData* SelectByInscricao(const std::string& s);
    bool IsInscricaoFree(const std::string& s) const;

    // A new entity with a new, empty storage file, a section of its own that
    // holds only "filename", and a view; the result is its empty record, and
    // CountAll becomes its number. The number is the first above both
    // CountAll and the highest "Entity<n>" section present (a negative
    // CountAll counting as 0) whose STORAGE.<n>.DAT is not in the program
    // folder in any letter case, so the loader always reads it back, no
    // section left under a number is taken over, and a file already there
    // is never written or deleted. The active position stays as it was.
    // When the storage file cannot be made, or the program folder cannot be
    // listed to number it, EStorageCreateError leaves here and nothing of
    // the new entity is left on disk or in memory.
    TUserData* AddEntity();
    // Marks the entity's section deleted for good (the one it was loaded
    // from or added in), deletes its storage file and moves the active
    // position down by one.
    void RemoveEntity(int position);

private:
    std::unique_ptr<TRequestFile> OpenStorage(const std::string& path);
    void CheckPosition(int position) const;
    void SaveEntityInt(const char* ident, int32_t value);

    TRequestFile& FEntityFile;
    std::string FProgramFolder;
    TWaitFunction FWait;
    TUsersDataViews* FViews = nullptr;
    TCustomView** FCurrentView = nullptr;

    std::vector<std::unique_ptr<TUserData>> FUserList;
    int32_t FCount = 0;
    int32_t FCountAll = 0;
    int32_t FActiveIndex = 0;
    std::vector<std::unique_ptr<TRequestFile>> FStorageList;
};

// What follows the last "\", ":" or "/" of a stored path.
std::string StoredFileName(const std::string& path);

// Appends the persons responsible of a storage file's [Resp] section to
// list, name and CPF in turn, for i from 1 to "RespCount" ("" for a missing
// key). Never more persons than the section has lines: a count of 2^31-1
// read from a damaged or foreign file must not make millions of entries.
void AppendResponsaveis(const TRequestFile& storage, TStringList& list);
