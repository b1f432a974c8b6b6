// "Exportar" and "Importar": the active entity's unsigned certificates, key
// files included, carried to another storage file through a certificate
// export file ("*.CRT"). The export also counts as the entity's request: its
// references are recorded as a signed request's are, so that the
// authority's reply can be read against them. Neither action saves the
// storage file; its changes reach the disk with the next save.
//
// The export file, every line ended by CR LF and every section by an empty
// line:
//
//   [General]      Id=ExportRSACertificates, Keys=<the ids, comma text>
//   [<id>]         PublicKey, Info, KeyFile, Name, Signed=0, for each id of Keys
//   [Fingerprint]  Value=HashString of every byte above this section
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TRequestFile;

// What the two actions need of the main window: its current storage file
// and view as they stand, its file dialogs and the receive action.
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

inline constexpr const char* ExportFileId = "ExportRSACertificates";
// A bigger file is no export file: a hundred certificates take well under
// one MiB.
inline constexpr std::size_t MaxExportFileSize = 16u << 20;

// The certificate-id form: a GUID text in braces, hexadecimal digits of
// either letter case.
bool IsCertificateId(const std::string& text);

// True when [General] "Id" is exactly "ExportRSACertificates" and
// [Fingerprint] "Value" is exactly the fingerprint of the rest of the file.
// Takes [Fingerprint] out of the file in memory.
bool IsValidExportFile(TRequestFile& file);

// Whether the file's certificate id may be imported into the storage file:
// a certificate the entity holds only as a signed version of the same key
// (the same "PublicKey"), a new one only unsigned; and only an id of the
// certificate-id form, which cannot name one of the storage file's own
// sections.
bool CanImportCertificate(const std::string& id, const TRequestFile& file, const TRequestFile& storage);

// The export file read whole; EFOpenError for anything that is not a
// regular file of at most MaxExportFileSize bytes that can be read.
std::unique_ptr<TRequestFile> ReadExportFile(const std::string& path);

class TCertificateTransfer {
public:
    explicit TCertificateTransfer(TTransferWorkspace& workspace) : FWorkspace(workspace) {}

    void FileExportExecute();
    void FileImportExecute();
    // Over the workspace's current storage file.
    bool CanImportCertificate(const std::string& id, const TRequestFile& file);

private:
    TTransferWorkspace& FWorkspace;
};
