// A sealed key file from outside through the kit: its parse, the unsealing
// with the password, and the calls that follow it (reading the blocks,
// signing, a new user block, the certificate, a password change). The first
// byte of the input says what the rest is:
//   0  the whole key file;
//   1  a key file without its trailing checksum, which is made right, so
//      that the fuzzer reaches what lies behind it;
//   2  a private key (PKCS #8 DER), sealed here under the password with one
//      PBKDF2 iteration and its own public key block.
// Whatever the input: a call that fails leaves the file as it was, nothing
// but the key file itself is ever written, the kit signs only with a key
// that the documented recipe opens as one key pair of the file's public key
// (and its signature checks against that key), and a file the kit wrote
// opens again.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include <openssl/evp.h>

#include "FuzzFixture.h"
#include "KitResult.h"
#include "PxKit.h"
#include "RepeatableStart.h"
#include "TestAuthority.h"

// The kit's exports, compiled into this target with its instrumentation.
extern "C" {
std::remove_pointer_t<px_on_fn> px_on;
std::remove_pointer_t<px_off_fn> px_off;
std::remove_pointer_t<px_get_user_data_fn> px_get_user_data;
std::remove_pointer_t<px_update_user_data_fn> px_update_user_data;
std::remove_pointer_t<px_put_certificate_fn> px_put_certificate;
std::remove_pointer_t<px_get_public_key_fn> px_get_public_key;
std::remove_pointer_t<px_change_password_fn> px_change_password;
std::remove_pointer_t<px_sign_fn> px_sign;
}

namespace {

// Costs time and nothing more: the count's own range check is the kit
// tests' business.
constexpr uint32_t MostIterations = 16;

std::string Sha256(const std::string& data)
{
    unsigned char out[32];
    unsigned int length = 0;
    Check(EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) == 1);
    return std::string(reinterpret_cast<char*>(out), 32);
}

uint32_t U32At(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// ownBlock tells whether the key's own public key block went in.
std::string Sealed(const std::string& privateKey, bool& ownBlock)
{
    TKeyFileParts parts;
    parts.PrivateKeyDer = privateKey;
    ownBlock = true;
    try {
        parts.PublicKeyBlock = PublicKeyBlockOf(privateKey);
    } catch (const std::exception&) {
        ownBlock = false;
        parts.PublicKeyBlock = std::string("PXPK\x01\x00\x00\x04", 8) + std::string(132, '\x01');
    }
    parts.Notice = "Aviso.";
    try {
        return SealKeyFile(parts, FixturePassword);
    } catch (const std::exception&) {
        ownBlock = false;
        return "";
    }
}

struct TConnection {
    explicit TConnection(const std::string& path) { Check(px_on(&Handle, PX_MODE_KEY_FILE, path.c_str()) == PX_OK); }
    ~TConnection() { Check(px_off(Handle) == PX_OK); }
    int32_t Handle = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TScratch scratch;
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes;
    bool sealedHere = false;
    switch (data[0] % 3) {
    case 0: bytes = rest; break;
    case 1: bytes = rest + Sha256(rest); break;
    default: bytes = Sealed(rest, sealedHere); break;
    }
    if (bytes.size() >= 452 && U32At(bytes, 448) > MostIterations)
        return 0;

    scratch.Reset();
    const std::string path = scratch.Program + "k.PRI";
    WriteFile(path, bytes);
    const auto outside = Snapshot(scratch.Outside);
    const auto beside = Snapshot(scratch.Program);
    // Nothing but the key file itself changes, and no temporary file stays.
    auto checkElsewhere = [&] {
        Check(Snapshot(scratch.Outside) == outside);
        auto now = Snapshot(scratch.Program);
        Check(now.erase(path) == 1);
        auto before = beside;
        before.erase(path);
        Check(now == before);
    };
    auto checkUnchanged = [&](const std::string& was) {
        checkElsewhere();
        Check(ReadWhole(path) == was);
    };
    // A call that fails changes nothing.
    auto checkRefused = [&](int32_t result, const std::string& was) {
        checkElsewhere();
        if (result != PX_OK)
            Check(ReadWhole(path) == was);
    };

    TConnection connection(path);
    const int32_t handle = connection.Handle;
    std::string userInfo(PX_USER_INFO_SIZE, '\0');
    std::string publicKey(PX_PUBLIC_KEY_SIZE, '\0');
    const int32_t read = px_get_user_data(handle, userInfo.data());
    Check(px_get_public_key(handle, publicKey.data()) == read);
    checkUnchanged(bytes);
    if (read != PX_OK)
        return 0;

    const std::string digest(PX_DIGEST_SIZE, '\x5A');
    std::string signature(PX_SIGNATURE_SIZE, '\0');
    const int32_t signing = px_sign(handle, digest.data(), PX_DIGEST_SIZE, signature.data(), FixturePassword, 1);
    checkUnchanged(bytes);
    // The key that signs is the file's own and one key pair, as the
    // documented recipe opens it; and a sound key sealed here signs.
    if (signing == PX_OK) {
        Check(SignatureValid(publicKey, digest, signature));
        const std::string opened = OpenKeyFile(bytes, FixturePassword);
        Check(IsOneKeyPair(opened) && PublicKeyBlockOf(opened) == publicKey);
    }
    if (sealedHere && rest.size() <= 4096 && IsOneKeyPair(rest))
        Check(signing == PX_OK);
    Check(px_sign(handle, digest.data(), PX_DIGEST_SIZE, signature.data(), "OUTRA", 1) != PX_OK);
    checkUnchanged(bytes);
    Check(px_change_password(handle, "OUTRA", "NOVA") != PX_OK);
    checkUnchanged(bytes);

    std::string newInfo = userInfo;
    newInfo.replace(0, 26, "AC112223330001810000000001");
    const int32_t update = px_update_user_data(handle, newInfo.data(), FixturePassword);
    checkRefused(update, bytes);
    Check((update == PX_OK) == (signing == PX_OK));
    std::string current = ReadWhole(path);
    if (update == PX_OK) {
        std::string block(PX_USER_INFO_SIZE, '\0');
        std::string key(PX_PUBLIC_KEY_SIZE, '\0');
        Check(px_get_user_data(handle, block.data()) == PX_OK && block == newInfo);
        Check(px_get_public_key(handle, key.data()) == PX_OK && key == publicKey);
        Check(px_sign(handle, digest.data(), PX_DIGEST_SIZE, signature.data(), FixturePassword, 1) == PX_OK);
        Check(SignatureValid(publicKey, digest, signature));
    }

    const std::string certificate = IssueCertificate(publicKey, std::string(26, 'A'));
    const int32_t put = px_put_certificate(handle, certificate.data());
    checkRefused(put, current);
    current = ReadWhole(path);
    if (put == PX_OK) {
        Check(current.size() > 444 && current.compare(252, 192, certificate) == 0);
        std::string key(PX_PUBLIC_KEY_SIZE, '\0');
        Check(px_get_public_key(handle, key.data()) == PX_OK && key == publicKey);
    }
    std::string other = certificate;
    other[40] ^= 1;  // the key digest: a certificate for another key
    checkRefused(px_put_certificate(handle, other.data()), current);
    return 0;
}
