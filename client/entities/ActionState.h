// Which of the main window's eleven governed actions may be used, worked out
// from the state of the active entity alone. The other six actions (new
// entity, backup, exit and the three help actions) are never disabled.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <vector>

class TRequestFile;

enum class TGovernedAction {
    FileNew,
    FileDeal,
    FileRemove,
    FileRename,
    FileDisk,
    FileImport,
    FileExport,
    RequestFill,
    RequestRemove,
    RequestSend,
    RequestReceive,
};
inline constexpr int GovernedActionCount = 11;

// The action's object name, which is also its name in the menus' code.
const char* GovernedActionName(TGovernedAction action);

extern const std::array<TGovernedAction, GovernedActionCount> GovernedActions;

struct TActionStateInputs {
    bool HasEntity = false;         // the entity list holds at least one entity
    bool HasMasterKey = false;      // [General] MasterKey is not empty
    bool RequestSent = false;       // [General] RequestSent reads true
    bool RequestReceived = false;   // [General] RequestReceived reads true
    bool AllCertificatesSigned = false;
};

class TActionStates {
public:
    bool Enabled(TGovernedAction action) const { return FEnabled[static_cast<int>(action)]; }
    void Set(TGovernedAction action, bool enabled) { FEnabled[static_cast<int>(action)] = enabled; }
    bool operator==(const TActionStates&) const = default;

private:
    std::bitset<GovernedActionCount> FEnabled;
};

// The rule: each later stage of the request builds on the one before, so a
// received flag counts only once a request was sent, and a sent flag only
// once there is a first certificate.
TActionStates ActionStates(const TActionStateInputs& inputs);

// The inputs as the entity count and the active storage file give them; no
// storage file (no entity) reads as all flags false.
TActionStateInputs ReadActionStateInputs(int entityCount, const TRequestFile* storage);

// The ids of [General] Keys, in their order; an empty value holds none.
std::vector<std::string> CertificateKeys(const TRequestFile& storage);

// The first certificate's id ([General] MasterKey, "" when there is none),
// then those of [General] Keys.
std::vector<std::string> HeldCertificates(const TRequestFile& storage);

// The request references run from "00" to "99".
inline constexpr int MaxCertificates = 100;

// Room for one more certificate in the storage file.
bool CanAddCertificate(const TRequestFile* storage);

// True when the first certificate and every one of [General] Keys is marked
// signed. No first certificate gives false: its empty id has no section.
bool AllCertificatesSigned(const TRequestFile& storage);
