// The exports of the key-media library. Each one turns the C arguments into
// the kit's own types, does its work through TKitState, TKeyFile,
// TPrivateKeySeal and TRsaKey, and returns a result code; nothing thrown
// inside ever crosses the C boundary.
#include "PxKit.h"

#include "KeyFile.h"
#include "KitFailure.h"
#include "KitResult.h"
#include "KitState.h"
#include "PrivateKeySeal.h"
#include "RsaKey.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

// Each export keeps C linkage and default visibility, so its symbol can be found in the library by
// its plain name.
#define PX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The only digest algorithm number accepted, by px_get_hash_alg_details and by px_init_hash.
constexpr int32_t HashAlgorithm = 1;
constexpr int32_t SignFlags = 1;
constexpr int32_t QuietParameter = 6;
// A certificate passes only if it starts with these four bytes, followed by 1 and 0, and holds the
// SHA-256 of the public key block from this offset on.
constexpr char CertificateMagic[4] = {'P', 'X', 'C', 'T'};
constexpr size_t CertificateKeyDigestOffset = 32;

// Runs body and turns its outcome into a result code: PX_OK, an EKitFailure's own code,
// PX_E_NO_MEMORY for bad_alloc, and PX_E_INTERNAL for anything else.
template <typename Body>
int32_t Guard(Body&& body) noexcept
{
    try {
        body();
        return PX_OK;
    } catch (const EKitFailure& failure) {
        return failure.Code();
    } catch (const std::bad_alloc&) {
        return PX_E_NO_MEMORY;
    } catch (...) {
        return PX_E_INTERNAL;
    }
}

void Require(bool condition)
{
    if (!condition)
        throw EKitFailure(PX_E_INVALID_ARGUMENT);
}

// Fails with PX_E_INVALID_HANDLE through Find for an unknown handle, and with PX_E_NO_KEY_FILE for
// a connection without a key file. It returns a copy of the path, taken under the state's lock.
std::string KeyFilePath(int32_t handle)
{
    TKitState::TConnection connection = TKitState::Instance().Find(handle);
    if (connection.Mode != PX_MODE_KEY_FILE)
        throw EKitFailure(PX_E_NO_KEY_FILE);
    return connection.Path;
}

std::string Sha256(const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) != 1)
        throw EKitFailure(PX_E_CRYPTO);
    return std::string(reinterpret_cast<char*>(out), length);
}

// The private key of a key file, opened with the password and checked
// against the file's public key block. A password that does not open the
// seal fails with wrongPassword.
struct TUnsealedKey {
    // Kept so that px_update_user_data can seal again under the same derived key.
    std::unique_ptr<TSecureBytes> SealingKey;
    std::unique_ptr<TSecureBytes> Clear;
    TRsaKey Key;
};

TUnsealedKey Unseal(const TKeyFile& file, const char* password, int32_t wrongPassword)
{
    std::unique_ptr<TSecureBytes> sealingKey = TPrivateKeySeal::DeriveKey(password, file);
    std::unique_ptr<TSecureBytes> clear = TPrivateKeySeal::Open(file, *sealingKey);
    // A null result from Open means the seal did not open, which counts as a wrong password; the
    // code to report is the caller's choice.
    if (!clear)
        throw EKitFailure(wrongPassword);
    TRsaKey key = TRsaKey::FromPrivateKey(*clear);
    // A seal that opens but yields a key other than the file's public key is a damaged key, not a
    // wrong password.
    if (key.PublicKeyBlock() != file.PublicKey)
        throw EKitFailure(PX_E_KEY_DAMAGED);
    return TUnsealedKey{std::move(sealingKey), std::move(clear), std::move(key)};
}

}  // namespace

PX_EXPORT int32_t px_on(int32_t* handle, int32_t mode, const char* path)
{
    // Checked outside Guard, since there would be nowhere to write the handle. The -1 is never
    // returned by TKitState::Open, so after any failure the caller holds no valid handle.
    if (handle == nullptr)
        return PX_E_INVALID_ARGUMENT;
    *handle = -1;
    return Guard([&] {
        std::string keyFile;
        if (mode == PX_MODE_KEY_FILE) {
            // A key-file connection needs a non-empty path shorter than PATH_MAX; a no-media
            // connection keeps an empty path.
            Require(path != nullptr && path[0] != '\0' && std::strlen(path) < PATH_MAX);
            keyFile = path;
        } else {
            Require(mode == PX_MODE_NO_MEDIA);
        }
        *handle = TKitState::Instance().Open(mode, keyFile);
    });
}

PX_EXPORT int32_t px_off(int32_t handle)
{
    return Guard([&] { TKitState::Instance().Close(handle); });
}

PX_EXPORT int32_t px_format(int32_t handle)
{
    // A default TKeyFile has no key pair, so this saves a formatted file (header and checksum
    // alone) in place of whatever key file was at the path.
    return Guard([&] { TKeyFile().Save(KeyFilePath(handle)); });
}

PX_EXPORT int32_t px_generate(int32_t handle, const void* userInfo, const char* notice,
                              int32_t noticeLength, const char* password, const char* passwordAgain,
                              const void* seed, void* output)
{
    return Guard([&] {
        // The handle is checked before the arguments, so a bad handle reports PX_E_INVALID_HANDLE
        // even when the arguments are null.
        const std::string path = KeyFilePath(handle);
        Require(userInfo != nullptr && password != nullptr && passwordAgain != nullptr &&
                seed != nullptr && noticeLength >= 0 &&
                static_cast<uint32_t>(noticeLength) <= TKeyFile::MaxNoticeSize &&
                (notice != nullptr || noticeLength == 0));
        if (std::strcmp(password, passwordAgain) != 0)
            throw EKitFailure(PX_E_PASSWORDS_DIFFER);

        // The caller's seed goes in as additional input only (claimed to carry
        // no entropy): the system's generator stays the source of randomness.
        RAND_add(seed, PX_SEED_SIZE, 0.0);
        TRsaKey key = TRsaKey::Generate();

        TKeyFile file;
        file.HasKeyPair = true;
        // Exactly UserInfoSize bytes are taken from the caller's buffer, here and in
        // px_update_user_data.
        file.UserInfo.assign(static_cast<const char*>(userInfo), TKeyFile::UserInfoSize);
        file.PublicKey = key.PublicKeyBlock();
        // An all-zero certificate block, as Parse requires of a file without a certificate.
        file.Certificate.assign(TKeyFile::CertificateSize, '\0');
        file.Notice.assign(notice ? notice : "", static_cast<size_t>(noticeLength));
        // NewSalt runs first: DeriveKey is passed the file and so works from its new salt.
        TPrivateKeySeal::NewSalt(file);
        TPrivateKeySeal::Seal(file, *TPrivateKeySeal::DeriveKey(password, file), *key.PrivateKey());
        file.Save(path);

        // The output may be null. When it is given, it is zeroed to PX_GENERATE_OUTPUT_SIZE bytes
        // and then gets the public key block at its start, only after the save has succeeded.
        if (output != nullptr) {
            std::memset(output, 0, PX_GENERATE_OUTPUT_SIZE);
            std::memcpy(output, file.PublicKey.data(), PX_PUBLIC_KEY_SIZE);
        }
    });
}

PX_EXPORT int32_t px_get_user_data(int32_t handle, void* userInfo)
{
    return Guard([&] {
        // The file is loaded before userInfo is checked, so a missing or damaged file is reported
        // ahead of a null buffer.
        const TKeyFile file = TKeyFile::LoadKeyPair(KeyFilePath(handle));
        Require(userInfo != nullptr);
        std::memcpy(userInfo, file.UserInfo.data(), PX_USER_INFO_SIZE);
    });
}

PX_EXPORT int32_t px_update_user_data(int32_t handle, const void* userInfo, const char* password)
{
    return Guard([&] {
        const std::string path = KeyFilePath(handle);
        Require(userInfo != nullptr && password != nullptr);
        TKeyFile file = TKeyFile::LoadKeyPair(path);
        // The current password must open the seal; a wrong one fails with PX_WRONG_PASSWORD and
        // nothing is written.
        TUnsealedKey unsealed = Unseal(file, password, PX_WRONG_PASSWORD);
        // The block is authenticated with the sealed key, so the key is
        // sealed again, under the same derived key with a fresh nonce.
        file.UserInfo.assign(static_cast<const char*>(userInfo), TKeyFile::UserInfoSize);
        TPrivateKeySeal::Seal(file, *unsealed.SealingKey, *unsealed.Clear);
        file.Save(path);
    });
}

PX_EXPORT int32_t px_put_certificate(int32_t handle, const void* certificate)
{
    return Guard([&] {
        const std::string path = KeyFilePath(handle);
        Require(certificate != nullptr);
        TKeyFile file = TKeyFile::LoadKeyPair(path);
        const std::string bytes(static_cast<const char*>(certificate), TKeyFile::CertificateSize);
        if (bytes.compare(0, 4, CertificateMagic, 4) != 0 || bytes[4] != 1 || bytes[5] != 0)
            throw EKitFailure(PX_E_CERTIFICATE_DAMAGED);
        // Bytes 32 to 63 must equal the SHA-256 of the file's 140-byte public key block.
        if (bytes.compare(CertificateKeyDigestOffset, 32, Sha256(file.PublicKey)) != 0)
            throw EKitFailure(PX_E_CERTIFICATE_OTHER_KEY);
        // No password and no resealing are needed: AdditionalData leaves out the certificate's
        // range, so the existing seal stays valid.
        file.HasCertificate = true;
        file.Certificate = bytes;
        file.Save(path);
    });
}

PX_EXPORT int32_t px_get_public_key(int32_t handle, void* publicKey)
{
    return Guard([&] {
        const TKeyFile file = TKeyFile::LoadKeyPair(KeyFilePath(handle));
        Require(publicKey != nullptr);
        std::memcpy(publicKey, file.PublicKey.data(), PX_PUBLIC_KEY_SIZE);
    });
}

PX_EXPORT int32_t px_change_password(int32_t handle, const char* current, const char* replacement)
{
    return Guard([&] {
        const std::string path = KeyFilePath(handle);
        Require(current != nullptr && replacement != nullptr);
        TKeyFile file = TKeyFile::LoadKeyPair(path);
        TUnsealedKey unsealed = Unseal(file, current, PX_WRONG_PASSWORD);
        // The salt is renewed before DeriveKey sees the file, as in px_generate.
        TPrivateKeySeal::NewSalt(file);
        TPrivateKeySeal::Seal(file, *TPrivateKeySeal::DeriveKey(replacement, file), *unsealed.Clear);
        file.Save(path);
    });
}

// The kit has no tunable parameters; the client's one call (parameter 6,
// value 0) is accepted and changes nothing.
PX_EXPORT int32_t px_change_def_int_param(int32_t handle, int32_t parameter, int32_t value)
{
    return Guard([&] {
        // Find is called only to refuse an unknown handle; its result is dropped.
        TKitState::Instance().Find(handle);
        Require(parameter == QuietParameter && value == 0);
    });
}

PX_EXPORT int32_t px_sign(int32_t handle, const void* digest, int32_t digestLength, void* signature,
                          const char* password, int32_t flags)
{
    return Guard([&] {
        const std::string path = KeyFilePath(handle);
        Require(digest != nullptr && digestLength == PX_DIGEST_SIZE && signature != nullptr &&
                password != nullptr && flags == SignFlags);
        const TKeyFile file = TKeyFile::LoadKeyPair(path);
        // A wrong password here reports PX_E_SIGN_WRONG_PASSWORD, not the PX_WRONG_PASSWORD of the
        // other exports.
        TUnsealedKey unsealed = Unseal(file, password, PX_E_SIGN_WRONG_PASSWORD);
        const std::string made =
            unsealed.Key.SignDigest(static_cast<const unsigned char*>(digest), PX_DIGEST_SIZE);
        std::memcpy(signature, made.data(), PX_SIGNATURE_SIZE);
    });
}

PX_EXPORT int32_t px_get_hash_alg_details(int32_t handle, int32_t algorithm, void* details)
{
    return Guard([&] {
        TKitState::Instance().Find(handle);
        if (algorithm != HashAlgorithm)
            throw EKitFailure(PX_E_UNKNOWN_ALGORITHM);
        Require(details != nullptr);
        int32_t size = 0;
        // The details block starts with the caller's own size of it, which must be at least 12.
        // Bytes 4 to 7 then get the digest size, 16, and bytes 8 to 11 the context size, 32; the
        // size field itself is left as it is.
        std::memcpy(&size, details, sizeof size);
        Require(size >= 12);
        const int32_t digestSize = TKitState::DigestSize;
        const int32_t contextSize = TKitState::DigestContextSize;
        std::memcpy(static_cast<char*>(details) + 4, &digestSize, sizeof digestSize);
        std::memcpy(static_cast<char*>(details) + 8, &contextSize, sizeof contextSize);
    });
}

PX_EXPORT int32_t px_init_hash(int32_t handle, int32_t algorithm, void* context)
{
    return Guard([&] {
        // The algorithm is checked before the handle, so an unknown algorithm on a bad handle
        // reports PX_E_UNKNOWN_ALGORITHM.
        if (algorithm != HashAlgorithm)
            throw EKitFailure(PX_E_UNKNOWN_ALGORITHM);
        TKitState::Instance().BeginDigest(handle, context);
    });
}

PX_EXPORT int32_t px_cont_hash(void* context, const void* data, int32_t length)
{
    return Guard([&] {
        // A negative length, or null data with a positive length, fails before the context is
        // looked at.
        Require(length >= 0 && (data != nullptr || length == 0));
        TKitState::Instance().ContinueDigest(context, data, static_cast<size_t>(length));
    });
}

PX_EXPORT int32_t px_end_hash(void* context, void* digest)
{
    // Whatever goes wrong, the caller gets a defined (all-zero) digest and
    // the context's slot is given back.
    unsigned char made[PX_DIGEST_SIZE] = {};
    const int32_t result = Guard([&] {
        TKitState::Instance().EndDigest(context, made);
        // Checked after EndDigest, so the slot is given back and the context zeroed even when
        // digest is null.
        Require(digest != nullptr);
    });
    // Copied whether or not the call succeeded, so a failure leaves all-zero bytes.
    if (digest != nullptr)
        std::memcpy(digest, made, PX_DIGEST_SIZE);
    return result;
}

// The definitions must keep the types that the client looks them up as.
static_assert(std::is_same_v<decltype(&px_on), px_on_fn>);
static_assert(std::is_same_v<decltype(&px_off), px_off_fn>);
static_assert(std::is_same_v<decltype(&px_format), px_format_fn>);
static_assert(std::is_same_v<decltype(&px_generate), px_generate_fn>);
static_assert(std::is_same_v<decltype(&px_get_user_data), px_get_user_data_fn>);
static_assert(std::is_same_v<decltype(&px_update_user_data), px_update_user_data_fn>);
static_assert(std::is_same_v<decltype(&px_put_certificate), px_put_certificate_fn>);
static_assert(std::is_same_v<decltype(&px_get_public_key), px_get_public_key_fn>);
static_assert(std::is_same_v<decltype(&px_change_password), px_change_password_fn>);
static_assert(std::is_same_v<decltype(&px_change_def_int_param), px_change_def_int_param_fn>);
static_assert(std::is_same_v<decltype(&px_sign), px_sign_fn>);
static_assert(std::is_same_v<decltype(&px_get_hash_alg_details), px_get_hash_alg_details_fn>);
static_assert(std::is_same_v<decltype(&px_init_hash), px_init_hash_fn>);
static_assert(std::is_same_v<decltype(&px_cont_hash), px_cont_hash_fn>);
static_assert(std::is_same_v<decltype(&px_end_hash), px_end_hash_fn>);
