// One RSA 1024 key pair of a key file, over OpenSSL's EVP interface: making
// it, turning it into the 140-byte public key block and into its private key
// in the clear (PKCS #8 DER) and back, and signing a 16-byte digest.
#pragma once

#include "SecureBytes.h"

#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

class TRsaKey {
public:
    static constexpr int Bits = 1024;
    static constexpr size_t ModulusSize = Bits / 8;

    ~TRsaKey();
    TRsaKey(TRsaKey&& other) noexcept;
    TRsaKey(const TRsaKey&) = delete;
    TRsaKey& operator=(const TRsaKey&) = delete;
    TRsaKey& operator=(TRsaKey&&) = delete;

    // A new key pair from OpenSSL's generator.
    static TRsaKey Generate();
    // The key pair in a private key in the clear; PX_E_KEY_DAMAGED when the
    // bytes are not an RSA 1024 private key whose numbers make one key pair.
    static TRsaKey FromPrivateKey(const TSecureBytes& clear);

    std::unique_ptr<TSecureBytes> PrivateKey() const;
    std::string PublicKeyBlock() const;
    // RSASSA-PKCS1-v1_5 with the digest itself as the padded payload (no
    // DigestInfo), 128 bytes.
    std::string SignDigest(const unsigned char* digest, size_t length) const;

private:
    explicit TRsaKey(EVP_PKEY* key) : FKey(key) {}
    EVP_PKEY* FKey;
};
