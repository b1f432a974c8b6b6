// The diskette in drive A: (a temporary folder here) probed, emptied and
// asked for; key files written back from their hex copies.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "Dialog.h"
#include "DisketteRoutines.h"
#include "FormatHex.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "Request.h"
#include "ScopedEnvironment.h"
#include "StringTable.h"
#include "TempFolder.h"
#include "Unwritable.h"
#include "Wipe.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, and the tests treat the drive text "A:" as that
// folder's "drive" subfolder, the one DriveVariable names under VA_DRIVE_A.
class Diskette : public ::testing::Test {
protected:
    // SetUp ends the program folder with a separator because the tests build key file paths as
    // ProgramFolder() + id + ".PRI". Scripted prompts are turned on and emptied, so every dialog
    // takes its answer from the test's script.
    void SetUp() override
    {
        fs::create_directories(Dir.File("program"));
        SetProgramFolder(Dir.File("program/"));
        TPrompts::SetScripted(true);
        TPrompts::Reset();
    }
    // TearDown empties the script before it leaves scripted mode, and it clears the program folder
    // so no later test sees this one's folder.
    void TearDown() override
    {
        TPrompts::Reset();
        TPrompts::SetScripted(false);
        SetProgramFolder("");
    }

    // Drive() ends with a separator, so Drive() + name is a path inside it. The variable at the
    // DriveVariable member holds the same folder without the separator.
    std::string Drive() const { return Dir.File("drive/"); }
    // A diskette counts as inserted when the drive folder exists. create_directories does nothing
    // if it is already there.
    void Insert() const { fs::create_directories(Drive()); }
    // The content defaults to the single byte "x". A name such as "sub/inner.txt" needs its
    // subfolder to exist first.
    void Put(const std::string& name, const std::string& bytes = "x") const { Dir.Write("drive/" + name, bytes); }
    // Lists what is on the drive, so it can be compared with the names a routine is expected to
    // leave behind.
    std::vector<std::string> OnDrive() const { return EntryNames(Drive()); }

    // Dir is declared before DriveVariable, so it is built first and DriveVariable's initializer
    // can call Dir.File. Destruction runs in reverse, so the variable goes before the folder does.
    TTempFolder Dir;
    TScopedEnvironment DriveVariable{"VA_DRIVE_A", Dir.File("drive")};
};

}  // namespace

TEST_F(Diskette, DriveStates)
{
    enum TState { Missing, Empty, Plain, Hidden, ReadOnlyFile, Subfolder, LinkOutside, LinkToFolder, Unwritable };
    struct TCase {
        const char* Name;
        TState State;
        bool Writable;
        bool HasFiles;
        // These are the entries expected to survive ClearDrive: a read-only file, a subfolder, or
        // every file on an unwritable drive.
        std::vector<std::string> AfterClear;
    };
    const TCase cases[] = {
        {"missing", Missing, false, false, {}},
        {"empty", Empty, true, false, {}},
        {"files", Plain, true, true, {}},
        {"hidden file", Hidden, true, true, {}},
        {"read-only file", ReadOnlyFile, true, true, {"ro.txt"}},
        {"subfolder", Subfolder, true, true, {"sub"}},
        {"link to a file outside", LinkOutside, true, true, {}},
        {"link to a folder outside", LinkToFolder, true, true, {}},
        {"unwritable", Unwritable, false, true, {"a.txt"}},
    };
    // Each case starts from scratch: no drive folder, and a fresh "outside" folder holding
    // kept.txt. Links can point there, and the test can check that clearing never reaches through
    // them.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Drive());
        fs::remove_all(Dir.File("outside"));
        fs::create_directories(Dir.File("outside"));
        Dir.Write("outside/kept.txt", "keep");
        if (c.State != Missing)
            Insert();
        switch (c.State) {
        case Missing:
        case Empty: break;
        case Plain: Put("a.txt"); Put("B.TXT"); break;
        case Hidden: Put(".oculto"); break;
        // Only the file is made read-only and the folder stays writable. The expected result is
        // that rw.txt is cleared while ro.txt stays.
        case ReadOnlyFile: Put("ro.txt"); Put("rw.txt"); ::chmod((Drive() + "ro.txt").c_str(), 0444); break;
        case Subfolder:
            fs::create_directory(Drive() + "sub");
            Put("sub/inner.txt");
            break;
        case LinkOutside: fs::create_symlink(Dir.File("outside/kept.txt"), Drive() + "link"); break;
        case LinkToFolder: fs::create_directory_symlink(Dir.File("outside"), Drive() + "link"); break;
        case Unwritable: Put("a.txt"); break;
        }
        std::unique_ptr<TUnwritable> locked;
        // When the folder cannot be locked against writing, the case is skipped with continue. The
        // message names running as root as the reason.
        if (c.State == Unwritable) {
            locked = std::make_unique<TUnwritable>(Drive());
            if (!locked->Effective()) {
                std::cout << "[  SKIPPED ] this file system keeps no folder from root\n";
                continue;
            }
        }
        const std::vector<std::string> before = OnDrive();

        // Both spellings of the drive, with and without the backslash, must give the same answer.
        EXPECT_EQ(IsDriveWritable("A:\\"), c.Writable);
        EXPECT_EQ(IsDriveWritable("A:"), c.Writable);
        EXPECT_EQ(OnDrive(), before) << "the probe file stays behind";
        EXPECT_EQ(DriveHasFiles("A:\\"), c.HasFiles);
        EXPECT_EQ(DriveHasFiles("A:"), c.HasFiles);

        ClearDrive("A:\\");
        EXPECT_EQ(OnDrive(), c.AfterClear);
        // Links are removed, as the empty AfterClear lists show, but the file a link pointed to
        // keeps its content.
        EXPECT_EQ(Dir.Read("outside/kept.txt"), "keep");
        if (c.State == Subfolder) {
            EXPECT_TRUE(fs::exists(Drive() + "sub/inner.txt"));
        }
        // What ClearDrive left still counts as files on the drive.
        if (c.State == ReadOnlyFile || c.State == Subfolder) {
            EXPECT_TRUE(DriveHasFiles("A:\\"));
        }
    }
}

// The same routines accept a plain local folder path, with or without its trailing separator. A
// folder that does not exist is not writable.
TEST_F(Diskette, LocalFoldersWithOrWithoutTheirSeparator)
{
    Insert();
    EXPECT_TRUE(IsDriveWritable(Drive()));
    EXPECT_TRUE(IsDriveWritable(Dir.File("drive")));
    EXPECT_FALSE(DriveHasFiles(Dir.File("drive")));
    Put("x");
    EXPECT_TRUE(DriveHasFiles(Dir.File("drive")));
    ClearDrive(Dir.File("drive"));
    EXPECT_TRUE(OnDrive().empty());
    EXPECT_FALSE(IsDriveWritable(Dir.File("nowhere")));
}

TEST_F(Diskette, ExtractKeyFileInputs)
{
    Insert();
    fs::create_directories(Dir.File("outside"));
    struct TCase {
        const char* Name;
        std::string StoredHex;      // "-": no KeyFile key; "none": no section
        std::string Folder;         // "drive", "program", "A:\\" or a folder that does not exist
        std::string Before;         // content of a file already at the path; "link": a link to outside
        std::string Bytes;          // expected file; "" for no file
        bool Raises;
    };
    // The id names the written file: the id followed by ".PRI" in the chosen folder.
    const std::string id = "{0A1B2C3D-0000-4000-8000-00000000000A}";
    const TCase cases[] = {
        {"no section", "none", "program", "", "", false},
        {"no key", "-", "program", "", "", false},
        {"empty key file", "", "program", "", "", false},
        {"empty replaces an old file", "", "program", "old", "", false},
        {"two bytes", "0A0B", "program", "", "\x0A\x0B", false},
        {"odd length loses its last digit", "ABC", "program", "", "\xAB", false},
        {"replaces a longer file", "FF", "program", "old bytes", "\xFF", false},
        {"replaces a link, not its target", "0102", "program", "link", "\x01\x02", false},
        {"onto the diskette", "CAFE", "A:\\", "", "\xCA\xFE", false},
        {"a folder that is not there", "CAFE", "missing/", "", "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh storage, so no key from one case reaches the next.
        auto storage = TRequestFile::CreateFromLines(nullptr);
        if (c.StoredHex != "none")
            storage->WriteString(id, "Name", "CHAVE");
        if (c.StoredHex != "none" && c.StoredHex != "-")
            storage->WriteString(id, "KeyFile", c.StoredHex);
        // "program" becomes ProgramFolder(), and "A:\\" is passed through as drive text. Anything
        // else becomes a subfolder of Dir, such as "missing/", which does not exist, so creating
        // the file there raises EFCreateError.
        const std::string folder = c.Folder == "program" ? ProgramFolder()
                                   : c.Folder == "A:\\"  ? "A:\\"
                                                         : Dir.File(c.Folder);
        const std::string local = (c.Folder == "A:\\" ? fs::canonical(Drive()).string() + "/" : folder) + id + ".PRI";
        Dir.Write("outside/target", "target");
        // The path is cleared first, then seeded with an old file or a link. This lets the cases
        // check that the key file replaces what was there.
        fs::remove(local);
        if (c.Before == "link")
            fs::create_symlink(Dir.File("outside/target"), local);
        else if (!c.Before.empty()) {
            TFileStream old(local, fmCreate);
            old.WriteBuffer(c.Before.data(), c.Before.size());
        }

        std::string path;
        if (c.Raises) {
            EXPECT_THROW(ExtractKeyFile(*storage, id, folder), EFCreateError);
        } else if (c.Folder == "program") {
            path = ExtractKeyFileToAppDir(*storage, id);
        } else {
            path = ExtractKeyFile(*storage, id, folder);
        }
        // With no bytes expected, nothing at all may remain at the path. symlink_status makes a
        // dangling link count too, and "empty replaces an old file" requires the old file to be
        // removed.
        if (c.Bytes.empty()) {
            EXPECT_EQ(path, "");
            EXPECT_FALSE(fs::exists(fs::symlink_status(local)));
        } else {
            EXPECT_EQ(path, local);
            // The link itself must be replaced rather than written through. The new file must
            // carry exactly mode 0600.
            EXPECT_FALSE(fs::is_symlink(local));
            EXPECT_EQ(ReadFileBytes(local), c.Bytes);
            struct stat info {};
            ASSERT_EQ(::stat(local.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(Dir.Read("outside/target"), "target");
    }
}

TEST_F(Diskette, AKeyFileCutShortIsWipedBeforeTheFailureGoesOn)
{
    std::vector<std::string> wiped;
    // The hook records each name a wipe opens and then opens it as usual. The list shows that the
    // wipe targeted the key file and nothing else.
    SetWipeStreamOpener([&wiped](const std::string& name, unsigned mode) {
        wiped.push_back(name);
        return std::make_unique<TFlushedFileStream>(name, mode);
    });
    const std::string id = "{0A1B2C3D-0000-4000-8000-00000000000B}";
    auto storage = TRequestFile::CreateFromLines(nullptr);
    // 64 KiB of key becomes 128 KiB of hex text, far past the 4096-byte limit set below.
    storage->WriteString(id, "KeyFile", StrToHex(std::string(64 * 1024, '\x5A')));

    // The file system takes no file beyond 4 KB: the write stops there.
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // With RLIMIT_FSIZE at 4096, any write past 4096 bytes fails. SIGXFSZ is ignored because by
    // default it would kill the process; ignored, the write returns an error that surfaces as
    // EWriteError.
    rlimit small = old;
    small.rlim_cur = 4096;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(ExtractKeyFileToAppDir(*storage, id), EWriteError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    // An empty opener removes the recording hook.
    SetWipeStreamOpener({});

    EXPECT_EQ(wiped, std::vector<std::string>{ProgramFolder() + id + ".PRI"});
    EXPECT_FALSE(fs::exists(ProgramFolder() + id + ".PRI"));
}

// Matching ignores case only for ASCII letters. Two bytes above 0x7F that differ only in the 0x20
// bit do not match, and an empty key matches only an empty entry.
TEST(KeyLists, ContainsKeyIgnoresAsciiCase)
{
    const TStringList list = {"{abc-1}", "{DEF-2}"};
    EXPECT_TRUE(ContainsKey("{ABC-1}", list));
    EXPECT_TRUE(ContainsKey("{def-2}", list));
    EXPECT_FALSE(ContainsKey("{ABC-2}", list));
    EXPECT_FALSE(ContainsKey("", list));
    EXPECT_TRUE(ContainsKey("", {""}));
    EXPECT_FALSE(ContainsKey("\xC9", {"\xE9"}));
}

// Padding adds zeros up to the width but never cuts digits: 123 at width 2 stays "123", and width
// 0 gives the plain number.
TEST(KeyLists, ZeroPad)
{
    const std::pair<int, std::string> width2[] = {{0, "00"}, {5, "05"}, {7, "07"}, {42, "42"}, {99, "99"},
                                                  {100, "100"}, {123, "123"}};
    for (const auto& [number, text] : width2)
        EXPECT_EQ(ZeroPad(number, 2), text) << number;
    EXPECT_EQ(ZeroPad(7, 0), "7");
    EXPECT_EQ(ZeroPad(7, 4), "0007");
}

// The prompts of the two sequences, with the diskette changed between them
// as a user would: each step's change is made after that answer, before the
// drive is probed.
TEST_F(Diskette, PreparationSequences)
{
    // These are the changes a step can make to the drive after its answer.
    enum TChange { Nothing, InsertEmpty, InsertWithFiles, InsertWithFolder, Remove };
    struct TStep {
        // The scripted dialog result, either mrOk or mrCancel.
        int Answer;
        TChange Change = Nothing;
    };
    struct TCase {
        const char* Name;
        bool Blank;                      // else the authority's diskette
        TChange Initially;
        std::vector<TStep> Steps;
        std::vector<int> Messages;       // the texts shown, in order
        bool Ready;
        std::vector<std::string> Left;   // on the drive afterwards
    };
    const TCase cases[] = {
        {"cancel at once", true, InsertWithFiles, {{mrCancel}}, {65209}, false, {"a.txt"}},
        {"no diskette, then one", true, Nothing, {{mrOk}, {mrOk, InsertEmpty}}, {65209, 65209}, true, {}},
        {"no diskette until cancel", true, Nothing, {{mrOk}, {mrOk}, {mrCancel}}, {65209, 65209, 65209}, false, {}},
        {"clearing refused", true, InsertWithFiles, {{mrOk}, {mrCancel}}, {65209, 65192}, false, {"a.txt"}},
        {"clearing accepted", true, InsertWithFiles, {{mrOk}, {mrOk}}, {65209, 65192}, true, {}},
        {"a folder stays, asked again", true, InsertWithFolder, {{mrOk}, {mrOk}, {mrOk}, {mrCancel}}, {65209, 65192, 65192, 65192},
         false, {"sub"}},
        {"taken out after the answer", true, InsertEmpty, {{mrOk, Remove}, {mrOk, InsertEmpty}}, {65209, 65209}, true, {}},
        {"authority: files untouched", false, InsertWithFiles, {{mrOk}}, {65213}, true, {"a.txt"}},
        {"authority: none, then cancel", false, Nothing, {{mrOk}, {mrCancel}}, {65213, 65213}, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with an empty prompt log, no leftover answers and no drive.
        TPrompts::Reset();
        fs::remove_all(Drive());
        auto apply = [this](TChange change) {
            switch (change) {
            case Nothing: break;
            case InsertEmpty: Insert(); break;
            case InsertWithFiles: Insert(); Put("a.txt"); break;
            case InsertWithFolder: Insert(); fs::create_directories(Drive() + "sub"); break;
            case Remove: fs::remove_all(Drive()); break;
            }
        };
        apply(c.Initially);
        for (const TStep& step : c.Steps)
            TPrompts::ScriptNextResult(step.Answer);
        // Counts the steps whose change has already been applied.
        std::size_t answered = 0;
        auto pump = [&] {
            // Runs after an OK to the diskette prompt.
            std::size_t asked = TPrompts::Log().size();
            // Every prompt logged since the last call gets its step's change. For example, in
            // "taken out after the answer" the first OK removes the empty diskette, so the probe
            // finds none and asks again; the second OK inserts it again, and the sequence is
            // ready.
            for (; answered < asked; ++answered)
                apply(c.Steps[answered].Change);
        };
        TDialog dlg;
        // The blank sequence may clear the drive. The authority sequence leaves files in place, as
        // its cases show.
        const bool ready = c.Blank ? PrepareBlankDiskette(dlg, pump) : PrepareAuthorityDiskette(dlg, pump);
        EXPECT_EQ(ready, c.Ready);
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        std::vector<int> shown;
        // Every prompt must be an OK/Cancel question. Its text is matched against the three string
        // table ids to rebuild the order of the ids shown.
        for (const TPromptRecord& record : TPrompts::Log()) {
            EXPECT_EQ(record.Kind, TPromptKind::pkQuestion);
            EXPECT_EQ(record.Detail.rfind("dtOKCancel,", 0), 0u) << record.Detail;
            for (int id : {65209, 65192, 65213})
                if (record.Text == LoadStr(id))
                    shown.push_back(id);
        }
        EXPECT_EQ(shown, c.Messages);
        // Checks what is left on the drive afterwards: a refused or impossible clear leaves its
        // entries behind.
        EXPECT_EQ(OnDrive(), c.Left);
    }
}
