// Seals the private key of a key file under its password: PBKDF2-HMAC-SHA256
// turns the password and the file's random salt into a 256-bit key, and
// AES-256-GCM encrypts the private key with a random nonce, authenticating
// the file's other fixed parts (TKeyFile::AdditionalData) at the same time.
#pragma once

#include "KeyFile.h"
#include "SecureBytes.h"

#include <cstdint>
#include <memory>

class TPrivateKeySeal {
public:
    // PBKDF2 iterations for every key file the kit seals; the count is kept in
    // the file, so files sealed with another count still open.
    static constexpr uint32_t Iterations = 600'000;
    static constexpr size_t KeySize = 32;

    // A fresh random salt and the kit's iteration count.
    static void NewSalt(TKeyFile& file);
    // The sealing key for the password with the file's salt and count.
    static std::unique_ptr<TSecureBytes> DeriveKey(const char* password, const TKeyFile& file);
    // Encrypts the key in the clear into the file under a fresh nonce.
    static void Seal(TKeyFile& file, const TSecureBytes& key, const TSecureBytes& clear);
    // The key in the clear, or null when the file does not open with this key
    // (a wrong password, or sealed or authenticated bytes that were changed).
    static std::unique_ptr<TSecureBytes> Open(const TKeyFile& file, const TSecureBytes& key);
};
