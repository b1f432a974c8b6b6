// What the certificate export and import need of the main window: its
// current storage file and view as they stand, its file dialogs and the
// receive action. The main window supplies the real one; tests and the fuzz
// target supply their own.
#pragma once

#include <string>

class TRequestFile;

class TTransferWorkspace {
public:
    virtual ~TTransferWorkspace() = default;

    virtual TRequestFile* CurrentStorage() = 0;

    // The main window's save and open dialogs with this title and filter;
    // each keeps the rest of its settings and its last file name. False
    // when cancelled; otherwise fileName is the file chosen.
    virtual bool ExecuteSaveFile(const std::string& title, const std::string& filter, std::string& fileName) = 0;
    virtual bool ExecuteOpenFile(const std::string& title, const std::string& filter, std::string& fileName) = 0;
    virtual void EnableRequestReceive() = 0;

    // The items of the current view: no repainting between BeginUpdate and
    // EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // A new item, with the signed image when the storage file marks the
    // certificate signed; nothing for an empty id or caption.
    virtual void AddCertificateItem(const std::string& id, const std::string& caption) = 0;
    // The certificate's item, when there is one, shows the signed image and
    // the caption.
    virtual void ShowItemSigned(const std::string& id, const std::string& caption) = 0;

    // Lets a dialog that just closed leave the screen.
    virtual void ProcessMessages() = 0;
};
