// OpenSSL's random bytes from a fixed start, for the fuzz targets whose
// fixtures make keys and key files: a run from a fixed seed then makes the
// same keys, salts and nonces each time (see Repeatable.h). Only for the
// fuzz targets: nothing they seal is kept.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <openssl/rand.h>

namespace repeatable_random {

inline uint64_t State = 0;

// splitmix64: plain, fast, and the same sequence everywhere.
inline uint64_t Next()
{
    uint64_t z = (State += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}
inline int Bytes(unsigned char* out, int count)
{
    for (int i = 0; i < count;) {
        uint64_t value = Next();
        for (int k = 0; k < 8 && i < count; ++k, ++i, value >>= 8)
            out[i] = static_cast<unsigned char>(value);
    }
    return 1;
}
inline int Seed(const void*, int) { return 1; }
inline int Add(const void*, int, double) { return 1; }
inline int Status() { return 1; }

}  // namespace repeatable_random

inline void RepeatableRandom()
{
    static const RAND_METHOD method = {repeatable_random::Seed, repeatable_random::Bytes, nullptr,
                                       repeatable_random::Add, repeatable_random::Bytes, repeatable_random::Status};
    // The one way to hand OpenSSL 3 a generator of our own from outside a
    // provider; deprecated, and kept to the fuzz targets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (RAND_set_rand_method(&method) != 1)
        std::abort();
#pragma GCC diagnostic pop
}
