// The export of the RSA library: the random seed for key generation. There
// is no mouse-gathering window here; the seed comes from OpenSSL's generator,
// which the system's own secure generator feeds, and the window handle that
// the client passes along is not needed.
#include "PxKit.h"

#include "KitResult.h"

#include <openssl/rand.h>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int32_t GetMouseSeed(int32_t, void*, void* seed)
{
    if (seed == nullptr)
        return PX_SEED_NO_BUFFER;
    if (RAND_priv_bytes(static_cast<unsigned char*>(seed), PX_SEED_SIZE) != 1)
        return PX_SEED_NO_RANDOM;
    return PX_SEED_OK;
}

static_assert(std::is_same_v<decltype(&GetMouseSeed), GetMouseSeed_fn>);
