// A recording stand-in for the RSA library: GetMouseSeed logs its call and
// fills the seed with a fixed pattern unless the script makes it fail.
#include <type_traits>

#include "KitDoubleLog.h"

KITDOUBLE_EXPORT int32_t GetMouseSeed(int32_t reserved, void* window, void* seed)
{
    auto* bytes = static_cast<unsigned char*>(seed);
    for (int i = 0; i < PX_SEED_SIZE; ++i)
        bytes[i] = static_cast<unsigned char>(0xA0 ^ i);
    return Answer("GetMouseSeed", "reserved=" + std::to_string(reserved) +
                                      " window=" + (window ? "set" : "null"), 1);
}

static_assert(std::is_same_v<decltype(&GetMouseSeed), GetMouseSeed_fn>);
