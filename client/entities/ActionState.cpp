/*
 * Derives the enabled state of the eleven governed actions from a few flags of the active entity,
 * and reads those flags from its storage file. ActionStates walks the request's stages in order,
 * stopping at the first stage the entity has not reached. The certificate helpers parse [General]
 * MasterKey and Keys, which ReadActionStateInputs and CanAddCertificate build on.
 */
#include "ActionState.h"

#include "Request.h"

// Listed in the enum's order, so index i holds the action whose value is i.
const std::array<TGovernedAction, GovernedActionCount> GovernedActions = {
    TGovernedAction::FileNew,     TGovernedAction::FileDeal,      TGovernedAction::FileRemove,
    TGovernedAction::FileRename,  TGovernedAction::FileDisk,      TGovernedAction::FileImport,
    TGovernedAction::FileExport,  TGovernedAction::RequestFill,   TGovernedAction::RequestRemove,
    TGovernedAction::RequestSend, TGovernedAction::RequestReceive,
};

const char* GovernedActionName(TGovernedAction action)
{
    switch (action) {
    case TGovernedAction::FileNew: return "FileNew";
    case TGovernedAction::FileDeal: return "FileDeal";
    case TGovernedAction::FileRemove: return "FileRemove";
    case TGovernedAction::FileRename: return "FileRename";
    case TGovernedAction::FileDisk: return "FileDisk";
    case TGovernedAction::FileImport: return "FileImport";
    case TGovernedAction::FileExport: return "FileExport";
    case TGovernedAction::RequestFill: return "RequestFill";
    case TGovernedAction::RequestRemove: return "RequestRemove";
    case TGovernedAction::RequestSend: return "RequestSend";
    case TGovernedAction::RequestReceive: return "RequestReceive";
    }
    return "";
}

TActionStates ActionStates(const TActionStateInputs& inputs)
{
    using A = TGovernedAction;
    TActionStates states;
    // No entity: every action stays disabled.
    if (!inputs.HasEntity)
        return states;
    // An entity without a first certificate can only create or deal one and fill or remove its
    // request.
    for (A a : {A::FileNew, A::FileDeal, A::RequestFill, A::RequestRemove})
        states.Set(a, true);
    if (!inputs.HasMasterKey)
        return states;
    for (A a : {A::FileRemove, A::FileRename, A::FileImport, A::FileExport, A::RequestSend})
        states.Set(a, true);
    // Sending opens receiving; the received stage then closes creating, dealing and sending again.
    if (!inputs.RequestSent)
        return states;
    states.Set(A::RequestReceive, true);
    if (!inputs.RequestReceived)
        return states;
    states.Set(A::FileNew, false);
    states.Set(A::FileDeal, false);
    states.Set(A::RequestSend, false);
    // Receiving stays open until every held certificate is signed, and only this last stage
    // enables FileDisk.
    if (inputs.AllCertificatesSigned)
        states.Set(A::RequestReceive, false);
    states.Set(A::FileDisk, true);
    return states;
}

TActionStateInputs ReadActionStateInputs(int entityCount, const TRequestFile* storage)
{
    TActionStateInputs inputs;
    inputs.HasEntity = entityCount > 0;
    // Without a storage file only HasEntity can be true, which stops ActionStates at its first
    // stage.
    if (storage == nullptr)
        return inputs;
    inputs.HasMasterKey = !storage->ReadString("General", "MasterKey", "").empty();
    inputs.RequestSent = storage->ReadBoolean("General", "RequestSent", false);
    inputs.RequestReceived = storage->ReadBoolean("General", "RequestReceived", false);
    inputs.AllCertificatesSigned = AllCertificatesSigned(*storage);
    return inputs;
}

// Empty items are skipped, so "a,,b," gives {"a", "b"} and "" gives none.
std::vector<std::string> CertificateKeys(const TRequestFile& storage)
{
    std::vector<std::string> ids;
    const std::string keys = storage.ReadString("General", "Keys", "");
    std::size_t start = 0;
    while (start < keys.size()) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string::npos)
            comma = keys.size();
        if (comma > start)
            ids.push_back(keys.substr(start, comma - start));
        start = comma + 1;
    }
    return ids;
}

std::vector<std::string> HeldCertificates(const TRequestFile& storage)
{
    std::vector<std::string> ids = CertificateKeys(storage);
    // The master id is put first even when it is empty, so the list is never empty.
    ids.insert(ids.begin(), storage.ReadString("General", "MasterKey", ""));
    return ids;
}

bool CanAddCertificate(const TRequestFile* storage)
{
    const std::size_t keys = storage ? CertificateKeys(*storage).size() : 0;
    // The +1 counts the first certificate; with 98 ids in Keys, 99 < 100 allows one more (100 in
    // all), with 99 it does not. No storage counts as zero keys.
    return static_cast<int>(keys) + 1 < MaxCertificates;
}

bool AllCertificatesSigned(const TRequestFile& storage)
{
    for (const std::string& id : HeldCertificates(storage)) {
        if (!storage.ReadBoolean(id, "Signed", false))
            return false;
    }
    return true;
}
