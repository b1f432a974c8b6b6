// Key files made by the documented recipe of docs/kit-formats.md rather than
// by the kit: around a private key of the test's choosing, one the kit would
// never seal (a damaged one) included, and with a PBKDF2 iteration count of
// the test's choosing, so that tests and fuzz targets open them in
// microseconds instead of the ~150 ms of the kit's own count. Test support
// only; the client never links it. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <string>

// A fresh RSA 1024 private key as PKCS #8 PrivateKeyInfo DER.
std::string NewPrivateKeyDer();
// The same key with its CRT coefficient (qInv) one larger: it still decodes
// and still has the key's public key block, but its numbers no longer make
// one key pair.
std::string WithWrongCoefficient(const std::string& privateKeyDer);
// The 140-byte public key block of the key.
std::string PublicKeyBlockOf(const std::string& privateKeyDer);

struct TKeyFileParts {
    std::string PrivateKeyDer;
    // "" for the private key's own block.
    std::string PublicKeyBlock;
    // 100 bytes.
    std::string UserInfo = std::string(100, '\0');
    std::string Notice;
    uint32_t Iterations = 1;
};

// The bytes of a key file with a key pair and no certificate, its private
// key sealed under the password.
std::string SealKeyFile(const TKeyFileParts& parts, const std::string& password);

// The private key (DER) sealed in a key file's bytes, opened by the recipe
// with the password; "" when the bytes are no key file with a key pair or
// the seal does not open. The checksum is not looked at.
std::string OpenKeyFile(const std::string& bytes, const std::string& password);
// True when the bytes are exactly one RSA 1024 private key whose numbers
// make one key pair (OpenSSL's pairwise check).
bool IsOneKeyPair(const std::string& privateKeyDer);
