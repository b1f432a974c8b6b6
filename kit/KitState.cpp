/*
 * Keeps the library's process-wide state behind one mutex: a list of handle and connection pairs,
 * and a fixed table of digest slots, each owning an OpenSSL SHA-256 context. Open draws a fresh
 * handle, and Close removes it together with every slot it owns. BeginDigest fills a free slot and
 * writes a tag naming it into the caller's buffer. ContinueDigest and EndDigest reach the slot
 * only through SlotOf, which checks that tag, and EndDigest frees the slot and zeroes the buffer,
 * so each tag serves one digest.
 */
#include "KitState.h"

#include "KitFailure.h"
#include "KitResult.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr char ContextMagic[4] = {'P', 'X', 'H', 'C'};

// The tag as it lies in the caller's buffer, 4 + 4 + 8 + 16 bytes; BeginDigest leaves Reserved
// zero.
struct TContextTag {
    char Magic[4];
    uint32_t Slot;
    uint64_t Serial;
    unsigned char Reserved[16];
};
static_assert(sizeof(TContextTag) == TKitState::DigestContextSize);

}  // namespace

TKitState& TKitState::Instance()
{
    static TKitState state;
    return state;
}

// Every slot exists from construction on, unused, so a tag's Slot index stays within the table for
// the state's whole life.
TKitState::TKitState() : FDigests(MaxDigests) {}

// Runs when the library is unloaded or, without an unload, at process exit,
// when OpenSSL may have been cleaned up already: so no OpenSSL call here. A
// digest still open then (begun, never ended, its connection never closed)
// is left to the process's end.
TKitState::~TKitState() = default;

const TKitState::TConnection* TKitState::Lookup(int32_t handle) const
{
    auto it = std::find_if(FConnections.begin(), FConnections.end(),
                           [handle](const auto& entry) { return entry.first == handle; });
    return it == FConnections.end() ? nullptr : &it->second;
}

TKitState::TConnection* TKitState::Lookup(int32_t handle)
{
    return const_cast<TConnection*>(std::as_const(*this).Lookup(handle));
}

int32_t TKitState::Open(int32_t mode, const std::string& path)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FConnections.size() >= MaxConnections)
        throw EKitFailure(PX_E_NO_ROOM);
    // Handles are never handed out twice in a run (short of wrapping round),
    // so a handle kept after px_off cannot reach a later connection.
    do {
        // Wraps from INT32_MAX to 1, never to 0 or below, so the -1 that px_on reports on failure
        // is never a handle. After a wrap the loop skips numbers still in use: 2147483647 is
        // followed by 1, or by 2 while 1 is open.
        FLastHandle = FLastHandle == std::numeric_limits<int32_t>::max() ? 1 : FLastHandle + 1;
    } while (Lookup(FLastHandle) != nullptr);
    FConnections.emplace_back(FLastHandle, TConnection{mode, path});
    return FLastHandle;
}

void TKitState::Close(int32_t handle)
{
    std::lock_guard<std::mutex> guard(FLock);
    auto it = std::find_if(FConnections.begin(), FConnections.end(),
                           [handle](const auto& entry) { return entry.first == handle; });
    if (it == FConnections.end())
        throw EKitFailure(PX_E_INVALID_HANDLE);
    FConnections.erase(it);
    // A tag the caller still holds for one of these slots then fails in SlotOf, since the slot is
    // unused or carries a new serial.
    for (TDigestSlot& slot : FDigests)
        if (slot.Used && slot.Owner == handle)
            FreeSlot(slot);
}

TKitState::TConnection TKitState::Find(int32_t handle) const
{
    std::lock_guard<std::mutex> guard(FLock);
    const TConnection* connection = Lookup(handle);
    if (connection == nullptr)
        throw EKitFailure(PX_E_INVALID_HANDLE);
    return *connection;
}

void TKitState::FreeSlot(TDigestSlot& slot)
{
    EVP_MD_CTX_free(slot.Ctx);
    slot = TDigestSlot{};
}

TKitState::TDigestSlot& TKitState::SlotOf(const void* context)
{
    if (context == nullptr)
        throw EKitFailure(PX_E_INVALID_ARGUMENT);
    TContextTag tag;
    std::memcpy(&tag, context, sizeof tag);
    // The serial refuses a stale tag whose slot was reused: a tag for slot 3 with serial 7 fails
    // once slot 3 holds serial 9.
    if (std::memcmp(tag.Magic, ContextMagic, sizeof ContextMagic) != 0 || tag.Slot >= FDigests.size() ||
        !FDigests[tag.Slot].Used || FDigests[tag.Slot].Serial != tag.Serial)
        throw EKitFailure(PX_E_INVALID_ARGUMENT);
    return FDigests[tag.Slot];
}

void TKitState::BeginDigest(int32_t handle, void* context)
{
    if (context == nullptr)
        throw EKitFailure(PX_E_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> guard(FLock);
    if (Lookup(handle) == nullptr)
        throw EKitFailure(PX_E_INVALID_HANDLE);
    auto free = std::find_if(FDigests.begin(), FDigests.end(),
                             [](const TDigestSlot& slot) { return !slot.Used; });
    if (free == FDigests.end())
        throw EKitFailure(PX_E_NO_ROOM);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr)
        throw EKitFailure(PX_E_NO_MEMORY);
    // On a failed init the new context is freed here, since no slot owns it yet.
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        throw EKitFailure(PX_E_CRYPTO);
    }
    *free = TDigestSlot{true, handle, ++FLastSerial, ctx};

    TContextTag tag{};
    std::memcpy(tag.Magic, ContextMagic, sizeof ContextMagic);
    tag.Slot = static_cast<uint32_t>(free - FDigests.begin());
    tag.Serial = free->Serial;
    // Written last, so a begin that fails leaves the caller's buffer unchanged.
    std::memcpy(context, &tag, sizeof tag);
}

void TKitState::ContinueDigest(void* context, const void* data, size_t length)
{
    std::lock_guard<std::mutex> guard(FLock);
    TDigestSlot& slot = SlotOf(context);
    if (length > 0 && EVP_DigestUpdate(slot.Ctx, data, length) != 1)
        throw EKitFailure(PX_E_CRYPTO);
}

void TKitState::EndDigest(void* context, unsigned char* digest)
{
    std::lock_guard<std::mutex> guard(FLock);
    TDigestSlot& slot = SlotOf(context);
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const int ok = EVP_DigestFinal_ex(slot.Ctx, full, &length);
    // Freed before the result is checked, so even a failed finish ends the digest; using the
    // buffer again then fails the magic check.
    FreeSlot(slot);
    std::memset(context, 0, DigestContextSize);
    // SHA-256 yields 32 bytes, and only the first DigestSize, 16, are handed out.
    if (ok != 1 || length < static_cast<unsigned int>(DigestSize))
        throw EKitFailure(PX_E_CRYPTO);
    std::memcpy(digest, full, DigestSize);
}
