/*
 * Both menu actions work on the workspace's current storage file and do nothing when there is
 * none. Export gathers the held certificates not yet signed, writes them with a fingerprint to a
 * new export file and saves it. Only after that save does it record their ids under
 * [RequestReference] and mark the request as sent. Import reads the chosen file through
 * ReadExportFile and hands it to TCertificateImport, which decides and copies. This file only
 * shows the message that the import returns, then raises any wipe that failed.
 */
#include "CertificateTransfer.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>

#include "ActionState.h"
#include "AnsiText.h"
#include "Classes.h"
#include "Digests.h"
#include "DisketteRoutines.h"
#include "MessageFormat.h"
#include "Prompts.h"
#include "Request.h"
#include "StringTable.h"
#include "SysUtils.h"

namespace {

// String-table ids of this file's titles, filter and messages, all read through LoadStr.
enum : int {
    sImportTitle = 65155,
    sCertificateFilter = 65156,
    sExportTitle = 65157,
    sAllCertificatesSigned = 65185,
    sExported = 65191,
    sCannotOpenFile = 65201,
    sCannotOverwrite = 65229,
};

// A file name, in the file system's own bytes, as the messages show it.
std::string FileNameText(const std::string& path)
{
    // decodeName reads the path's bytes in the file system's encoding, so a name that is not in
    // the message's code page still shows as text.
    return ToAnsi(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
}

// An extension is whatever follows the last "." of the name itself.
bool HasExtension(const std::string& path)
{
    // A dot inside a folder name does not count: for "/home/a.b/certs" the dot is at 7 and the
    // last slash at 9, so there is no extension.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Gives the ids as comma text in list order, so {"X","Y"} gives "X,Y" and an empty list gives "".
std::string JoinKeys(const TStringList& ids)
{
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty())
            text += ',';
        text += id;
    }
    return text;
}

}  // namespace

// Gives false while no storage file is open; otherwise the free function's rules decide against
// that file.
bool TCertificateTransfer::CanImportCertificate(const std::string& id, const TRequestFile& file)
{
    const TRequestFile* storage = FWorkspace.CurrentStorage();
    return storage != nullptr && ::CanImportCertificate(id, file, *storage);
}

void TCertificateTransfer::FileExportExecute()
{
    TTransferWorkspace& ws = FWorkspace;
    TRequestFile* storage = ws.CurrentStorage();
    if (storage == nullptr)
        return;
    std::string target;
    if (!ws.ExecuteSaveFile(LoadStr(sExportTitle), LoadStr(sCertificateFilter), target))
        return;
    // Lets pending window events run after the dialog closes, before the export's work starts.
    ws.ProcessMessages();
    // A name the user typed with an extension of its own, such as "lote.v2", keeps it and gets no
    // ".CRT".
    if (!HasExtension(target))
        target += ".CRT";

    TStringList exported;
    // Only unsigned certificates travel, and an empty id in the held list is skipped.
    for (const std::string& id : HeldCertificates(*storage)) {
        if (!id.empty() && !storage->ReadBoolean(id, "Signed", false))
            exported.push_back(id);
    }
    // When every held certificate is signed there is nothing to export, and no file is written.
    if (exported.empty()) {
        ShowMessage(LoadStr(sAllCertificatesSigned));
        return;
    }

    // The file is whole and saved before the storage file hears of it: a
    // failed save leaves the entity's pending request as it was. It replaces
    // a file already there only by that save, never by deleting it first.
    std::unique_ptr<TRequestFile> file = TRequestFile::CreateEmpty(target);
    file->WriteString("General", "Id", ExportFileId);
    file->WriteString("General", "Keys", JoinKeys(exported));
    for (const std::string& id : exported) {
        for (const char* key : ExportedKeys)
            file->WriteString(id, key, storage->ReadString(id, key, ""));
        file->WriteBoolean(id, "Signed", storage->ReadBoolean(id, "Signed", false));
    }
    // The fingerprint covers all the text written so far; IsValidExportFile recomputes it after
    // taking this section out.
    file->WriteString("Fingerprint", "Value", HashString(file->Text()));
    struct stat existing {};
    // lstat does not follow a link, so anything at the name counts. Over an existing entry a
    // failed save becomes a message; over nothing, the stream error propagates.
    const bool replacing = ::lstat(target.c_str(), &existing) == 0;
    try {
        file->SaveToDisk();
    } catch (const EStreamError&) {
        if (!replacing)
            throw;
        ShowMessage(LoadStr(sCannotOverwrite));
        return;
    }

    // The section is rebuilt so that no reference of an earlier request remains. Each id is keyed
    // by its index through ZeroPad with width 2.
    storage->RemoveSection("RequestReference");
    for (std::size_t k = 0; k < exported.size(); ++k)
        storage->WriteString("RequestReference", ZeroPad(static_cast<int>(k), 2), exported[k]);
    // With RequestSent set and receiving enabled, the authority's reply can be read against these
    // references.
    storage->WriteString("General", "RequestSent", "1");
    ws.EnableRequestReceive();
    ShowMessage(FillPlaceholders(LoadStr(sExported), {std::to_string(exported.size())}));
}

void TCertificateTransfer::FileImportExecute()
{
    TTransferWorkspace& ws = FWorkspace;
    TRequestFile* storage = ws.CurrentStorage();
    if (storage == nullptr)
        return;
    std::string source;
    if (!ws.ExecuteOpenFile(LoadStr(sImportTitle), LoadStr(sCertificateFilter), source))
        return;
    std::unique_ptr<TRequestFile> file;
    try {
        // A read failure of any kind ends in the same message, which names the file.
        file = ReadExportFile(source);
    } catch (const std::exception&) {
        ShowMessage(FillPlaceholders(LoadStr(sCannotOpenFile), {FileNameText(source)}));
        return;
    }
    ws.ProcessMessages();
    TCertificateImport importer(ws);
    if (const int message = importer.Import(*storage, *file); message != 0)
        ShowMessage(LoadStr(message));
    // This runs after the message so the refusal is seen first, even if the raise then ends the
    // action.
    importer.RaiseFailedWipe();
}
