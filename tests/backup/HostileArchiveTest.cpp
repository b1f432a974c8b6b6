// Damaged and hostile archives. Whatever the archive holds, a restore that
// does not succeed leaves the destination byte for byte as it was, with no
// file of its own left behind; and no entry lands outside the destination.
#include "ArchiveTestSupport.h"

#include <climits>

#include "ArchiveFormat.h"

using namespace archive_test;

namespace {

// The outcome when Restore throws EBackupError rather than returning false; -1 keeps it apart from
// the logged error codes the cases expect (1, 2, 5, 6) and from kStopped.
constexpr int kFailure = -1;   // Restore raises EBackupError
constexpr int kStopped = 0;    // false without an error code

// Each test starts from a fresh destination holding three live files and three links. The snapshot
// taken in the constructor is what ExpectUntouched compares against after every refused restore.
class HostileArchiveTest : public ::testing::Test {
protected:
    HostileArchiveTest()
    {
        WriteFile(Target.File("a.dat"), "the live a");
        WriteFile(Target.File("b.dat"), "the live b");
        fs::create_directories(Target.File("sub"));
        WriteFile(Target.File("sub/c.dat"), "the live c");
        // Links out of the destination, and one within it.
        fs::create_directories(Work.File("outside"));
        WriteFile(Work.File("outside/victim.txt"), "outside");
        // Both absolute links point at Work/outside, so a restore that followed either one would
        // write beside victim.txt, outside the destination.
        fs::create_symlink(Work.File("outside"), Target.File("sublink"));
        fs::create_symlink(Work.File("outside"), Target.File("sub/deeplink"));
        // The relative target "sub" resolves from the link's own folder, so inlink stays within
        // the destination; it is the case of a link that does not leave.
        fs::create_symlink("sub", Target.File("inlink"));
        // Taken after the links exist, so the links themselves are part of what must stay as it
        // was.
        Before = Snapshot(Target.Path());
    }

    // The outcome: an error code, kStopped or kFailure. The loops over
    // thousands of archives read them from memory, which spares the disk.
    int RestoreBytes(const std::string& bytes, bool fromMemory = false)
    {
        // Declared outside the branch so that it lives until Restore, which reads it through the
        // pointer SetRestoreStream keeps, has returned.
        TMemoryStream stream(bytes);
        if (fromMemory)
            Backup.SetRestoreStream(&stream);
        else
            WriteFile(Archive, bytes);
        // A fresh log on each call, so that errors from an earlier case cannot count toward this
        // one.
        Log = TRunLog();
        Log.Attach(Backup);
        try {
            // The name ":STREAM" makes Restore read the stream set above instead of a file. No
            // archive here may restore, so a true result is itself a failure.
            EXPECT_FALSE(Backup.Restore(fromMemory ? ":STREAM" : Archive, Target.Path()));
        } catch (const EBackupError&) {
            // A thrown failure must not also have reported an error: the two ways of failing
            // exclude each other.
            EXPECT_TRUE(Log.Errors.empty());
            return kFailure;
        }
        // A refused restore reports at most one error, and its code is the outcome; with none, the
        // restore simply stopped.
        EXPECT_LE(Log.Errors.size(), 1u);
        return Log.Errors.empty() ? kStopped : Log.Errors[0];
    }
    void ExpectUntouched()
    {
        EXPECT_EQ(Snapshot(Target.Path()), Before);
        // The victim folder must still hold exactly its one file, so nothing was written through
        // the links.
        EXPECT_EQ(Snapshot(Work.File("outside")), (std::map<std::string, std::string>{{"victim.txt", "outside"}}));
        EXPECT_EQ(TemporaryNames(Target.Path()), std::vector<std::string>{});
        // A refused restore counts no file as restored, even one it had already read whole.
        EXPECT_EQ(Backup.RestoredFileCount(), 0);
    }

    TTempFolder Work;
    TTempFolder Target;
    // The archive lies in Work, not in the destination, so writing it never changes the snapshot.
    std::string Archive = Work.File("copia.bkp");
    std::map<std::string, std::string> Before;
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(HostileArchiveTest, EachDamageIsRefusedAndTheDestinationStaysAsItWas)
{
    // 20000 bytes make a first chunk of 16384 and a second of 3616, so a.dat ends past a chunk
    // boundary before any damage is read.
    const std::string a = TextBytes(20000, 1);  // two chunks
    const std::string stream = TArchiveBytes::Compress("data of b");
    // A good first entry that a careless reader would already have written.
    auto start = [&](int32_t count = 2) { return TArchiveBytes().Header(0, count).File("c:\\d\\a.dat", a); };
    // The declared length is written separately from the payload, so a case can make the two
    // disagree, for example a length of 20000 followed by only "short" bytes.
    auto chunk = [&](int32_t length, const std::string& payload) {
        return start().Entry("c:\\d\\b.dat").Marker().Int(length).Raw(payload).Zero().Zero().Bytes();
    };
    auto named = [&](const std::string& name) { return start().File(name, "x").Zero().Bytes(); };
    auto list = [&](const std::string& lines) {
        // The header counts one file: the list section is not one of them, as the undamaged
        // restore at the end shows with this same layout.
        return TArchiveBytes().Header(0, 1).File("FILE:LIST", lines).File("c:\\d\\a.dat", a).Zero().Bytes();
    };
    // Outcome holds an error code, kStopped or kFailure. FullPath turns on restoring to the stored
    // folders, and SkipB makes the restore decline b.dat, so that its damage is met while the
    // entry is being stepped over.
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Outcome;
        bool FullPath = false;
        bool SkipB = false;
    };
    // Damage met inside a skipped entry leaves as kFailure. The same damage in an entry being
    // restored gives error 1.
    const TCase cases[] = {
        {"half a stream", chunk(static_cast<int32_t>(stream.size() / 2), stream.substr(0, stream.size() / 2)), 6},
        {"a trailing byte in a chunk", chunk(static_cast<int32_t>(stream.size() + 1), stream + "!"), 6},
        {"a chunk that inflates past 16384",
         start().Entry("c:\\d\\b.dat").Marker().Compressed(std::string(20000, 'b')).Zero().Zero().Bytes(), 6},
        {"a chunk that inflates to nothing", chunk(8, TArchiveBytes::Compress("")), 6},
        {"a stream of garbage", chunk(5, "junk!"), 6},
        {"a chunk length of 20000", chunk(20000, std::string(20000, 'x')), 1},
        {"a chunk length of INT32_MIN", chunk(INT32_MIN, ""), 1},
        {"a chunk length of -20000", chunk(-20000, std::string(20000, 'x')), 1},
        {"a chunk length of 20000 in a skipped entry", chunk(20000, std::string(20000, 'x')), kFailure, false, true},
        {"a chunk longer than the archive", chunk(16000, "short"), 1},
        {"a bad marker", start().Entry("c:\\d\\b.dat").Raw(std::string("EC2\1", 4)).Zero().Zero().Bytes(), 1},
        {"a bad marker in a skipped entry", start().Entry("c:\\d\\b.dat").Raw("EC3").Int(0).Zero().Zero().Bytes(),
         kFailure, false, true},
        {"a name length of 20000", start().Int(20000).Raw("c:\\d\\b.dat").Bytes(), 5},
        {"a name length of INT32_MIN", start().Int(INT32_MIN).Zero().Bytes(), 5},
        {"a negative name length", start().Int(-1).Zero().Bytes(), 5},
        {"a name longer than any path", named(std::string(kLongestName - 5, 'd') + "\\b.dat"), 5},
        {"no end marker", start().Bytes(), 5},
        {"a name that is the parent folder", named("c:\\d\\.."), 5},
        {"a name that is the folder itself", named("c:\\d\\."), 5},
        {"a name with no file name", named("c:\\d\\"), 5},
        {"a name with a zero byte", named(std::string("c:\\d\\b.dat\0/../../x", 19)), 5},
        {"a name of the restore's own", named("c:\\d\\.~va-journal"), 1},
        {"stored folders that climb out", named("c:\\d\\..\\..\\escaped.dat"), 5, true},
        {"stored folders that climb out on Linux", named("/home/../../escaped.dat"), 5, true},
        {"a network path", named("\\\\server\\share\\escaped.dat"), 5, true},
        {"a second root", named("//escaped.dat"), 5, true},
        {"a drive without a root", named("c:escaped.dat"), 5, true},
        // A stored folder is never followed through a link, wherever it leads.
        {"a stored folder that is a link out of the destination", named("c:\\sublink\\victim.txt"), 5, true},
        {"a link further down", named("c:\\sub\\deeplink\\new.txt"), 5, true},
        {"a link to a folder of the destination", named("c:\\inlink\\c.dat"), 5, true},
        // One path both a file and a folder of the stored folders: a file
        // is never put in place over a folder, nor a folder moved aside.
        {"a file whose path a later entry needs as a folder",
         TArchiveBytes().Header(0, 2).File("/home/ana", "x").File("/home/ana/storage.1.dat", "y").Zero().Bytes(), 2,
         true},
        {"a file whose path an earlier entry needed as a folder",
         TArchiveBytes().Header(0, 2).File("/home/ana/storage.1.dat", "y").File("/home/ana", "x").Zero().Bytes(), 1,
         true},
        {"a step up where only the file name counts", named("c:\\d\\..\\b.dat"), 5},
        {"a volume change that follows nothing", TArchiveBytes().Header(0, 0).Name("NEXT:DISK002").Bytes(), 5},
        {"a volume change out of order", start().Name("NEXT:DISK003").Bytes(), 5},
        {"a volume change back to the first", start().Name("NEXT:DISK001").Bytes(), 5},
        {"a volume change that is not three digits", start().Name("NEXT:DISK0x2").Bytes(), 5},
        {"a volume change one character too long", start().Name("NEXT:DISK0002").Bytes(), 5},
        {"file sizes that the list belies", list(StoredName("c:\\d\\a.dat") + "\t0=19999\r\n"), 5},
        // The list is stepped over, never restored: damage in what it holds
        // leaves as a failure, as any section no file is written from.
        {"a listed size past any number", list("c:\\d\\a.dat\t0=9999999999999999999\r\n"), kFailure},
        {"a listed size past any number for a file not stored",
         list("c:\\d\\other.dat\t0=9223372036854775808\r\nc:\\d\\a.dat\t0=20000\r\n"), kFailure},
        // The list comes first or not at all: one after the entry it
        // describes would come too late to check it.
        {"a file-ID list after the entry it describes",
         TArchiveBytes()
             .Header(0, 1)
             .File("c:\\d\\a.dat", a)
             .File("FILE:LIST", "c:\\d\\a.dat\t0=19999\r\n")
             .Zero()
             .Bytes(),
         5},
        {"a second file-ID list",
         TArchiveBytes()
             .Header(0, 1)
             .File("FILE:LIST", "c:\\d\\a.dat\t0=20000\r\n")
             .File("c:\\d\\a.dat", a)
             .File("FILE:LIST", "c:\\d\\a.dat\t0=20000\r\n")
             .Zero()
             .Bytes(),
         5},
        {"a list too large to be one", TArchiveBytes().Header(0, 1).Entry("FILE:LIST").Marker().Bytes() + [] {
             // 1100 chunks of 16384 bytes inflate to 18,022,400 bytes, which is more than a list
             // is allowed to hold.
             TArchiveBytes chunks;
             for (int i = 0; i < 1100; ++i)
                 chunks.Compressed(std::string(16384, 'L'));
             return chunks.Zero().Zero().Bytes();
         }(), kFailure},
        {"a title longer than the archive", TArchiveBytes().Int(1000).Raw("title").Bytes(), kFailure},
        {"a negative title length", TArchiveBytes().Int(-4).Zero().Zero().Zero().Bytes(), kFailure},
        {"a title longer than any title", TArchiveBytes().Header(0, 0, std::string(kLongestName + 1, 't')).Zero().Bytes(),
         kFailure},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Backup.RestoreFullPath = c.FullPath;
        // Cleared on every pass, so that the skipping hook of an earlier case does not carry over.
        Backup.OnRestoreFile = nullptr;
        if (c.SkipB) {
            Backup.OnRestoreFile = [](TBackupFile*, std::string& name, int32_t, bool& doRestore) {
                // Any entry whose name contains "b.dat" is declined and must be stepped over;
                // every other entry is restored.
                doRestore = name.find("b.dat") == std::string::npos;
            };
        }
        EXPECT_EQ(RestoreBytes(c.Bytes), c.Outcome);
        ExpectUntouched();
        // An escaping name could land in Work or two levels above the destination, so both places
        // are checked.
        EXPECT_FALSE(fs::exists(Work.File("escaped.dat")));
        EXPECT_FALSE(fs::exists(fs::path(Target.Path()).parent_path().parent_path() / "escaped.dat"));
    }
    // The same archives without their damage restore.
    Backup.OnRestoreFile = nullptr;
    Backup.RestoreFullPath = false;
    // The list now gives a.dat its true size of 20000, so the only difference from the damaged
    // case is the one number.
    WriteFile(Archive, list(StoredName("c:\\d\\a.dat") + "\t0=20000\r\n"));
    EXPECT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Target.Read("a.dat"), a);
}

TEST_F(HostileArchiveTest, WithoutADestinationAStoredNameStillNeverStepsUp)
{
    WriteFile(Archive, TArchiveBytes()
                           .Header(0, 2)
                           .File(Work.File("fine.dat"), "fine")
                           .File(Work.File("sub/../escaped.dat"), "escaped")
                           .Zero()
                           .Bytes());
    Log.Attach(Backup);
    // With no destination, each entry goes to its stored name. The second entry's "sub/../" is
    // refused with error 5, and the restore then leaves no fine.dat behind either.
    EXPECT_FALSE(Backup.Restore(Archive, ""));
    EXPECT_EQ(Log.Errors, std::vector<int>{5});
    EXPECT_EQ(EntryNames(Work.Path()), (std::vector<std::string>{"copia.bkp", "outside"}));

    // The same first entry alone, now without the entry that steps up.
    WriteFile(Archive, TArchiveBytes().Header(0, 1).File(Work.File("fine.dat"), "fine").Zero().Bytes());
    EXPECT_TRUE(Backup.Restore(Archive, ""));
    EXPECT_EQ(ReadFileBytes(Work.File("fine.dat")), "fine");
}

TEST_F(HostileArchiveTest, AnArchiveCutAtAnyPointChangesNothing)
{
    TTempFolder source;
    const std::vector<std::string> files = {source.File("a.dat"), source.File("b.dat"), source.File("e.dat")};
    WriteFile(files[0], TextBytes(17000, 3));
    WriteFile(files[1], RandomBytes(300, 4));
    WriteFile(files[2], "");
    // With the file-ID list saved, every cut point also falls inside the list section or its
    // checks.
    Backup.SaveFileID = true;
    ASSERT_TRUE(Backup.Backup(files, Archive));
    const std::string whole = ReadFileBytes(Archive);
    // Every prefix, from zero bytes up to one byte short of whole, is read from memory. Only the
    // untouched destination is checked, because the outcome depends on where the cut falls.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        RestoreBytes(whole.substr(0, length), true);
        ExpectUntouched();
        // Stops at the first prefix that fails, rather than reporting the same fault for thousands
        // of lengths.
        if (HasFailure())
            break;
    }
    WriteFile(Archive, whole);
    EXPECT_TRUE(Backup.Restore(Archive, Target.Path()));
}

TEST_F(HostileArchiveTest, AFlippedBitInAnyCompressedChunkIsACompressionError)
{
    const std::string data = TextBytes(3000, 5);
    const std::string good = TArchiveBytes().Header(0, 1).File("c:\\d\\a.dat", data).Zero().Bytes();
    // 38 bytes come before the first compressed byte: the 12-byte header, the name's length and
    // its 10 bytes "c:\d\a.dat", and three more four-byte fields.
    const std::size_t payloadStart = 12 + 4 + 10 + 4 + 4 + 4;
    const std::size_t payloadEnd = good.size() - 8;  // the closing zero and the end marker follow
    for (std::size_t at = payloadStart; at < payloadEnd; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(::testing::Message() << at << ":" << bit);
            std::string bytes = good;
            // Flips one bit, so each of the 8 bits at every payload byte is tried once.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
            EXPECT_EQ(RestoreBytes(bytes, true), 6);
            ExpectUntouched();
            // Returns at the first flip that fails an expectation, so one fault does not repeat
            // for every remaining bit.
            if (HasFailure())
                return;
        }
    }
}

TEST_F(HostileArchiveTest, AMissingVolumeIsAskedForUntilTheUserGivesUp)
{
    const std::string bytes = TArchiveBytes()
                                  .Header(0, 1)
                                  .Entry("c:\\d\\a.dat")
                                  .Marker()
                                  .Compressed("first part")
                                  .Zero()
                                  .Name("NEXT:DISK002")
                                  .Bytes();
    int asked = 0;
    // The callback returns go as true on the first and second requests and false on the third, so
    // a missing volume is asked for exactly three times.
    Backup.OnNeedDisk = [&](TBackupFile*, uint16_t disk, bool& go) {
        EXPECT_EQ(disk, 2);
        go = ++asked < 3;
    };
    WriteFile(Archive, bytes);
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(asked, 3);
    ExpectUntouched();

    // A second volume that is there but damaged leaves as a failure.
    WriteFile(VolumeFileName(Archive, 2), "EC2");
    // The request count is reset; a volume that is present but holds only "EC2" must throw rather
    // than be asked for again.
    asked = 0;
    EXPECT_THROW(Backup.Restore(Archive, Target.Path()), EBackupError);
    ExpectUntouched();

    // The right one completes the file.
    WriteFile(VolumeFileName(Archive, 2), TArchiveBytes().Marker().Compressed(" and the rest").Zero().Zero().Bytes());
    Backup.OnNeedDisk = nullptr;
    // A callback that leaves go untouched.
    Backup.OnNeedDisk = [](TBackupFile*, uint16_t, bool&) {};
    EXPECT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Target.Read("a.dat"), "first part and the rest");
}

TEST_F(HostileArchiveTest, AStreamArchiveHasNoFurtherVolumes)
{
    // In a stream there is no second volume to open, so the volume change is refused with error 5
    // and no disk prompt is shown.
    TMemoryStream stream(TArchiveBytes().Header(0, 1).Entry("c:\\d\\a.dat").Marker().Zero().Name("NEXT:DISK002").Bytes());
    Backup.SetRestoreStream(&stream);
    Log.Attach(Backup);
    EXPECT_FALSE(Backup.Restore(":STREAM", Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{5});
    EXPECT_TRUE(Log.DiskPrompts.empty());
    ExpectUntouched();
}

}  // namespace
