// A restore that is stopped halfway: cancelled, failing on its last entry,
// failing to put a file in place, or killed outright. The live files stay
// whole, and what a killed restore left behind goes at the next one.
#include "ArchiveTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BackupFileOps.h"
#include "Wipe.h"

using namespace archive_test;

namespace {

class InterruptedRestoreTest : public ::testing::Test {
protected:
    InterruptedRestoreTest()
    {
        // The archive: the entity list, two storage files and a new one.
        for (int i = 0; i < 4; ++i) {
            const std::string name = i == 0 ? "entity.dat" : "storage." + std::to_string(i) + ".dat";
            Names.push_back(name);
            NewContent.push_back(TextBytes(20000 + 1000 * static_cast<std::size_t>(i), 10 + i));
            WriteFile(Source.File(name), NewContent.back());
            Files.push_back(Source.File(name));
            if (i < 3) {
                OldContent.push_back("the live " + name);
                WriteFile(Target.File(name), OldContent.back());
            }
        }
        Backup.SaveFileID = true;
        EXPECT_TRUE(Backup.Backup(Files, Archive));
        Log.Attach(Backup);
        Before = Snapshot(Target.Path());
    }
    ~InterruptedRestoreTest() override { SetBackupFileOps({}); }

    void ExpectUntouched()
    {
        EXPECT_EQ(Snapshot(Target.Path()), Before);
        EXPECT_EQ(TemporaryNames(Target.Path()), std::vector<std::string>{});
    }
    void ExpectRestored()
    {
        for (std::size_t i = 0; i < Names.size(); ++i)
            EXPECT_EQ(Target.Read(Names[i]), NewContent[i]) << Names[i];
        EXPECT_EQ(TemporaryNames(Target.Path()), std::vector<std::string>{});
    }

    TTempFolder Source;
    TTempFolder Target;
    std::string Archive = Source.File("copia.bkp");
    std::vector<std::string> Names, Files, NewContent, OldContent;
    std::map<std::string, std::string> Before;
    TBackupFile Backup;
    TRunLog Log;
};

TEST_F(InterruptedRestoreTest, ACancelAtAnyChunkChangesNothing)
{
    // Eight chunks in all: two per file.
    for (int stopAt = 1; stopAt <= 8; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int chunks = 0;
        Backup.OnProgress = [&](TBackupFile* sender, const std::string& name, TPercentage, bool&) {
            if (!name.empty() && ++chunks == stopAt)
                sender->Cancel();
        };
        EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
        EXPECT_EQ(chunks, stopAt);
        ExpectUntouched();
    }
}

TEST_F(InterruptedRestoreTest, ADamagedLastEntryChangesNothing)
{
    std::string bytes = ReadFileBytes(Archive);
    bytes[bytes.size() - 20] = static_cast<char>(bytes[bytes.size() - 20] ^ 0x10);  // in the last chunk
    WriteFile(Archive, bytes);
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{6});
    ExpectUntouched();
}

TEST_F(InterruptedRestoreTest, AFailingRenamePutsBackEveryFileAlreadyReplaced)
{
    // Put in place last first: the entity list goes last of all.
    std::vector<std::string> order;
    SetBackupFileOps({[&](const std::string& from, const std::string& to) {
                          order.push_back(fs::path(to).filename().string());
                          return std::rename(from.c_str(), to.c_str());
                      },
                      {}, {}, {}, {}});
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(order, (std::vector<std::string>{"storage.3.dat", "storage.2.dat", "storage.1.dat", "entity.dat"}));
    for (std::size_t i = 0; i < 3; ++i)
        WriteFile(Target.File(Names[i]), OldContent[i]);
    fs::remove(Target.File(Names[3]));
    Before = Snapshot(Target.Path());

    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        int renames = 0;
        SetBackupFileOps({[&](const std::string& from, const std::string& to) {
                              if (++renames == failing) {
                                  errno = EIO;
                                  return -1;
                              }
                              return std::rename(from.c_str(), to.c_str());
                          },
                          {}, {}, {}, {}});
        Log = TRunLog();
        Log.Attach(Backup);
        EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
        EXPECT_EQ(Log.Errors, std::vector<int>{2});
        EXPECT_EQ(Log.ErrorTexts, std::vector<std::string>{"Overwriting file failed"});
        EXPECT_EQ(Backup.RestoredFileCount(), 0);
        ExpectUntouched();
    }
    SetBackupFileOps({});
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    ExpectRestored();
}

TEST_F(InterruptedRestoreTest, AFailingSyncBeforeTheRenamesChangesNothing)
{
    SetBackupFileOps({{}, {}, [](int) { errno = EIO; return -1; }, {}, {}});
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{2});
    ExpectUntouched();
}

// Runs a restore in a child process that stops where the hook says, kills it
// there and returns once it is gone.
template <typename Arrange>
void KillRestoreWhere(TBackupFile& backup, const std::string& archive, const std::string& target, Arrange arrange)
{
    KillWhere([&](const std::function<void()>& stopHere) {
        arrange(backup, stopHere);
        backup.Restore(archive, target);
    });
}

TEST_F(InterruptedRestoreTest, AKilledRestoreLeavesEveryLiveFileWhole)
{
    // Killed while the files are written: nothing has changed.
    for (int chunk : {1, 4, 8}) {
        SCOPED_TRACE(chunk);
        KillRestoreWhere(Backup, Archive, Target.Path(), [chunk](TBackupFile& backup, auto stopHere) {
            auto count = std::make_shared<int>(0);
            backup.OnProgress = [count, chunk, stopHere](TBackupFile*, const std::string& name, TPercentage, bool&) {
                if (!name.empty() && ++*count == chunk)
                    stopHere();
            };
        });
        EXPECT_EQ(Snapshot(Target.Path()).size(), Before.size() + TemporaryNames(Target.Path()).size());
        for (const auto& [name, bytes] : Before)
            EXPECT_EQ(Target.Read(name), bytes);
    }

    // Killed between two renames, the files are part new and part old until
    // the next restore, or the client's start, puts back exactly the old set.
    for (int rename : {1, 2, 3, 4}) {
        for (bool byRestore : {false, true}) {
            SCOPED_TRACE(::testing::Message() << rename << (byRestore ? " by a restore" : " at the start"));
            KillRestoreWhere(Backup, Archive, Target.Path(), [rename](TBackupFile&, auto stopHere) {
                auto count = std::make_shared<int>(0);
                SetBackupFileOps({[count, rename, stopHere](const std::string& from, const std::string& to) {
                                      if (++*count == rename)
                                          stopHere();
                                      return std::rename(from.c_str(), to.c_str());
                                  },
                                  {}, {}, {}, {}});
            });
            EXPECT_FALSE(TemporaryNames(Target.Path()).empty());
            if (byRestore) {
                // Even a restore that stops at its first chunk.
                Backup.OnProgress = [](TBackupFile* sender, const std::string&, TPercentage, bool&) {
                    sender->Cancel();
                };
                EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
                Log.Attach(Backup);
            } else {
                EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
            }
            ExpectUntouched();
        }
    }

    // The next restore clears what the killed ones left.
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    ExpectRestored();
}

// Whether the folder's file system can hold a file of the name: the system
// tells by its answer for a name with no file.
bool NameFits(const std::string& folder, const std::string& name)
{
    struct stat info {};
    return ::lstat((folder + name).c_str(), &info) != 0 && errno == ENOENT;
}

TEST(LongNameRestoreTest, AKilledRestoreOfANameTheFolderCannotHoldIsUndoneAgain)
{
    // The archive holds a name the folder's file system may not take, and
    // then the entity list; the destination holds the live entity list.
    // Whatever the file system, the restore never leaves the two mixed:
    // killed on its way to its second rename, if it gets there, the next
    // recovery brings back the live entity list.
    struct TCase {
        const char* Name;
        std::string File;
    };
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC";
    const TCase cases[] = {
        {"256 bytes", std::string(256, 's')},
        {"300 bytes in 100 characters", euros},
        {"bytes that are not UTF-8", "bad\xFF.dat"},
        {"a colon", "a:b.dat"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder work;
        TTempFolder target;
        const std::string archive = work.File("copia.bkp");
        WriteFile(archive, TArchiveBytes()
                               .Header(0, 2)
                               .File("c:\\d\\" + c.File, "the new odd file")
                               .File("c:\\d\\entity.dat", "the new entities")
                               .Zero()
                               .Bytes());
        WriteFile(target.File("entity.dat"), "the live entities");
        const auto before = Snapshot(target.Path());
        const bool fits = NameFits(target.Path(), c.File);

        // Left to run, it is refused before anything is put in place where
        // the name cannot be, and otherwise restores both files or (a name
        // a driver refuses only when it is made) neither.
        TBackupFile backup;
        TRunLog log;
        log.Attach(backup);
        const bool restored = backup.Restore(archive, target.Path());
        if (!fits) {
            EXPECT_FALSE(restored);
            EXPECT_EQ(log.Errors, std::vector<int>{1});
        }
        if (restored) {
            EXPECT_EQ(target.Read(c.File), "the new odd file");
            EXPECT_EQ(target.Read("entity.dat"), "the new entities");
            fs::remove(target.File(c.File));
            WriteFile(target.File("entity.dat"), "the live entities");
        } else {
            EXPECT_EQ(Snapshot(target.Path()), before);
        }
        EXPECT_EQ(TemporaryNames(target.Path()), std::vector<std::string>{});

        // Killed on its way to the odd file's rename: the entity list is new
        // by then, and the odd file not yet there.
        const std::string oddFile = "/" + c.File;
        const bool killed = KillIfItGetsWhere([&](const std::function<void()>& stopHere) {
            SetBackupFileOps({[oddFile, stopHere](const std::string& from, const std::string& to) {
                                  if (to.size() >= oddFile.size() &&
                                      to.compare(to.size() - oddFile.size(), oddFile.size(), oddFile) == 0)
                                      stopHere();
                                  return std::rename(from.c_str(), to.c_str());
                              },
                              {}, {}, {}, {}});
            TBackupFile killedBackup;
            killedBackup.OnError = [](TBackupFile*, int, const std::string&) {};
            killedBackup.Restore(archive, target.Path());
        });
        // No journal a restore writes names a file the folder cannot hold.
        EXPECT_EQ(killed, fits);
        if (killed)
            EXPECT_EQ(target.Read("entity.dat"), "the new entities");
        EXPECT_TRUE(RecoverInterruptedRestore(target.Path()));
        EXPECT_EQ(Snapshot(target.Path()), before);
        EXPECT_EQ(TemporaryNames(target.Path()), std::vector<std::string>{});
    }
}

TEST_F(InterruptedRestoreTest, AKilledRestorePutsBackALinkThatStoodAtATarget)
{
    // The live storage file is a symbolic link to a file kept elsewhere; the
    // restore replaces the link, and undoing it brings the link back.
    TTempFolder elsewhere;
    WriteFile(elsewhere.File("storage.2.dat"), "the storage kept elsewhere");
    fs::remove(Target.File("storage.2.dat"));
    fs::create_symlink(elsewhere.File("storage.2.dat"), Target.File("storage.2.dat"));
    Before = Snapshot(Target.Path());

    // Killed on its way to the third rename: storage.2.dat was the second.
    KillRestoreWhere(Backup, Archive, Target.Path(), [](TBackupFile&, auto stopHere) {
        auto count = std::make_shared<int>(0);
        SetBackupFileOps({[count, stopHere](const std::string& from, const std::string& to) {
                              if (++*count == 3)
                                  stopHere();
                              return std::rename(from.c_str(), to.c_str());
                          },
                          {}, {}, {}, {}});
    });
    ASSERT_FALSE(fs::is_symlink(Target.File("storage.2.dat")));
    EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
    ExpectUntouched();
    EXPECT_EQ(ReadFileBytes(elsewhere.File("storage.2.dat")), "the storage kept elsewhere");
}

TEST_F(InterruptedRestoreTest, ASecondClientLeavesARestoreUnderWayAlone)
{
    // A restore in another process stands between two renames while a
    // second client starts and looks for a restore to undo.
    int reached[2], goOn[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reached[0]);
        ::close(goOn[1]);
        int renames = 0;
        SetBackupFileOps({[&](const std::string& from, const std::string& to) {
                              if (++renames == 3) {
                                  char byte = 1;
                                  (void)!::write(reached[1], &byte, 1);
                                  (void)!::read(goOn[0], &byte, 1);
                              }
                              return std::rename(from.c_str(), to.c_str());
                          },
                          {}, {}, {}, {}});
        ::_exit(Backup.Restore(Archive, Target.Path()) ? 0 : 1);
    }
    ::close(reached[1]);
    ::close(goOn[0]);
    char byte = 0;
    ASSERT_EQ(::read(reached[0], &byte, 1), 1);
    EXPECT_FALSE(RecoverInterruptedRestore(Target.Path()));
    TBackupFile second;
    second.OnProgress = [](TBackupFile* sender, const std::string&, TPercentage, bool&) { sender->Cancel(); };
    EXPECT_FALSE(second.Restore(Archive, Target.Path()));
    EXPECT_TRUE(fs::exists(Target.File(".~va-journal")));
    ASSERT_EQ(::write(goOn[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(reached[0]);
    ::close(goOn[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectRestored();
}

TEST_F(InterruptedRestoreTest, AJournalThatCannotReachTheDiskIsNotLeftBehind)
{
    // The folder's entries fail to reach the disk once the journal is
    // written: the restore fails, and must not leave a journal that would
    // later take away a file of the name it meant to add.
    SetBackupFileOps({{},
                      [](int handle) {
                          struct stat info {};
                          if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
                              errno = EIO;
                              return -1;
                          }
                          return ::fsync(handle);
                      },
                      {}, {}, {}});
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{2});
    ExpectUntouched();
    SetBackupFileOps({});

    // The client then makes the file the restore would have added.
    WriteFile(Target.File(Names[3]), "made after the restore");
    EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
    EXPECT_EQ(Target.Read(Names[3]), "made after the restore");
}

TEST_F(InterruptedRestoreTest, AFolderHeldElsewhereFailsTheRestoreAfterAFewSeconds)
{
    // Another process holds the folder and does not let go: the restore
    // waits a few seconds for it, not for ever.
    const int held = ::open(Target.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(held);
    EXPECT_EQ(Log.Errors, std::vector<int>{2});
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(10));
    ExpectUntouched();
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    ExpectRestored();
}

TEST_F(InterruptedRestoreTest, AFinishedRestoreIsNeverUndoneLater)
{
    // Every file is in place, and then the journal does not go: its removal
    // fails, or the process is killed just before it. The journal says on
    // the disk that the restore is complete, so that the next start only
    // clears away what is left.
    auto journalStays = [](auto removing) {
        return TBackupFileOps{{}, {}, {}, {}, [removing](const std::string& path) {
                                  if (fs::path(path).filename() == ".~va-journal")
                                      return removing();
                                  return ::unlink(path.c_str());
                              }};
    };
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "the removal fails");
        if (killed) {
            KillRestoreWhere(Backup, Archive, Target.Path(), [&](TBackupFile&, auto stopHere) {
                SetBackupFileOps(journalStays([stopHere] { stopHere(); return 0; }));
            });
        } else {
            SetBackupFileOps(journalStays([] { errno = EIO; return -1; }));
            EXPECT_TRUE(Backup.Restore(Archive, Target.Path()));
            EXPECT_TRUE(Log.Errors.empty());
            SetBackupFileOps({});
        }
        ASSERT_TRUE(fs::exists(Target.File(".~va-journal")));
        EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
        ExpectRestored();
        for (std::size_t i = 0; i < 3; ++i)
            WriteFile(Target.File(Names[i]), OldContent[i]);
        fs::remove(Target.File(Names[3]));
    }
}

TEST_F(InterruptedRestoreTest, AJournalThatCanNeitherSayItIsCompleteNorGoFailsTheRestore)
{
    // Left as it is, such a journal would undo at the next start a restore
    // reported done: the restore fails instead, and its old files are back.
    auto placed = std::make_shared<int>(0);
    SetBackupFileOps({[placed](const std::string& from, const std::string& to) {
                          ++*placed;
                          return std::rename(from.c_str(), to.c_str());
                      },
                      [placed](int handle) {
                          if (*placed == 4) {
                              errno = EIO;
                              return -1;
                          }
                          return ::fsync(handle);
                      },
                      {}, {},
                      [](const std::string& path) {
                          if (fs::path(path).filename() == ".~va-journal") {
                              errno = EIO;
                              return -1;
                          }
                          return ::unlink(path.c_str());
                      }});
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{2});
    EXPECT_EQ(Backup.RestoredFileCount(), 0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Target.Read(Names[i]), OldContent[i]);
    SetBackupFileOps({});
    EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
    ExpectUntouched();
}

TEST_F(InterruptedRestoreTest, AtStartWhatAStoppedRestoreLeftGoesWipedAndNoOtherName)
{
    // Killed while it wrote its files, a restore leaves its staged copies of
    // the data files; the start removes them although there is no journal.
    KillRestoreWhere(Backup, Archive, Target.Path(), [](TBackupFile& backup, auto stopHere) {
        backup.OnProgress = [stopHere](TBackupFile*, const std::string& name, TPercentage, bool&) {
            if (name.find("storage.2") != std::string::npos)
                stopHere();
        };
    });
    ASSERT_FALSE(TemporaryNames(Target.Path()).empty());
    EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
    ExpectUntouched();

    // Each copy is overwritten before it goes, as a key file is, unless it
    // is the live file under a second name (a restore stopped before the new
    // file took the name); a link kept aside goes alone. No other name goes,
    // whatever it starts with.
    std::vector<std::string> wiped;
    SetWipeStreamOpener([&](const std::string& name, unsigned mode) {
        wiped.push_back(fs::path(name).filename().string());
        return std::make_unique<TFlushedFileStream>(name, mode);
    });
    TTempFolder elsewhere;
    const std::vector<std::string> copies = {".~va-aside-0123456789", ".~va-restore-abcdefghij"};
    for (const std::string& name : copies)
        WriteFile(Target.File(name), "a copy of a data file");
    fs::create_hard_link(Target.File(Names[1]), Target.File(".~va-aside-abcdefghij"));
    WriteFile(elsewhere.File("kept"), "what a link kept aside names");
    fs::create_symlink(elsewhere.File("kept"), Target.File(".~va-aside-link"));
    const std::vector<std::string> notOurs = {".~va-client.lock", ".~va-backup-abcdefghij", ".~va-journal.txt",
                                              ".~va-restore", ".~va-asidefile", "va-restore-x", ".~va-other"};
    for (const std::string& name : notOurs)
        WriteFile(Target.File(name), "not ours: " + name);
    fs::create_directories(Target.File(".~va-restore-folder"));
    WriteFile(Target.File(".~va-restore-folder/inside"), "in a folder");
    fs::create_directories(Target.File("sub"));
    WriteFile(Target.File("sub/.~va-restore-abcdefghij"), "in a subfolder");
    const auto kept = Snapshot(Target.Path());

    // While a restore holds the folder, nothing goes.
    const int held = ::open(Target.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_FALSE(RecoverInterruptedRestore(Target.Path()));
    EXPECT_EQ(Snapshot(Target.Path()), kept);
    ::close(held);

    EXPECT_TRUE(RecoverInterruptedRestore(Target.Path()));
    SetWipeStreamOpener({});
    std::sort(wiped.begin(), wiped.end());
    EXPECT_EQ(wiped, copies);
    auto expected = kept;
    for (const char* name : {".~va-aside-0123456789", ".~va-restore-abcdefghij", ".~va-aside-abcdefghij",
                             ".~va-aside-link"})
        expected.erase(name);
    EXPECT_EQ(Snapshot(Target.Path()), expected);
    EXPECT_EQ(Target.Read(Names[1]), OldContent[1]);
    EXPECT_EQ(ReadFileBytes(elsewhere.File("kept")), "what a link kept aside names");
}

// What the journal of a restore holds: each target in its folder and the
// second name of its old file, or none.
std::string Journal(const std::vector<std::pair<std::string, std::string>>& pairs,
                    std::optional<std::size_t> count = std::nullopt)
{
    std::string text = std::string("VA-RESTORE-JOURNAL 1") + '\0' + std::to_string(count.value_or(pairs.size())) + '\0';
    for (const auto& [target, aside] : pairs)
        text += target + '\0' + aside + '\0';
    return text;
}

TEST(RestoreJournalTest, AJournalThatIsDamagedOrNamesAnythingOutsideItsFolderIsNotActedOn)
{
    // The journal lies in the folder like any file there, and may have come
    // from anywhere: what it names is acted on only when all of it is sound.
    TTempFolder root;
    const std::string folder = root.File("prog/");
    fs::create_directories(folder + "sub");
    WriteFile(root.File("outside.dat"), "outside");
    WriteFile(root.File(".~va-aside-outside"), "outside aside");
    WriteFile(folder + "sub/entity.dat", "in a subfolder");
    WriteFile(folder + "entity.dat", "the new entities");
    WriteFile(folder + "storage.1.dat", "the live storage");
    const std::string aside = ".~va-aside-0123456789";
    const std::pair<std::string, std::string> sound{"entity.dat", aside};
    // A refused journal is not acted on, and the old file it names is then
    // a leftover like any other.
    const auto before = Snapshot(root.Path());

    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Link = false;
    };
    const TCase cases[] = {
        {"a target above the folder", Journal({sound, {"../outside.dat", ""}})},
        {"a target in a subfolder", Journal({sound, {"sub/entity.dat", ""}})},
        {"an absolute target", Journal({sound, {root.File("outside.dat"), ""}})},
        {"the folder itself", Journal({sound, {".", ""}})},
        {"the parent folder", Journal({sound, {"..", ""}})},
        {"an empty target", Journal({sound, {"", ""}})},
        {"a target of the restore's own", Journal({sound, {aside, ""}})},
        {"the same target twice", Journal({sound, {"entity.dat", ""}})},
        {"an old file above the folder", Journal({sound, {"storage.1.dat", "../.~va-aside-outside"}})},
        {"an old file that is no second name", Journal({sound, {"storage.1.dat", "entity.dat"}})},
        {"a journal cut short", Journal({sound}).substr(0, Journal({sound}).size() - 1)},
        {"fewer pairs than it counts", Journal({sound}, 2)},
        {"more pairs than it counts", Journal({sound, {"storage.1.dat", ""}}, 1)},
        {"a count that is no number", Journal({sound}, 1).replace(21, 1, "x")},
        {"another kind of file", "[General]\r\nCount=1\r\n"},
        {"an empty file", ""},
        {"a link to a sound journal", Journal({sound}), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(folder + aside, "the old entities");
        if (c.Link) {
            WriteFile(root.File("journal"), c.Bytes);
            fs::create_symlink(root.File("journal"), folder + ".~va-journal");
        } else {
            WriteFile(folder + ".~va-journal", c.Bytes);
        }
        EXPECT_TRUE(RecoverInterruptedRestore(folder));
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder + ".~va-journal")));
        if (c.Link)
            fs::remove(root.File("journal"));
        EXPECT_EQ(Snapshot(root.Path()), before);
    }

    // A sound one puts the old file back, takes away a file the restore
    // added, and leaves no leftover.
    WriteFile(folder + aside, "the old entities");
    WriteFile(folder + ".~va-restore-abcdefghij", "a staged file");
    WriteFile(folder + "storage.2.dat", "added by the restore");
    WriteFile(folder + ".~va-journal", Journal({{"storage.2.dat", ""}, sound}));
    EXPECT_TRUE(RecoverInterruptedRestore(folder));
    EXPECT_EQ(ReadFileBytes(folder + "entity.dat"), "the old entities");
    EXPECT_EQ(ReadFileBytes(folder + "storage.1.dat"), "the live storage");
    EXPECT_EQ(TemporaryNames(folder), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder + "storage.2.dat"));
    EXPECT_EQ(ReadFileBytes(root.File("outside.dat")), "outside");
}

// Whether a file of the name can be made in the folder, found by making one.
bool FileCanBeMade(const std::string& folder, const std::string& name)
{
    const std::string path = folder + name;
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    ::close(handle);
    ::unlink(path.c_str());
    return true;
}

TEST(RestoreJournalTest, AStepNamingAFileThatCannotBeHereIsPassedOverAndEveryOtherDone)
{
    // Whatever answer of the system says that no file can have the name in
    // this folder (too long, bytes or characters its file system does not
    // take), the step is passed over and every other old file goes back:
    // refusing the journal would leave the folder half restored, and acting
    // on the step would fail the recovery at every start.
    TTempFolder root;
    const std::string folder = root.File("prog/");
    fs::create_directories(folder);
    const std::string aside = ".~va-aside-0123456789";
    const std::string otherAside = ".~va-aside-abcdefghij";
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC";
    struct TCase {
        const char* Name;
        std::string Target;
        std::string Aside;
    };
    const TCase cases[] = {
        {"a target of 256 bytes", std::string(244, 's') + ".storage.dat", ""},
        {"a target of 256 bytes with an old file", std::string(256, 's'), otherAside},
        {"a target of 300 bytes in 100 characters", euros, ""},
        {"a target of 300 bytes in 100 characters with an old file", euros, otherAside},
        {"a target that is not UTF-8 with an old file", "bad\xFF.dat", otherAside},
        {"a target with a colon with an old file", "a:b.dat", otherAside},
        {"an old file's name of 256 bytes", "storage.1.dat", aside + std::string(235, 'x')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(folder + "entity.dat", "the new entities");
        WriteFile(folder + aside, "the old entities");
        WriteFile(folder + "storage.1.dat", "the live storage");
        const bool asideThere = FileCanBeMade(folder, c.Aside);
        if (asideThere)
            WriteFile(folder + c.Aside, "another old file");
        const bool targetCanBe = c.Target == "storage.1.dat" || FileCanBeMade(folder, c.Target);
        WriteFile(folder + ".~va-journal", Journal({{c.Target, c.Aside}, {"entity.dat", aside}}));

        EXPECT_TRUE(RecoverInterruptedRestore(folder));
        EXPECT_EQ(ReadFileBytes(folder + "entity.dat"), "the old entities");
        if (asideThere && targetCanBe) {
            // A file system that takes the name: the step is one like any other.
            EXPECT_EQ(ReadFileBytes(folder + c.Target), "another old file");
            fs::remove(folder + c.Target);
        } else if (c.Target == "storage.1.dat") {
            EXPECT_EQ(ReadFileBytes(folder + c.Target), "the live storage");
        }
        EXPECT_EQ(TemporaryNames(folder), std::vector<std::string>{});
        EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"entity.dat", "storage.1.dat"}));
    }
}

TEST(RestoreJournalTest, AStepThatCannotBeDoneFailsTheRecoveryAndSaysWhy)
{
    // A folder now stands where the old file goes back, or the system
    // answers in a way that leaves open whether a file is there: the other
    // old files go back, the journal and what is kept aside stay for the
    // next try, and the reason names the journal and the file in the way.
    TTempFolder root;
    const std::string folder = root.File("prog/");
    const std::string aside = ".~va-aside-0123456789";
    const std::string storageAside = ".~va-aside-abcdefghij";
    const std::string journal = folder + ".~va-journal";
    struct TCase {
        const char* Name;
        int RenameError;  // 0: a folder at the target
        std::string Says;
    };
    const TCase cases[] = {
        {"a folder in the way", 0, "\"" + folder + "storage.1.dat\". Is a directory"},
        {"no access", EACCES, "\"" + folder + "storage.1.dat\". Permission denied"},
        {"a failing disk", EIO, "\"" + folder + "storage.1.dat\". Input/output error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteFile(folder + "entity.dat", "the new entities");
        WriteFile(folder + aside, "the old entities");
        WriteFile(folder + storageAside, "the old storage");
        if (c.RenameError == 0) {
            fs::create_directories(folder + "storage.1.dat");
        } else {
            WriteFile(folder + "storage.1.dat", "the new storage");
            SetBackupFileOps({[error = c.RenameError](const std::string& from, const std::string& to) {
                                  if (fs::path(to).filename() == "storage.1.dat") {
                                      errno = error;
                                      return -1;
                                  }
                                  return std::rename(from.c_str(), to.c_str());
                              },
                              {}, {}, {}, {}});
        }
        WriteFile(journal, Journal({{"storage.1.dat", storageAside}, {"entity.dat", aside}}));

        EXPECT_FALSE(RecoverInterruptedRestore(folder));
        try {
            UndoInterruptedRestore(folder);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Cannot undo the stopped restore that \"" + journal + "\" records: cannot put \"" +
                                       folder + storageAside + "\" back as " + c.Says);
        }
        SetBackupFileOps({});
        EXPECT_EQ(ReadFileBytes(folder + "entity.dat"), "the old entities");
        EXPECT_EQ(ReadFileBytes(folder + storageAside), "the old storage");
        EXPECT_TRUE(fs::exists(journal));

        // Once the way is clear, the next try brings back the rest.
        fs::remove_all(folder + "storage.1.dat");
        EXPECT_TRUE(RecoverInterruptedRestore(folder));
        EXPECT_EQ(ReadFileBytes(folder + "storage.1.dat"), "the old storage");
        EXPECT_EQ(ReadFileBytes(folder + "entity.dat"), "the old entities");
        EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"entity.dat", "storage.1.dat"}));
    }
}

}  // namespace
