// What the key-media library keeps between calls: the table of open
// connections and the digest contexts begun on them. Both are small, guarded
// by one lock, and hold no secret: a connection is only a mode and a path,
// and the key file is read afresh by every operation, so two connections to
// one file always see each other's changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class TKitState {
public:
    static constexpr size_t MaxConnections = 16;
    static constexpr size_t MaxDigests = 64;
    static constexpr int32_t DigestContextSize = 32;
    static constexpr int32_t DigestSize = 16;

    struct TConnection {
        int32_t Mode = 0;
        std::string Path;
    };

    // The one state of the loaded library, given back when the library is
    // unloaded or the process ends.
    static TKitState& Instance();
    ~TKitState();

    int32_t Open(int32_t mode, const std::string& path);
    // Closes the connection and ends every digest still begun on it.
    void Close(int32_t handle);
    TConnection Find(int32_t handle) const;

    // The digest context lives in the caller's buffer of DigestContextSize
    // bytes as a tag naming one of our slots, so a buffer that was never
    // begun, was ended already or was overwritten is recognised and refused
    // instead of being followed.
    void BeginDigest(int32_t handle, void* context);
    void ContinueDigest(void* context, const void* data, size_t length);
    void EndDigest(void* context, unsigned char* digest);

private:
    struct TDigestSlot {
        bool Used = false;
        int32_t Owner = -1;
        uint64_t Serial = 0;
        EVP_MD_CTX* Ctx = nullptr;
    };

    TKitState();
    TConnection* Lookup(int32_t handle);
    const TConnection* Lookup(int32_t handle) const;
    TDigestSlot& SlotOf(const void* context);
    void FreeSlot(TDigestSlot& slot);

    mutable std::mutex FLock;
    std::vector<std::pair<int32_t, TConnection>> FConnections;
    int32_t FLastHandle = 0;
    std::vector<TDigestSlot> FDigests;
    uint64_t FLastSerial = 0;
};
