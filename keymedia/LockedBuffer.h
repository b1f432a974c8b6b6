// A block of memory for secrets such as typed passwords: mapped straight from
// the system as private read-write pages, pinned in physical memory so that
// it never reaches the swap area, kept out of core dumps, and given back
// explicitly. The caller zeroes its secret before giving the block back; the
// block is zeroed once more on release all the same.
//
// Linux offers no uncached pages to ordinary programs, so unlike the Windows
// original the pages are cached like any other memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SysUtils.h"

DECLARE_EXCEPTION(ELockedBufferError, Exception);
DECLARE_EXCEPTION(EAllocationError, ELockedBufferError);
DECLARE_EXCEPTION(EFreeMemError, ELockedBufferError);
DECLARE_EXCEPTION(ELockMemError, ELockedBufferError);
DECLARE_EXCEPTION(EUnlockMemError, ELockedBufferError);

class TLockedBuffer {
public:
    TLockedBuffer() = default;
    // A size of 0 or less leaves the buffer without a size, without error.
    explicit TLockedBuffer(int32_t size);
    // Unlocks and releases whatever is still held; failures are swallowed,
    // since a destructor cannot report them.
    ~TLockedBuffer();
    TLockedBuffer(const TLockedBuffer&) = delete;
    TLockedBuffer& operator=(const TLockedBuffer&) = delete;

    // Every operation raises without changing anything when its
    // precondition is not met or the system call fails.
    void SetSize(int32_t size);
    void* Alloc();
    void Lock();
    void Unlock();
    void Release();

    int32_t Size() const { return FSize; }
    void* Memory() const { return FMemory; }
    bool Locked() const { return FLocked; }

private:
    int32_t FSize = 0;
    void* FMemory = nullptr;
    bool FLocked = false;
    // The length actually mapped: a later SetSize must not make Lock or
    // Release reach past the block (or cut it short).
    std::size_t FLength = 0;
};

// The system calls behind TLockedBuffer. Each returns as its system call does
// (Map: null on failure) and leaves the reason in errno. Tests put their own
// in place to reach failures a healthy system never gives.
struct TLockedMemoryCalls {
    void* (*Map)(std::size_t length);
    int (*Unmap)(void* address, std::size_t length);
    int (*Lock)(const void* address, std::size_t length);
    int (*Unlock)(const void* address, std::size_t length);
};

const TLockedMemoryCalls& SystemLockedMemoryCalls();
// Null puts the system calls back.
void SetLockedMemoryCalls(const TLockedMemoryCalls* calls);
