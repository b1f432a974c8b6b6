/*
 * Tests TRequestFile, an in-memory store of bracketed sections and key=value lines, through its
 * text form, lookups, edits and disk saves. Parsing accepts lines ended by CR LF, LF or CR. It
 * keeps only lines from the first section head on and drops blank lines and ';' comments. Writing
 * uses CR LF and puts a blank line after each section. Lookups match section and key names
 * ignoring ASCII case and stop at the first section of a name. A save makes the file owner-only,
 * replaces a link rather than writing through it, and SaveToDiskIfChanged compares against what is
 * on disk at the moment of the save.
 */
#include "Request.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FailingFolderFlush.h"
#include "TempFolder.h"

using namespace std::string_literals;

namespace {

// Splits the text into lines and parses them, so a test can state a file's contents as one string.
std::unique_ptr<TRequestFile> FromText(const std::string& text)
{
    const TStringList lines = SplitTextLines(text);
    return TRequestFile::CreateFromLines(lines);
}

TEST(RequestFileText, ParsesAndWritesTheTextForm)
{
    struct Case {
        const char* what;
        std::string in, out;
    };
    // Each case compares input text with what Text() writes back. A lone '[' stays a plain line of
    // the current section, while "[]" opens a section with an empty name; a NUL ends the text, so
    // nothing after "b=" survives.
    const Case cases[] = {
        {"empty text", "", ""},
        {"no head at all", "a=1\r\nb=2\r\n", ""},
        {"one empty section", "[A]", "[A]\r\n\r\n"},
        {"CR LF, LF and CR all end lines", "[A]\r\na=1\nb=2\rc=3\r\n\r\n", "[A]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        {"blank lines, comments and lines before the first head vanish",
         "x=0\r\n\r\n;c\r\n[A]\r\n;k=v\r\n\r\na=1\r\n", "[A]\r\na=1\r\n\r\n"},
        {"a NUL ends the text", "[A]\r\na=1\r\nb=\0\r\nc=3\r\n"s, "[A]\r\na=1\r\nb=\r\n\r\n"},
        {"names and lines are kept verbatim",
         "[ A ]\r\n k = v \r\nno equals sign\r\n[\r\n[]\r\n=x\r\n", "[ A ]\r\n k = v \r\nno equals sign\r\n[\r\n\r\n[]\r\n=x\r\n\r\n"},
        {"repeated heads make two sections", "[A]\na=1\n[a]\na=2\n", "[A]\r\na=1\r\n\r\n[a]\r\na=2\r\n\r\n"},
        {"high bytes pass unchanged", "[\xC7]\r\n\xE3=\xFF\r\n", "[\xC7]\r\n\xE3=\xFF\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromText(c.in)->Text(), c.out);
    }
}

TEST(RequestFileText, StoredTextParsesBackToTheSameText)
{
    // CreateFromLines(nullptr) gives an empty file, so the content here comes from writes alone.
    auto file = TRequestFile::CreateFromLines(nullptr);
    file->WriteString("General", "Request", "1");
    file->WriteString("{0A1B}", "PublicKey", std::string(280, 'F'));
    file->WriteString("{0A1B}", "Name", "a=b [c] ;d");
    file->WriteString("Empty", "", "");
    file->WriteString("Resp", "Resp1", "\xC9LIO");

    TStringList first;
    file->SaveToStrings(first);
    TStringList second;
    // Saving, parsing the saved lines and saving again must give the same lines, so the written
    // form is stable; the last line is the blank line after the final section.
    TRequestFile::CreateFromLines(first)->SaveToStrings(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.front(), "[General]");
    EXPECT_EQ(first.back(), "");
}

TEST(RequestFileText, ValuesWithLineBreaksAndCommentKeysDoNotSurvive)
{
    auto file = TRequestFile::CreateFromLines(nullptr);
    // A line break inside a value is written raw, so after a reparse the value ends at "one" and
    // "two" becomes a keyless line of section A; a key that starts with ';' reads back as a
    // comment and is dropped.
    file->WriteString("A", "k", "one\r\ntwo");
    file->WriteString("A", ";hidden", "x");
    auto again = FromText(file->Text());
    EXPECT_EQ(again->ReadString("A", "k", "?"), "one");
    EXPECT_EQ(again->ReadString("A", ";hidden", "?"), "?");
    TStringList lines;
    again->ReadSectionLines("A", lines);
    EXPECT_EQ(lines, (TStringList{"k=one", "two"}));
}

TEST(RequestFileLookup, FindsTheFirstMatchIgnoringAsciiCase)
{
    auto file = FromText(
        "[General]\r\nCount=3\r\nempty=\r\nlone line\r\nk=first\r\nK=second\r\neq=a=b\r\n"
        "[ Spaced ]\r\n key = value \r\n[GENERAL]\r\nCount=9\r\nOther=x\r\n");
    struct Case {
        const char* section;
        const char* ident;
        const char* expected;
    };
    // The section and key must match exactly apart from ASCII case, spaces included. The value is
    // everything after the first '=', so "eq" reads "a=b" and " key " reads " value ".
    const Case cases[] = {
        {"general", "COUNT", "3"},
        {"General", "empty", ""},           // present but empty: not the default
        {"General", "lone line", "?"},      // a line without "=" has no key
        {"General", "k", "first"},
        {"General", "eq", "a=b"},
        {"General", "Other", "?"},          // only the first [General] is reached
        {"Spaced", "key", "?"},
        {" Spaced ", "key", "?"},
        {" Spaced ", " key ", " value "},
        {"Missing", "Count", "?"},
        {"General", "Count=3", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.ident);
        EXPECT_EQ(file->ReadString(c.section, c.ident, "?"), c.expected);
    }
    // Letters outside ASCII are compared as they are.
    auto latin = FromText("[A\xC7]\r\nk=1\r\n");
    EXPECT_EQ(latin->ReadString("a\xC7", "k", "?"), "1");
    // Only ASCII letters fold: 0xE7 differs from 0xC7 by the same bit as ASCII case, yet does not
    // match it.
    EXPECT_EQ(latin->ReadString("a\xE7", "k", "?"), "?");
}

TEST(RequestFileLookup, RemovedSectionUncoversTheNextOfItsName)
{
    // Two sections are named General; each removal takes out only the first, which uncovers the
    // second to lookups.
    auto file = FromText("[General]\r\nk=1\r\n[Other]\r\n[General]\r\nk=2\r\n");
    file->RemoveSection("GENERAL");
    EXPECT_EQ(file->ReadString("General", "k", "?"), "2");
    file->RemoveSection("General");
    EXPECT_EQ(file->ReadString("General", "k", "?"), "?");
    file->RemoveSection("General");  // nothing left: nothing happens
    EXPECT_EQ(file->Text(), "[Other]\r\n\r\n");
}

TEST(RequestFileWrite, ReplacesInPlaceOrAppends)
{
    // "Key" and "key" match the same lookup. WriteString replaces the first match by rewriting its
    // whole line, so the key takes the case given.
    auto file = FromText("[A]\r\nKey=1\r\nnoeq\r\nkey=2\r\nz=3\r\n");
    file->WriteString("A", "key", "x");   // first match, takes the new case
    file->WriteString("A", "new", "y");   // appended at the end of its section
    file->WriteString("B", "b", "");      // new section at the end of the file
    // WriteInt writes decimal and WriteBoolean writes 1 or 0; a section that does not exist yet is
    // created after the last one.
    file->WriteInt("B", "n", -42);
    file->WriteBoolean("B", "t", true);
    file->WriteBoolean("B", "f", false);
    EXPECT_EQ(file->Text(), "[A]\r\nkey=x\r\nnoeq\r\nkey=2\r\nz=3\r\nnew=y\r\n\r\n[B]\r\nb=\r\nn=-42\r\nt=1\r\nf=0\r\n\r\n");

    // ReadKeyNames clears the list first. It lists every line's key, duplicates included, with an
    // empty name for the line without '='; for a missing section it leaves the list empty.
    TStringList keys{"stale"};
    file->ReadKeyNames("a", keys);
    EXPECT_EQ(keys, (TStringList{"key", "", "key", "z", "new"}));
    file->ReadKeyNames("missing", keys);
    EXPECT_TRUE(keys.empty());

    // RemoveKey takes out only the first matching line, here "key=x", and does nothing for an
    // absent key or section.
    file->RemoveKey("A", "KEY");
    file->RemoveKey("A", "absent");
    file->RemoveKey("absent", "z");
    TStringList lines;
    file->ReadSectionLines("A", lines);
    EXPECT_EQ(lines, (TStringList{"noeq", "key=2", "z=3", "new=y"}));
    // ReadSectionNames also replaces whatever the list held.
    TStringList names{"stale"};
    file->ReadSectionNames(names);
    EXPECT_EQ(names, (TStringList{"A", "B"}));
}

TEST(RequestFileWrite, SaveToStringsAppendsAfterWhatTheListHolds)
{
    auto file = FromText("[A]\r\nk=v\r\n");
    // Unlike the readers, SaveToStrings appends after the existing entries rather than clearing
    // them.
    TStringList list{"before"};
    file->SaveToStrings(list);
    EXPECT_EQ(list, (TStringList{"before", "[A]", "k=v", ""}));
}

TEST(RequestFileValues, ReadIntAndReadBoolean)
{
    struct Case {
        std::string text;
        int32_t value;  // with the default 77
    };
    // ReadInt accepts leading spaces, a sign, leading zeros, and hex written with 0x or $. It uses
    // the default 77 for trailing text, empty or sign-only input, or a value outside 32 bits. Hex
    // up to $FFFFFFFF wraps, so it reads as -1, while decimal 2147483648 is rejected.
    const Case cases[] = {
        {"12", 12},         {" 12", 12},       {"+5", 5},           {"-7", -7},
        {"007", 7},         {"0x1F", 31},      {"0X1f", 31},        {"$1f", 31},
        {"$FFFFFFFF", -1},  {"2147483647", 2147483647},             {"-2147483648", INT32_MIN},
        {"2147483648", 77}, {"$100000000", 77}, {"0x", 77},         {"$", 77},
        {"1e3", 77},        {"12a", 77},       {"12 ", 77},         {"", 77},
        {"-", 77},          {"99999999999999999999", 77},           {"0x-1", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto file = TRequestFile::CreateFromLines(nullptr);
        file->WriteString("S", "k", c.text);
        EXPECT_EQ(file->ReadInt("S", "k", 77), c.value);
    }
    // ReadBoolean treats any value but 0 as true, a word included, and uses the default only when
    // the key is missing.
    auto file = FromText("[S]\r\none=1\r\nzero=0\r\ntwo=2\r\nword=yes\r\n");
    EXPECT_TRUE(file->ReadBoolean("S", "one", false));
    EXPECT_FALSE(file->ReadBoolean("S", "zero", true));
    EXPECT_TRUE(file->ReadBoolean("S", "two", false));
    EXPECT_TRUE(file->ReadBoolean("S", "word", true));
    EXPECT_FALSE(file->ReadBoolean("S", "missing", false));
}

TEST(RequestFileValues, DatesTimesAndNumbersRoundTrip)
{
    auto file = TRequestFile::CreateFromLines(nullptr);
    // Day number 37683, plus half a day and one second, so the time part is 0.5 + 1/86400.
    const TDateTime moment = 37683.5 + 1.0 / 86400;  // 3 March 2003, 12:00:01
    file->WriteDateValue("S", "d", moment);
    file->WriteTimeValue("S", "t", moment);
    file->WriteDateTimeValue("S", "dt", moment);
    file->WriteFloatValue("S", "f", -1.25);
    EXPECT_EQ(file->ReadString("S", "d", ""), "03/03/2003");
    EXPECT_EQ(file->ReadString("S", "t", ""), "12:00:01");
    // Reading the date back gives only the whole day, and reading the time gives only the
    // fraction, so each is compared with its own part of moment.
    EXPECT_DOUBLE_EQ(file->ReadDateValue("S", "d", 0), 37683);
    EXPECT_NEAR(file->ReadTimeValue("S", "t", 0), moment - 37683, 1e-9);
    EXPECT_NEAR(file->ReadDateTimeValue("S", "dt", 0), moment, 1e-9);
    EXPECT_DOUBLE_EQ(file->ReadFloatValue("S", "f", 0), -1.25);

    // An impossible date fails every typed parse, so each reader returns its default of 5.
    file->WriteString("S", "bad", "31/02/2003");
    EXPECT_EQ(file->ReadDateValue("S", "bad", 5), 5);
    EXPECT_EQ(file->ReadTimeValue("S", "bad", 5), 5);
    EXPECT_EQ(file->ReadFloatValue("S", "bad", 5), 5);
    EXPECT_EQ(file->ReadDateTimeValue("S", "missing", 5), 5);
}

// Each disk test gets its own temporary folder through the fixture.
class RequestFileDisk : public ::testing::Test {
protected:
    TTempFolder Folder;
};

TEST_F(RequestFileDisk, LoadsAndSavesBytesExactly)
{
    // Mixed line ends, a line before the first head, a comment and high bytes check that loading
    // keeps the bytes exactly and a save writes only the normalised form.
    Folder.Write("IN.DAT", "junk\n[A]\nk=v\r;c\r\n[B]\r\n\xE9=\xE3\r\n");
    TRequestFile file(Folder.File("IN.DAT"));
    EXPECT_EQ(file.FilePath(), Folder.File("IN.DAT"));
    EXPECT_EQ(file.ReadString("b", "\xE9", ""), "\xE3");
    file.SaveToDisk();
    EXPECT_EQ(Folder.Read("IN.DAT"), "[A]\r\nk=v\r\n\r\n[B]\r\n\xE9=\xE3\r\n\r\n");
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"IN.DAT"}));  // no temporary left behind
}

TEST_F(RequestFileDisk, MissingFileIsEmptyUntilTheFirstSave)
{
    // A path with no file loads empty without creating the file; only SaveToDisk makes it, with
    // zero bytes when there are no sections.
    TRequestFile file(Folder.File("NEW.DAT"));
    EXPECT_EQ(file.Text(), "");
    EXPECT_FALSE(FileExists(Folder.File("NEW.DAT")));
    file.SaveToDisk();
    EXPECT_EQ(Folder.Read("NEW.DAT"), "");  // no sections: zero bytes

    TRequestFile none("");
    EXPECT_EQ(none.Text(), "");
    TRequestFile folder(Folder.Path());  // a folder reads as no file
    EXPECT_EQ(folder.Text(), "");
    // An object made from lines reports plimso.ini as its file.
    EXPECT_EQ(TRequestFile::CreateFromLines(nullptr)->FilePath(), "plimso.ini");
}

TEST_F(RequestFileDisk, AnEmptyObjectOnAPathReplacesWhatIsThereWithoutReadingIt)
{
    Folder.Write("OLD.DAT", "[Old]\r\nk=v\r\n");
    // CreateEmpty ties the object to the path without loading the file, so the first save replaces
    // the old sections entirely.
    const std::unique_ptr<TRequestFile> file = TRequestFile::CreateEmpty(Folder.File("OLD.DAT"));
    EXPECT_EQ(file->FilePath(), Folder.File("OLD.DAT"));
    EXPECT_EQ(file->Text(), "");
    EXPECT_EQ(Folder.Read("OLD.DAT"), "[Old]\r\nk=v\r\n");
    file->WriteString("New", "k", "w");
    file->SaveToDisk();
    EXPECT_EQ(Folder.Read("OLD.DAT"), "[New]\r\nk=w\r\n\r\n");
}

TEST_F(RequestFileDisk, FileLockedByAnotherWriterCannotBeOpened)
{
    Folder.Write("LOCKED.DAT", "[A]\r\n");
    // An exclusive share held by another stream makes the load fail with EFOpenError rather than
    // read as an empty file.
    TFileStream writer(Folder.File("LOCKED.DAT"), fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TRequestFile file(Folder.File("LOCKED.DAT")), EFOpenError);
}

TEST_F(RequestFileDisk, FileWhoseReadFailsIsAnOpenError)
{
    // A regular file whose reads fail: the start of our own address space
    // is never mapped.
    EXPECT_THROW(TRequestFile file("/proc/self/mem"), EFOpenError);
}

// The data files hold whole key files: whatever the umask, a save leaves a
// file only its owner can read, unless the old file was kept stricter still.
TEST_F(RequestFileDisk, SaveIsForTheOwnerOnlyOrStricter)
{
    struct Case {
        int before;  // -1: no file yet
        mode_t after;
    };
    // before is the mode set on an existing file. Each save must leave 0600, except that an
    // existing 0400 file keeps 0400.
    const Case cases[] = {{-1, 0600}, {0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}};
    // umask(0) stops the process mask from clearing any bits, so the test sees exactly the mode
    // the save sets; the old mask is put back after the loop.
    const mode_t mask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string path = Folder.File("MODE.DAT");
        std::filesystem::remove(path);
        if (c.before >= 0) {
            Folder.Write("MODE.DAT", "");
            ::chmod(path.c_str(), static_cast<mode_t>(c.before));
        }
        TRequestFile file(path);
        file.WriteString("A", "k", "v");
        file.SaveToDisk();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask keeps the permission, set-id and sticky bits for the comparison.
        EXPECT_EQ(info.st_mode & 07777, c.after);
    }
    ::umask(mask);
}

// A data file that is a symbolic link is read through it, but a save puts
// the new file in the link's place: the file it pointed to, in or outside
// the folder, is never written.
TEST_F(RequestFileDisk, SaveReplacesALinkAndNeverItsTarget)
{
    TTempFolder elsewhere;
    elsewhere.Write("target", "[Old]\r\nk=1\r\n");
    ::chmod(elsewhere.File("target").c_str(), 0644);
    // One link points at an existing file and one at a missing name, so a dangling link must be
    // replaced too.
    const std::string targets[] = {elsewhere.File("target"), elsewhere.File("missing")};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const std::string path = Folder.File("STORAGE.1.DAT");
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
        TRequestFile file(path);
        file.WriteString("New", "k", "2");
        file.SaveToDisk();

        // The path is now a regular file, and the folder gained no other entry.
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(TRequestFile(path).ReadString("New", "k", ""), "2");
        EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"STORAGE.1.DAT"}));
    }
    EXPECT_EQ(elsewhere.Read("target"), "[Old]\r\nk=1\r\n");
    EXPECT_EQ(elsewhere.Entries(), (std::vector<std::string>{"target"}));
    struct stat info {};
    ASSERT_EQ(::stat(elsewhere.File("target").c_str(), &info), 0);
    // The target's mode is left unchanged as well.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(RequestFileDisk, SaveThatCannotCreateRaisesAndChangesNothing)
{
    // A save into a folder that does not exist raises EFCreateError and keeps the written value in
    // memory.
    TRequestFile nowhere(Folder.File("missing/OUT.DAT"));
    nowhere.WriteString("A", "k", "v");
    EXPECT_THROW(nowhere.SaveToDisk(), EFCreateError);
    EXPECT_EQ(nowhere.ReadString("A", "k", ""), "v");

    // A path that names a folder loads empty and cannot be saved over; the folder stays empty, so
    // no partial file is left behind.
    TRequestFile onFolder(Folder.Path());
    onFolder.WriteString("A", "k", "v");
    EXPECT_THROW(onFolder.SaveToDisk(), EFCreateError);
    EXPECT_TRUE(Folder.Entries().empty());
}

// The new copy that a save writes beside the file has a short name of its
// own: a file of any name the file system takes can be saved, anew or over
// an older one, the export file under a long name the user chose included.
TEST_F(RequestFileDisk, EveryNameTheFileSystemTakesCanBeSaved)
{
    // Name lengths run up to 255 bytes, each saved both as a new file and over an older one; after
    // each save the folder must hold only that name.
    for (const std::size_t length : {200, 242, 243, 250, 254, 255}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (over ? " bytes, over an older file" : " bytes, a new file"));
            // Four bytes go to the ".CRT" ending, so for 255 the name is 251 'N' characters plus
            // ".CRT".
            const std::string name = std::string(length - 4, 'N') + ".CRT";
            // The folder is cleared first, so one case's file cannot affect the next.
            for (const std::string& entry : Folder.Entries())
                std::filesystem::remove(Folder.File(entry));
            if (over)
                Folder.Write(name, "[Old]\r\nk=v\r\n");
            TRequestFile file(Folder.File(name));
            file.WriteString("New", "k", "w");
            ASSERT_NO_THROW(file.SaveToDisk());
            EXPECT_EQ(Folder.Read(name), file.Text());
            EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{name}));
        }
    }
}

// The file size limit makes the kernel refuse the write halfway, as a full
// disk would, also for a test that runs as root.
class TFileSizeLimit {
public:
    // Lowers the soft file-size limit to the given number of bytes and ignores SIGXFSZ. A write
    // past the limit then fails with an error instead of ending the process; the hard limit is
    // kept.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the old limit and signal handler, so the limit lasts only as long as the object.
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // The limits and handler in force before construction, put back by the destructor.
    rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
};

// A save that would change nothing writes nothing: the file keeps its inode
// and its time. The disk is what counts, read at the save, never what the
// object was loaded from; and anything the save would change (the bytes,
// the mode, a link in the file's place) or that cannot be read is saved.
TEST_F(RequestFileDisk, SaveIfChangedWritesOnlyWhatDiffers)
{
    // Text already in the exact form a save writes, so a regular file holding exactly these bytes
    // needs no save.
    const std::string text = "[General]\r\nCount=1\r\n\r\n[Entity1]\r\nfilename=STORAGE.1.DAT\r\n\r\n";
    const std::string path = Folder.File("ENTITY.DAT");
    TTempFolder elsewhere;
    // Descriptor of the lock taken by the locking case, closed at the end of that iteration.
    int lock = -1;
    struct Case {
        const char* what;
        std::function<void(TRequestFile&)> after;  // what changes after the load
        bool written;
    };
    // written says whether SaveToDiskIfChanged must report a save and perform it. Only a regular
    // file with the same bytes and mode 0600 or 0400 counts as unchanged.
    const Case cases[] = {
        {"already in its written form", [](TRequestFile&) {}, false},
        {"kept stricter than the owner's read and write", [&](TRequestFile&) { ::chmod(path.c_str(), 0400); }, false},
        {"changed in memory", [](TRequestFile& file) { file.WriteString("General", "Count", "2"); }, true},
        {"another program changed one byte on disk",
         [&](TRequestFile&) { Folder.Write("ENTITY.DAT", "[General]\r\nCount=2\r\n\r\n[Entity1]\r\nfilename=STORAGE.1.DAT\r\n\r\n"); }, true},
        {"LF line ends", [&](TRequestFile&) { Folder.Write("ENTITY.DAT", "[General]\nCount=1\n\n[Entity1]\nfilename=STORAGE.1.DAT\n\n"); }, true},
        {"one byte more", [&](TRequestFile&) { Folder.Write("ENTITY.DAT", text + ";"); }, true},
        {"one byte less", [&](TRequestFile&) { Folder.Write("ENTITY.DAT", text.substr(1)); }, true},
        {"missing", [&](TRequestFile&) { std::filesystem::remove(path); }, true},
        {"readable by others", [&](TRequestFile&) { ::chmod(path.c_str(), 0644); }, true},
        {"a link to a file in the written form", [&](TRequestFile&) {
             elsewhere.Write("target", text);
             std::filesystem::remove(path);
             std::filesystem::create_symlink(elsewhere.File("target"), path);
         }, true},
        {"a fifo", [&](TRequestFile&) {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }, true},
        {"locked by another program", [&](TRequestFile&) {
             lock = ::open(path.c_str(), O_RDWR);
             ASSERT_EQ(::flock(lock, LOCK_EX), 0);
         }, true},
    };
    // A fixed old time is set on the file, so a save that wrote nothing shows by its unchanged
    // modification time.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        Folder.Write("ENTITY.DAT", text);
        ::chmod(path.c_str(), 0600);
        TRequestFile file(path);
        c.after(file);
        ::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
        struct stat before {};
        // lstat rather than stat, so a link is seen as a link; in the missing-file case existed is
        // false.
        const bool existed = ::lstat(path.c_str(), &before) == 0;

        EXPECT_EQ(file.SaveToDiskIfChanged(), c.written);

        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(Folder.Read("ENTITY.DAT"), file.Text());
        if (c.written) {
            // A save that writes must leave a new inode, or a first file where there was none.
            EXPECT_TRUE(!existed || after.st_ino != before.st_ino);
            EXPECT_EQ(after.st_mode & 07777, 0600u);
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec);
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        }
        EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"ENTITY.DAT"}));
        // Closing the descriptor releases the lock, so the next case starts free.
        if (lock >= 0)
            ::close(lock);
        lock = -1;
    }
    // The link case's target keeps its text: the save replaced the link, not the file it named.
    EXPECT_EQ(elsewhere.Read("target"), text);
}

TEST_F(RequestFileDisk, SaveIfChangedFailsAsTheSaveDoes)
{
    // Both failure paths raise the same error as SaveToDisk does.
    TRequestFile nowhere(Folder.File("missing/OUT.DAT"));
    EXPECT_THROW(nowhere.SaveToDiskIfChanged(), EFCreateError);
    TRequestFile onFolder(Folder.Path());
    EXPECT_THROW(onFolder.SaveToDiskIfChanged(), EFCreateError);

    Folder.Write("STORAGE.1.DAT", "[A]\r\nk=old\r\n\r\n");
    TRequestFile file(Folder.File("STORAGE.1.DAT"));
    // A 100000-byte value cannot fit under the 4096-byte limit below, so the write fails partway.
    file.WriteString("A", "k", std::string(100000, 'N'));
    {
        TFileSizeLimit limit(4096);
        EXPECT_THROW(file.SaveToDiskIfChanged(), EWriteError);
    }
    EXPECT_EQ(Folder.Read("STORAGE.1.DAT"), "[A]\r\nk=old\r\n\r\n");
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"STORAGE.1.DAT"}));
}

TEST_F(RequestFileDisk, SaveThatFailsMidwayLeavesTheOldFileWhole)
{
    const std::string old = "[A]\r\nk=old\r\n\r\n";
    Folder.Write("STORAGE.1.DAT", old);
    TRequestFile file(Folder.File("STORAGE.1.DAT"));
    file.WriteString("A", "k", std::string(100000, 'N'));
    {
        TFileSizeLimit limit(4096);
        EXPECT_THROW(file.SaveToDisk(), EWriteError);
    }
    EXPECT_EQ(Folder.Read("STORAGE.1.DAT"), old);
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"STORAGE.1.DAT"}));
    EXPECT_EQ(file.ReadString("A", "k", "").size(), 100000u);  // memory unchanged
    // Once the limit is lifted, the same object saves its full contents.
    file.SaveToDisk();
    EXPECT_EQ(TRequestFile(Folder.File("STORAGE.1.DAT")).ReadString("A", "k", "").size(), 100000u);
}

TEST_F(RequestFileDisk, AFolderFlushThatFailsIsAFailedSave)
{
    // The new name is durable only with its folder: until then a power cut
    // may bring back the old file, so the save must not count as done.
    Folder.Write("STORAGE.1.DAT", "[A]\r\nk=old\r\n\r\n");
    TRequestFile file(Folder.File("STORAGE.1.DAT"));
    file.WriteString("A", "k", "new");
    // The expected message names the file and adds the system text for EIO.
    const std::string message =
        "Cannot write file \"" + Folder.File("STORAGE.1.DAT") + "\". " + SysErrorMessage(EIO);
    // TFailingFolderFlush makes folder flushes fail while it lives and counts them; two calls show
    // that each save tried the flush once.
    TFailingFolderFlush failing;
    for (const bool ifChanged : {false, true}) {
        SCOPED_TRACE(ifChanged);
        ::truncate(Folder.File("STORAGE.1.DAT").c_str(), 0);
        try {
            // The cast gives both branches of the conditional the type void.
            ifChanged ? (void)file.SaveToDiskIfChanged() : file.SaveToDisk();
            ADD_FAILURE() << "the save counted as done";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"STORAGE.1.DAT"}));
    }
    EXPECT_EQ(TFailingFolderFlush::Calls(), 2);
}

TEST_F(RequestFileDisk, HugeLineAndManySectionsLoadInLinearTime)
{
    std::string text = "[Big]\r\nk=";
    // A value of 100 MiB in one line and 200000 small sections are large enough that work
    // quadratic in lines or line length would stand out.
    text.append(100u << 20, 'x');
    text += "\r\n";
    for (int i = 0; i < 200000; ++i)
        text += "[Entity" + std::to_string(i) + "]\r\nDELETED=1\r\n";
    Folder.Write("BIG.DAT", text);
    TRequestFile file(Folder.File("BIG.DAT"));
    EXPECT_EQ(file.ReadString("Big", "k", "").size(), 100u << 20);
    // Every 997th section is checked, a sample spread across all of them.
    for (int i = 0; i < 200000; i += 997)
        EXPECT_TRUE(file.ReadBoolean("Entity" + std::to_string(i), "DELETED", false));
    file.SaveToDisk();
    // The save adds a blank CR LF line, two bytes, after each of the 200001 sections.
    EXPECT_EQ(Folder.Read("BIG.DAT").size(), text.size() + 2 * 200001);
}

}  // namespace
