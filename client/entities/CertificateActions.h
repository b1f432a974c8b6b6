// Creating, naming and removing the active entity's certificates before they
// are sent: "Novo", "Renomear" and "Remover" over the main window's shared
// state. A certificate is a key file made through the kit and kept as hex
// text in its own section of the entity's storage file, named by its id.
#pragma once

#include <memory>
#include <string>

#include "ActionState.h"
#include "Workspace.h"

class TRequestFile;

// A seed whose first ten bytes are all zero was not gathered at all.
bool IsSeedValid(const std::string& seed);
// The certificate id of a key file: its name up to the last ".".
std::string CertificateIdOf(const std::string& keyFileName);
// Caption comparison of the list view's item search: whole text, letter
// case ignored (Latin-1 letters included).
bool SameCaption(const std::string& a, const std::string& b);
// A name as the storage file can hold it: one line. It ends at its first line
// break, and other control characters are dropped.
std::string SingleLineName(const std::string& text);

// The program's key medium: TRSAMedia on the kit.
std::unique_ptr<TNewKeyMedium> NewKitKeyMedium();

class TCertificateActions {
public:
    explicit TCertificateActions(TWorkspace& workspace) : FWorkspace(workspace) {}

    bool CanAddCertificate();
    void FileNewExecute();
    void FileRenameExecute();
    // The end of an in-place edit of an item's caption; text is what the
    // item will show.
    void ViewEdited(const std::string& itemId, const std::string& itemCaption, std::string& text);
    void FileRemoveExecute();
    void RemoveCertificate(const std::string& id, bool confirm);

private:
    TWorkspace& FWorkspace;
};
