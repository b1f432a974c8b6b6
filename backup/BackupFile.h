// The backup archive component: stores a list of files in one compressed
// archive, split into volumes of a given size when asked to, and restores
// such an archive into a folder. It reports progress after every chunk, asks
// for further volumes, lets its owner decide per restored file, and reports
// a failure through its error event or, when none is bound, the error box of
// its user interface. Its messages are English.
//
// A restore is all or nothing: every file is first written beside its target
// and the whole archive read and checked; only then do the files replace
// their targets. A failed or cancelled restore leaves the files that were
// there as they were; one killed while it puts them in place leaves a
// journal, by which the next restore, or RecoverInterruptedRestore, puts the
// old ones back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes.h"

class TBackupFile;
class TArchiveInput;
class TArchiveOutput;
class TChunkCompressor;
class TChunkExpander;
class TRestoreStaging;
class TVolumeChain;

enum TBackupMode : int { bmAll, bmIncremental };
enum TCompressionLevel : int { clFastest, clNone, clDefault, clMax };
enum TRestoreMode : int { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// 0 to 100.
using TPercentage = uint8_t;

// Continue is the component's own flag: setting it to false stops the run.
using TProgressEvent =
    std::function<void(TBackupFile* Sender, const std::string& Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TBackupFile* Sender, uint16_t DiskID, bool& Continue)>;
// Filename is the target path; the handler may change it and the decision.
using TRestoreFileEvent =
    std::function<void(TBackupFile* Sender, std::string& Filename, int32_t FA, bool& DoRestore)>;
// Stream is the open restored file; whatever stream the handler leaves
// there is dated and closed by the component.
using TFileRestoredEvent =
    std::function<void(TBackupFile* Sender, std::string& Filename, std::unique_ptr<TStream>& Stream)>;
using TBackupErrorEvent = std::function<void(TBackupFile* Sender, int Error, const std::string& ErrString)>;

// Raised by Restore, with "Cannot read archive" or "Invalid archive type",
// where the run cannot go on and no error code is recorded.
DECLARE_EXCEPTION(EBackupError, Exception);

// What the component asks of the program's user interface. The default one
// lets nothing run in between, answers every disk prompt with Cancel and
// writes errors to the standard error stream.
class TBackupUserInterface {
public:
    virtual ~TBackupUserInterface() = default;
    // Lets the interface handle what is pending (a repaint, a click on Cancel).
    virtual void ProcessMessages() {}
    // An information box with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const std::string& text);
    // An error box with an OK button.
    virtual void ShowError(const std::string& text);
};

class TBackupFile {
public:
    // Error codes, as OnError gives them.
    enum : int {
        beCannotReadFile = 1,
        beOverwritingFailed = 2,
        beCannotReadArchive = 3,
        beCannotWriteArchive = 4,
        beInvalidArchive = 5,
        beCompressionError = 6,
        beCannotCreateFileIDs = 7,
    };
    // The volume limit used for a removable medium: one diskette.
    static constexpr int32_t DisketteVolumeSize = 1400000;

    TBackupFile();
    ~TBackupFile();
    TBackupFile(const TBackupFile&) = delete;
    TBackupFile& operator=(const TBackupFile&) = delete;

    // Always "5.00"; a written value is ignored.
    std::string Version() const { return "5.00"; }
    void SetVersion(const std::string&) {}

    // Written into the archive header; one longer than 32 KiB is error 4.
    std::string BackupTitle;
    TBackupMode BackupMode() const { return FBackupMode; }
    // bmIncremental (from another mode) also sets SetArchiveFlag. Files have
    // no archive attribute here, so bmIncremental stores every file too.
    void SetBackupMode(TBackupMode mode);
    TCompressionLevel CompressionLevel = clFastest;
    TRestoreMode RestoreMode = rmAll;
    // Volume size limit in bytes; 0 writes one volume. Any other value must
    // be above 16488, the least with which every volume takes a chunk.
    int32_t MaxSize = 0;
    // Has nothing to clear, for want of an archive attribute; kept so that
    // settings made for it still read back.
    bool SetArchiveFlag = false;
    TProgressEvent OnProgress;
    TNeedDiskEvent OnNeedDisk;
    TRestoreFileEvent OnRestoreFile;
    TFileRestoredEvent OnFileRestored;
    TBackupErrorEvent OnError;
    // Restore under the destination with the stored folders.
    bool RestoreFullPath = false;
    // Store the file-ID list "FILE:LIST" as the first entry.
    bool SaveFileID = false;

    // Whether an archive path lies on a removable medium, where the archive
    // goes into volumes of one diskette each. Starts as IsDriveAPath; the
    // owner may put a wider rule in its place.
    std::function<bool(const std::string& path)> IsRemovablePath;
    // DisketteVolumeSize for a removable path, otherwise 0: the MaxSize for it.
    int32_t VolumeSizeFor(const std::string& path) const;

    // The user interface; nullptr (the start) uses the default one. Not owned.
    TBackupUserInterface* UserInterface = nullptr;

    // The streams that the archive name ":STREAM" stands for, each used from
    // its current position; never closed or freed here. A stream archive is
    // always one volume.
    void SetBackupStream(TStream* stream) { FBackupStream = stream; }
    void SetRestoreStream(TStream* stream) { FRestoreStream = stream; }

    // Writes the archive of the files that the specifications name (a path
    // whose file-name part may hold the wildcards * and ?, optionally
    // followed by " /s" for the same pattern in every subfolder). True
    // exactly when the archive is complete.
    bool Backup(const TStringList& files, const std::string& archiveName);
    // Restores the archive into the destination folder; true when every
    // chosen file was put in place. A missing archive file gives false at
    // once, without any event.
    bool Restore(const std::string& archiveName, const std::string& destination);
    // Stops the running operation at its next check.
    void Cancel() { FContinue = false; }
    // The number of files that the last Restore put in place.
    int RestoredFileCount() const { return FRestoredCount; }

    // The text of an error code; "" for any other number.
    static std::string ErrorText(int code);

private:
    struct TEntryState;

    // Backup.
    void AddFiles(const std::string& specification, const std::string& archivePath);
    void AddFolderFiles(const std::string& folder, const std::string& pattern, bool recurse,
                        const std::string& archivePath);
    bool SizePass(std::string& fileList);
    bool WriteFileList(const std::string& fileList);
    // Whether the sizes found prove that the archive needs no more volumes
    // than there may be, so that they need not be counted first.
    bool SurelyFewVolumes(std::size_t fileListSize) const;
    bool WriteArchive(const std::string& archiveName, bool counting);
    void WriteEntry(const std::string& path, bool isFileList, const std::string& archiveName, bool counting);
    void WriteFileData(int source, int64_t& remaining, const std::string& archiveName, bool counting);
    void BeginVolume(const std::string& archiveName, bool counting);

    // Restore.
    void ReadEntries(const std::string& archiveName, const std::string& destination, bool fromStream);
    bool TargetFor(const std::string& storedName, const std::string& destination, std::string& target) const;
    bool ChooseEntry(const std::string& storedName, int32_t date, const std::string& destination, bool first,
                     TEntryState& entry);
    void ContinueInNextVolume(const std::string& name, const std::string& archiveName, bool fromStream,
                              TEntryState& last);
    void ReadSection(TEntryState& entry, bool continued);
    void FinishEntry(TEntryState& entry);
    void CloseRestored(TEntryState& entry, std::unique_ptr<TStream>& stream);
    int64_t ExtractData(TStream* target, bool restoring, std::string* memory);

    // Both.
    void Progress();
    void RaiseProgress(const std::string& fileName, TPercentage percent);
    void AskForDisk(int volume);
    void RecordError(int code);
    void DoError(int code);
    TBackupUserInterface& UI();

    TBackupMode FBackupMode = bmAll;
    TStream* FBackupStream = nullptr;
    TStream* FRestoreStream = nullptr;
    bool FBusy = false;

    int64_t FTotalSize = 0;
    int64_t FBytesDone = 0;
    std::string FCurrentFile;
    bool FContinue = false;
    int FErrorCode = 0;
    int FRestoredCount = 0;
    int FVolume = 1;

    // A backup: the files by their real paths, in order, and the sizes that
    // the size pass found; the temporary file-ID list.
    TStringList FNames;
    std::map<std::string, int64_t> FSizes;
    std::set<std::string> FStoredNames;
    std::string FFileListPath;
    std::unique_ptr<TArchiveOutput> FOutput;
    std::unique_ptr<TVolumeChain> FChain;
    std::unique_ptr<TChunkCompressor> FCompressor;

    // A restore: the volume being read, the staged files, the file-ID list.
    std::unique_ptr<TStream> FVolumeStream;
    std::unique_ptr<TArchiveInput> FInput;
    std::unique_ptr<TRestoreStaging> FStaging;
    std::unique_ptr<TChunkExpander> FExpander;
    std::string FFileListText;
    std::map<std::string, int64_t> FListedSizes;

    std::unique_ptr<unsigned char[]> FSlice;
    std::unique_ptr<unsigned char[]> FData;
};

// Undoes a restore into the folder that was stopped while it put its files
// in place (killed, or the machine went down): every file it had replaced
// gets its old file back, a file it had added goes, and so do its leftovers.
// Every restore does this first for each folder it writes to; the client
// does it for the program folder before it reads a data file. False when it
// could not be done: the files then stay as they are until the next try.
bool RecoverInterruptedRestore(const std::string& folder) noexcept;
// The same for a caller that cannot go on while it is not done: raises
// EInOutError, whose text names the journal and the file in the way.
void UndoInterruptedRestore(const std::string& folder);

// True when the path's first character, upper-cased, is "A": an archive
// made for drive A:.
bool IsDriveAPath(const std::string& path);

// Whether a file name matches a pattern of the wildcards * (any run of
// characters) and ? (one), ASCII letters in any case, as the file search of
// the original platform matched them.
bool WildcardMatch(const std::string& pattern, const std::string& name);
