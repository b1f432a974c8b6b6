// Registering, editing and removing entities, and the request data that each
// entity's storage file keeps: the main window's actions "Nova Entidade",
// "Preencher" and "Remover Entidade" over its shared state.
#pragma once

#include <string>

class TRequestFile;
class TUserData;
class TUsersData;
class TWorkspace;

// The eleven keys of a request, in the order in which they are written.
extern const char* const RequestKeys[11];

// The record's request data into a storage file, which is saved: the
// "Request" keys, the mark that they were filled in, and the persons list
// rebuilt at the end of the file. Saved once, after the rebuild, so that a
// failure cannot leave half a list on disk.
void StoreRequestData(const TUserData& user, TRequestFile& storage);
// The record's eleven keys into its section ("Entity" + n) of the entity
// file; nothing is saved.
void StoreEntityRecord(const TUserData& user, TRequestFile& entityFile, const std::string& section);
// Fills the record from a storage file's request data; the entity number and
// the other fields stay. No storage file leaves the record as it is.
void LoadUserDataFromStorage(const TRequestFile* storage, TUserData& user);

// The entity box's entry for the entity at the position: the position,
// " - ", the legal name, and the registration number in brackets.
std::string EntityBoxEntry(int position, const TUserData& user);
// The entity of the entity box's entry (0-based; the box lists the entities
// in list order) becomes the active one, also when another entity has the
// same number. An entry that does not read as its position's entity is found
// by the number between its first "(" and its first ")". The record made
// active, or nullptr when none matches (then nothing is written).
TUserData* SelectEntityOfEntry(TUsersData& users, int entry, const std::string& entryText);

class TEntityActions {
public:
    explicit TEntityActions(TWorkspace& workspace) : FWorkspace(workspace) {}

    void RequestAddExecute();
    void RequestFillExecute();
    void RequestRemoveExecute();
    // From CurrentStorage.
    void LoadUserDataFromStorage(TUserData& user);

private:
    TWorkspace& FWorkspace;
};
