// Feeds arbitrary bytes to the recovery that runs at every start, as the
// restore journal of a folder that holds live data files, the leftovers of a
// stopped restore, names of others that begin like ours, a subfolder and
// links out of the folder. Whatever the journal says: nothing outside the
// folder changes, nor anything in the subfolder or behind a link; a journal
// the recovery refuses, or one of a restore that completed, changes nothing
// but itself and the leftovers; and a sound one does exactly what it names.
// The fuzzer's own reading of the journal, written apart from the
// component's, says which is which.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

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

// An entry of a folder as it stands: a file by its bytes, a link by its
// target, a folder by a mark.
struct TNode {
    char Kind = 'f';  // 'f' file, 'l' link, 'd' folder
    std::string Content;
    bool operator==(const TNode&) const = default;
};
using TFolderContent = std::map<std::string, TNode>;

TFolderContent ContentOf(const fs::path& folder, bool deep)
{
    TFolderContent content;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            content[name] = {'l', fs::read_symlink(entry.path()).string()};
        } else if (entry.is_directory()) {
            content[name] = {'d', {}};
            if (deep)
                for (const auto& [inner, node] : ContentOf(entry.path(), true))
                    content[name + "/" + inner] = node;
        } else {
            content[name] = {'f', ReadFileBytes(entry.path().string())};
        }
    }
    return content;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsLeftover(const std::string& name, const TNode& node)
{
    return (StartsWith(name, ".~va-restore-") || StartsWith(name, ".~va-aside-")) && node.Kind != 'd';
}

// A journal as a restore writes it: its head, the number of targets, each
// target and the second name of its old file (or none), every field ended
// by a zero byte, and "complete" once the restore put every file in place.
struct TReading {
    bool Sound = false;
    bool Complete = false;
    std::vector<std::pair<std::string, std::string>> Steps;
};

TReading Read(const std::string& text)
{
    TReading reading;
    if (text.empty() || text.back() != '\0')
        return reading;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 2 || fields[0] != "VA-RESTORE-JOURNAL 1" || fields[1].empty() || fields[1].size() > 9)
        return reading;
    std::size_t count = 0;
    for (char c : fields[1]) {
        if (c < '0' || c > '9')
            return reading;
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    std::size_t rest = fields.size() - 2;
    if (rest == 2 * count + 1 && fields.back() == "complete") {
        reading.Complete = true;
        --rest;
    }
    if (rest != 2 * count)
        return reading;
    auto inFolder = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& target = fields[2 + 2 * i];
        const std::string& aside = fields[3 + 2 * i];
        if (!inFolder(target) || StartsWith(target, ".~va-") || !names.insert(target).second)
            return reading;
        if (!aside.empty() && (!inFolder(aside) || !StartsWith(aside, ".~va-aside-") || !names.insert(aside).second))
            return reading;
        reading.Steps.emplace_back(target, aside);
    }
    reading.Sound = true;
    return reading;
}

struct TFixture {
    TFixture()
    {
        // A folder in memory where there is one: the recovery wipes the
        // leftovers, and their flushes then cost nothing.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        Root = RepeatableFolder(base, "fuzz-journal");
        Folder = Root / "prog";
        Outside = Root / "outside";
        SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
        fs::create_directories(Outside);
        Write(Outside / "victim.dat", "outside");
        Write(Outside / ".~va-aside-outside", "an old file outside");
        OutsideBefore = ContentOf(Outside, true);
    }
    ~TFixture() { fs::remove_all(Root); }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        TFileStream stream(path.string(), fmCreate);
        stream.WriteBuffer(bytes.data(), bytes.size());
    }

    void Reset()
    {
        fs::remove_all(Folder);
        fs::create_directories(Folder / "sub");
        Write(Folder / "ENTITY.DAT", "the new entities");
        Write(Folder / "STORAGE.1.DAT", "the new storage");
        Write(Folder / "STORAGE.2.DAT", "added by the restore");
        Write(Folder / ".~va-aside-0123456789", "the old entities");
        Write(Folder / ".~va-aside-abcdefghij", "the old storage");
        fs::create_symlink("../outside/victim.dat", Folder / ".~va-aside-link");
        Write(Folder / ".~va-restore-0123456789", "a staged file");
        Write(Folder / ".~va-client.lock", "another's lock");
        Write(Folder / ".~va-backup-0123456789", "a backup's volume");
        Write(Folder / "sub" / "ENTITY.DAT", "in the subfolder");
        Write(Folder / "sub" / ".~va-restore-0123456789", "a subfolder's");
        fs::create_symlink("../outside", Folder / "link");
        fs::create_symlink("../outside/victim.dat", Folder / "filelink");
    }

    fs::path Root;
    fs::path Folder;
    fs::path Outside;
    TFolderContent OutsideBefore;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFixture fixture;
    fixture.Reset();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFixture::Write(fixture.Folder / ".~va-journal", text);
    const TFolderContent subBefore = ContentOf(fixture.Folder / "sub", true);

    // What the recovery should leave, worked out on the folder's content.
    TFolderContent expected = ContentOf(fixture.Folder, false);
    const TReading reading = Read(text);
    bool whole = true;
    if (reading.Sound && !reading.Complete) {
        for (const auto& [target, aside] : reading.Steps) {
            // No file has a name longer than the folder's file system takes
            // (255 bytes here): such a step is passed over, and every other
            // one done.
            if (target.size() > 255)
                continue;
            const auto old = expected.find(aside);
            if (!aside.empty()) {
                if (old == expected.end() || old->second.Kind == 'd')
                    continue;  // not there: nothing to put back
                const auto at = expected.find(target);
                if (at != expected.end() && at->second.Kind == 'd') {
                    whole = false;  // no file goes over a folder
                    continue;
                }
                expected[target] = old->second;
                expected.erase(aside);
            } else {
                const auto at = expected.find(target);
                if (at != expected.end() && at->second.Kind == 'f')
                    expected.erase(at);
            }
        }
    }
    if (whole) {
        expected.erase(".~va-journal");
        for (auto it = expected.begin(); it != expected.end();)
            it = IsLeftover(it->first, it->second) ? expected.erase(it) : std::next(it);
    }

    Check(RecoverInterruptedRestore(fixture.Folder.string()) == whole);
    Check(ContentOf(fixture.Folder, false) == expected);
    Check(ContentOf(fixture.Folder / "sub", true) == subBefore);
    Check(ContentOf(fixture.Outside, true) == fixture.OutsideBefore);
    return 0;
}
