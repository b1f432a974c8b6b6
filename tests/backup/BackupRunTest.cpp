// One backup run: which files the specifications take and in what order,
// the progress it reports and the user interface it lets run.
#include "ArchiveTestSupport.h"

#include <sys/stat.h>

#include "ArchiveFormat.h"
#include "UserNotRoot.h"

using namespace archive_test;

namespace {

class BackupRunTest : public ::testing::Test {
protected:
    // The log is attached once per test, so every run's progress and errors are recorded unless a
    // test replaces a handler.
    BackupRunTest() { Log.Attach(Backup); }

    // Parent folders are created first, so relative paths several levels deep can be made in one
    // call.
    std::string Make(const std::string& relative, const std::string& bytes = "x")
    {
        fs::create_directories(fs::path(Folder.File(relative)).parent_path());
        WriteFile(Folder.File(relative), bytes);
        return Folder.File(relative);
    }
    // Stored names in archive order, read by the tests' own parser rather than by the component.
    std::vector<std::string> StoredNames()
    {
        std::vector<std::string> names;
        for (const TParsedEntry& entry : TArchiveParser::ParseFile(Archive).Entries)
            names.push_back(entry.Name);
        return names;
    }

    TTempFolder Folder;
    TTempFolder Out;
    std::string Archive = Out.File("copia.bkp");
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(BackupRunTest, SubfoldersComeFirstAndEachFileIsStoredOnce)
{
    Make("data/a.dat");
    Make("data/b.txt");
    Make("data/sub/c.dat");
    Make("data/sub/deeper/d.dat");
    Make("data/.hidden/e.dat");
    Make("data/.f.dat");
    Make("data/Upper.DAT");
    fs::create_directories(Folder.File("data/dir.dat"));
    const std::string data = StoredName(Folder.File("data/"));
    // The first specification searches subfolders with /s. The second has surrounding spaces and
    // names a file already matched, and the third names another one; neither adds a second entry.
    ASSERT_TRUE(Backup.Backup({Folder.File("data/*.dat") + " /s", "  " + Folder.File("data/a.dat") + "  ",
                               Folder.File("data/sub/c.dat")},
                              Archive));
    // Deepest folders come first. Within a folder the order follows the bytes of the original
    // names ('.' < 'U' < 'a'). The file under .hidden, the folder named dir.dat and b.txt are left
    // out.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{data + "sub/deeper/d.dat", data + "sub/c.dat", data + ".f.dat",
                                                       data + "upper.dat", data + "a.dat"}));
}

TEST_F(BackupRunTest, NamesAndWildcardsMatchInAnyLetterCase)
{
    // As the file search of the original platform matched them. Two files
    // whose names differ only in case have one stored name: the first in
    // name order is stored, as a reader could tell them apart by nothing.
    const std::string upper = Make("STORAGE.3.DAT", "upper");
    // Stored names ignore letter case, so both files map to one stored name. 'S' sorts before 's',
    // so the upper-case file is the one stored, as the data check below confirms.
    Make("storage.3.dat", "lower");
    const std::string mixed = Make("Entity.Dat", "entities");
    const std::string text = Make("notes.TXT");
    Make("other.bin");
    ASSERT_TRUE(Backup.Backup({Folder.File("ENTITY.DAT"), Folder.File("storage.*.dat"), Folder.File("*.txt")},
                              Archive));
    const TParsedArchive parsed = TArchiveParser::ParseFile(Archive);
    ASSERT_EQ(StoredNames(), (std::vector<std::string>{StoredName(mixed), StoredName(upper), StoredName(text)}));
    EXPECT_EQ(EntryData(parsed.Entries[1]), "upper");
}

TEST_F(BackupRunTest, TheArchiveItselfIsNeverStored)
{
    Make("a.bkp");
    const std::string archive = Folder.File("copia.bkp");
    WriteFile(archive, "an earlier archive");
    // The archive already exists in the folder searched with *.*, yet the result holds only a.bkp.
    ASSERT_TRUE(Backup.Backup({Folder.File("*.*")}, archive));
    std::vector<std::string> names;
    for (const TParsedEntry& entry : TArchiveParser::ParseFile(archive).Entries)
        names.push_back(entry.Name);
    EXPECT_EQ(names, std::vector<std::string>{StoredName(Folder.File("a.bkp"))});
}

TEST_F(BackupRunTest, IncrementalStoresEveryFileForThereIsNoArchiveAttribute)
{
    const std::string a = Make("a.dat");
    Backup.SetBackupMode(bmIncremental);
    ASSERT_TRUE(Backup.Backup({a}, Archive));
    EXPECT_EQ(StoredNames(), std::vector<std::string>{StoredName(a)});
    // A file of mode equal to that of a newly made one shows that the incremental run left the
    // stored file's permissions alone.
    EXPECT_EQ(fs::status(a).permissions(), fs::status(Make("b.dat")).permissions());
}

TEST_F(BackupRunTest, ProgressStartsAtZeroComesPerChunkAndEndsAtAHundred)
{
    const std::string a = Make("a.dat", std::string(16384, 'a'));
    const std::string b = Make("b.dat", std::string(16384, 'b'));
    const std::string c = Make("c.dat", "");
    class TCountingUi : public TBackupUserInterface {
    public:
        void ProcessMessages() override { ++Pumps; }
        int Pumps = 0;
    } ui;
    Backup.UserInterface = &ui;
    ASSERT_TRUE(Backup.Backup({a, b, c}, Archive));
    // One report comes per chunk with the file's name. a is 16384 of 32768 bytes, so it reports
    // 50. The empty c has no chunk and reports nothing, and the empty names mark the start and the
    // end.
    EXPECT_EQ(Log.Progress, (std::vector<std::pair<std::string, int>>{{"", 0}, {a, 50}, {b, 100}, {"", 100}}));
    // ProcessMessages runs once for each of the two chunks written.
    EXPECT_EQ(ui.Pumps, 2);
}

TEST_F(BackupRunTest, PercentRisesToAHundredForLargeBackups)
{
    // 33 MiB is 34,603,008 bytes, and times 100 that exceeds the int32 range, so the percent must
    // stay right for byte counts past that size.
    const std::string a = Make("big.dat", std::string(33 << 20, '\0'));
    ASSERT_TRUE(Backup.Backup({a}, Archive));
    int last = 0;
    for (const auto& [name, percent] : Log.Progress) {
        EXPECT_GE(percent, last);
        last = percent;
    }
    // The last entry is the final {"", 100}. The one before it, from the last chunk, must already
    // be at 100.
    EXPECT_EQ(Log.Progress[Log.Progress.size() - 2].second, 100);
}

TEST_F(BackupRunTest, OnlyFilesAreGatheredAndALinkIsStoredByItsOwnName)
{
    // A fifo would block the run; a device or a folder is no file to store.
    ASSERT_EQ(::mkfifo(Folder.File("fifo.dat").c_str(), 0600), 0);
    const std::string real = Make("real.txt", "content");
    fs::create_symlink(real, Folder.File("link.dat"));
    // real.txt does not match *.dat, so its content can reach the archive only through the link.
    ASSERT_TRUE(Backup.Backup({Folder.File("*.dat")}, Archive));
    const TParsedArchive parsed = TArchiveParser::ParseFile(Archive);
    ASSERT_EQ(parsed.Entries.size(), 1u);
    EXPECT_EQ(parsed.Entries[0].Name, StoredName(Folder.File("link.dat")));
    EXPECT_EQ(EntryData(parsed.Entries[0]), "content");
}

TEST_F(BackupRunTest, AFileThatChangesSizeAfterItWasListedFailsTheBackup)
{
    // Its entry would not match its line of the file-ID list, and the
    // archive would not restore.
    const std::string a = Make("a.dat", "short");
    Backup.SaveFileID = true;
    // This replaces the log's progress handler but keeps its error handler. The report for the
    // list file, named neither empty nor a, grows a before a is read.
    Backup.OnProgress = [&](TBackupFile*, const std::string& name, TPercentage, bool&) {
        if (!name.empty() && name != a)
            WriteFile(a, "longer now");
    };
    EXPECT_FALSE(Backup.Backup({a}, Archive));
    // Code 1 is beCannotReadFile, and no archive is left behind.
    EXPECT_EQ(Log.Errors, std::vector<int>{1});
    EXPECT_FALSE(fs::exists(Archive));
}

TEST_F(BackupRunTest, AFolderThatCannotBeListedFailsTheBackup)
{
    // A folder its user may enter but not read (mode 0300) looks empty to a
    // search that drops the failure, and the archive would leave its files
    // out while it says it is whole.
    struct TCase {
        const char* Name;
        std::string Specification;
        std::string Unlisted;  // the folder of mode 0300
    };
    const std::string a = Make("data/a.dat");
    const std::string b = Make("data/sub/b.dat");
    const TCase cases[] = {
        {"the folder searched", Folder.File("data/*.dat"), Folder.File("data")},
        {"a subfolder", Folder.File("data/*.dat") + " /s", Folder.File("data/sub")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The earlier archive must survive a failed run untouched, as checked after the run.
        WriteFile(Archive, "an earlier archive");
        const int outcome = RunAsUserNotRoot(
            {Folder.Path(), Folder.File("data"), Folder.File("data/sub"), a, b, Out.Path(), Archive}, [&] {
                if (::chmod(c.Unlisted.c_str(), 0300) != 0)
                    return 10;
                // The log is reset inside the work, so only this run's reports decide the outcome
                // code.
                Log = TRunLog();
                Log.Attach(Backup);
                const bool done = Backup.Backup({c.Specification}, Archive);
                ::chmod(c.Unlisted.c_str(), 0700);
                if (done)
                    return 11;
                if (Log.Errors != std::vector<int>{TBackupFile::beCannotReadFile})
                    return 12;
                return Log.Progress.empty() || Log.Progress.back().second != 100 ? 13 : 0;
            });
        if (outcome == kNoUserNotRoot)
            GTEST_SKIP() << "no user who is not root to run as";
        EXPECT_EQ(outcome, 0) << "10 no mode 0300, 11 the backup was done, 12 another error, 13 no final progress";
        EXPECT_EQ(ReadFileBytes(Archive), "an earlier archive");
        // Only the earlier archive may remain in the output folder, with no staged or unfinished
        // files.
        EXPECT_EQ(EntryNames(Out.Path()), std::vector<std::string>{"copia.bkp"});
    }
    // A folder that is not there matches nothing, as before.
    EXPECT_TRUE(Backup.Backup({Folder.File("none/*.dat"), a}, Archive));
    EXPECT_EQ(StoredNames(), std::vector<std::string>{StoredName(a)});
}

TEST_F(BackupRunTest, ErrorsWithoutAHandlerGoToTheUserInterface)
{
    class TRecordingUi : public TBackupUserInterface {
    public:
        void ShowError(const std::string& text) override { Shown.push_back(text); }
        std::vector<std::string> Shown;
    } ui;
    // With no OnError handler, the error text goes to the user interface's ShowError.
    Backup.OnError = nullptr;
    Backup.UserInterface = &ui;
    // A MaxSize of 100 makes the run fail with the archive-writing error, and its text is the one
    // shown.
    Backup.MaxSize = 100;
    EXPECT_FALSE(Backup.Backup({Make("a.dat")}, Archive));
    EXPECT_EQ(ui.Shown, std::vector<std::string>{"Cannot write to archive"});
}

}  // namespace
