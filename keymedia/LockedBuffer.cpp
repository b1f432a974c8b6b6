#include "LockedBuffer.h"

#include <cerrno>
#include <openssl/crypto.h>
#include <string>
#include <sys/mman.h>

#include "StringTable.h"

namespace {

// String-table ids of the messages; the texts themselves live in the table.
enum : int {
    SFreeFailed = 65296,
    SUnallocated = 65297,
    SAlreadyLocked = 65298,
    SLockFailed = 65299,
    SNotLocked = 65300,
    SUnlockFailed = 65301,
    SInvalidSize = 65325,
    SAddressUsed = 65326,
    SAllocFailed = 65327,
};

std::string WithErrorNumber(int id, int errorNumber)
{
    std::string message = LoadStr(id);
    const std::size_t at = message.find("%d");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(errorNumber));
    return message;
}

void* SystemMap(std::size_t length)
{
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Keeping the secret out of core dumps is a precaution on top of the
    // lock; a kernel that does not know the advice still gives a usable block.
    const int saved = errno;
    ::madvise(memory, length, MADV_DONTDUMP);
    errno = saved;
    return memory;
}

int SystemUnmap(void* address, std::size_t length) { return ::munmap(address, length); }
int SystemLock(const void* address, std::size_t length) { return ::mlock(address, length); }
int SystemUnlock(const void* address, std::size_t length) { return ::munlock(address, length); }

const TLockedMemoryCalls SystemCalls{SystemMap, SystemUnmap, SystemLock, SystemUnlock};
const TLockedMemoryCalls* Calls = &SystemCalls;

}  // namespace

const TLockedMemoryCalls& SystemLockedMemoryCalls()
{
    return SystemCalls;
}

void SetLockedMemoryCalls(const TLockedMemoryCalls* calls)
{
    Calls = calls ? calls : &SystemCalls;
}

TLockedBuffer::TLockedBuffer(int32_t size)
{
    if (size > 0)
        SetSize(size);
}

TLockedBuffer::~TLockedBuffer()
{
    if (FMemory) {
        try {
            if (FLocked)
                Unlock();
        } catch (const ELockedBufferError&) {
            // Giving the block back below drops the lock as well.
        }
        try {
            Release();
        } catch (const ELockedBufferError&) {
            // Nothing to report to; the block was zeroed before the attempt.
        }
    }
    FMemory = nullptr;
}

void TLockedBuffer::SetSize(int32_t size)
{
    if (size <= 0)
        throw EAllocationError(LoadStr(SInvalidSize));
    FSize = size;
}

void* TLockedBuffer::Alloc()
{
    if (FMemory)
        throw EAllocationError(LoadStr(SAddressUsed));
    if (FSize == 0)
        throw EAllocationError(LoadStr(SInvalidSize));
    const std::size_t length = static_cast<std::size_t>(FSize);
    void* memory = Calls->Map(length);
    if (!memory)
        throw EAllocationError(WithErrorNumber(SAllocFailed, errno));
    FMemory = memory;
    FLength = length;
    return FMemory;
}

void TLockedBuffer::Lock()
{
    if (!FMemory)
        throw ELockMemError(LoadStr(SUnallocated));
    if (FLocked)
        throw ELockMemError(LoadStr(SAlreadyLocked));
    if (Calls->Lock(FMemory, FLength) != 0)
        throw ELockMemError(WithErrorNumber(SLockFailed, errno));
    FLocked = true;
}

void TLockedBuffer::Unlock()
{
    if (!FMemory)
        throw EUnlockMemError(LoadStr(SUnallocated));
    if (!FLocked)
        throw EUnlockMemError(LoadStr(SNotLocked));
    if (Calls->Unlock(FMemory, FLength) != 0)
        throw EUnlockMemError(WithErrorNumber(SUnlockFailed, errno));
    FLocked = false;
}

void TLockedBuffer::Release()
{
    if (!FMemory)
        throw EFreeMemError(LoadStr(SUnallocated));
    // The caller has zeroed its secret already; this covers one that did not.
    OPENSSL_cleanse(FMemory, FLength);
    if (Calls->Unmap(FMemory, FLength) != 0)
        throw EFreeMemError(WithErrorNumber(SFreeFailed, errno));
    FMemory = nullptr;
    FLength = 0;
    // Unmapped pages are no longer pinned; a new block starts unlocked.
    FLocked = false;
}
