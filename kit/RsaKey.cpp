/*
 * Holds one RSA key as an owned EVP_PKEY and converts it between OpenSSL and the kit's formats.
 * FromPrivateKey accepts only a consistent 1024-bit key pair, so PublicKeyBlock and SignDigest can
 * count on 128-byte numbers. Private key bytes leave OpenSSL only through TSecureBytes, and
 * OpenSSL failures throw EKitFailure.
 */
#include "RsaKey.h"

#include "KitFailure.h"
#include "KitResult.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>

namespace {

// Block layout: the magic at 0, the version and Bits as little-endian 16-bit values at 4 and 6,
// the modulus big-endian in 128 bytes at 8, and the exponent big-endian in 4 bytes at 136, ending
// at 140.
constexpr char BlockMagic[4] = {'P', 'X', 'P', 'K'};
constexpr uint16_t BlockVersion = 1;
constexpr size_t BlockSize = 140;

void Check(int ok)
{
    if (ok != 1)
        throw EKitFailure(PX_E_CRYPTO);
}

// Throws when handed null, so creating a context needs no separate check.
struct TPKeyCtx {
    explicit TPKeyCtx(EVP_PKEY_CTX* ctx) : Ctx(ctx)
    {
        if (Ctx == nullptr)
            throw EKitFailure(PX_E_CRYPTO);
    }
    ~TPKeyCtx() { EVP_PKEY_CTX_free(Ctx); }
    TPKeyCtx(const TPKeyCtx&) = delete;
    TPKeyCtx& operator=(const TPKeyCtx&) = delete;
    EVP_PKEY_CTX* Ctx;
};

// Frees a number that EVP_PKEY_get_bn_param allocated, also when a later step throws.
struct TBignum {
    ~TBignum() { BN_free(N); }
    BIGNUM* N = nullptr;
};

// Little-endian: Bits 1024 (0x0400) appends 0x00, then 0x04.
void PutU16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

}  // namespace

TRsaKey::~TRsaKey()
{
    EVP_PKEY_free(FKey);  // clears the private numbers
}

// The moved-from object is left null, so only one destructor frees the key.
TRsaKey::TRsaKey(TRsaKey&& other) noexcept : FKey(other.FKey)
{
    other.FKey = nullptr;
}

TRsaKey TRsaKey::Generate()
{
    TPKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Check(EVP_PKEY_keygen_init(ctx.Ctx));
    Check(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.Ctx, Bits));
    EVP_PKEY* key = nullptr;
    Check(EVP_PKEY_generate(ctx.Ctx, &key));
    return TRsaKey(key);
}

TRsaKey TRsaKey::FromPrivateKey(const TSecureBytes& clear)
{
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(
        &key, "DER", "PrivateKeyInfo", "RSA", EVP_PKEY_KEYPAIR, nullptr, nullptr);
    if (decoder == nullptr)
        throw EKitFailure(PX_E_CRYPTO);
    const unsigned char* data = clear.Data();
    size_t length = clear.Size();
    const int decoded = OSSL_DECODER_from_data(decoder, &data, &length);
    // The decoder is freed before the result is looked at, so the failure path below frees only
    // the key.
    OSSL_DECODER_CTX_free(decoder);
    if (decoded != 1 || key == nullptr) {
        EVP_PKEY_free(key);
        throw EKitFailure(PX_E_KEY_DAMAGED);
    }
    // Wrapped before the remaining checks so that their throws free the key.
    TRsaKey result(key);
    // length counts bytes the decoder left unread, so trailing data after the DER structure marks
    // the key damaged, as does any size but 1024 bits.
    if (EVP_PKEY_get_bits(key) != Bits || length != 0)
        throw EKitFailure(PX_E_KEY_DAMAGED);
    // The numbers must make one key pair. A wrong CRT coefficient or
    // exponent decodes, matches the public key block and would be sealed
    // again by a password change, to fail only when the key signs. The
    // pairwise check tests them all (p and q prime, n = pq, d, dP, dQ and
    // qInv); OpenSSL's private-key check alone looks only at d's range.
    TPKeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (EVP_PKEY_pairwise_check(check.Ctx) != 1) {
        // Empties the error queue that the failed check filled, so later OpenSSL calls do not find
        // its entries.
        ERR_clear_error();
        throw EKitFailure(PX_E_KEY_DAMAGED);
    }
    return result;
}

std::unique_ptr<TSecureBytes> TRsaKey::PrivateKey() const
{
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(FKey, EVP_PKEY_KEYPAIR, "DER",
                                                              "PrivateKeyInfo", nullptr);
    if (encoder == nullptr)
        throw EKitFailure(PX_E_CRYPTO);
    unsigned char* data = nullptr;
    size_t length = 0;
    const int encoded = OSSL_ENCODER_to_data(encoder, &data, &length);
    OSSL_ENCODER_CTX_free(encoder);
    // The encoder's buffer is cleared and freed on every path, including when the TSecureBytes
    // allocation throws.
    if (encoded != 1 || data == nullptr) {
        OPENSSL_clear_free(data, length);
        throw EKitFailure(PX_E_CRYPTO);
    }
    std::unique_ptr<TSecureBytes> clear;
    try {
        clear = std::make_unique<TSecureBytes>(length);
    } catch (...) {
        OPENSSL_clear_free(data, length);
        throw;
    }
    std::memcpy(clear->Data(), data, length);
    OPENSSL_clear_free(data, length);
    return clear;
}

std::string TRsaKey::PublicKeyBlock() const
{
    TBignum n, e;
    Check(EVP_PKEY_get_bn_param(FKey, OSSL_PKEY_PARAM_RSA_N, &n.N));
    Check(EVP_PKEY_get_bn_param(FKey, OSSL_PKEY_PARAM_RSA_E, &e.N));
    // The block's fields have fixed widths, so a modulus not exactly 1024 bits or an exponent over
    // 4 bytes is refused; an exponent of 65537, for example, fills bytes 136 to 139 with 00 01 00
    // 01.
    if (BN_num_bits(n.N) != Bits || BN_num_bytes(e.N) > 4)
        throw EKitFailure(PX_E_KEY_DAMAGED);

    std::string block(BlockMagic, sizeof BlockMagic);
    PutU16(block, BlockVersion);
    PutU16(block, Bits);
    block.resize(BlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(block.data());
    if (BN_bn2binpad(n.N, out + 8, ModulusSize) != static_cast<int>(ModulusSize) ||
        BN_bn2binpad(e.N, out + 136, 4) != 4)
        throw EKitFailure(PX_E_CRYPTO);
    return block;
}

std::string TRsaKey::SignDigest(const unsigned char* digest, size_t length) const
{
    TPKeyCtx ctx(EVP_PKEY_CTX_new(FKey, nullptr));
    Check(EVP_PKEY_sign_init(ctx.Ctx));
    // With no message digest set on the context, PKCS #1 padding signs the given bytes directly.
    Check(EVP_PKEY_CTX_set_rsa_padding(ctx.Ctx, RSA_PKCS1_PADDING));
    std::string signature(ModulusSize, '\0');
    // size goes in as the buffer's capacity and comes back as the signature's length, which must
    // be the full 128 bytes.
    size_t size = signature.size();
    Check(EVP_PKEY_sign(ctx.Ctx, reinterpret_cast<unsigned char*>(signature.data()), &size, digest,
                        length));
    if (size != ModulusSize)
        throw EKitFailure(PX_E_CRYPTO);
    return signature;
}
