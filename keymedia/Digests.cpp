#include "Digests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "FormatHex.h"
#include "RSAManager.h"

namespace {

enum : int {
    LegalNameOffset = 32,
    LegalNameCompared = 32,
};

}  // namespace

void HashStream(int32_t handle, TStream& stream, unsigned char (&digest)[PX_DIGEST_SIZE])
{
    const auto getDetails = KitExport<px_get_hash_alg_details_fn>(TKitLibrary::Media, "px_get_hash_alg_details");
    const auto initHash = KitExport<px_init_hash_fn>(TKitLibrary::Media, "px_init_hash");
    const auto contHash = KitExport<px_cont_hash_fn>(TKitLibrary::Media, "px_cont_hash");
    const auto endHash = KitExport<px_end_hash_fn>(TKitLibrary::Media, "px_end_hash");

    // The kit's results are not looked at in any digest step.
    THashAlgDetails details{};
    details.Size = PX_HASH_DETAILS_SIZE;
    getDetails(handle, HashAlgorithm, &details);
    const int32_t contextSize = details.ContextSize;

    std::unique_ptr<unsigned char[]> context;
    try {
        // A kit that failed to describe the digest leaves the size at 0; the
        // later calls would read their state past a block of no bytes, so
        // such a context cannot be had either.
        if (contextSize < 1)
            throw std::bad_alloc();
        context.reset(new unsigned char[static_cast<std::size_t>(contextSize)]());
    } catch (const std::exception& e) {
        throw ERSAMemoryAlloc(CaughtErrorText(e));
    }

    try {
        stream.SetPosition(0);
        initHash(handle, HashAlgorithm, context.get());
        unsigned char buffer[HashBlockSize];
        std::size_t n = 0;
        // A length that is a multiple of the block (none included) ends with
        // a call of no bytes.
        do {
            n = stream.Read(buffer, sizeof buffer);
            contHash(context.get(), buffer, static_cast<int32_t>(n));
        } while (n == sizeof buffer);
        endHash(context.get(), digest);
    } catch (const std::exception& e) {
        throw ERSASign(CaughtErrorText(e));
    }
}

std::string HashString(const std::string& text)
{
    const auto on = KitExport<px_on_fn>(TKitLibrary::Media, "px_on");
    const auto off = KitExport<px_off_fn>(TKitLibrary::Media, "px_off");

    int32_t handle = -1;
    on(&handle, PX_MODE_NO_MEDIA, nullptr);
    unsigned char digest[PX_DIGEST_SIZE] = {};
    try {
        TMemoryStream stream(text);
        HashStream(handle, stream, digest);
    } catch (...) {
        off(handle);
        throw;
    }
    off(handle);
    return StrToHex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool UserInfoConsistent(const TStringList& blocks)
{
    if (blocks.size() < 2)
        return false;
    std::vector<std::string> decoded;
    decoded.reserve(blocks.size());
    for (const std::string& hex : blocks)
        decoded.push_back(HexToStr(hex));
    for (const std::string& block : decoded)
        if (block.size() != PX_USER_INFO_SIZE)
            return false;
    const std::string name = decoded.front().substr(LegalNameOffset, LegalNameCompared);
    return std::all_of(decoded.begin() + 1, decoded.end(), [&](const std::string& block) {
        return block.compare(LegalNameOffset, LegalNameCompared, name) == 0;
    });
}
