// Feeds arbitrary bytes to the archive reader as an archive, restored into a
// folder that already holds a file, once by file names and once with the
// stored folders. Whatever the input: a restore that does not succeed leaves
// the folder exactly as it was, with no file of its own behind, and no file
// lands outside the folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "BackupFile.h"
#include "BackupFileOps.h"
#include "Classes.h"
#include "RepeatableStart.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct TFuzzFolders {
    TFuzzFolders()
    {
        Root = RepeatableFolder(fs::temp_directory_path(), "fuzz-backup");
        Destination = Root / "dest";
        // Restores here need not wait for the disk.
        SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
        Reset();
    }
    ~TFuzzFolders() { fs::remove_all(Root); }

    void Reset()
    {
        fs::remove_all(Destination);
        fs::create_directories(Destination);
        TFileStream live((Destination / "entity.dat").string(), fmCreate);
        live.WriteBuffer("live", 4);
    }
    std::map<std::string, std::string> Content() const
    {
        std::map<std::string, std::string> content;
        for (const auto& entry : fs::recursive_directory_iterator(Root)) {
            const std::string name = fs::relative(entry.path(), Root).string();
            content[name] = entry.is_regular_file() && !entry.is_symlink() ? ReadFileBytes(entry.path().string())
                                                                             : "<other>";
        }
        return content;
    }

    fs::path Root;
    fs::path Destination;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzFolders folders;
    const std::map<std::string, std::string> before = folders.Content();
    for (bool fullPath : {false, true}) {
        TMemoryStream archive(std::string(reinterpret_cast<const char*>(data), size));
        TBackupFile backup;
        backup.SetRestoreStream(&archive);
        backup.RestoreFullPath = fullPath;
        backup.OnError = [](TBackupFile*, int code, const std::string& text) {
            Check(code >= 1 && code <= 7 && text == TBackupFile::ErrorText(code));
        };
        bool restored = false;
        try {
            restored = backup.Restore(":STREAM", folders.Destination.string() + "/");
        } catch (const EBackupError&) {
        }
        const std::map<std::string, std::string> after = folders.Content();
        for (const auto& [name, bytes] : after)
            Check(name.rfind("dest", 0) == 0);
        // A failed restore leaves nothing of its own either: the folder is as
        // it was. (A successful one may well restore a file under a name like
        // those it uses for its own.)
        if (!restored)
            Check(after == before);
        else
            Check(backup.RestoredFileCount() >= 0);
        folders.Reset();
    }
    return 0;
}
