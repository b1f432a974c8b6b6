/*
 * Wraps OpenSSL for sealing a key file: NewSalt stores a salt and iteration count, DeriveKey
 * stretches the password over them into a 32-byte key, Seal encrypts the private key into
 * SealedKey with a fresh Nonce and Tag, and Open reverses it. Sealing must run NewSalt before
 * DeriveKey so that the key comes from the stored salt. OpenSSL failures throw EKitFailure; only a
 * tag mismatch in Open returns null.
 */
#include "PrivateKeySeal.h"

#include "KitFailure.h"
#include "KitResult.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

// Owns the cipher context of one Seal or Open call; copying is deleted so the context is freed
// once, on every exit including a throw.
struct TCipherContext {
    TCipherContext() : Ctx(EVP_CIPHER_CTX_new())
    {
        if (Ctx == nullptr)
            throw EKitFailure(PX_E_NO_MEMORY);
    }
    ~TCipherContext() { EVP_CIPHER_CTX_free(Ctx); }  // clears the expanded key
    TCipherContext(const TCipherContext&) = delete;
    TCipherContext& operator=(const TCipherContext&) = delete;
    EVP_CIPHER_CTX* Ctx;
};

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string RandomBytes(size_t size)
{
    std::string out(size, '\0');
    // Any result but 1 throws, so a salt or nonce is never left as zeros.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size)) != 1)
        throw EKitFailure(PX_E_CRYPTO);
    return out;
}

// EVP calls return 1 on success; 0 and negative results alike become PX_E_CRYPTO.
void Check(int ok)
{
    if (ok != 1)
        throw EKitFailure(PX_E_CRYPTO);
}

}  // namespace

void TPrivateKeySeal::NewSalt(TKeyFile& file)
{
    file.Salt = RandomBytes(TKeyFile::SaltSize);
    file.Iterations = Iterations;
}

std::unique_ptr<TSecureBytes> TPrivateKeySeal::DeriveKey(const char* password, const TKeyFile& file)
{
    auto key = std::make_unique<TSecureBytes>(KeySize);
    // The password must be NUL-terminated; strlen leaves the terminator out of the stretched
    // bytes.
    Check(PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), Bytes(file.Salt),
                            static_cast<int>(file.Salt.size()), static_cast<int>(file.Iterations),
                            EVP_sha256(), static_cast<int>(KeySize), key->Data()));
    return key;
}

void TPrivateKeySeal::Seal(TKeyFile& file, const TSecureBytes& key, const TSecureBytes& clear)
{
    file.Nonce = RandomBytes(TKeyFile::NonceSize);
    file.SealedKey.assign(clear.Size(), '\0');
    const std::string aad = file.AdditionalData();

    TCipherContext cipher;
    int length = 0;
    unsigned char* out = reinterpret_cast<unsigned char*>(file.SealedKey.data());
    Check(EVP_EncryptInit_ex(cipher.Ctx, EVP_aes_256_gcm(), nullptr, key.Data(), Bytes(file.Nonce)));
    // A null output buffer makes this update feed the additional data, which GCM needs before any
    // key bytes.
    Check(EVP_EncryptUpdate(cipher.Ctx, nullptr, &length, Bytes(aad), static_cast<int>(aad.size())));
    Check(EVP_EncryptUpdate(cipher.Ctx, out, &length, clear.Data(), static_cast<int>(clear.Size())));
    // GCM adds no padding, so the sealed key must come out exactly as long as the clear one.
    if (static_cast<size_t>(length) != clear.Size())
        throw EKitFailure(PX_E_CRYPTO);
    // GCM's final step writes no bytes but must run before the tag can be read.
    Check(EVP_EncryptFinal_ex(cipher.Ctx, out + length, &length));
    file.Tag.assign(TKeyFile::TagSize, '\0');
    Check(EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_GET_TAG, TKeyFile::TagSize, file.Tag.data()));
}

std::unique_ptr<TSecureBytes> TPrivateKeySeal::Open(const TKeyFile& file, const TSecureBytes& key)
{
    const std::string aad = file.AdditionalData();
    auto clear = std::make_unique<TSecureBytes>(file.SealedKey.size());
    // Copied because the tag control call takes a non-const pointer.
    std::string tag = file.Tag;

    TCipherContext cipher;
    int length = 0;
    Check(EVP_DecryptInit_ex(cipher.Ctx, EVP_aes_256_gcm(), nullptr, key.Data(), Bytes(file.Nonce)));
    Check(EVP_DecryptUpdate(cipher.Ctx, nullptr, &length, Bytes(aad), static_cast<int>(aad.size())));
    Check(EVP_DecryptUpdate(cipher.Ctx, clear->Data(), &length, Bytes(file.SealedKey),
                            static_cast<int>(file.SealedKey.size())));
    // The expected tag must be set before EVP_DecryptFinal_ex, which is where GCM compares it.
    Check(EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_TAG, TKeyFile::TagSize, tag.data()));
    // The decrypted bytes are only trusted once the tag checks out; until
    // then they stay in the buffer that is cleansed when it is dropped.
    if (EVP_DecryptFinal_ex(cipher.Ctx, clear->Data() + length, &length) != 1)
        return nullptr;
    return clear;
}
