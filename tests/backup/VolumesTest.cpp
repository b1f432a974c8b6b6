// Backups split into volumes, the backups refused before anything is
// written, and the ways a backup can fail or be stopped without destroying
// an earlier archive of the same name.
#include "ArchiveTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <unistd.h>

#include "ArchiveFormat.h"
#include "BackupFileOps.h"

using namespace archive_test;

namespace {

std::vector<std::string> VolumeFiles(const std::string& archive, int count)
{
    std::vector<std::string> volumes{archive};
    for (int k = 2; k <= count; ++k)
        volumes.push_back(VolumeFileName(archive, k));
    return volumes;
}

class VolumesTest : public ::testing::Test {
protected:
    VolumesTest() { Log.Attach(Backup); }
    ~VolumesTest() override { SetBackupFileOps({}); }

    std::vector<std::string> MakeFiles(const std::vector<std::string>& contents)
    {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            files.push_back(Source.File("STORAGE." + std::to_string(i + 1) + ".DAT"));
            WriteFile(files.back(), contents[i]);
        }
        return files;
    }
    // The folder holds no other archive volume than count of this archive.
    int VolumeCount() const
    {
        int count = 0;
        for (const std::string& name : Out.Entries())
            count += name.rfind("copia.", 0) == 0;
        return count;
    }

    TTempFolder Source;
    TTempFolder Out;
    TTempFolder Target;
    std::string Archive = Out.File("copia.bkp");
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(VolumesTest, EachVolumeLimitGivesItsVolumesAndTheFilesComeBackWhole)
{
    // A thousand volumes need not each wait for the disk here.
    SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
    const std::string random3M = RandomBytes(3000000, 1);
    std::vector<std::string> storages;
    for (int i = 0; i < 40; ++i)
        storages.push_back(TextBytes(4000, static_cast<unsigned>(i)));
    struct TCase {
        const char* Name;
        int32_t MaxSize;
        std::vector<std::string> Files;
        int Volumes;
    };
    const TCase cases[] = {
        {"one volume without a limit", 0, {random3M}, 1},
        {"diskettes for 3 MB of random bytes", 1400000, {random3M}, 3},
        {"the client's data files fit one diskette", 1400000, storages, 1},
        // With the smallest limit each further volume takes one chunk, and
        // the first none: it holds the header and the entry alone.
        {"the smallest limit", 16489, {RandomBytes(3 * 16384, 2)}, 4},
        {"empty files cause no volume change", 16489, {"", "", RandomBytes(100, 3), ""}, 2},
        {"a file whose first chunk no longer fits", 16489, {RandomBytes(16384, 4), RandomBytes(16385, 5)}, 4},
        {"volumes to the last number", 16489, {std::string(998 * 16384, 'z')}, 999},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const std::string& name : Out.Entries())
            fs::remove(Out.File(name));
        for (const std::string& name : Source.Entries())
            fs::remove(Source.File(name));
        const std::vector<std::string> files = MakeFiles(c.Files);
        Log = TRunLog();
        Log.Attach(Backup);
        Backup.MaxSize = c.MaxSize;
        ASSERT_TRUE(Backup.Backup(files, Archive));
        ASSERT_EQ(VolumeCount(), c.Volumes);
        ASSERT_EQ(Log.DiskPrompts.size(), static_cast<std::size_t>(c.Volumes - 1));
        for (int k = 2; k <= c.Volumes; ++k)
            EXPECT_EQ(Log.DiskPrompts[k - 2], k);

        const std::vector<std::string> volumes = VolumeFiles(Archive, c.Volumes);
        const std::string end = std::string(4, '\0') + std::string(4, '\0');
        for (int k = 1; k <= c.Volumes; ++k) {
            const std::string bytes = ReadFileBytes(volumes[k - 1]);
            if (c.MaxSize != 0) {
                EXPECT_LE(bytes.size(), static_cast<std::size_t>(c.MaxSize));
            }
            if (k > 1) {
                EXPECT_EQ(bytes.substr(0, 4), std::string("EC2\0", 4)) << k;
            }
            if (k < c.Volumes)
                EXPECT_EQ(bytes.substr(bytes.size() - 20), std::string(4, '\0') + TArchiveBytes().Name(VolumeChangeName(k + 1)).Bytes()) << k;
            else
                EXPECT_EQ(bytes.substr(bytes.size() - 8), end);
        }
        const TParsedArchive parsed = TArchiveParser::ParseFile(Archive);
        EXPECT_TRUE(parsed.Ended);
        ASSERT_EQ(parsed.Entries.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(EntryData(parsed.Entries[i]), c.Files[i]);
        if (c.MaxSize == 1400000 && c.Volumes > 1)
            KeepArtifacts("backup-multi-volume", volumes, files);

        TTempFolder target;
        Log.DiskPrompts.clear();
        ASSERT_TRUE(Backup.Restore(Archive, target.Path()));
        EXPECT_EQ(Log.DiskPrompts.size(), static_cast<std::size_t>(c.Volumes - 1));
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(target.Read("storage." + std::to_string(i + 1) + ".dat"), c.Files[i]);
        EXPECT_TRUE(TemporaryNames(target.Path()).empty());
    }
}

TEST_F(VolumesTest, EveryVolumeIsReadableByItsOwnerOnly)
{
    // The archive carries the storage files and with them the sealed key
    // files, which the program folder keeps from other users.
    const std::vector<std::string> files = MakeFiles({RandomBytes(3 * 16384, 6)});
    WriteFile(Archive, "an earlier archive");
    fs::permissions(Archive, fs::perms(0644));
    Backup.MaxSize = 16489;
    ASSERT_TRUE(Backup.Backup(files, Archive));
    ASSERT_EQ(VolumeCount(), 4);
    for (const std::string& volume : VolumeFiles(Archive, 4))
        EXPECT_EQ(fs::status(volume).permissions(), fs::perms(0600)) << volume;
}

TEST_F(VolumesTest, ABackupOnDiskettesCompressesEachChunkOnce)
{
    // Where the files cannot fill a thousand volumes, nothing is compressed
    // twice just to count them.
    class TCountingUi : public TBackupUserInterface {
    public:
        void ProcessMessages() override { ++Chunks; }
        int Chunks = 0;
    } ui;
    const std::vector<std::string> files = MakeFiles({RandomBytes(3000000, 1), TextBytes(5000, 2), ""});
    Backup.UserInterface = &ui;
    Backup.SaveFileID = true;
    Backup.MaxSize = TBackupFile::DisketteVolumeSize;
    ASSERT_TRUE(Backup.Backup(files, Archive));
    EXPECT_EQ(VolumeCount(), 3);
    EXPECT_EQ(ui.Chunks, 1 + 184 + 1);  // the file-ID list, 3 MB in slices of 16384, 5000 bytes
}

TEST_F(VolumesTest, ARestoreAsksAgainUntilTheVolumeIsThere)
{
    const std::vector<std::string> files = MakeFiles({RandomBytes(3 * 16384, 6)});
    Backup.MaxSize = 16489;
    ASSERT_TRUE(Backup.Backup(files, Archive));
    const std::string third = VolumeFileName(Archive, 3);
    fs::rename(third, third + ".away");
    int asked = 0;
    Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool&) {
        ++asked;
        if (disk == 3 && asked == 4)
            fs::rename(third + ".away", third);  // the user puts the right diskette in
    };
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(asked, 5);  // disks 2 and 4 once, disk 3 three times
    EXPECT_EQ(Target.Read("storage.1.dat"), ReadFileBytes(files[0]));
}

TEST_F(VolumesTest, TheDiskPromptWithoutAHandlerGoesToTheUserInterface)
{
    class TAnsweringUi : public TBackupUserInterface {
    public:
        bool AskOkCancel(const std::string& text) override
        {
            Asked.push_back(text);
            return Asked.size() < 2;
        }
        std::vector<std::string> Asked;
    } ui;
    const std::vector<std::string> files = MakeFiles({RandomBytes(3 * 16384, 6)});
    Backup.OnNeedDisk = nullptr;
    Backup.UserInterface = &ui;
    Backup.MaxSize = 16489;
    EXPECT_FALSE(Backup.Backup(files, Archive));
    EXPECT_EQ(ui.Asked, (std::vector<std::string>{"Please insert disk 2 and click OK to continue.",
                                                  "Please insert disk 3 and click OK to continue."}));
    // Cancelled at the prompt: no error, and in a folder that is not on a
    // removable medium nothing of the stopped backup stays.
    EXPECT_TRUE(Log.Errors.empty());
    EXPECT_EQ(Out.Entries(), std::vector<std::string>{});
}

// Three volumes of 3,000,000 random bytes, as diskettes take them.
class VolumeChainTest : public VolumesTest {
protected:
    VolumeChainTest()
    {
        // Volumes here need not wait for the disk.
        SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
        Files = MakeFiles({RandomBytes(3000000, 1)});
        Backup.MaxSize = TBackupFile::DisketteVolumeSize;
        EXPECT_TRUE(Backup.Backup(Files, Archive));
        Earlier = Volumes(Out.Path());
        EXPECT_EQ(Earlier.size(), 3u);
        WriteFile(Files[0], RandomBytes(3000000, 2));
    }

    // The volumes of copia.bkp in a folder, by name.
    static std::map<std::string, std::string> Volumes(const std::string& folder)
    {
        std::map<std::string, std::string> volumes;
        for (const std::string& name : EntryNames(folder))
            if (name.rfind("copia.", 0) == 0)
                volumes[name] = ReadFileBytes(folder + "/" + name);
        return volumes;
    }
    // What a restore of the archive in the folder gives: the file, or "" when
    // it does not complete. A missing volume is not waited for.
    std::string Restored(const std::string& archive)
    {
        TBackupFile reader;
        reader.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool& go) {
            go = fs::exists(VolumeFileName(archive, disk));
        };
        TTempFolder target;
        return reader.Restore(archive, target.Path()) ? target.Read("storage.1.dat") : "";
    }
    void Removable(bool removable)
    {
        Backup.IsRemovablePath = [removable](const std::string&) { return removable; };
    }

    std::vector<std::string> Files;
    std::map<std::string, std::string> Earlier;
};

TEST_F(VolumeChainTest, ABackupInOneFolderThatDoesNotCompleteLeavesTheEarlierArchiveAsItWas)
{
    // Stopped at the prompt for the third volume, or failing on it, in a
    // folder of a fixed disk or on a removable medium that was not changed:
    // the earlier archive is there whole, and nothing else.
    const std::string earlierFile = RandomBytes(3000000, 1);
    struct TCase {
        const char* Name;
        bool Removable;
        bool Fails;  // otherwise cancelled
    };
    const TCase cases[] = {
        {"cancelled in a folder", false, false},
        {"failing in a folder", false, true},
        {"cancelled on a removable medium", true, false},
        {"failing on a removable medium", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Removable(c.Removable);
        Log = TRunLog();
        Log.Attach(Backup);
        Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool& go) {
            if (disk == 3 && c.Fails)
                SetBackupFileOps({{}, [](int) { errno = EIO; return -1; }, {}, {}, {}});
            else if (disk == 3)
                go = false;
        };
        EXPECT_FALSE(Backup.Backup(Files, Archive));
        SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
        EXPECT_EQ(Log.Errors, c.Fails ? std::vector<int>{4} : std::vector<int>{});
        EXPECT_EQ(Out.Entries(), (std::vector<std::string>{"copia.002", "copia.003", "copia.bkp"}));
        EXPECT_EQ(Volumes(Out.Path()), Earlier);
        EXPECT_EQ(Restored(Archive), earlierFile);
    }
}

TEST_F(VolumeChainTest, ABackupThatFailsWhileItsVolumesTakeTheirNamesLeavesTheEarlierArchive)
{
    // Each rename the chain makes fails in turn: moving a volume of the
    // earlier archive aside, or giving a new volume its name. In a folder
    // they all come once the last volume is whole; on a removable medium
    // each comes before the prompt for the next volume.
    const std::string earlierFile = RandomBytes(3000000, 1);
    for (bool removable : {false, true}) {
        Removable(removable);
        for (int failing = 1; failing <= (removable ? 5 : 6); ++failing) {
            SCOPED_TRACE(::testing::Message() << (removable ? "on a removable medium" : "in a folder")
                                              << ", rename " << failing);
            // Each case starts from the earlier archive whole.
            WriteFile(Files[0], earlierFile);
            ASSERT_TRUE(Backup.Backup(Files, Archive));
            const auto earlier = Volumes(Out.Path());
            WriteFile(Files[0], RandomBytes(3000000, 2));
            auto renames = std::make_shared<int>(0);
            SetBackupFileOps({[renames, failing](const std::string& from, const std::string& to) {
                                  if (++*renames == failing) {
                                      errno = EIO;
                                      return -1;
                                  }
                                  return std::rename(from.c_str(), to.c_str());
                              },
                              [](int) { return 0; }, [](int) { return 0; }, {}, {}});
            Log = TRunLog();
            Log.Attach(Backup);
            EXPECT_FALSE(Backup.Backup(Files, Archive));
            SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
            EXPECT_EQ(Log.Errors, std::vector<int>{4});
            EXPECT_EQ(Out.Entries(), (std::vector<std::string>{"copia.002", "copia.003", "copia.bkp"}));
            EXPECT_TRUE(Volumes(Out.Path()) == earlier);
            EXPECT_TRUE(Restored(Archive) == earlierFile);
        }
    }
}

TEST_F(VolumeChainTest, ABackupKilledBetweenVolumesNeverLeavesAMixedChain)
{
    for (bool removable : {false, true}) {
        SCOPED_TRACE(removable ? "on a removable medium" : "in a folder");
        Removable(removable);
        KillWhere([&](const std::function<void()>& stopHere) {
            Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool&) {
                if (disk == 3)
                    stopHere();
            };
            Backup.Backup(Files, Archive);
        });
        if (removable) {
            // The first two volumes had to take their names before the
            // medium could be changed; the old third one no longer follows.
            EXPECT_EQ(Volumes(Out.Path()).size(), 2u);
            EXPECT_EQ(Restored(Archive), "");
        } else {
            EXPECT_EQ(Volumes(Out.Path()), Earlier);
            EXPECT_EQ(Restored(Archive), RandomBytes(3000000, 1));
        }
        // The next backup clears what the killed one left.
        ASSERT_TRUE(Backup.Backup(Files, Archive));
        EXPECT_EQ(Out.Entries(), (std::vector<std::string>{"copia.002", "copia.003", "copia.bkp"}));
        EXPECT_EQ(Restored(Archive), ReadFileBytes(Files[0]));
        // The earlier archive for the next round.
        WriteFile(Files[0], RandomBytes(3000000, 1));
        ASSERT_TRUE(Backup.Backup(Files, Archive));
        WriteFile(Files[0], RandomBytes(3000000, 2));
    }
}

TEST_F(VolumeChainTest, ACompletedBackupLeavesExactlyItsOwnChain)
{
    // A shorter archive of the same name: the earlier archive's later
    // volumes lead nowhere and go; a file of such a name that is no volume
    // is not the backup's to remove.
    WriteFile(Out.File("copia.005"), "not a volume");
    for (bool removable : {false, true}) {
        SCOPED_TRACE(removable ? "on a removable medium" : "in a folder");
        Removable(removable);
        WriteFile(Files[0], RandomBytes(2000000, 3));
        ASSERT_TRUE(Backup.Backup(Files, Archive));
        EXPECT_EQ(Out.Entries(), (std::vector<std::string>{"copia.002", "copia.005", "copia.bkp"}));
        EXPECT_EQ(Restored(Archive), ReadFileBytes(Files[0]));
        WriteFile(Files[0], "one volume");
        ASSERT_TRUE(Backup.Backup(Files, Archive));
        EXPECT_EQ(Out.Entries(), (std::vector<std::string>{"copia.005", "copia.bkp"}));
        EXPECT_EQ(Restored(Archive), "one volume");
        WriteFile(Files[0], RandomBytes(3000000, 1));
        ASSERT_TRUE(Backup.Backup(Files, Archive));
    }
}

TEST_F(VolumeChainTest, OnAChangedMediumEachVolumeIsWholeBeforeTheNextIsAskedFor)
{
    // The drive's folder is a new one after each prompt, as a mount point
    // is for another medium. Each volume is there, whole and under its
    // name, on the medium it was written to, also when the backup is killed
    // at the next prompt.
    const std::string drive = Out.File("drive");
    const std::string archive = drive + "/copia.bkp";
    Removable(true);
    std::vector<std::string> media;
    auto changeMedium = [&](uint16_t disk) {
        media.push_back(drive + "-" + std::to_string(disk - 1));
        fs::rename(drive, media.back());
        fs::create_directories(drive);
    };
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed at the third prompt" : "completed");
        fs::remove_all(drive);
        for (const std::string& medium : media)
            fs::remove_all(medium);
        media.clear();
        fs::create_directories(drive);
        if (killed) {
            KillWhere([&](const std::function<void()>& stopHere) {
                Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool&) {
                    if (disk == 3)
                        stopHere();
                    changeMedium(disk);
                };
                Backup.Backup(Files, archive);
            });
            media = {drive + "-1"};
        } else {
            Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool&) { changeMedium(disk); };
            ASSERT_TRUE(Backup.Backup(Files, archive));
        }
        media.push_back(drive);
        // The same backup into one folder gives the very same volumes.
        TTempFolder reference;
        TBackupFile writer;
        writer.MaxSize = TBackupFile::DisketteVolumeSize;
        writer.OnNeedDisk = [](TBackupFile*, uint16_t, bool&) {};
        ASSERT_TRUE(writer.Backup(Files, reference.File("copia.bkp")));
        const auto whole = Volumes(reference.Path());
        const char* names[] = {"copia.bkp", "copia.002", "copia.003"};
        ASSERT_EQ(media.size(), killed ? 2u : 3u);
        for (std::size_t k = 0; k < media.size(); ++k) {
            EXPECT_EQ(EntryNames(media[k]), std::vector<std::string>{names[k]}) << k;
            EXPECT_EQ(ReadFileBytes(media[k] + "/" + names[k]), whole.at(names[k])) << k;
        }
    }
}

TEST_F(VolumesTest, BackupsThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string savedTmpdir = tmpdir ? tmpdir : "";
    struct TCase {
        const char* Name;
        int32_t MaxSize;
        std::function<std::vector<std::string>()> Files;
        bool SaveFileID;
        int Error;
    };
    auto sparse = [this](const std::string& name, off_t size) {
        const std::string path = Source.File(name);
        WriteFile(path, "");
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    const std::string small = Source.File("small.dat");
    WriteFile(small, "small");
    const TCase cases[] = {
        {"a limit of 1", 1, [&] { return std::vector<std::string>{small}; }, false, 4},
        {"a limit just below the least", 16488, [&] { return std::vector<std::string>{small}; }, false, 4},
        {"a negative limit", -1, [&] { return std::vector<std::string>{small}; }, false, 4},
        {"a thousand volumes", 16489,
         [&] { WriteFile(Source.File("big.dat"), std::string(999 * 16384, 'z')); return std::vector<std::string>{Source.File("big.dat")}; },
         false, 4},
        {"a file of 2 GiB", 0, [&] { return std::vector<std::string>{small, sparse("huge.dat", 1LL << 31)}; }, false, 1},
        {"a total of 2 GiB", 0,
         [&] { return std::vector<std::string>{sparse("h1.dat", 3LL << 29), sparse("h2.dat", 1LL << 30)}; }, false, 4},
        {"a title longer than any archive holds", 0, [&] {
             Backup.BackupTitle = std::string(kLongestName + 1, 't');
             return std::vector<std::string>{small};
         }, false, 4},
        {"no temporary folder for the file-ID list", 0, [&] {
             ::setenv("TMPDIR", Source.File("no-such-folder").c_str(), 1);
             return std::vector<std::string>{small};
         }, true, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Archive, "an earlier archive");
        const std::vector<std::string> files = c.Files();
        Log = TRunLog();
        Log.Attach(Backup);
        Backup.MaxSize = c.MaxSize;
        Backup.SaveFileID = c.SaveFileID;
        EXPECT_FALSE(Backup.Backup(files, Archive));
        Backup.BackupTitle.clear();
        if (savedTmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
        EXPECT_EQ(Log.Errors, std::vector<int>{c.Error});
        EXPECT_EQ(Out.Entries(), std::vector<std::string>{"copia.bkp"});
        EXPECT_EQ(ReadFileBytes(Archive), "an earlier archive");
        EXPECT_TRUE(Log.DiskPrompts.empty());
        EXPECT_EQ(Log.Progress.back(), (std::pair<std::string, int>{"", 100}));
        for (const std::string& name : Source.Entries())
            if (name != "small.dat")
                fs::remove(Source.File(name));
    }
}

TEST_F(VolumesTest, AFailedOrStoppedBackupLeavesTheEarlierArchiveAndNoTemporaryFile)
{
    const std::vector<std::string> files = MakeFiles({TextBytes(100000, 1), TextBytes(5000, 2)});
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        int Error;  // 0: stopped, no error reported
    };
    auto failing = [](int call) {
        auto count = std::make_shared<int>(0);
        return [count, call](int handle) {
            if (++*count == call) {
                errno = EIO;
                return -1;
            }
            return ::fsync(handle);
        };
    };
    // Only the folder's flush makes the volumes' new names durable.
    auto folderFails = [](int handle) {
        struct stat info {};
        if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(handle);
    };
    const TCase cases[] = {
        {"the flush fails", [&] { SetBackupFileOps({{}, failing(1), {}, {}, {}}); }, 4},
        {"the folder's flush fails", [&] { SetBackupFileOps({{}, folderFails, {}, {}, {}}); }, 4},
        {"the close fails", [&] {
             SetBackupFileOps({{}, {}, {}, [](int handle) { ::close(handle); errno = EIO; return -1; }, {}});
         }, 4},
        {"the rename fails", [&] {
             SetBackupFileOps(
                 {[](const std::string&, const std::string&) { errno = EXDEV; return -1; }, {}, {}, {}, {}});
         }, 4},
        {"cancelled from the progress event", [&] {
             Backup.OnProgress = [](TBackupFile* sender, const std::string& name, TPercentage, bool&) {
                 if (!name.empty())
                     sender->Cancel();
             };
         }, 0},
        {"stopped through the progress event's flag", [&] {
             Backup.OnProgress = [](TBackupFile*, const std::string& name, TPercentage, bool& go) {
                 if (!name.empty())
                     go = false;
             };
         }, 0},
        {"the source shrinks while it is read", [&] {
             Backup.OnProgress = [&](TBackupFile*, const std::string& name, TPercentage, bool&) {
                 if (!name.empty()) {
                     EXPECT_EQ(::truncate(files[0].c_str(), 20000), 0);
                 }
             };
         }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Archive, "an earlier archive");
        Log = TRunLog();
        Log.Attach(Backup);
        c.Arrange();
        EXPECT_FALSE(Backup.Backup(files, Archive));
        SetBackupFileOps({});
        EXPECT_EQ(Log.Errors, c.Error == 0 ? std::vector<int>{} : std::vector<int>{c.Error});
        EXPECT_EQ(Out.Entries(), std::vector<std::string>{"copia.bkp"});
        EXPECT_EQ(ReadFileBytes(Archive), "an earlier archive");
    }
    // And nothing stops the same backup once the fault is gone.
    WriteFile(files[0], TextBytes(100000, 1));
    Log = TRunLog();
    Log.Attach(Backup);
    EXPECT_TRUE(Backup.Backup(files, Archive));
    EXPECT_EQ(Log.Errors, std::vector<int>{});
}

// The volumes are written under short names of their own before they take
// theirs: an archive of any name the file system takes, and its further
// volumes of the same length, are made anew or over an earlier archive.
TEST_F(VolumesTest, EveryArchiveNameTheFileSystemTakesIsWrittenAndRestored)
{
    const std::string content = RandomBytes(3 * 16384, 7);
    const std::vector<std::string> files = MakeFiles({content});
    for (const std::size_t length : {200, 243, 250, 255}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (over ? " bytes, over an earlier archive" : " bytes, a new one"));
            for (const std::string& name : Out.Entries())
                fs::remove(Out.File(name));
            const std::string archive = Out.File(std::string(length - 4, 'B') + ".bkp");
            if (over) {
                WriteFile(archive, "an earlier archive");
                WriteFile(VolumeFileName(archive, 2), "its second volume");
            }
            Log = TRunLog();
            Log.Attach(Backup);
            Backup.MaxSize = 16489;
            ASSERT_TRUE(Backup.Backup(files, archive));
            std::vector<std::string> names;
            for (const std::string& volume : VolumeFiles(archive, 4))
                names.push_back(fs::path(volume).filename().string());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(Out.Entries(), names);

            TTempFolder target;
            ASSERT_TRUE(Backup.Restore(archive, target.Path()));
            EXPECT_EQ(target.Read("storage.1.dat"), content);
        }
    }
}

TEST_F(VolumesTest, AFolderThatCannotTakeTheArchiveIsAWriteError)
{
    const std::vector<std::string> files = MakeFiles({"x"});
    EXPECT_FALSE(Backup.Backup(files, Out.File("missing/copia.bkp")));
    EXPECT_EQ(Log.Errors, std::vector<int>{4});
}

TEST_F(VolumesTest, WhatAKilledBackupLeftBesideItsArchiveGoesAtTheNextOne)
{
    WriteFile(Out.File(".~va-backup-abcdef"), "half a volume");
    const std::vector<std::string> files = MakeFiles({"x"});
    ASSERT_TRUE(Backup.Backup(files, Archive));
    EXPECT_EQ(Out.Entries(), std::vector<std::string>{"copia.bkp"});
}

}  // namespace
