/*
 * Checks TLockedBuffer's allocation, locking, release and error reporting by installing FakeCalls
 * through SetLockedMemoryCalls before each fixture test. FakeCalls forwards to the real system
 * calls but counts every call, records lengths, fails with a chosen errno on demand and checks
 * that each block is all zero when it is unmapped. What the kernel really did is read back from
 * /proc/self/status (VmLck) and /proc/self/smaps (VmFlags). The last test uses the real calls in a
 * forked child with a locked-memory limit of zero.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LockedBuffer.h"

namespace {

// Used to choose sizes below, at and across page boundaries, and to work out how many kilobytes a
// lock should pin.
const std::size_t PageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Kilobytes of memory this process has pinned.
long LockedKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmLck:", 0) == 0)
            return std::stol(line.substr(6));
    // -1 when no VmLck line is found. The earlier stol skips the blanks after "VmLck:" and stops
    // at " kB".
    return -1;
}

// Under AddressSanitizer mlock and munlock do nothing; the checks of what the
// kernel pinned only hold where they reach it.
bool LockReachesTheKernel()
{
    // Runs once per process and is cached. It maps one page, locks it and counts it as reaching
    // the kernel only if VmLck grew.
    static const bool reaches = [] {
        const TLockedMemoryCalls& calls = SystemLockedMemoryCalls();
        void* page = calls.Map(PageSize);
        const long before = LockedKilobytes();
        const bool pinned = calls.Lock(page, PageSize) == 0 && LockedKilobytes() > before;
        calls.Unlock(page, PageSize);
        calls.Unmap(page, PageSize);
        return pinned;
    }();
    return reaches;
}

// The kernel's flags of the mapping that starts at address ("dd": left out of core dumps).
std::string MappingFlags(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream start;
    // Builds the prefix of the smaps header line for this mapping: lower-case hex without "0x",
    // followed by '-'. For example, address 0x7f00 gives "7f00-".
    start << std::hex << reinterpret_cast<uintptr_t>(address) << '-';
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        // A header line has a '-' and either no ':' (npos is larger than any position) or a ':'
        // after its first blank, as in a device field. Attribute lines such as "Size:   4 kB" have
        // their ':' before the first blank. Each header line resets inMapping.
        if (line.find('-') != std::string::npos && line.find(':') > line.find(' '))
            inMapping = line.rfind(start.str(), 0) == 0;
        else if (inMapping && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    // An empty string when the mapping is not found, so the " dd " search fails and the test
    // reports it.
    return "";
}

// System calls that fail on demand, counting what was called.
struct TFakeSystem {
    // Errno values to inject; zero forwards the call to the system.
    int MapError = 0, UnmapError = 0, LockError = 0, UnlockError = 0;
    int Maps = 0, Unmaps = 0, Locks = 0, Unlocks = 0;
    std::size_t LockLength = 0, UnmapLength = 0;
    // Starts true and is ANDed with every byte seen at unmap, so one nonzero byte keeps it false
    // until it is reset.
    bool ZeroAtUnmap = true;
};
// A global, so the capture-free lambdas of FakeCalls can reach it; SetUp resets it.
TFakeSystem Fake;

// When error is nonzero, sets errno and returns -1 without calling; otherwise returns the real
// call's result.
template <typename Call>
int Failing(int error, Call call)
{
    if (error) {
        errno = error;
        return -1;
    }
    return call();
}

const TLockedMemoryCalls FakeCalls{
    [](std::size_t length) -> void* {
        ++Fake.Maps;
        if (Fake.MapError) {
            errno = Fake.MapError;
            return nullptr;
        }
        return SystemLockedMemoryCalls().Map(length);
    },
    [](void* address, std::size_t length) {
        ++Fake.Unmaps;
        Fake.UnmapLength = length;
        // The bytes are read before the real unmap, after which they can no longer be read.
        const auto* bytes = static_cast<const unsigned char*>(address);
        for (std::size_t i = 0; i < length; ++i)
            Fake.ZeroAtUnmap = Fake.ZeroAtUnmap && bytes[i] == 0;
        return Failing(Fake.UnmapError, [&] { return SystemLockedMemoryCalls().Unmap(address, length); });
    },
    [](const void* address, std::size_t length) {
        ++Fake.Locks;
        Fake.LockLength = length;
        return Failing(Fake.LockError, [&] { return SystemLockedMemoryCalls().Lock(address, length); });
    },
    [](const void* address, std::size_t length) {
        ++Fake.Unlocks;
        return Failing(Fake.UnlockError, [&] { return SystemLockedMemoryCalls().Unlock(address, length); });
    },
};

class LockedBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the counters and any injected errors left by the previous test.
        Fake = TFakeSystem();
        SetLockedMemoryCalls(&FakeCalls);
    }
    void TearDown() override { SetLockedMemoryCalls(nullptr); }
};

}  // namespace

TEST_F(LockedBufferTest, UsableLockedAndZeroedAtEverySize)
{
    // The last size spans four pages. With 4096-byte pages, 12289 bytes become (12289 + 4095) /
    // 4096 = 4 pages, which is 16 KB pinned.
    for (const int32_t size : {1, 32, static_cast<int32_t>(PageSize), static_cast<int32_t>(3 * PageSize + 1)}) {
        SCOPED_TRACE(size);
        // Reset on each pass because ZeroAtUnmap stays false once any pass fails.
        Fake.ZeroAtUnmap = true;
        const long lockedBefore = LockedKilobytes();
        TLockedBuffer buffer(size);
        auto* bytes = static_cast<unsigned char*>(buffer.Alloc());
        ASSERT_NE(bytes, nullptr);
        // The block must already be left out of core dumps straight after Alloc, before any Lock.
        EXPECT_NE(MappingFlags(bytes).find(" dd "), std::string::npos) << MappingFlags(bytes);
        buffer.Lock();
        const long pages = (size + static_cast<long>(PageSize) - 1) / static_cast<long>(PageSize);
        if (LockReachesTheKernel()) {
            EXPECT_EQ(LockedKilobytes() - lockedBefore, pages * static_cast<long>(PageSize) / 1024);
        }
        // Fills the block with nonzero bytes, so a true ZeroAtUnmap shows that Release wiped it.
        std::memset(bytes, 0xA5, static_cast<std::size_t>(size));
        buffer.Unlock();
        // Checked even when the lock does not reach the kernel, since both readings are then equal
        // anyway.
        EXPECT_EQ(LockedKilobytes(), lockedBefore);
        buffer.Release();
        EXPECT_TRUE(Fake.ZeroAtUnmap);
        EXPECT_EQ(buffer.Memory(), nullptr);
        // Release leaves the size unchanged.
        EXPECT_EQ(buffer.Size(), size);
    }
}

// Each misuse raises its class with its text and changes nothing.
TEST_F(LockedBufferTest, MisuseRaisesTheOperationsErrorAndChangesNothing)
{
    // Prepare brings a fresh buffer into a state, and Act then performs one misuse on it.
    struct TCase {
        const char* Name;
        std::function<void(TLockedBuffer&)> Prepare, Act;
        const char* ClassName;
        const char* Message;
    };
    const auto none = [](TLockedBuffer&) {};
    const auto alloc = [](TLockedBuffer& b) { b.SetSize(32); b.Alloc(); };
    const auto locked = [](TLockedBuffer& b) { b.SetSize(32); b.Alloc(); b.Lock(); };
    const TCase cases[] = {
        {"alloc without size", none, [](TLockedBuffer& b) { b.Alloc(); }, "EAllocationError", "Invalid memory size!"},
        {"set size 0", alloc, [](TLockedBuffer& b) { b.SetSize(0); }, "EAllocationError", "Invalid memory size!"},
        {"set size -1", alloc, [](TLockedBuffer& b) { b.SetSize(-1); }, "EAllocationError", "Invalid memory size!"},
        {"second alloc", alloc, [](TLockedBuffer& b) { b.Alloc(); }, "EAllocationError", "Memory address already used!"},
        {"release unallocated", none, [](TLockedBuffer& b) { b.Release(); }, "EFreeMemError", "Cannot access unallocated memory!"},
        {"lock unallocated", none, [](TLockedBuffer& b) { b.Lock(); }, "ELockMemError", "Cannot access unallocated memory!"},
        {"unlock unallocated", none, [](TLockedBuffer& b) { b.Unlock(); }, "EUnlockMemError", "Cannot access unallocated memory!"},
        {"lock twice", locked, [](TLockedBuffer& b) { b.Lock(); }, "ELockMemError", "Memory is already locked!"},
        {"unlock unlocked", alloc, [](TLockedBuffer& b) { b.Unlock(); }, "EUnlockMemError", "Memory is not locked yet!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLockedBuffer buffer;
        c.Prepare(buffer);
        // Snapshot of the state and the call count, to be compared after the throw.
        const int32_t size = buffer.Size();
        void* const memory = buffer.Memory();
        const bool isLocked = buffer.Locked();
        const int calls = Fake.Maps + Fake.Unmaps + Fake.Locks + Fake.Unlocks;
        try {
            c.Act(buffer);
            ADD_FAILURE() << "no error";
        } catch (const ELockedBufferError& e) {
            EXPECT_STREQ(e.ClassName(), c.ClassName);
            EXPECT_EQ(e.Message(), c.Message);
        }
        // No misuse may reach any system call.
        EXPECT_EQ(Fake.Maps + Fake.Unmaps + Fake.Locks + Fake.Unlocks, calls);
        EXPECT_EQ(buffer.Size(), size);
        EXPECT_EQ(buffer.Memory(), memory);
        EXPECT_EQ(buffer.Locked(), isLocked);
    }
}

TEST_F(LockedBufferTest, ConstructingWithoutAPositiveSizeIsNoError)
{
    // A size of zero or below is stored as 0 without throwing; the error only appears at Alloc.
    for (const int32_t size : {0, -1, INT32_MIN}) {
        TLockedBuffer buffer(size);
        EXPECT_EQ(buffer.Size(), 0);
        EXPECT_THROW(buffer.Alloc(), EAllocationError);
    }
}

// A failed system call gives its errno in the text and leaves the state as it was.
TEST_F(LockedBufferTest, SystemFailuresCarryTheErrorNumber)
{
    {
        // The errno value is written into the text as a decimal number.
        Fake.MapError = 8;
        TLockedBuffer buffer(32);
        try {
            buffer.Alloc();
            ADD_FAILURE() << "no error";
        } catch (const EAllocationError& e) {
            EXPECT_EQ(e.Message(), "A 8 system error occured while attempting to alloc memory!");
        }
        EXPECT_EQ(buffer.Memory(), nullptr);
        Fake.MapError = 0;
    }
    {
        TLockedBuffer buffer(32);
        buffer.Alloc();
        Fake.LockError = EAGAIN;
        try {
            buffer.Lock();
            ADD_FAILURE() << "no error";
        } catch (const ELockMemError& e) {
            EXPECT_EQ(e.Message(), "A " + std::to_string(EAGAIN) + " system error occured while attempting to lock memory!");
        }
        // A failed lock leaves the buffer unlocked, and the retry two lines down shows it is still
        // usable.
        EXPECT_FALSE(buffer.Locked());
        Fake.LockError = 0;
        buffer.Lock();
        Fake.UnlockError = ENOMEM;
        try {
            buffer.Unlock();
            ADD_FAILURE() << "no error";
        } catch (const EUnlockMemError& e) {
            EXPECT_EQ(e.Message(), "A " + std::to_string(ENOMEM) + " system error occured while attempting to unlock memory!");
        }
        EXPECT_TRUE(buffer.Locked());
        Fake.UnlockError = 0;
        buffer.Unlock();
        Fake.UnmapError = EINVAL;
        void* const memory = buffer.Memory();
        try {
            buffer.Release();
            ADD_FAILURE() << "no error";
        } catch (const EFreeMemError& e) {
            EXPECT_EQ(e.Message(), "A " + std::to_string(EINVAL) + " system error occured while attempting to free memory!");
        }
        // A failed unmap keeps the pointer, so Release can be called again.
        EXPECT_EQ(buffer.Memory(), memory);
        Fake.UnmapError = 0;
    }
}

TEST_F(LockedBufferTest, DestructionGivesBackWhatIsHeldEvenWhenACallFails)
{
    { TLockedBuffer never(32); }
    EXPECT_EQ(Fake.Maps + Fake.Unmaps + Fake.Locks + Fake.Unlocks, 0);

    {
        TLockedBuffer buffer(32);
        std::memset(buffer.Alloc(), 0x5A, 32);
        buffer.Lock();
    }
    EXPECT_EQ(Fake.Unlocks, 1);
    EXPECT_EQ(Fake.Unmaps, 1);
    // The destructor unlocks, wipes and unmaps the block.
    EXPECT_TRUE(Fake.ZeroAtUnmap);

    // A failing unlock must not stop the release, nor escape the destructor.
    Fake.UnlockError = EINVAL;
    { TLockedBuffer buffer(32); buffer.Alloc(); buffer.Lock(); }
    // The unlock was tried and failed, yet the unmap still followed and nothing was thrown, since
    // the test goes on.
    EXPECT_EQ(Fake.Unlocks, 2);
    EXPECT_EQ(Fake.Unmaps, 2);
}

// Growing the size of an allocated block must not make the calls reach past it.
TEST_F(LockedBufferTest, ASizeSetAfterAllocLeavesTheBlockAsItWas)
{
    TLockedBuffer buffer(32);
    buffer.Alloc();
    // 64 pages; if Lock or Release used this size, they would reach past the 32-byte mapping.
    buffer.SetSize(static_cast<int32_t>(64 * PageSize));
    EXPECT_EQ(buffer.Size(), static_cast<int32_t>(64 * PageSize));
    buffer.Lock();
    // The lock length is the 32 bytes that were mapped, not a rounded page and not the new size.
    EXPECT_EQ(Fake.LockLength, 32u);
    buffer.Unlock();
    buffer.Release();
    EXPECT_EQ(Fake.UnmapLength, 32u);
}

TEST_F(LockedBufferTest, AReleasedBlockNoLongerCountsAsLocked)
{
    TLockedBuffer buffer(32);
    buffer.Alloc();
    buffer.Lock();
    buffer.Release();
    EXPECT_FALSE(buffer.Locked());
    buffer.Alloc();
    // After a locked block is released, a fresh block can be locked without a "Memory is already
    // locked!" error.
    EXPECT_NO_THROW(buffer.Lock());
}

// The real system refuses to pin memory beyond the locked-memory limit; run in
// a child, without privileges, so that the limit applies and this process keeps its own.
TEST(LockedBufferSystemTest, PinningBeyondTheLimitRaisesTheLockError)
{
    // Where the lock never reaches the kernel, a limit of zero would not make it fail.
    if (!LockReachesTheKernel())
        GTEST_SKIP() << "mlock does not reach the kernel in this build";
    // The lowered limit and the changed identity stay in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both the soft and the hard limit are zero.
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0)
            ::_exit(2);
        // Run as root, the process sets its group before its user, since after setuid it could no
        // longer change the group. Exit code 2 tells the parent that the setup could not be done.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        TLockedBuffer buffer(32);
        buffer.Alloc();
        try {
            buffer.Lock();
        } catch (const ELockMemError& e) {
            const std::string expected =
                "A " + std::to_string(EPERM) + " system error occured while attempting to lock memory!";
            ::_exit(e.Message() == expected && !buffer.Locked() ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child could not lower its limit or drop root, so the result says nothing and the test is
    // skipped.
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop the privilege to pin memory here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
