#include "BackupFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveFormat.h"
#include "ArchiveStreams.h"
#include "BackupFileOps.h"
#include "PathNames.h"
#include "RestoreStaging.h"
#include "TrimAndFold.h"
#include "VolumeChain.h"

namespace {

constexpr int64_t kLargestFile = INT32_MAX;  // sizes and totals are int32 fields
// A file-ID list of one line per file stays far below this; a larger one is
// a damaged archive, not a list to hold in memory.
constexpr std::size_t kLargestFileList = 16u << 20;

const char* const kCannotReadArchive = "Cannot read archive";
const char* const kInvalidArchiveType = "Invalid archive type";

int ZlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clNone: return 0;
    case clDefault: return Z_DEFAULT_COMPRESSION;
    case clMax: return 9;
    case clFastest: break;
    }
    return 1;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    std::string normal = absolute.lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

enum class TListedSize { NotANumber, TooLarge, Number };

// The size at the end of a line of the file-ID list. Digits that no 64-bit
// number holds are no size any writer gave: the list is damaged.
TListedSize ParseListedSize(const std::string& text, int64_t& value)
{
    if (text.empty())
        return TListedSize::NotANumber;
    int64_t result = 0;
    bool tooLarge = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return TListedSize::NotANumber;
        const int digit = c - '0';
        if (result > (INT64_MAX - digit) / 10)
            tooLarge = true;
        else
            result = result * 10 + digit;
    }
    if (tooLarge)
        return TListedSize::TooLarge;
    value = result;
    return TListedSize::Number;
}

// Opens a file to store. Should a fifo have taken the place of the file
// since the search, the open does not wait for a writer.
int OpenSource(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

void SetFileDate(int handle, int32_t packed)
{
    std::time_t time = 0;
    if (handle < 0 || !UnpackDosDateTime(packed, time))
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time;
    times[1].tv_nsec = 0;
    ::futimens(handle, times);
}

}  // namespace

bool TBackupUserInterface::AskOkCancel(const std::string&)
{
    return false;
}

void TBackupUserInterface::ShowError(const std::string& text)
{
    std::cerr << text << std::endl;
}

void UndoInterruptedRestore(const std::string& folder)
{
    std::string failure;
    if (!TRestoreStaging::Recover(folder, &failure))
        throw EInOutError(failure);
}

bool RecoverInterruptedRestore(const std::string& folder) noexcept
{
    try {
        return TRestoreStaging::Recover(folder);
    } catch (...) {
        return false;
    }
}

bool IsDriveAPath(const std::string& path)
{
    return !path.empty() && (path[0] == 'A' || path[0] == 'a');
}

// The wildcards of a file search: * for any run of characters, ? for one.
bool WildcardMatch(const std::string& pattern, const std::string& name)
{
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldedAscii(pattern[p]) == FoldedAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

struct TBackupFile::TEntryState {
    bool Valid = false;       // a file entry was read
    bool Restoring = false;   // its data goes to a staged file
    bool IsFileList = false;  // its data goes to FFileListText
    std::size_t Staged = 0;
    std::string StoredName;
    std::string Target;
    int32_t Date = 0;
    int64_t Size = 0;
};

TBackupFile::TBackupFile()
    : IsRemovablePath(IsDriveAPath),
      FSlice(new unsigned char[kChunkSize]),
      FData(new unsigned char[kChunkSize])
{
}

TBackupFile::~TBackupFile() = default;

void TBackupFile::SetBackupMode(TBackupMode mode)
{
    if (mode == bmIncremental && FBackupMode != bmIncremental)
        SetArchiveFlag = true;
    FBackupMode = mode;
}

int32_t TBackupFile::VolumeSizeFor(const std::string& path) const
{
    return IsRemovablePath && IsRemovablePath(path) ? DisketteVolumeSize : 0;
}

std::string TBackupFile::ErrorText(int code)
{
    switch (code) {
    case beCannotReadFile: return "Cannot read file";
    case beOverwritingFailed: return "Overwriting file failed";
    case beCannotReadArchive: return kCannotReadArchive;
    case beCannotWriteArchive: return "Cannot write to archive";
    case beInvalidArchive: return kInvalidArchiveType;
    case beCompressionError: return "Compression error";
    case beCannotCreateFileIDs: return "Cannot create temporary file to save the file IDs";
    default: return {};
    }
}

TBackupUserInterface& TBackupFile::UI()
{
    static TBackupUserInterface standard;
    return UserInterface ? *UserInterface : standard;
}

void TBackupFile::RecordError(int code)
{
    FErrorCode = code;
    FContinue = false;
}

void TBackupFile::DoError(int code)
{
    const std::string text = ErrorText(code);
    if (OnError)
        OnError(this, code, text);
    else
        UI().ShowError(text);
}

void TBackupFile::RaiseProgress(const std::string& fileName, TPercentage percent)
{
    if (OnProgress)
        OnProgress(this, fileName, percent, FContinue);
}

void TBackupFile::Progress()
{
    // 0 while there is no total (a damaged header, files that were empty when
    // the sizes were taken), and never above 100 when more comes through.
    int64_t percent = 0;
    if (FTotalSize > 0)
        percent = std::clamp<int64_t>(FBytesDone * 100 / FTotalSize, 0, 100);
    RaiseProgress(FCurrentFile, static_cast<TPercentage>(percent));
}

void TBackupFile::AskForDisk(int volume)
{
    if (OnNeedDisk) {
        OnNeedDisk(this, static_cast<uint16_t>(volume), FContinue);
        return;
    }
    FContinue = UI().AskOkCancel("Please insert disk " + std::to_string(volume) + " and click OK to continue.");
}

// ---------------------------------------------------------------- backup

void TBackupFile::AddFiles(const std::string& specification, const std::string& archivePath)
{
    std::string spec = Trim(specification, " \t");
    // The switch stands at the end after a blank: a path is full of "/s".
    bool recurse = false;
    if (spec.size() >= 2 && spec[spec.size() - 2] == '/' && (spec.back() == 's' || spec.back() == 'S') &&
        (spec.size() == 2 || spec[spec.size() - 3] == ' ' || spec[spec.size() - 3] == '\t')) {
        spec = Trim(spec.substr(0, spec.size() - 2), " \t");
        recurse = true;
    }
    if (spec.empty())
        return;
    const std::size_t slash = spec.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : spec.substr(0, slash);
    std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
    if (pattern == "*.*")
        pattern = "*";
    if (pattern.empty())
        return;
    AddFolderFiles(AbsolutePath(folder), pattern, recurse, archivePath);
}

void TBackupFile::AddFolderFiles(const std::string& folder, const std::string& pattern, bool recurse,
                                 const std::string& archivePath)
{
    // Names that differ only in letter case are one stored name, and one
    // file to every reader of the archive: the first found is taken.
    auto add = [&](const std::string& path) {
        if (path != archivePath && IsRegularFile(path) && FStoredNames.insert(StoredName(path)).second) {
            FSizes.emplace(path, -1);
            FNames.push_back(path);
        }
    };
    // A name without wildcards that is there as written needs no look at the
    // whole folder, once for every file of a long list; only one in another
    // letter case does.
    if (!recurse && pattern.find_first_of("*?") == std::string::npos && IsRegularFile(JoinPath(folder, pattern))) {
        add(JoinPath(folder, pattern));
        return;
    }
    // A folder that is not there matches nothing, as the file search found
    // nothing in it; one that is there and cannot be listed, or whose
    // listing breaks off, would leave its files out of an archive that
    // looks whole, so the backup fails.
    int failure = 0;
    const std::vector<std::string> entries = FolderEntries(folder, &failure);
    if (failure != 0 && failure != ENOENT && failure != ENOTDIR) {
        RecordError(beCannotReadFile);
        return;
    }
    if (recurse) {
        // Subfolders first, at any depth; hidden ones and links are left out.
        for (const std::string& name : entries) {
            struct stat info {};
            const std::string path = JoinPath(folder, name);
            if (name[0] != '.' && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                AddFolderFiles(path, pattern, true, archivePath);
        }
    }
    for (const std::string& name : entries) {
        if (WildcardMatch(pattern, name))
            add(JoinPath(folder, name));
    }
}

bool TBackupFile::SizePass(std::string& fileList)
{
    int64_t total = 0;
    for (const std::string& name : FNames) {
        struct stat info {};
        if (!IsRegularFile(name, &info))
            continue;
        // A file that is there but cannot be opened leaves here as its error.
        const int probe = OpenSource(name);
        if (probe < 0)
            throw EFOpenError("Cannot open file \"" + name + "\". " + SysErrorMessage(errno));
        struct stat opened {};
        const bool regular = ::fstat(probe, &opened) == 0 && S_ISREG(opened.st_mode);
        ::close(probe);
        const int64_t size = regular ? static_cast<int64_t>(opened.st_size) : -1;
        if (size < 0 || size > kLargestFile) {
            RecordError(beCannotReadFile);
            return false;
        }
        FSizes[name] = size;
        total += size;
        if (SaveFileID)
            fileList += StoredName(name) + "\t" + std::to_string(PackDosDateTime(info.st_mtime)) + "=" +
                        std::to_string(size) + "\r\n";
    }
    if (SaveFileID)
        total += static_cast<int64_t>(fileList.size());
    if (total > kLargestFile) {
        RecordError(beCannotWriteArchive);
        return false;
    }
    FTotalSize = total;
    return true;
}

bool TBackupFile::WriteFileList(const std::string& fileList)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        RecordError(beCannotCreateFileIDs);
        return false;
    }
    std::string path = (folder / "FIDXXXXXX.tmp").string();
    const int handle = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (handle < 0) {
        RecordError(beCannotCreateFileIDs);
        return false;
    }
    FFileListPath = path;
    bool written = true;
    std::size_t done = 0;
    while (written && done < fileList.size()) {
        const ssize_t n = ::write(handle, fileList.data() + done, fileList.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    if (::close(handle) != 0 || !written) {
        RecordError(beCannotCreateFileIDs);
        return false;
    }
    return true;
}

void TBackupFile::BeginVolume(const std::string& archiveName, bool counting)
{
    if (counting)
        FOutput->BeginCounting();
    else if (archiveName == ":STREAM")
        FOutput->BeginStream(*FBackupStream);
    else
        FOutput->BeginFile(FVolume == 1 ? archiveName : VolumeFileName(archiveName, FVolume));
}

bool TBackupFile::Backup(const TStringList& files, const std::string& archiveName)
{
    if (FBusy)
        return false;
    FBusy = true;
    const bool toStream = archiveName == ":STREAM";
    FErrorCode = 0;
    FNames.clear();
    FSizes.clear();
    FStoredNames.clear();
    FFileListPath.clear();
    FOutput = std::make_unique<TArchiveOutput>();
    FCompressor = std::make_unique<TChunkCompressor>(ZlibLevel(CompressionLevel));
    TAtExit cleanUp([this] {
        // An unfinished volume goes, and so does an unfinished chain; the
        // list file never outlives the run.
        FOutput.reset();
        FChain.reset();
        FCompressor.reset();
        if (!FFileListPath.empty())
            ::unlink(FFileListPath.c_str());
        FFileListPath.clear();
        FBusy = false;
    });

    // What a killed backup left beside its archive.
    if (!toStream)
        RemoveLeftovers(FolderOfPath(archiveName), {kVolumePrefix});
    const std::string archivePath = toStream ? std::string() : AbsolutePath(archiveName);
    for (const std::string& specification : files)
        AddFiles(specification, archivePath);

    // A folder that could not be searched has recorded its error already.
    FContinue = FErrorCode == 0;
    FTotalSize = 0;
    FBytesDone = 0;
    FCurrentFile.clear();
    RaiseProgress("", 0);

    // Checks that need nothing written come first, so that a refused backup
    // leaves any earlier archive of the same name alone.
    bool result = false;
    const bool spans = MaxSize != 0 && !toStream;
    // A title longer than any reader takes would make an archive that does
    // not restore.
    if (MaxSize < 0 || (MaxSize > 0 && MaxSize < kSmallestMaxSize) || (toStream && !FBackupStream) ||
        BackupTitle.size() > static_cast<std::size_t>(kLongestName))
        RecordError(beCannotWriteArchive);
    std::string fileList;
    if (FContinue && SizePass(fileList) && SaveFileID)
        WriteFileList(fileList);
    if (FContinue && spans && !SurelyFewVolumes(fileList.size())) {
        // A dry run counts the volumes before the first one is written.
        WriteArchive(archiveName, true);
        if (FErrorCode == 0 && FVolume > kLastVolume)
            RecordError(beCannotWriteArchive);
    }
    if (FContinue) {
        if (!toStream) {
            const bool removable = spans && IsRemovablePath && IsRemovablePath(archiveName);
            FChain = std::make_unique<TVolumeChain>(archiveName, removable);
        }
        result = WriteArchive(archiveName, false);
    }

    // What did not complete goes before the end is reported, the earlier
    // archive back in its place.
    FOutput->Abandon();
    FChain.reset();
    RaiseProgress("", 100);
    if (FErrorCode != 0)
        DoError(FErrorCode);
    return result;
}

bool TBackupFile::SurelyFewVolumes(std::size_t fileListSize) const
{
    // The most the archive can take apart from its volume changes: the
    // header, each entry's name, date, marker and closing zero, each chunk at
    // its longest, and the end marker.
    const auto entry = [](std::size_t nameLength, int64_t size) {
        return 16 + static_cast<int64_t>(nameLength) + (size + kChunkSize - 1) / kChunkSize * (4 + kChunkSize);
    };
    int64_t bound = 12 + static_cast<int64_t>(BackupTitle.size()) + 4;
    if (SaveFileID)
        bound += entry(std::strlen(kFileListName), static_cast<int64_t>(fileListSize));
    for (const std::string& name : FNames) {
        const auto size = FSizes.find(name);
        if (size == FSizes.end() || size->second < 0)
            return false;  // not there at the size pass: nothing known
        bound += entry(name.size(), size->second);
    }
    // A volume is changed only once it has reached the threshold, and of its
    // bytes only the marker that opens it is not counted above; so every
    // volume but the last holds at least this much of the bound.
    const int64_t least = static_cast<int64_t>(MaxSize) - kVolumeMargin - static_cast<int64_t>(sizeof kSectionMarker);
    return least > 0 && 1 + bound / least <= kLastVolume;
}

bool TBackupFile::WriteArchive(const std::string& archiveName, bool counting)
{
    FVolume = 1;
    FBytesDone = 0;
    try {
        BeginVolume(archiveName, counting);
        FOutput->WriteInt32(static_cast<int32_t>(BackupTitle.size()));
        FOutput->Write(BackupTitle.data(), BackupTitle.size());
        FOutput->WriteInt32(static_cast<int32_t>(FTotalSize));
        FOutput->WriteInt32(static_cast<int32_t>(FNames.size()));
    } catch (const Exception&) {
        RecordError(beCannotWriteArchive);
        return false;
    }

    if (SaveFileID && !FFileListPath.empty())
        WriteEntry(FFileListPath, true, archiveName, counting);
    for (std::size_t i = 0; i < FNames.size() && FContinue; ++i) {
        if (IsRegularFile(FNames[i]))
            WriteEntry(FNames[i], false, archiveName, counting);
    }
    if (!FContinue)
        return false;
    try {
        FOutput->WriteInt32(0);
        const std::string volume = FOutput->Commit();
        if (!counting && FChain) {
            FChain->Add(FVolume, volume);
            FChain->Complete();
        }
    } catch (const Exception&) {
        RecordError(beCannotWriteArchive);
        return false;
    }
    return true;
}

void TBackupFile::WriteEntry(const std::string& path, bool isFileList, const std::string& archiveName,
                             bool counting)
{
    const int source = OpenSource(path);
    TAtExit closeSource([source] {
        if (source >= 0)
            ::close(source);
    });
    struct stat info {};
    if (source < 0 || ::fstat(source, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestFile) {
        RecordError(beCannotReadFile);
        return;
    }
    // A file whose size changed since it was listed would not match its line.
    const auto listed = FSizes.find(path);
    if (!isFileList && SaveFileID && listed != FSizes.end() && listed->second >= 0 &&
        listed->second != info.st_size) {
        RecordError(beCannotReadFile);
        return;
    }
    int64_t remaining = info.st_size;
    const std::string name = isFileList ? std::string(kFileListName) : StoredName(path);
    try {
        FOutput->WriteInt32(static_cast<int32_t>(name.size()));
        FOutput->Write(name.data(), name.size());
        FOutput->WriteInt32(PackDosDateTime(info.st_mtime));
    } catch (const Exception&) {
        RecordError(beCannotWriteArchive);
        return;
    }
    FCurrentFile = path;
    do
        WriteFileData(source, remaining, archiveName, counting);
    while (FContinue && remaining > 0);
}

void TBackupFile::WriteFileData(int source, int64_t& remaining, const std::string& archiveName, bool counting)
{
    const bool spans = MaxSize != 0 && archiveName != ":STREAM";
    const int64_t threshold = static_cast<int64_t>(MaxSize) - kVolumeMargin;
    try {
        FOutput->Write(kSectionMarker, sizeof kSectionMarker);
        while (remaining > 0 && FContinue && (!spans || FOutput->Position() < threshold)) {
            const int32_t length = static_cast<int32_t>(std::min<int64_t>(remaining, kChunkSize));
            int32_t got = 0;
            while (got < length) {
                const ssize_t n = ::read(source, FSlice.get() + got, static_cast<std::size_t>(length - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw EReadError("Cannot read source file");
                if (n == 0)
                    break;
                got += static_cast<int32_t>(n);
            }
            if (got < length) {
                // The file shrank while it was read: what was promised is not there.
                RecordError(beCannotReadFile);
                break;
            }
            remaining -= length;
            FBytesDone += length;
            const int32_t chunk = FCompressor->Compress(FSlice.get(), length);
            if (chunk == 0) {
                RecordError(beCompressionError);
                break;
            }
            FOutput->WriteInt32(chunk);
            if (chunk > 0)
                FOutput->Write(FCompressor->Output(), static_cast<std::size_t>(chunk));
            else
                FOutput->Write(FSlice.get(), static_cast<std::size_t>(length));
            UI().ProcessMessages();
            if (!counting)
                Progress();
        }
        FOutput->WriteInt32(0);
        if (remaining > 0 && FContinue) {
            ++FVolume;
            if (FVolume > kLastVolume) {
                RecordError(beCannotWriteArchive);
                return;
            }
            const std::string change = VolumeChangeName(FVolume);
            FOutput->WriteInt32(static_cast<int32_t>(change.size()));
            FOutput->Write(change.data(), change.size());
            // The volume is whole on its medium before the medium may be changed.
            const std::string volume = FOutput->Commit();
            if (!counting && FChain) {
                FChain->Add(FVolume - 1, volume);
                FChain->BeforeChange();
            }
            if (!counting)
                AskForDisk(FVolume);
            if (FContinue) {
                if (!counting && FChain)
                    FChain->AfterChange();
                BeginVolume(archiveName, counting);
            }
        }
    } catch (const Exception&) {
        RecordError(beCannotWriteArchive);
    }
}

// ---------------------------------------------------------------- restore

bool TBackupFile::Restore(const std::string& archiveName, const std::string& destination)
{
    if (FBusy)
        return false;
    std::string folder = destination;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const bool fromStream = archiveName == ":STREAM";
    FErrorCode = 0;
    FContinue = true;
    FRestoredCount = 0;
    if (!fromStream && !FileExists(archiveName))
        return false;

    FBusy = true;
    TAtExit cleanUp([this] {
        // Whatever was not put in place goes, on every way out.
        FStaging.reset();
        FInput.reset();
        FVolumeStream.reset();
        FExpander.reset();
        FFileListText.clear();
        FListedSizes.clear();
        FBusy = false;
    });

    TStream* stream = FRestoreStream;
    if (!fromStream) {
        try {
            FVolumeStream = std::make_unique<TFileStream>(archiveName, fmOpenRead | fmShareDenyNone);
        } catch (const Exception&) {
            throw EBackupError(kCannotReadArchive);
        }
        stream = FVolumeStream.get();
    }
    if (!stream)
        throw EBackupError(kCannotReadArchive);
    FInput = std::make_unique<TArchiveInput>(*stream);
    int32_t titleLength = 0, total = 0, count = 0;
    if (!FInput->ReadInt32(titleLength) || titleLength < 0 || titleLength > kLongestName ||
        !FInput->Skip(titleLength) ||
        !FInput->ReadInt32(total) || !FInput->ReadInt32(count))
        throw EBackupError(kCannotReadArchive);
    FTotalSize = total;
    FBytesDone = 0;
    FVolume = 1;
    FStaging = std::make_unique<TRestoreStaging>();
    FExpander = std::make_unique<TChunkExpander>();
    if (!folder.empty())
        FStaging->CleanFolder(FolderOfPath(folder + "x"));

    ReadEntries(archiveName, folder, fromStream);
    FInput.reset();
    FVolumeStream.reset();

    bool result = FErrorCode == 0 && FContinue;
    if (result) {
        std::string reason;
        if (FStaging->Commit(reason))
            FRestoredCount = FStaging->CommittedCount();
        else {
            RecordError(beOverwritingFailed);
            result = false;
        }
    }
    FStaging.reset();
    RaiseProgress("", 100);
    if (FErrorCode != 0)
        DoError(FErrorCode);
    return result;
}

void TBackupFile::ReadEntries(const std::string& archiveName, const std::string& destination, bool fromStream)
{
    TEntryState last;
    bool first = true;
    while (FContinue) {
        int32_t length = 0;
        // No writer makes a negative name length, and no name is longer than
        // any path or than what is left of the volume.
        if (!FInput->ReadInt32(length) || length < 0 || length > kLongestName || length > FInput->Left()) {
            RecordError(beInvalidArchive);
            return;
        }
        if (length == 0) {
            FinishEntry(last);
            return;
        }
        std::string name(static_cast<std::size_t>(length), '\0');
        if (!FInput->Read(name.data(), name.size())) {
            RecordError(beInvalidArchive);
            return;
        }
        if (name.compare(0, std::strlen(kVolumeChangePrefix), kVolumeChangePrefix) == 0) {
            ContinueInNextVolume(name, archiveName, fromStream, last);
            continue;
        }
        FinishEntry(last);
        if (!FContinue)
            return;
        int32_t date = 0;
        if (!FInput->ReadInt32(date)) {
            RecordError(beInvalidArchive);
            return;
        }
        TEntryState entry;
        if (!ChooseEntry(name, date, destination, first, entry))
            return;
        first = false;
        ReadSection(entry, false);
        last = entry;
    }
}

bool TBackupFile::TargetFor(const std::string& storedName, const std::string& destination,
                            std::string& target) const
{
    // A name that would land outside the destination, or on the destination
    // itself, is no name a writer makes; nor is one that climbs a folder up
    // anywhere in it, whatever part of it a restore uses.
    if (storedName.find('\0') != std::string::npos)
        return false;
    const std::string fileName = StoredFileNamePart(storedName);
    if (fileName.empty() || fileName == "." || fileName == "..")
        return false;
    std::string relative = storedName;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::vector<std::string> parts = PathParts(relative);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end())
        return false;
    if (destination.empty()) {
        target = storedName;
        return true;
    }
    if (!RestoreFullPath) {
        target = destination + fileName;
        return true;
    }
    const bool drive = relative.size() >= 2 && relative[1] == ':' &&
                       ((relative[0] >= 'a' && relative[0] <= 'z') || (relative[0] >= 'A' && relative[0] <= 'Z'));
    if (drive) {
        if (relative.size() < 3 || relative[2] != '/')
            return false;
        relative.erase(0, 3);
    } else if (!relative.empty() && relative[0] == '/') {
        relative.erase(0, 1);
    }
    if (relative.empty() || relative[0] == '/')
        return false;  // a network path (\\server\share) or a second root
    // One folder has one spelling: "sub\.\x" and "sub\\x" are "sub/x".
    target = destination;
    const char* separator = "";
    for (const std::string& part : PathParts(relative)) {
        if (!part.empty() && part != ".") {
            target += separator + part;
            separator = "/";
        }
    }
    return true;
}

bool TBackupFile::ChooseEntry(const std::string& storedName, int32_t date, const std::string& destination,
                              bool first, TEntryState& entry)
{
    entry.Valid = true;
    entry.StoredName = storedName;
    entry.Date = date;
    if (storedName == kFileListName) {
        // Never written back, but read: it holds the size each file must have.
        // The writer puts it first; one after an entry would come too late to
        // check that entry, and a second one could undo the first.
        if (!first) {
            RecordError(beInvalidArchive);
            return false;
        }
        entry.IsFileList = true;
        FFileListText.clear();
        return true;
    }
    std::string target;
    // Below the destination, the stored folders are followed as they are:
    // a symbolic link among them would take the file elsewhere.
    const std::string root = RestoreFullPath ? destination : std::string();
    if (!TargetFor(storedName, destination, target) ||
        (!root.empty() && TRestoreStaging::LookAtFolders(target, root) == TFolderWay::Link)) {
        RecordError(beInvalidArchive);
        return false;
    }
    // Every rule but rmAll looks at the target as it is.
    struct stat info {};
    const bool exists = RestoreMode != rmAll && ::lstat(target.c_str(), &info) == 0;
    const int32_t targetDate = exists ? PackDosDateTime(info.st_mtime) : 0;
    bool doRestore = true;
    switch (RestoreMode) {
    case rmAll: doRestore = true; break;
    case rmNoOverwrite: doRestore = !exists; break;
    case rmNewer: doRestore = !exists || date > targetDate; break;
    case rmExisting: doRestore = exists; break;
    case rmExistingNewer: doRestore = exists && date > targetDate; break;
    }
    if (OnRestoreFile)
        OnRestoreFile(this, target, date, doRestore);
    if (doRestore) {
        const TFolderWay way = FStaging->MakeFolders(target, root);
        if (way == TFolderWay::Link) {
            RecordError(beInvalidArchive);
            return false;
        }
        doRestore = way == TFolderWay::Ready;
    }
    entry.Restoring = doRestore;
    entry.Target = target;
    return true;
}

void TBackupFile::ReadSection(TEntryState& entry, bool continued)
{
    if (entry.IsFileList) {
        // The list is never restored: a damaged section, its frame or what
        // it holds, is stepped over as any section no file is written from,
        // and leaves as its failure.
        ExtractData(nullptr, true, &FFileListText);
        return;
    }
    if (!entry.Restoring) {
        // Stepping over: a damaged section leaves as its failure.
        ExtractData(nullptr, false, nullptr);
        return;
    }
    std::unique_ptr<TStream> stream;
    if (continued) {
        const int handle = FStaging->OpenAgain(entry.Staged);
        if (handle < 0)
            throw EFOpenError("Cannot open file \"" + entry.Target + "\". " + SysErrorMessage(errno));
        stream = std::make_unique<TStagedStream>(handle);
    } else {
        FStaging->CleanFolder(FolderOfPath(entry.Target));
        try {
            stream = std::make_unique<TStagedStream>(FStaging->Stage(entry.Target, entry.Staged));
        } catch (const Exception&) {
            entry.Restoring = false;
            RecordError(beCannotReadFile);
            return;
        }
    }
    FCurrentFile = entry.Target;
    try {
        entry.Size += ExtractData(stream.get(), true, nullptr);
    } catch (const Exception&) {
        if (continued) {
            CloseRestored(entry, stream);
            throw;
        }
        // A damaged section of a file being restored fails that file.
        RecordError(beCannotReadFile);
    }
    CloseRestored(entry, stream);
}

void TBackupFile::ContinueInNextVolume(const std::string& name, const std::string& archiveName, bool fromStream,
                                       TEntryState& last)
{
    // Exactly "NEXT:DISK" and the next number in three digits, after a file
    // whose data it continues, in an archive that has volume files.
    const std::string digits = name.substr(std::strlen(kVolumeChangePrefix));
    const bool wellFormed = name.size() == static_cast<std::size_t>(kVolumeChangeNameLength) &&
                            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = wellFormed ? std::stoi(digits) : 0;
    if (!wellFormed || fromStream || !last.Valid || number != FVolume + 1 || number < 2 || number > kLastVolume) {
        RecordError(beInvalidArchive);
        return;
    }
    FInput.reset();
    FVolumeStream.reset();
    const std::string path = VolumeFileName(archiveName, digits);
    do
        AskForDisk(number);
    while (FContinue && !FileExists(path));
    if (!FContinue)
        return;
    FVolume = number;
    FVolumeStream = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
    FInput = std::make_unique<TArchiveInput>(*FVolumeStream);
    ReadSection(last, true);
}

void TBackupFile::FinishEntry(TEntryState& entry)
{
    if (!entry.Valid)
        return;
    if (entry.IsFileList) {
        std::size_t start = 0;
        while (start < FFileListText.size()) {
            std::size_t end = FFileListText.find("\r\n", start);
            if (end == std::string::npos)
                end = FFileListText.size();
            const std::string line = FFileListText.substr(start, end - start);
            start = end + 2;
            const std::size_t tab = line.rfind('\t');
            const std::size_t equals = line.rfind('=');
            if (tab == std::string::npos || equals == std::string::npos || equals < tab)
                continue;
            int64_t size = 0;
            const TListedSize parsed = ParseListedSize(line.substr(equals + 1), size);
            if (parsed == TListedSize::TooLarge)
                throw EBackupError(kInvalidArchiveType);
            if (parsed == TListedSize::Number)
                FListedSizes[line.substr(0, tab)] = size;
        }
        FFileListText.clear();
    } else if (entry.Restoring) {
        const auto listed = FListedSizes.find(entry.StoredName);
        if (listed != FListedSizes.end() && listed->second != entry.Size)
            RecordError(beInvalidArchive);
    }
    entry = TEntryState{};
}

void TBackupFile::CloseRestored(TEntryState& entry, std::unique_ptr<TStream>& stream)
{
    std::string fileName = entry.Target;
    if (OnFileRestored)
        OnFileRestored(this, fileName, stream);
    if (!stream)
        return;
    if (auto* handle = dynamic_cast<TStagedStream*>(stream.get())) {
        SetFileDate(handle->Handle(), entry.Date);
        if (!handle->Close())
            RecordError(beCannotReadFile);
    } else if (auto* file = dynamic_cast<TFileStream*>(stream.get())) {
        SetFileDate(file->Handle(), entry.Date);
    }
    stream.reset();
}

int64_t TBackupFile::ExtractData(TStream* target, bool restoring, std::string* memory)
{
    unsigned char marker[sizeof kSectionMarker];
    if (!FInput->Read(marker, sizeof marker))
        throw EBackupError(kCannotReadArchive);
    if (std::memcmp(marker, kSectionMarker, sizeof marker) != 0)
        throw EBackupError(kInvalidArchiveType);
    int64_t written = 0;
    for (;;) {
        int32_t length = 0;
        if (!FInput->ReadInt32(length))
            throw EBackupError(kCannotReadArchive);
        if (length == 0)
            break;
        // The magnitude is taken only once it is known to fit.
        if (length < -kChunkSize || length > kChunkSize)
            throw EBackupError(kInvalidArchiveType);
        const int32_t size = length < 0 ? -length : length;
        if (!restoring) {
            if (!FInput->Skip(size))
                throw EBackupError(kCannotReadArchive);
            UI().ProcessMessages();
            continue;
        }
        if (!FInput->Read(FSlice.get(), static_cast<std::size_t>(size)))
            throw EBackupError(kCannotReadArchive);
        const unsigned char* data = FSlice.get();
        int32_t count = size;
        if (length > 0) {
            count = FExpander->Expand(FSlice.get(), size, FData.get());
            if (count < 0) {
                // The file-ID list is stepped over as any section no file
                // is written from: its damage leaves as a failure.
                if (memory)
                    throw EBackupError(kInvalidArchiveType);
                RecordError(beCompressionError);
                return written;
            }
            data = FData.get();
        }
        if (target) {
            if (target->Write(data, static_cast<std::size_t>(count)) != static_cast<std::size_t>(count))
                throw EWriteError("Cannot write file: " + SysErrorMessage(errno));
        } else if (memory) {
            // Far more than any list of ours: damage, not a list to hold.
            if (memory->size() + static_cast<std::size_t>(count) > kLargestFileList)
                throw EBackupError(kInvalidArchiveType);
            memory->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
        }
        written += count;
        UI().ProcessMessages();
        if (target) {
            FBytesDone += count;
            Progress();
        }
        if (!FContinue)
            break;
    }
    return written;
}
