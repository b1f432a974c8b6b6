// A fixed-size byte buffer for secrets (derived keys, the private key in the
// clear) that the compiler cannot skip clearing: it is cleansed before its
// memory goes back. It never grows, so no copy of a secret is left behind in
// memory given back by a reallocation.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>

class TSecureBytes {
public:
    explicit TSecureBytes(size_t size) : FData(new unsigned char[size ? size : 1]()), FSize(size) {}
    ~TSecureBytes() { OPENSSL_cleanse(FData.get(), FSize ? FSize : 1); }
    TSecureBytes(const TSecureBytes&) = delete;
    TSecureBytes& operator=(const TSecureBytes&) = delete;

    unsigned char* Data() { return FData.get(); }
    const unsigned char* Data() const { return FData.get(); }
    size_t Size() const { return FSize; }

private:
    std::unique_ptr<unsigned char[]> FData;
    size_t FSize;
};
