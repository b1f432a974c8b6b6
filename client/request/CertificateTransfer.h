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

#include "CertificateImport.h"
#include "TransferWorkspace.h"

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
