/*
 * Builds and opens key files by the documented layout. SealKeyFile writes a 488-byte fixed header
 * (magic, user info, public key block, a zeroed certificate area, the algorithm fields, iteration
 * count, salt, nonce and two sizes), then the notice, the AES-256-GCM ciphertext of a PKCS #8 DER
 * private key, the 16-byte tag and a SHA-256 of everything before. The cipher key comes from the
 * password by PBKDF2-HMAC-SHA256 with the caller's iteration count. OpenKeyFile reads the same
 * fixed offsets back, and the DER helpers make, damage, measure and check the private keys that go
 * inside.
 */
#include "TestKeyFile.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "OpenSslHandles.h"

// Written from the documented layout on purpose, not from the kit's code, so
// that the kit opening these files also checks it against its document.
namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("test key file: ") + what);
}

void Check(int ok, const char* what)
{
    if (ok != 1)
        Fail(what);
}

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* Bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

// Little-endian: 1024 gives 0x00 then 0x04.
void PutU16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Random(size_t size)
{
    std::string out(size, '\0');
    Check(RAND_bytes(Bytes(out), static_cast<int>(size)), "no random bytes");
    return out;
}

std::string Sha256(const std::string& data)
{
    std::string out(32, '\0');
    unsigned int length = 0;
    Check(EVP_Digest(data.data(), data.size(), Bytes(out), &length, EVP_sha256(), nullptr), "no digest");
    return out;
}

// Little-endian, built from the byte at at+3 down to at: bytes 10 27 00 00 give 10000.
uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

// The key, with what is left of the bytes after it; null when they hold none.
PKey TryDecode(const std::string& der, size_t& left)
{
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "PrivateKeyInfo", "RSA",
                                                              EVP_PKEY_KEYPAIR, nullptr, nullptr);
    if (decoder == nullptr)
        Fail("no decoder");
    const unsigned char* data = Bytes(der);
    left = der.size();
    // OSSL_DECODER_from_data advances data and lowers left by what it consumed, so left ends as
    // the count of trailing bytes, which IsOneKeyPair needs to be zero.
    const int decoded = OSSL_DECODER_from_data(decoder, &data, &left);
    OSSL_DECODER_CTX_free(decoder);
    if (decoded != 1) {
        // Freed in case the decoder set it before failing; EVP_PKEY_free accepts null.
        EVP_PKEY_free(key);
        return nullptr;
    }
    return PKey(key);
}

PKey Decode(const std::string& der)
{
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "PrivateKeyInfo", "RSA",
                                                              EVP_PKEY_KEYPAIR, nullptr, nullptr);
    if (decoder == nullptr)
        Fail("no decoder");
    const unsigned char* data = Bytes(der);
    size_t length = der.size();
    const int decoded = OSSL_DECODER_from_data(decoder, &data, &length);
    OSSL_DECODER_CTX_free(decoder);
    // Unlike TryDecode, this accepts bytes trailing after the key; only a failed or empty decode
    // throws.
    if (decoded != 1 || key == nullptr)
        Fail("not an RSA private key");
    return PKey(key);
}

std::string Encode(EVP_PKEY* key)
{
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr);
    if (encoder == nullptr)
        Fail("no encoder");
    unsigned char* data = nullptr;
    size_t length = 0;
    const int encoded = OSSL_ENCODER_to_data(encoder, &data, &length);
    OSSL_ENCODER_CTX_free(encoder);
    if (encoded != 1)
        Fail("cannot encode the key");
    std::string der(reinterpret_cast<char*>(data), length);
    // The DER buffer is wiped before it is freed; the returned copy is not.
    OPENSSL_clear_free(data, length);
    return der;
}

Bignum Number(EVP_PKEY* key, const char* name)
{
    BIGNUM* n = nullptr;
    // The parameter name doubles as the error text.
    Check(EVP_PKEY_get_bn_param(key, name, &n), name);
    return Bignum(n);
}

}  // namespace

std::string NewPrivateKeyDer()
{
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
    if (!key)
        Fail("cannot make a key pair");
    return Encode(key.get());
}

std::string WithWrongCoefficient(const std::string& privateKeyDer)
{
    const PKey key = Decode(privateKeyDer);
    const char* const names[] = {
        OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
        OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
        OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
    };
    ParamBld builder(OSSL_PARAM_BLD_new());
    // Each BIGNUM is kept here because OSSL_PARAM_BLD_push_BN stores only a reference, and the
    // number must live until OSSL_PARAM_BLD_to_param reads it.
    std::vector<Bignum> numbers;
    for (const char* name : names) {
        numbers.push_back(Number(key.get(), name));
        // Only the coefficient changes, after it is read; n and e stay the same, so the public key
        // block does too.
        if (std::strcmp(name, OSSL_PKEY_PARAM_RSA_COEFFICIENT1) == 0)
            Check(BN_add_word(numbers.back().get(), 1), "cannot change the coefficient");
        Check(OSSL_PARAM_BLD_push_BN(builder.get(), name, numbers.back().get()), name);
    }
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* damaged = nullptr;
    Check(EVP_PKEY_fromdata_init(ctx.get()), "fromdata");
    // The damaged key is encoded as built; IsOneKeyPair's pairwise check is what tells it apart.
    Check(EVP_PKEY_fromdata(ctx.get(), &damaged, EVP_PKEY_KEYPAIR, params.get()), "fromdata");
    const PKey owned(damaged);
    return Encode(owned.get());
}

std::string PublicKeyBlockOf(const std::string& privateKeyDer)
{
    const PKey key = Decode(privateKeyDer);
    const Bignum n = Number(key.get(), OSSL_PKEY_PARAM_RSA_N);
    const Bignum e = Number(key.get(), OSSL_PKEY_PARAM_RSA_E);
    std::string block("PXPK", 4);
    PutU16(block, 1);
    PutU16(block, 1024);
    // Pads to 140 with zeros; the numbers are then written into the zeroed space at offsets 8 and
    // 136.
    block.resize(140, '\0');
    // A modulus under 1024 bits is left-padded with zeros and passes; only one that needs more
    // than 128 bytes fails.
    if (BN_bn2binpad(n.get(), Bytes(block) + 8, 128) != 128 || BN_bn2binpad(e.get(), Bytes(block) + 136, 4) != 4)
        Fail("not a 1024-bit key");
    return block;
}

std::string SealKeyFile(const TKeyFileParts& parts, const std::string& password)
{
    // A block that is given is used as it is, even if it belongs to another key, so a test can
    // seal a mismatched pair.
    const std::string publicKey = parts.PublicKeyBlock.empty() ? PublicKeyBlockOf(parts.PrivateKeyDer) : parts.PublicKeyBlock;
    // The header offsets below depend on these exact sizes.
    if (publicKey.size() != 140 || parts.UserInfo.size() != 100)
        Fail("blocks of the wrong size");
    const std::string salt = Random(16);
    const std::string nonce = Random(12);

    // Offsets from the writes below: magic 0, version 4, key pair 6, user info 8, public key block
    // 108, two zero fields 248 and 250, certificate area 252, algorithms 444 and 446, iterations
    // 448, salt 452, nonce 468, notice size 480, sealed size 484, end 488.
    std::string fixed("PXKF", 4);
    PutU16(fixed, 1);  // version
    PutU16(fixed, 1);  // a key pair
    fixed += parts.UserInfo;
    fixed += publicKey;
    PutU16(fixed, 0);  // no certificate
    PutU16(fixed, 0);
    // Zeros in place of a certificate.
    fixed += std::string(192, '\0');
    PutU16(fixed, 1);  // PBKDF2-HMAC-SHA256
    PutU16(fixed, 1);  // AES-256-GCM
    PutU32(fixed, parts.Iterations);
    fixed += salt;
    fixed += nonce;
    PutU32(fixed, static_cast<uint32_t>(parts.Notice.size()));
    PutU32(fixed, static_cast<uint32_t>(parts.PrivateKeyDer.size()));
    // The AAD skips bytes 248 to 444, the two zero fields and the certificate area, so changing
    // those bytes leaves the tag valid; the rest of the header and the notice are authenticated.
    const std::string aad = fixed.substr(0, 248) + fixed.substr(444) + parts.Notice;

    std::string key(32, '\0');
    // The same salt sits at offset 452 in the header, where OpenKeyFile reads it.
    Check(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), Bytes(salt), 16,
                            static_cast<int>(parts.Iterations), EVP_sha256(), 32, Bytes(key)),
          "PBKDF2");
    // GCM adds no padding, so the ciphertext is as long as the DER and EVP_EncryptFinal_ex writes
    // nothing more.
    std::string sealed(parts.PrivateKeyDer.size(), '\0');
    std::string tag(16, '\0');
    CipherCtx cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    Check(EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)), "cipher");
    // A null output buffer feeds the AAD into the tag only; it has to come before the plaintext.
    Check(EVP_EncryptUpdate(cipher.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())), "cipher");
    Check(EVP_EncryptUpdate(cipher.get(), Bytes(sealed), &length, Bytes(parts.PrivateKeyDer),
                            static_cast<int>(parts.PrivateKeyDer.size())),
          "cipher");
    Check(EVP_EncryptFinal_ex(cipher.get(), Bytes(sealed) + length, &length), "cipher");
    Check(EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()), "cipher");
    OPENSSL_cleanse(key.data(), key.size());

    const std::string body = fixed + parts.Notice + sealed + tag;
    // The last 32 bytes are SHA-256 over the header, notice, ciphertext and tag.
    return body + Sha256(body);
}

std::string OpenKeyFile(const std::string& bytes, const std::string& password)
{
    constexpr size_t FixedSize = 488;
    // The 8 bytes compared are the magic, version 1 and key pair 1, in little-endian. The smallest
    // size let through here is 488 + 16 + 32 = 536, and the check below against a zero sealed size
    // raises that to 537.
    if (bytes.size() < FixedSize + 16 + 32 || bytes.compare(0, 8, std::string("PXKF\x01\x00\x01\x00", 8)) != 0)
        return "";
    const uint32_t iterations = U32At(bytes, 448);
    const uint32_t noticeSize = U32At(bytes, 480);
    const uint32_t sealedSize = U32At(bytes, 484);
    // Counts outside these bounds give "" before PBKDF2 runs, so a stored count cannot ask for
    // more than ten million rounds. The size must match exactly: a 600-byte sealed key with no
    // notice needs 488 + 600 + 16 + 32 = 1136 bytes.
    if (iterations == 0 || iterations > 10'000'000 || noticeSize > 65535 || sealedSize == 0 || sealedSize > 4096 ||
        bytes.size() != FixedSize + noticeSize + sealedSize + 16 + 32)
        return "";
    // Rebuilds SealKeyFile's AAD: bytes 0 to 248, then bytes 444 to 488 and the notice that
    // follows them.
    const std::string aad = bytes.substr(0, 248) + bytes.substr(444, FixedSize - 444 + noticeSize);
    const std::string sealed = bytes.substr(FixedSize + noticeSize, sealedSize);
    std::string tag = bytes.substr(FixedSize + noticeSize + sealedSize, 16);

    std::string key(32, '\0');
    // The salt at offset 452, as SealKeyFile writes it.
    Check(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), Bytes(bytes) + 452, 16,
                            static_cast<int>(iterations), EVP_sha256(), 32, Bytes(key)),
          "PBKDF2");
    std::string clear(sealedSize, '\0');
    CipherCtx cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The nonce at offset 468.
    Check(EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(bytes) + 468), "cipher");
    Check(EVP_DecryptUpdate(cipher.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())), "cipher");
    Check(EVP_DecryptUpdate(cipher.get(), Bytes(clear), &length, Bytes(sealed), static_cast<int>(sealed.size())),
          "cipher");
    // The expected tag must be set before the final call, which is where the comparison happens.
    Check(EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()), "cipher");
    // A wrong password or a changed authenticated or sealed byte fails here and gives ""; setup
    // failures above throw instead.
    const bool opened = EVP_DecryptFinal_ex(cipher.get(), Bytes(clear) + length, &length) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    return opened ? clear : "";
}

bool IsOneKeyPair(const std::string& privateKeyDer)
{
    size_t left = 0;
    const PKey key = TryDecode(privateKeyDer, left);
    // left != 0 rejects DER with trailing bytes, and the size check rejects RSA keys of any other
    // size.
    if (!key || left != 0 || EVP_PKEY_get_bits(key.get()) != 1024)
        return false;
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // EVP_PKEY_pairwise_check tests whether the numbers form one consistent pair; decoding alone
    // does not.
    return ctx && EVP_PKEY_pairwise_check(ctx.get()) == 1;
}
