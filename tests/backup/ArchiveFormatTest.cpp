// The bytes the writer puts down: header, entries, sections and chunks, each
// chunk compared with zlib's own compress2 of the same slice, the file-ID
// list, the packed dates and the stored names.
#include "ArchiveTestSupport.h"

#include <cstdlib>
#include <unistd.h>

#include "ArchiveFormat.h"

using namespace archive_test;

namespace {

// Packs one 32-bit value into its four archive bytes, least significant byte first. Headers and
// entries in the expected layouts below are assembled from these.
std::string LE(int32_t value)
{
    return TArchiveBytes().Int(value).Bytes();
}

class ArchiveFormatTest : public ::testing::Test {
protected:
    // Writes the bytes into a file of the temporary folder and returns that file's full path,
    // which is what the backup and StoredName take.
    std::string Source(const std::string& name, const std::string& bytes)
    {
        WriteFile(Folder.File(name), bytes);
        return Folder.File(name);
    }
    // Sets the level for this run, asserts that the run succeeds and takes the archive apart with
    // the tests' own parser. Attach sets the same handlers again on each call, so Log keeps
    // accumulating across runs within one test.
    TParsedArchive BackUp(const TStringList& files, TCompressionLevel level = clFastest)
    {
        Backup.CompressionLevel = level;
        Log.Attach(Backup);
        EXPECT_TRUE(Backup.Backup(files, Archive));
        return TArchiveParser::ParseFile(Archive);
    }

    TTempFolder Folder;
    std::string Archive = Folder.File("save.bkp");
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(ArchiveFormatTest, TheSmallestArchiveIsTheWorkedExampleByteForByte)
{
    // An empty title, one empty file, no file-ID list, one volume.
    const std::string file = Source("a.txt", "");
    SetModified(file, LocalTime(2024, 3, 15, 10, 20, 30));
    ASSERT_TRUE(Backup.Backup({file}, Archive));

    const std::string name = StoredName(file);
    // Packed DOS date and time for 2024-03-15 10:20:30: the year is counted from 1980 (2024 − 1980
    // = 44), then month, day, hour and minute, and the 30 seconds are stored in two-second steps
    // as 15.
    const int32_t date = (44 << 25) | (3 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | 15;
    // Layout: title length 0, total 0, count 1, then the entry's name length, name and date, the
    // section marker, a 0 that closes the section (an empty file has no chunks) and a 0 where the
    // next entry's name length would stand, which ends the archive.
    const std::string expected = LE(0) + LE(0) + LE(1) + LE(static_cast<int32_t>(name.size())) + name + LE(date) +
                                 std::string("EC2\0", 4) + LE(0) + LE(0);
    EXPECT_EQ(ReadFileBytes(Archive), expected);
    EXPECT_EQ(expected.size(), 32 + name.size());  // 42 bytes for a 10-character name
}

TEST_F(ArchiveFormatTest, EveryChunkIsZlibsOwnCompressionOfItsSliceAtEachLevel)
{
    // Text, random bytes, zeros and a short tail: compressed, raw and tiny slices.
    const std::string data = TextBytes(40000, 1) + RandomBytes(16384 * 2, 2) + std::string(20000, '\0') +
                             RandomBytes(100, 3);
    const std::string file = Source("mixed.dat", data);
    // Each component level is paired with the zlib level its chunks are expected to match: fastest
    // is 1, none is 0, default is −1 and max is 9.
    const std::pair<TCompressionLevel, int> levels[] = {{clFastest, 1}, {clNone, 0}, {clDefault, -1}, {clMax, 9}};
    for (const auto& [level, zlibLevel] : levels) {
        SCOPED_TRACE(zlibLevel);
        const TParsedArchive parsed = BackUp({file}, level);
        ASSERT_EQ(parsed.Entries.size(), 1u);
        std::size_t at = 0;
        for (const TParsedChunk& chunk : parsed.Entries[0].Sections.at(0).Chunks) {
            const std::string slice = data.substr(at, 16384);
            const std::string stream = TArchiveBytes::Compress(slice, zlibLevel);
            // The test is against 16384, not against the slice length. A short slice whose stream
            // grows past its own size is still stored compressed, while a stream over 16384 makes
            // the slice go in raw with a negative length.
            if (stream.size() <= 16384) {
                EXPECT_EQ(chunk.Length, static_cast<int32_t>(stream.size()));
                EXPECT_EQ(chunk.Payload, stream);
            } else {
                EXPECT_EQ(chunk.Length, -static_cast<int32_t>(slice.size()));
                EXPECT_EQ(chunk.Payload, slice);
            }
            // Advancing by the slice size handles the last, shorter slice. The check after the
            // loop proves that the chunks cover the data exactly.
            at += slice.size();
        }
        EXPECT_EQ(at, data.size());
        EXPECT_TRUE(parsed.Ended);
    }
}

TEST_F(ArchiveFormatTest, SlicesAreSixteenKilobytesAndOnlyTheLastIsShorter)
{
    struct TCase {
        std::string Data;
        // A 0 here is a placeholder: compressed lengths depend on zlib, so only their sign is
        // checked.
        std::vector<int32_t> Lengths;  // 0: any positive length
    };
    const std::string random = RandomBytes(16384, 7);
    // An empty file has no chunks. 16384 bytes of 'x' make one compressed chunk, and 16385 make
    // two. 16384 random bytes deflate to more than 16384, so they go in raw as −16384, and one
    // more byte adds a compressed second chunk.
    const TCase cases[] = {
        {"", {}},
        {std::string(16384, 'x'), {0}},
        {std::string(16385, 'x'), {0, 0}},
        {random, {-16384}},
        {random + "y", {-16384, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Data.size());
        const TParsedArchive parsed = BackUp({Source("f.dat", c.Data)});
        const auto& chunks = parsed.Entries.at(0).Sections.at(0).Chunks;
        ASSERT_EQ(chunks.size(), c.Lengths.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (c.Lengths[i] == 0)
                EXPECT_GT(chunks[i].Length, 0);
            else
                EXPECT_EQ(chunks[i].Length, c.Lengths[i]);
        }
        // The round trip: inflated and raw chunks joined back in order must give the original
        // bytes.
        EXPECT_EQ(EntryData(parsed.Entries[0]), c.Data);
    }
    // The second slice of 16385 bytes carries the one byte left.
    const TParsedArchive parsed = BackUp({Source("f.dat", std::string(16385, 'x'))});
    // Inflating the second chunk shows that the split falls at byte 16384 and not anywhere else.
    EXPECT_EQ(Inflate(parsed.Entries[0].Sections[0].Chunks[1].Payload), "x");
}

TEST_F(ArchiveFormatTest, ASmallRandomSliceIsStoredCompressedEvenWhenItGrows)
{
    // 100 random bytes grow under zlib by its header, block overhead and checksum. The bounds 100
    // and 120 show the growth was kept and not replaced by a raw chunk.
    const TParsedArchive parsed = BackUp({Source("f.dat", RandomBytes(100, 9))});
    const TParsedChunk& chunk = parsed.Entries.at(0).Sections.at(0).Chunks.at(0);
    EXPECT_GT(chunk.Length, 100);
    EXPECT_LT(chunk.Length, 120);
}

TEST_F(ArchiveFormatTest, LevelNoneStillWritesZlibStreamsForSlicesThatFit)
{
    const TParsedArchive parsed = BackUp({Source("f.dat", std::string(16384 + 1000, 'z'))}, clNone);
    const auto& chunks = parsed.Entries.at(0).Sections.at(0).Chunks;
    ASSERT_EQ(chunks.size(), 2u);
    // At level 0 zlib wraps the data in stored blocks with their own headers plus a stream header
    // and checksum, so a full 16384-byte slice can never fit and goes raw.
    EXPECT_EQ(chunks[0].Length, -16384);  // a stored stream of 16384 bytes needs more than 16384
    EXPECT_EQ(chunks[1].Payload, TArchiveBytes::Compress(std::string(1000, 'z'), 0));
}

TEST_F(ArchiveFormatTest, TheFileIdListComesFirstAndTheHeaderCountsTheFilesAlone)
{
    const std::string a = Source("a.dat", "alpha");
    const std::string b = Source("b.dat", std::string(20000, 'b'));
    SetModified(a, LocalTime(2030, 1, 2, 3, 4, 6));
    const std::string missing = Folder.File("gone.dat");
    Backup.SaveFileID = true;
    // Three names are given but one file does not exist. The file-ID list entry is added in front
    // of the two files that are gathered.
    const TParsedArchive parsed = BackUp({a, b, missing});

    ASSERT_EQ(parsed.Entries.size(), 3u);
    EXPECT_EQ(parsed.Entries[0].Name, "FILE:LIST");
    EXPECT_EQ(parsed.Count, 2);  // gathered names; a name whose file is missing is never gathered
    const std::string list = EntryData(parsed.Entries[0]);
    const int32_t dateA = PackDosDateTime(Modified(a));
    const int32_t dateB = PackDosDateTime(Modified(b));
    // Each line of the list is the stored name, a tab, the packed date in decimal, '=', the file
    // size and CRLF.
    EXPECT_EQ(list, StoredName(a) + "\t" + std::to_string(dateA) + "=5\r\n" + StoredName(b) + "\t" +
                        std::to_string(dateB) + "=20000\r\n");
    // Total counts the bytes of every entry written, the list file's included, even though Count
    // leaves it out.
    EXPECT_EQ(parsed.Total, static_cast<int32_t>(5 + 20000 + list.size()));
    EXPECT_EQ(parsed.Entries[1].Name, StoredName(a));
    EXPECT_EQ(parsed.Entries[1].Date, dateA);
    // The list file lived in the temporary folder for this run only.
    EXPECT_EQ(Log.Progress.at(1).first.find(fs::temp_directory_path().string()), 0u);
    EXPECT_FALSE(fs::exists(Log.Progress.at(1).first));
}

TEST_F(ArchiveFormatTest, AVolumeChangeEntryIsSixteenBytes)
{
    // A volume change entry is only the name length 12 and the 12 name bytes, with no date and no
    // section. The disk number is padded to three digits.
    EXPECT_EQ(TArchiveBytes().Name(VolumeChangeName(2)).Bytes(), LE(12) + "NEXT:DISK002");
    EXPECT_EQ(VolumeChangeName(999), "NEXT:DISK999");
}

TEST_F(ArchiveFormatTest, FurtherVolumesReplaceTheExtensionOfTheFileName)
{
    // The volume number replaces the extension or is added when there is none. A dot in a folder
    // name is not taken for an extension, and the overload with a string number swaps one volume
    // extension for another.
    EXPECT_EQ(VolumeFileName("/a/save.bkp", 2), "/a/save.002");
    EXPECT_EQ(VolumeFileName("/a/save", 3), "/a/save.003");
    EXPECT_EQ(VolumeFileName("/a.b/save", 3), "/a.b/save.003");
    EXPECT_EQ(VolumeFileName("/a/save.002", "003"), "/a/save.003");
}

TEST(ArchiveDates, PackAndUnpackLocalTimeInTwoSecondSteps)
{
    // 2107-12-31 23:59:58 is the last moment a packed date holds: year 127 from 1980 and an even
    // second.
    const std::time_t time = LocalTime(2107, 12, 31, 23, 59, 58);
    const int32_t packed = PackDosDateTime(time);
    // Year 127 in the top seven bits reaches bit 31, so the int32 comes out negative.
    EXPECT_LT(packed, 0);  // dates after 2043 have the sign bit set
    std::time_t back = 0;
    ASSERT_TRUE(UnpackDosDateTime(packed, back));
    EXPECT_EQ(back, time);
    ASSERT_TRUE(UnpackDosDateTime(PackDosDateTime(LocalTime(2024, 2, 29, 13, 7, 9)), back));
    // Only even seconds survive packing: 13:07:09 comes back as 13:07:08.
    EXPECT_EQ(back, LocalTime(2024, 2, 29, 13, 7, 8));
    // Dates outside the packed range take the nearest one that fits.
    EXPECT_EQ(PackDosDateTime(LocalTime(1975, 6, 1, 0, 0, 0)), (1 << 21) | (1 << 16));
    EXPECT_FALSE(UnpackDosDateTime(0, back));  // month 0
    // Month 1 and day 1 are valid, but hour 24 is not, so unpacking is refused.
    EXPECT_FALSE(UnpackDosDateTime((1 << 21) | (1 << 16) | (24 << 11), back));
}

TEST(ArchiveNames, OnlyAsciiLettersAreLowerCased)
{
    EXPECT_EQ(StoredName("/Home/Ana/VelsoraAmbivar/ENTITY.DAT"), "/home/ana/velsoraambivar/entity.dat");
    // UTF-8 bytes are left as they are; only the ASCII letters after them become lower case.
    EXPECT_EQ(StoredName("/d/\xC3\x89TAT.DAT"), "/d/\xC3\x89tat.dat");  // "É" stays as its two bytes
    // Backslash and slash both separate folders when the file-name part is taken, and a dot inside
    // the name is kept.
    EXPECT_EQ(StoredFileNamePart("c:\\prog\\entity.dat"), "entity.dat");
    EXPECT_EQ(StoredFileNamePart("/prog/storage.1.dat"), "storage.1.dat");
}

TEST(ArchiveComponent, StartsWithThePropertiesAtTheirZeroValues)
{
    TBackupFile backup;
    EXPECT_EQ(backup.Version(), "5.00");
    // The version is fixed: setting it has no effect.
    backup.SetVersion("5.10");
    EXPECT_EQ(backup.Version(), "5.00");
    EXPECT_EQ(backup.BackupTitle, "");
    EXPECT_EQ(backup.BackupMode(), bmAll);
    EXPECT_EQ(backup.CompressionLevel, clFastest);
    EXPECT_EQ(backup.RestoreMode, rmAll);
    EXPECT_EQ(backup.MaxSize, 0);
    EXPECT_FALSE(backup.SetArchiveFlag);
    EXPECT_FALSE(backup.RestoreFullPath);
    EXPECT_FALSE(backup.SaveFileID);

    // Choosing incremental turns SetArchiveFlag on. Going back to bmAll does not turn it off; only
    // an explicit assignment does.
    backup.SetBackupMode(bmIncremental);
    EXPECT_TRUE(backup.SetArchiveFlag);
    backup.SetBackupMode(bmAll);
    EXPECT_TRUE(backup.SetArchiveFlag);
    backup.SetArchiveFlag = false;
    backup.SetBackupMode(bmAll);
    EXPECT_FALSE(backup.SetArchiveFlag);

    for (int code = 0; code <= 8; ++code) {
        // Codes 0 and 8 have no text; 1 through 7 map to the messages in order.
        const char* texts[] = {"",
                               "Cannot read file",
                               "Overwriting file failed",
                               "Cannot read archive",
                               "Cannot write to archive",
                               "Invalid archive type",
                               "Compression error",
                               "Cannot create temporary file to save the file IDs",
                               ""};
        EXPECT_EQ(TBackupFile::ErrorText(code), texts[code]);
    }
}

TEST(ArchiveComponent, VolumesAreForPathsOnDriveAUnlessTheOwnerWidensTheRule)
{
    TBackupFile backup;
    EXPECT_EQ(backup.VolumeSizeFor("A:\\copia.bkp"), 1400000);
    // The default rule also takes a relative path whose first folder is "a".
    EXPECT_EQ(backup.VolumeSizeFor("a/copia.bkp"), 1400000);
    EXPECT_EQ(backup.VolumeSizeFor("/home/ana/copia.bkp"), 0);
    EXPECT_EQ(backup.VolumeSizeFor(""), 0);
    // Once the owner supplies IsRemovablePath it replaces the drive-A rule entirely, so "A:\"
    // paths then get no volume size.
    backup.IsRemovablePath = [](const std::string& path) { return path.rfind("/media/drive-a/", 0) == 0; };
    EXPECT_EQ(backup.VolumeSizeFor("/media/drive-a/copia.bkp"), 1400000);
    EXPECT_EQ(backup.VolumeSizeFor("A:\\copia.bkp"), 0);
}

}  // namespace
