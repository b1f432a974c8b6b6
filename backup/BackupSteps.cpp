#include "BackupSteps.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "BackupWorkspace.h"
#include "Digests.h"
#include "DriveA.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "Request.h"
#include "UsersData.h"

std::string RestoreArchive;
std::string BackupArchive;
std::string AppDir;

namespace {

const char* const ArchiveFilter = "BKP files (*.bkp)|*.BKP";
const char* const BackupComment = "Informe o caminho de destino para a c\xF3pia de seguran\xE7" "a.";
const char* const RestoreComment = "Informe o caminho de origem da c\xF3pia de seguran\xE7" "a.";
const char* const OverwriteQuestion = "Arquivo j\xE1 existe. Deseja sobrescrever ?";
const char* const BackupDone = "Back Up realizado com sucesso !";
const char* const BackupFailed = "Erro ao gravar arquivo em disco !";
const char* const RestoreDone = "Back Up restaurado com sucesso !";
const char* const RestoreFailed = "ERRO na restaura\xE7\xE3o de seu BackUp !";
const char* const RestartNotice =
    "O Velsora ser\xE1 reiniciado para que a restaura\xE7\xE3o dos dados surta efeito. \r\n"
    "Caso o aplicativo n\xE3o reinicie automaticamente, o fa\xE7" "a manualmente.";
// The standard message boxes keep their English captions.
const char* const InformationCaption = "Information";
const char* const ErrorCaption = "Error";

constexpr int kYes = 6;
constexpr int kNo = 7;

std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Anything at all under the name, a dangling link included.
bool NameTaken(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string CompleteArchiveName(const std::string& name)
{
    return AsciiUpper(name).find(".BKP") == std::string::npos ? name + ".bkp" : name;
}

bool IsRemovableArchivePath(const std::string& path)
{
    if (IsDriveAPath(path))
        return true;
    const std::string drive = DriveFolder();
    if (drive.empty() || path.empty())
        return false;
    std::error_code error;
    std::string resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error).string();
    return !error && StartsWith(resolved, drive);
}

TStringList DataFileList(const std::string& programFolder)
{
    // A folder that cannot be listed is no folder of ENTITY.DAT alone: an
    // archive of that would restore the entities without their certificates.
    int failure = 0;
    const std::vector<std::string> names = FolderEntries(programFolder, &failure);
    if (failure != 0)
        throw EInOutError("Cannot list folder \"" + programFolder + "\". " + SysErrorMessage(failure));
    // Files from the original platform may carry their names in any letter
    // case, and its file search found them so. Of the entity files, the one
    // the client reads comes first.
    TStringList files;
    if (IsRegularFile(programFolder + "ENTITY.DAT"))
        files.push_back(programFolder + "ENTITY.DAT");
    for (const std::string& name : names) {
        if (files.empty() && WildcardMatch("ENTITY.DAT", name) && IsRegularFile(programFolder + name))
            files.push_back(programFolder + name);
    }
    for (const std::string& name : names) {
        if (WildcardMatch("STORAGE.*.DAT", name) && IsRegularFile(programFolder + name))
            files.push_back(programFolder + name);
    }
    return files;
}

std::string ClientDataFileName(const std::string& fileName)
{
    const std::string name = AsciiUpper(fileName);
    if (name == "ENTITY.DAT")
        return name;
    if (name.size() < 13 || !StartsWith(name, "STORAGE.") || !EndsWith(name, ".DAT"))
        return {};
    const std::string number = name.substr(8, name.size() - 12);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return name;
}

// The hourglass for a long step; the normal cursor comes back however the
// step ends.
class TBackupSteps::TBusy {
public:
    explicit TBusy(TBackupSteps& steps) : FSteps(steps)
    {
        ++FSteps.FBusyDepth;
        FSteps.ShowBusy();
    }
    ~TBusy() { End(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

    void End()
    {
        if (FEnded)
            return;
        FEnded = true;
        --FSteps.FBusyDepth;
        FSteps.ShowBusy();
    }

private:
    TBackupSteps& FSteps;
    bool FEnded = false;
};

// A prompt is answered under the normal cursor, also in the middle of a
// long step.
class TBackupSteps::TPromptScope {
public:
    explicit TPromptScope(TBackupSteps& steps) : FSteps(steps)
    {
        ++FSteps.FPromptDepth;
        FSteps.ShowBusy();
    }
    ~TPromptScope()
    {
        --FSteps.FPromptDepth;
        FSteps.ShowBusy();
    }
    TPromptScope(const TPromptScope&) = delete;
    TPromptScope& operator=(const TPromptScope&) = delete;

private:
    TBackupSteps& FSteps;
};

TBackupSteps::TBackupSteps(TBackupWorkspace& workspace, TBackupScreen& screen)
    : FWorkspace(workspace), FScreen(screen)
{
    BackupFile1.SetVersion("5.10");
    BackupFile1.SetBackupMode(bmAll);
    BackupFile1.CompressionLevel = clFastest;
    BackupFile1.RestoreMode = rmAll;
    BackupFile1.MaxSize = 0;
    BackupFile1.SetArchiveFlag = false;
    BackupFile1.RestoreFullPath = false;
    BackupFile1.SaveFileID = false;
    BackupFile1.OnProgress = [this](TBackupFile*, const std::string& fileName, TPercentage percent, bool&) {
        BackupFile1Progress(fileName, percent);
    };
    BackupFile1.OnRestoreFile = [this](TBackupFile*, std::string& fileName, int32_t, bool& doRestore) {
        RestoreFilter(fileName, doRestore);
    };
    BackupFile1.OnFileRestored = [this](TBackupFile*, std::string& fileName, std::unique_ptr<TStream>& stream) {
        if (stream)
            ReadEntityRecords(fileName, *stream);
    };
    BackupFile1.IsRemovablePath = IsRemovableArchivePath;
    BackupFile1.UserInterface = this;
    // The window asks about an existing file itself, of the completed name.
    SaveDialog1.OverwritePrompt = false;
    Comment = BackupComment;
}

TBackupSteps::~TBackupSteps() = default;

void TBackupSteps::Changed()
{
    FScreen.StateChanged();
}

void TBackupSteps::ShowBusy()
{
    const bool busy = FBusyDepth > 0 && FPromptDepth == 0;
    if (busy == FCursorBusy)
        return;
    FCursorBusy = busy;
    FScreen.SetBusyCursor(busy);
}

void TBackupSteps::FormCreate()
{
    RestoreArchive.clear();
    BackupArchive.clear();
    ButtonOKEnabled = false;
    AppDir = ProgramFolder();
    Changed();
}

void TBackupSteps::TabControl1Change(int index)
{
    TabIndex = index;
    if (index == tabCopiar) {
        Comment = BackupComment;
        Changed();
        return;
    }
    Comment = RestoreComment;
    Changed();
    OpenDialog1.InitialDir = AppDir + "Backup/";
    OpenDialog1.Filter = ArchiveFilter;
    bool chosen = false;
    {
        TPromptScope prompt(*this);
        chosen = OpenDialog1.Execute(FScreen.DialogOwner());
    }
    if (!chosen)
        return;
    RestoreArchive = OpenDialog1.FileName;
    BackupPath = RestoreArchive;
    ButtonOKEnabled = true;
    Changed();
}

void TBackupSteps::BtnProcuraClick()
{
    SaveDialog1.InitialDir = AppDir + "Backup/";
    SaveDialog1.Filter = ArchiveFilter;
    for (;;) {
        TPromptScope prompt(*this);
        if (!SaveDialog1.Execute(FScreen.DialogOwner()))
            return;
        // The name asked about is the name written to, and a declined name
        // is never taken.
        const std::string name = CompleteArchiveName(SaveDialog1.FileName);
        if (NameTaken(name)) {
            const int answer = MessageBox(OverwriteQuestion, "AVISO", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion);
            if (answer == kNo)
                continue;
            if (answer != kYes)
                return;
        }
        BackupArchive = name;
        BackupPath = name;
        ButtonOKEnabled = true;
        Changed();
        return;
    }
}

void TBackupSteps::ButtonOKClick()
{
    // A second press reaches here while the first one's operation lets
    // events run; there is nothing it could do then.
    if (FWorking)
        return;
    FWorking = true;
    TAtExit done([this] { FWorking = false; });

    if (TabIndex != tabCopiar) {
        DoRestore();
        {
            TPromptScope prompt(*this);
            MessageBox(RestartNotice, InformationCaption, TMsgButtons::mbOK, TMsgIcon::miInformation);
        }
        // The files stay as the restore left them, restored or as they were:
        // the client that comes back reads them, not what this one holds.
        FWorkspace.SetSkipEntitySave(-1);
        FWorkspace.SetRestartFlag(1);
        FWorkspace.CloseMainWindow();
        return;
    }
    TBusy busy(*this);
    FingerprintStorageFiles();
    DoBackup();
}

void TBackupSteps::ButtonCancelClick()
{
    BackupFile1.Cancel();
}

void TBackupSteps::FingerprintStorageFiles()
{
    TUsersData* users = FWorkspace.Users();
    if (users == nullptr)
        return;
    // Each file is taken by its position; the main window's current storage
    // file stays the one it was.
    for (int position = 1; position <= users->Count(); ++position) {
        TRequestFile* storage = users->GetStorage(position);
        if (storage == nullptr)
            continue;
        TStringList lines;
        storage->SaveToStrings(lines);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        storage->WriteString("Fingerprint", "Value", HashString(text));
        storage->SaveToDisk();
    }
}

void TBackupSteps::DoBackup()
{
    TBusy busy(*this);
    TAtExit cancel([this] { BackupFile1.Cancel(); });
    TStringList files;
    try {
        files = DataFileList(AppDir);
    } catch (const EInOutError&) {
        // Nothing is written: an earlier archive of the name stays as it is.
        busy.End();
        TPromptScope prompt(*this);
        ShowMessage(BackupFailed);
        return;
    }
    BackupFile1.MaxSize = BackupFile1.VolumeSizeFor(BackupPath);
    BackupFile1.BackupTitle = BackupName;
    BackupFile1.SetBackupMode(bmAll);
    BackupFile1.CompressionLevel = clFastest;
    BackupFile1.SaveFileID = true;
    // A copy: "..." may choose another name while the backup lets events run.
    const std::string archive = BackupArchive;
    const bool done = BackupFile1.Backup(files, archive);
    busy.End();
    TPromptScope prompt(*this);
    ShowMessage(done ? BackupDone : BackupFailed);
}

void TBackupSteps::DoRestore()
{
    TBusy busy(*this);
    TAtExit cancel([this] { BackupFile1.Cancel(); });
    FRestoreFolder = FWorkspace.ExeDir();
    if (!FRestoreFolder.empty() && FRestoreFolder.back() != '/')
        FRestoreFolder += '/';
    BackupFile1.RestoreMode = rmAll;
    BackupFile1.RestoreFullPath = false;
    TAtExit forget([this] { FEntityRecords.reset(); });
    try {
        FEntityRecords = std::make_unique<TRequestFile>(FRestoreFolder + "ENTITY.DAT");
    } catch (const std::exception&) {
        FEntityRecords.reset();
    }
    const std::string archive = RestoreArchive;
    const bool done = BackupFile1.Restore(archive, FRestoreFolder);
    busy.End();
    TPromptScope prompt(*this);
    ShowMessage(done ? RestoreDone : RestoreFailed);
}

void TBackupSteps::RestoreFilter(std::string& fileName, bool& doRestore) const
{
    std::string exact = ClientDataFileName(fileName.substr(fileName.find_last_of('/') + 1));
    doRestore = doRestore && !exact.empty();
    if (exact.empty())
        return;
    if (exact != "ENTITY.DAT")
        exact = RecordedStorageName(exact);
    fileName = FRestoreFolder + exact;
}

std::string TBackupSteps::RecordedStorageName(const std::string& name) const
{
    // The client opens a storage file by the name in its entity's record,
    // STORAGE.<n>.DAT in any letter case; it looks the record up by n
    // written without leading zeros.
    const std::string digits = name.substr(8, name.size() - 12);
    if (!FEntityRecords || digits[0] == '0')
        return name;
    const std::string recorded = StoredFileName(FEntityRecords->ReadString("Entity" + digits, "filename", ""));
    return AsciiUpper(recorded) == name ? recorded : name;
}

void TBackupSteps::ReadEntityRecords(const std::string& fileName, TStream& stream)
{
    // Far more than the entity file of a thousand entities; a larger one is
    // not read into memory here, and the storage files keep their own names.
    constexpr int64_t largest = 16 << 20;
    if (fileName != FRestoreFolder + "ENTITY.DAT")
        return;
    FEntityRecords.reset();
    const int64_t end = stream.Seek(0, TSeekOrigin::soEnd);
    if (end < 0 || end > largest || stream.Seek(0, TSeekOrigin::soBeginning) != 0)
        return;
    std::string text(static_cast<std::size_t>(end), '\0');
    const bool read = stream.Read(text.data(), text.size()) == text.size();
    stream.Seek(0, TSeekOrigin::soEnd);
    if (read)
        FEntityRecords = TRequestFile::CreateFromLines(SplitTextLines(text));
}

void TBackupSteps::BackupFile1Progress(const std::string& fileName, TPercentage percent)
{
    ProgressVisible = percent < 100;
    Changed();
    FScreen.ProcessMessages();
    if (ProgressVisible) {
        ProgressPosition = percent;
        Changed();
        FScreen.ProcessMessages();
    }
    FileLabel = percent < 100 ? fileName : std::string();
    Changed();
    FScreen.ProcessMessages();
}

void TBackupSteps::ProcessMessages()
{
    FScreen.ProcessMessages();
}

bool TBackupSteps::AskOkCancel(const std::string& text)
{
    TPromptScope prompt(*this);
    return MessageBox(text, InformationCaption, TMsgButtons::mbOKCancel, TMsgIcon::miInformation) == mrOk;
}

void TBackupSteps::ShowError(const std::string& text)
{
    TPromptScope prompt(*this);
    MessageBox(text, ErrorCaption, TMsgButtons::mbOK, TMsgIcon::miError);
}
