// Restoring: the round trip, the restore rules, where each entry lands, the
// owner's per-entry decision (the backup window's filter of the client's data
// files), links at targets, and what a restore reports.
#include "ArchiveTestSupport.h"

#include <unistd.h>

#include "ArchiveFormat.h"

using namespace archive_test;

namespace {

class RestoreTest : public ::testing::Test {
protected:
    // Attaching the log makes the backup's progress and error events fill Log.Progress, Log.Errors
    // and Log.ErrorTexts, which the tests read after each restore.
    RestoreTest()
    {
        fs::create_directories(Source.Path() + "data");
        Log.Attach(Backup);
    }

    // Returns the full path so callers can collect the written files straight into Files.
    std::string MakeSource(const std::string& name, const std::string& bytes)
    {
        WriteFile(Source.File(name), bytes);
        return Source.File(name);
    }
    // An archive of the client's data files, as the backup window makes it.
    void BackUpDataFiles()
    {
        // Three sizes (3000 bytes, 40000 bytes and empty) give the archive a small entry, a larger
        // one and a zero-length one.
        Files = {MakeSource("ENTITY.DAT", TextBytes(3000, 1)), MakeSource("STORAGE.1.DAT", TextBytes(40000, 2)),
                 MakeSource("STORAGE.2.DAT", "")};
        // Ten is an even second count, and a packed DOS time keeps seconds in steps of two, so the
        // date survives the round trip exactly.
        SetModified(Files[0], LocalTime(2021, 5, 6, 7, 8, 10));
        // With file IDs saved, the archive also holds the FILE:LIST entry, which a restore must
        // step over rather than write out.
        Backup.SaveFileID = true;
        ASSERT_TRUE(Backup.Backup(Files, Archive));
    }
    // Replaces the archive with hand-built bytes, so a test can state exactly which entries and
    // damage it holds.
    void WriteArchive(const TArchiveBytes& bytes) { WriteFile(Archive, bytes.Bytes()); }

    TTempFolder Source;
    TTempFolder Target;
    // Declared after Source, so Source is already built when its File() gives this path.
    std::string Archive = Source.File("copia.bkp");
    std::vector<std::string> Files;
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(RestoreTest, ARoundTripGivesBackEveryFileWithItsDate)
{
    BackUpDataFiles();
    KeepArtifacts("backup-single-volume", {Archive}, Files);
    // An older copy under the upper-case name; restored names are lower case, so this file and its
    // restored counterpart are separate entries.
    WriteFile(Target.File("STORAGE.1.DAT"), "older data");
    WriteFile(Target.File("STORAGE.9.DAT"), "not in the archive");

    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    // Stored names are lower case; a restore writes them so.
    EXPECT_EQ(Target.Read("entity.dat"), ReadFileBytes(Files[0]));
    EXPECT_EQ(Target.Read("storage.1.dat"), ReadFileBytes(Files[1]));
    EXPECT_EQ(Target.Read("storage.2.dat"), "");
    // A file the archive does not name is left as it was.
    EXPECT_EQ(Target.Read("STORAGE.9.DAT"), "not in the archive");
    EXPECT_EQ(Modified(Target.File("entity.dat")), LocalTime(2021, 5, 6, 7, 8, 10));
    // Three data files are counted; the FILE:LIST entry is not.
    EXPECT_EQ(Backup.RestoredFileCount(), 3);
    EXPECT_TRUE(Log.Errors.empty());
    // No staging files are left in the target after a successful run.
    EXPECT_TRUE(TemporaryNames(Target.Path()).empty());
    EXPECT_FALSE(fs::exists(Target.File("FILE:LIST")));
}

TEST_F(RestoreTest, TheOwnersDecisionRestoresOnlyTheClientsDataFilesUnderTheirOwnNames)
{
    // The backup window's rule: entity.dat and storage.<n>.dat, in any case,
    // land under the names the client reads; every other entry is skipped.
    WriteArchive(TArchiveBytes()
                     .Header(0, 7)
                     .File("c:\\velsora\\entity.dat", "entities")
                     .File("/home/ana/velsoraambivar/storage.3.dat", "three")
                     .File("c:\\velsora\\STORAGE.12.DAT", "twelve")
                     .File("c:\\velsora\\quenvar", "a program")
                     .File("c:\\velsora\\libpx_med32.so", "a library")
                     .File("c:\\velsora\\storage.x.dat", "no number")
                     .File("c:\\velsora\\entity.dat.old", "other")
                     .Zero());
    WriteFile(Target.File("Quenvar"), "the real program");
    std::vector<std::string> offered;
    // The handler gets the proposed target path for each entry, may rewrite it in place, and sets
    // doRestore to keep or skip that entry.
    Backup.OnRestoreFile = [&](TBackupFile*, std::string& fileName, int32_t, bool& doRestore) {
        offered.push_back(fileName);
        // With no '/' in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
        // name is used.
        std::string name = StoredName(fileName.substr(fileName.find_last_of('/') + 1));
        // For "storage.12.dat" (size 14), the first non-digit from index 8 is the '.' at 10, which
        // is 14 - 4, so it matches. For "storage.x.dat", index 8 is 'x', which is not 9, so it
        // fails. The size check of more than 12 demands at least one digit.
        const bool storage = name.size() > 12 && name.rfind("storage.", 0) == 0 &&
                             name.compare(name.size() - 4, 4, ".dat") == 0 &&
                             name.find_first_not_of("0123456789", 8) == name.size() - 4;
        doRestore = name == "entity.dat" || storage;
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Every entry is renamed, even declined ones; the name only matters when doRestore is
        // true.
        fileName = Target.Path() + name;
    };

    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    // All seven entries reach the handler, including the ones it declines.
    EXPECT_EQ(offered.size(), 7u);
    // The proposed name is the stored base name, lower case, under the destination; the stored
    // folders are dropped.
    EXPECT_EQ(offered[0], Target.Path() + "entity.dat");
    // Quenvar was declined, so the file already there keeps its contents.
    EXPECT_EQ(Target.Entries(), (std::vector<std::string>{"ENTITY.DAT", "Quenvar", "STORAGE.12.DAT", "STORAGE.3.DAT"}));
    EXPECT_EQ(Target.Read("ENTITY.DAT"), "entities");
    EXPECT_EQ(Target.Read("STORAGE.3.DAT"), "three");
    EXPECT_EQ(Target.Read("STORAGE.12.DAT"), "twelve");
    EXPECT_EQ(Target.Read("Quenvar"), "the real program");
    EXPECT_EQ(Backup.RestoredFileCount(), 3);
}

TEST_F(RestoreTest, TheRestoreRulesCompareDatesAsSignedNumbers)
{
    const int32_t stored = PackDosDateTime(LocalTime(2022, 6, 1, 12, 0, 0));
    struct TCase {
        TRestoreMode Mode;
        int Target;  // 0 none, 1 same date, 2 older, 3 newer
        bool Restored;
    };
    // Each row is a mode, the state of the target before the restore, and whether the stored file
    // should replace it. rmNewer writes only over an older file or where none exists. The two
    // Existing modes never create a file.
    const TCase cases[] = {
        {rmAll, 0, true},           {rmAll, 3, true},
        {rmNoOverwrite, 0, true},   {rmNoOverwrite, 2, false},
        {rmNewer, 0, true},         {rmNewer, 1, false},         {rmNewer, 2, true},   {rmNewer, 3, false},
        {rmExisting, 0, false},     {rmExisting, 3, true},
        {rmExistingNewer, 0, false}, {rmExistingNewer, 1, false}, {rmExistingNewer, 2, true},
    };
    WriteArchive(TArchiveBytes().Header(3, 1).File("c:\\x\\a.txt", "new", stored).Zero());
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Mode << "/" << c.Target);
        // A fresh folder for each case, so no case sees the file an earlier case wrote.
        TTempFolder target;
        if (c.Target != 0) {
            target.Write("a.txt", "old");
            // Indexed by Target: 1 keeps the stored hour, 2 puts the file an hour earlier (older),
            // and 3 an hour later (newer).
            const int hours[] = {0, 0, -1, 1};
            SetModified(target.File("a.txt"), LocalTime(2022, 6, 1, 12 + hours[c.Target], 0, 0));
        }
        Backup.RestoreMode = c.Mode;
        ASSERT_TRUE(Backup.Restore(Archive, target.Path()));
        if (c.Restored) {
            EXPECT_EQ(target.Read("a.txt"), "new");
            // A restored file takes the stored date, which packs back to the same number.
            EXPECT_EQ(PackDosDateTime(Modified(target.File("a.txt"))), stored);
        } else if (c.Target == 0) {
            EXPECT_TRUE(target.Entries().empty());
        } else {
            EXPECT_EQ(target.Read("a.txt"), "old");
        }
    }
}

TEST_F(RestoreTest, EachEntryLandsUnderTheDestinationByItsNameOrItsStoredFolders)
{
    WriteArchive(TArchiveBytes()
                     .Header(0, 3)
                     .File("c:\\data\\a.txt", "from windows")
                     .File("/home/ana/notes/b.txt", "from linux")
                     .File("c:\\data\\sub\\c.txt", "deeper")
                     .Zero());
    // Dropping the trailing separator checks that the restore adds one itself.
    const std::string destination = Target.Path().substr(0, Target.Path().size() - 1);  // no trailing "/"
    ASSERT_TRUE(Backup.Restore(Archive, destination));
    // Without RestoreFullPath, only base names are kept, so entries from different folders land
    // side by side.
    EXPECT_EQ(Target.Entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    TTempFolder full;
    // With full paths, the drive prefix and the leading '/' are dropped, and backslashes become
    // folders, as the reads below show.
    Backup.RestoreFullPath = true;
    ASSERT_TRUE(Backup.Restore(Archive, full.Path()));
    EXPECT_EQ(full.Read("data/a.txt"), "from windows");
    EXPECT_EQ(full.Read("home/ana/notes/b.txt"), "from linux");
    EXPECT_EQ(full.Read("data/sub/c.txt"), "deeper");

    // A destination that is not there yet is made, as the stored folders are.
    ASSERT_TRUE(Backup.Restore(Archive, full.File("new/destination")));
    EXPECT_EQ(full.Read("new/destination/data/sub/c.txt"), "deeper");
    // The count covers only the latest run, each of which restored three files.
    EXPECT_EQ(Backup.RestoredFileCount(), 3);
}

TEST_F(RestoreTest, SpellingsOfOneFolderAreOneFolder)
{
    // A stored folder spelt three ways, and the same folder reached by a
    // path of the owner's choosing through a link: one folder, one lock,
    // and no spelling takes the files staged by another for leftovers.
    TTempFolder other;
    fs::create_directories(Target.File("sub"));
    // other/alias is a link to Target/sub, so w.dat redirected through it lands in the same folder
    // as the others.
    fs::create_symlink(Target.File("sub"), other.File("alias"));
    WriteArchive(TArchiveBytes()
                     .Header(0, 4)
                     .File("c:\\sub\\x.dat", "x")
                     .File("c:\\sub\\.\\y.dat", "y")
                     .File("c:\\sub\\\\z.dat", "z")
                     .File("c:\\sub\\w.dat", "w")
                     .Zero());
    Backup.RestoreFullPath = true;
    Backup.OnRestoreFile = [&](TBackupFile*, std::string& name, int32_t, bool&) {
        if (name.find("w.dat") != std::string::npos)
            name = other.File("alias/w.dat");
    };
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    // Only "sub" is made; the "." and doubled-separator spellings create no extra folders.
    EXPECT_EQ(Target.Entries(), std::vector<std::string>{"sub"});
    EXPECT_EQ(EntryNames(Target.File("sub")), (std::vector<std::string>{"w.dat", "x.dat", "y.dat", "z.dat"}));
    EXPECT_EQ(Target.Read("sub/y.dat"), "y");
    EXPECT_EQ(Backup.RestoredFileCount(), 4);
}

TEST_F(RestoreTest, ALinkAtATargetIsReplacedAndWhatItPointsAtStaysAlone)
{
    WriteFile(Source.File("outside.txt"), "keep me");
    // One link points at a real file outside the target, and the next one points at nothing.
    fs::create_symlink(Source.File("outside.txt"), Target.File("entity.dat"));
    fs::create_symlink(Source.File("nowhere"), Target.File("storage.1.dat"));
    WriteArchive(TArchiveBytes().Header(0, 2).File("c:\\v\\entity.dat", "new").File("c:\\v\\storage.1.dat", "s").Zero());

    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_FALSE(fs::is_symlink(Target.File("entity.dat")));
    EXPECT_EQ(Target.Read("entity.dat"), "new");
    EXPECT_EQ(Target.Read("storage.1.dat"), "s");
    // The restore replaces the link itself, so the file it pointed at keeps its bytes.
    EXPECT_EQ(ReadFileBytes(Source.File("outside.txt")), "keep me");
    // The dangling link's target is not created either.
    EXPECT_FALSE(fs::exists(Source.File("nowhere")));
}

TEST_F(RestoreTest, ReplacedFilesKeepTheirPermissionsAndNewOnesArePrivate)
{
    WriteFile(Target.File("a.txt"), "old");
    // A file that is replaced keeps these bits, while a file created by the restore gets 0600.
    fs::permissions(Target.File("a.txt"), fs::perms(0640));
    WriteArchive(TArchiveBytes().Header(0, 2).File("c:\\a.txt", "1").File("c:\\b.txt", "2").Zero());
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(fs::status(Target.File("a.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status(Target.File("b.txt")).permissions(), fs::perms(0600));
}

TEST_F(RestoreTest, AMissingArchiveGivesFalseWithoutAWord)
{
    // A missing archive, and an empty name, both return false and raise no event at all.
    EXPECT_FALSE(Backup.Restore(Source.File("none.bkp"), Target.Path()));
    EXPECT_FALSE(Backup.Restore("", Target.Path()));
    EXPECT_TRUE(Log.Progress.empty());
    EXPECT_TRUE(Log.Errors.empty());
}

TEST_F(RestoreTest, AnUnreadableHeaderLeavesAsAFailure)
{
    BackUpDataFiles();
    const std::string bytes = ReadFileBytes(Archive);
    // The three copies are the archive without its first 4 bytes, cut to 3 bytes, and cut to 11
    // bytes. Each must throw rather than return false.
    for (const std::string& damaged : {bytes.substr(4), bytes.substr(0, 3), bytes.substr(0, 11)}) {
        WriteFile(Archive, damaged);
        try {
            Backup.Restore(Archive, Target.Path());
            ADD_FAILURE() << "no failure for " << damaged.size() << " bytes";
        } catch (const EBackupError& e) {
            EXPECT_EQ(e.Message(), "Cannot read archive");
        }
    }
    EXPECT_TRUE(Target.Entries().empty());
    // A header failure is thrown and never reported through the error event.
    EXPECT_TRUE(Log.Errors.empty());
}

TEST_F(RestoreTest, ADamagedSectionThatNoFileIsWrittenFromLeavesAsAFailure)
{
    // The file-ID list is never restored, and the owner declines b.dat: both
    // sections are stepped over, so their damage is no error of a file.
    Backup.OnRestoreFile = [](TBackupFile*, std::string& name, int32_t, bool& doRestore) {
        // Declines every entry whose name holds b.dat, so its section is skipped rather than
        // written.
        doRestore = name.find("b.dat") == std::string::npos;
    };
    // A one-line file-ID list that the cases store inside the FILE:LIST entry.
    const std::string list = "c:\\d\\a.dat\t0=1\r\n";
    struct TCase {
        const char* Name;
        TArchiveBytes Bytes;
        const char* Message;
    };
    // Five cases, each with a damaged section that no file is written from. Each must throw with
    // the given message. 20000 is larger than the 16384-byte chunk the progress test shows. Only
    // the cut-short case ends without trailing zeros, and it reports "Cannot read archive".
    const TCase cases[] = {
        {"a wrong marker in the file-ID list",
         TArchiveBytes().Header(0, 1).Entry("FILE:LIST").Raw(std::string("EC2\1", 4)).Stored(list).Zero().File(
             "c:\\d\\a.dat", "a").Zero(),
         "Invalid archive type"},
        {"a chunk length of 20000 in the file-ID list",
         TArchiveBytes().Header(0, 1).Entry("FILE:LIST").Marker().Int(20000).Raw(std::string(20000, 'L')).Zero().File(
             "c:\\d\\a.dat", "a").Zero(),
         "Invalid archive type"},
        {"a file-ID list cut short", TArchiveBytes().Header(0, 1).Entry("FILE:LIST").Marker().Stored(list),
         "Cannot read archive"},
        {"a file-ID list that does not inflate",
         TArchiveBytes().Header(0, 1).Entry("FILE:LIST").Marker().Int(5).Raw("junk!").Zero().File("c:\\d\\a.dat",
                                                                                                  "a").Zero(),
         "Invalid archive type"},
        {"a wrong marker in a declined entry",
         TArchiveBytes().Header(0, 2).File("c:\\d\\a.dat", "a").Entry("c:\\d\\b.dat").Raw("EC3").Int(0).Zero().Zero(),
         "Invalid archive type"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteArchive(c.Bytes);
        // A new log for each case, attached again, so events from an earlier case do not count.
        Log = TRunLog();
        Log.Attach(Backup);
        try {
            Backup.Restore(Archive, Target.Path());
            ADD_FAILURE() << "the restore did not raise";
        } catch (const EBackupError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_TRUE(Log.Errors.empty());
        // No final progress event follows.
        EXPECT_TRUE(Log.Progress.empty() || Log.Progress.back() != std::make_pair(std::string(), 100));
        // The target stays empty even in the last case, where a.dat comes before the damaged
        // entry, so a file handled before the failure does not remain.
        EXPECT_TRUE(Target.Entries().empty());
    }
}

TEST_F(RestoreTest, AnArchiveOfNoFilesRestoresNothingAndSucceeds)
{
    WriteArchive(TArchiveBytes().Header(0, 0).Zero());
    EXPECT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_TRUE(Target.Entries().empty());
    // With no files, the only event is the final one, with an empty name and 100.
    EXPECT_EQ(Log.Progress, (std::vector<std::pair<std::string, int>>{{"", 100}}));
}

TEST_F(RestoreTest, ProgressComesOncePerRestoredChunkAndEndsAtAHundred)
{
    // 16384 + 1 bytes in two chunks, an empty file and a skipped one.
    const std::string data(16385, 'd');
    // The header total is 32770, twice the data size. After the first 16384-byte chunk the
    // percentage is 16384 * 100 / 32770, truncated to 49; after the last byte it is 16385 of
    // 32770, exactly 50. The empty file and the skipped file add no events.
    WriteArchive(TArchiveBytes()
                     .Header(static_cast<int32_t>(data.size()) * 2, 3)
                     .File("c:\\a.dat", data)
                     .File("c:\\empty.dat", "")
                     .File("c:\\skip.dat", data)
                     .Zero());
    Backup.OnRestoreFile = [](TBackupFile*, std::string& name, int32_t, bool& doRestore) {
        doRestore = name.find("skip") == std::string::npos;
    };
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    const std::string a = Target.File("a.dat");
    EXPECT_EQ(Log.Progress, (std::vector<std::pair<std::string, int>>{{a, 49}, {a, 50}, {"", 100}}));
}

TEST_F(RestoreTest, PercentStaysWithinZeroAndAHundredWhateverTheHeaderSays)
{
    for (int32_t total : {0, -5, 10}) {
        // A total of 0 or -5 yields 0 for file events, and 10 (below the 40000 bytes) is capped at
        // 100. The final event is 100 in every case.
        WriteArchive(TArchiveBytes().Header(total, 1).File("c:\\a.dat", std::string(40000, 'a')).Zero());
        Log.Progress.clear();
        ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
        for (const auto& [name, percent] : Log.Progress)
            EXPECT_EQ(percent, name.empty() || total > 0 ? 100 : 0) << total;
    }
}

TEST_F(RestoreTest, TheFileRestoredEventSeesTheOpenFileBeforeItIsDated)
{
    WriteArchive(TArchiveBytes().Header(0, 1).File("c:\\a.dat", "abc", PackDosDateTime(LocalTime(2020, 1, 1, 0, 0, 0))).Zero());
    std::string seen;
    int64_t size = -1;
    Backup.OnFileRestored = [&](TBackupFile*, std::string& name, std::unique_ptr<TStream>& stream) {
        seen = name;
        // The stream is still open here and already holds all 3 bytes.
        size = stream->Size();
    };
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(seen, Target.File("a.dat"));
    EXPECT_EQ(size, 3);
    // The stored date holds after the event returns, so it is set after the handler had the
    // stream.
    EXPECT_EQ(Modified(Target.File("a.dat")), LocalTime(2020, 1, 1, 0, 0, 0));
}

TEST_F(RestoreTest, LeftoversOfAStoppedRestoreGoAtTheNextOne)
{
    // Files with the restore and aside prefixes are removed at the next restore; any other file
    // with the same leading prefix is kept.
    WriteFile(Target.File(".~va-restore-abc123"), "staged by a killed run");
    WriteFile(Target.File(".~va-aside-xyz789"), "kept aside by a killed run");
    WriteFile(Target.File(".~va-other"), "not ours to remove");
    WriteArchive(TArchiveBytes().Header(0, 1).File("c:\\a.dat", "a").Zero());
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Target.Entries(), (std::vector<std::string>{".~va-other", "a.dat"}));
}

TEST_F(RestoreTest, AnOperationStartedWhileOneRunsIsRefused)
{
    BackUpDataFiles();
    bool inner = true;
    int calls = 0;
    Backup.OnProgress = [&](TBackupFile* sender, const std::string&, TPercentage, bool&) {
        // Only the first progress event tries to start the nested runs. Because of ||, the backup
        // runs only if the nested restore returned false, and inner ends false only when both are
        // refused.
        if (calls++ == 0) {
            inner = sender->Restore(Archive, Target.Path()) || sender->Backup(Files, Archive + ".2");
        }
    };
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(fs::exists(Archive + ".2"));
    // The outer restore still completes normally.
    EXPECT_EQ(Target.Read("entity.dat"), ReadFileBytes(Files[0]));
}

TEST_F(RestoreTest, ErrorsGoToTheErrorEventOrElseToTheUserInterface)
{
    class TRecordingUi : public TBackupUserInterface {
    public:
        void ShowError(const std::string& text) override { Shown.push_back(text); }
        std::vector<std::string> Shown;
    } ui;
    // The entry's compressed data is not a zlib stream, so inflating it fails.
    WriteArchive(TArchiveBytes().Header(0, 1).Entry("c:\\a.dat").Marker().Stream("not a zlib stream").Zero().Zero());
    Backup.UserInterface = &ui;
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    // With OnError set, the error goes to the event, with code 6 and this text, and the user
    // interface shows nothing.
    EXPECT_EQ(Log.Errors, std::vector<int>{6});
    EXPECT_EQ(Log.ErrorTexts, std::vector<std::string>{"Compression error"});
    EXPECT_TRUE(ui.Shown.empty());

    // Without an error handler, the same error text reaches the user interface instead.
    Backup.OnError = nullptr;
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(ui.Shown, std::vector<std::string>{"Compression error"});
    EXPECT_TRUE(Target.Entries().empty());
}

TEST_F(RestoreTest, ARestoreFromTheOwnersStreamStartsAtItsPosition)
{
    BackUpDataFiles();
    TMemoryStream stream("prefix" + ReadFileBytes(Archive));
    // Position 6 is just past "prefix", so the restore reads the archive from where the stream
    // stands rather than from its start.
    stream.SetPosition(6);
    Backup.SetRestoreStream(&stream);
    // The name ":STREAM" makes the restore read from the stream set above rather than from a file.
    ASSERT_TRUE(Backup.Restore(":STREAM", Target.Path()));
    EXPECT_EQ(Target.Read("storage.1.dat"), ReadFileBytes(Files[1]));

    TMemoryStream written;
    Backup.SetBackupStream(&written);
    ASSERT_TRUE(Backup.Backup(Files, ":STREAM"));
    // Writing to a stream produces as many bytes as the archive written to a file.
    EXPECT_EQ(written.Bytes().size(), ReadFileBytes(Archive).size());
}

}  // namespace
