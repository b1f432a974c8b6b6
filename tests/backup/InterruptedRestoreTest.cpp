// A restore that is stopped halfway: cancelled, failing on its last entry,
// failing to put a file in place, or killed outright. The live files stay
// whole, and what a killed restore left behind goes at the next one.
#include "ArchiveTestSupport.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "BackupFileOps.h"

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
                      {}, {}, {}});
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
                          {}, {}, {}});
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
    SetBackupFileOps({{}, {}, [](int) { errno = EIO; return -1; }, {}});
    EXPECT_FALSE(Backup.Restore(Archive, Target.Path()));
    EXPECT_EQ(Log.Errors, std::vector<int>{2});
    ExpectUntouched();
}

// Runs a restore in a child process that stops where the hook says, kills it
// there and returns once it is gone.
template <typename Arrange>
void KillRestoreWhere(TBackupFile& backup, const std::string& archive, const std::string& target, Arrange arrange)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto stopHere = [fd = ready[1]] {
            const char byte = 1;
            (void)!::write(fd, &byte, 1);
            for (;;)
                ::pause();
        };
        arrange(backup, stopHere);
        try {
            backup.Restore(archive, target);
        } catch (...) {
        }
        ::_exit(3);  // never reached the point: the parent sees no byte
    }
    ::close(ready[1]);
    char byte = 0;
    const ssize_t got = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 1) << "the child did not reach the point where it is killed";
    ASSERT_TRUE(WIFSIGNALED(status));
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

    // Killed between two renames: each file is either the old or the new one.
    for (int rename : {1, 3, 4}) {
        SCOPED_TRACE(rename);
        KillRestoreWhere(Backup, Archive, Target.Path(), [rename](TBackupFile&, auto stopHere) {
            auto count = std::make_shared<int>(0);
            SetBackupFileOps({[count, rename, stopHere](const std::string& from, const std::string& to) {
                                  if (++*count == rename)
                                      stopHere();
                                  return std::rename(from.c_str(), to.c_str());
                              },
                              {}, {}, {}});
        });
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (!fs::exists(Target.File(Names[i]))) {
                EXPECT_EQ(i, 3u);  // the new file, not yet in place
                continue;
            }
            const std::string bytes = Target.Read(Names[i]);
            EXPECT_TRUE(bytes == NewContent[i] || (i < 3 && bytes == OldContent[i])) << Names[i];
        }
        EXPECT_FALSE(TemporaryNames(Target.Path()).empty());
        for (std::size_t i = 0; i < 3; ++i)
            WriteFile(Target.File(Names[i]), OldContent[i]);
        fs::remove(Target.File(Names[3]));
    }

    // The next restore clears what the killed ones left.
    ASSERT_TRUE(Backup.Restore(Archive, Target.Path()));
    ExpectRestored();
}

}  // namespace
