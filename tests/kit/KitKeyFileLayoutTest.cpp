// The key file on disk against its documented layout: it opens with nothing
// but the documented recipe, and damage or deliberate changes to any part of
// it fail cleanly instead of crashing or being taken for a key.
#include "KitFixture.h"
#include "TestAuthority.h"
#include "TestKeyFile.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

// The notice begins right after the fixed header. Its length sits at 480 and the sealed key's
// length at 484.
constexpr size_t NoticeAt = 488;

// U32At reads four bytes as little-endian: 10 27 00 00 gives 0x2710, which is 10000.
uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string Sha256(const std::string& data)
{
    unsigned char full[32];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), full, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(full), 32);
}

// The file with its trailing checksum made right again, as someone who
// changes a file on purpose would do.
std::string Rechecksummed(std::string bytes)
{
    // The last 32 bytes are dropped and replaced with the SHA-256 of everything before them. The
    // file must be at least 32 bytes long.
    bytes.resize(bytes.size() - 32);
    return bytes + Sha256(bytes);
}

struct TRegion {
    const char* name;
    size_t offset;  // from the start, or from the notice for the sealed parts
};

}  // namespace

class KitKeyFileLayout : public TKitTest {
protected:
    void SetUp() override
    {
        // The key file is made and a connection to it stays open while each test rewrites the file
        // underneath it.
        TKitTest::SetUp();
        FPath = MakeKeyFile("k.PRI");
        FHandle = Connect(FPath);
        FOriginal = ReadBytes(FPath);
        FNoticeSize = U32At(FOriginal, 480);
        FSealedSize = U32At(FOriginal, 484);
        // The file is the header up to 488, the notice, the sealed key, a 16-byte tag and a
        // 32-byte checksum, with nothing left over.
        ASSERT_EQ(FOriginal.size(), NoticeAt + FNoticeSize + FSealedSize + 16 + 32);
    }

    size_t SealedAt() const { return NoticeAt + FNoticeSize; }
    size_t TagAt() const { return SealedAt() + FSealedSize; }
    size_t ChecksumAt() const { return TagAt() + 16; }

    std::vector<TRegion> Regions() const
    {
        // Each offset is one byte inside its field, away from the field's start where possible, so
        // a flip lands inside the field and not on a boundary.
        return {{"magic", 1},           {"version", 4},          {"content", 6},
                {"user block", 40},     {"public key", 150},     {"certificate flag", 248},
                {"certificate", 300},   {"kdf", 444},            {"cipher", 446},
                {"iterations", 450},    {"salt", 460},           {"nonce", 470},
                {"notice length", 480}, {"sealed length", 485},  {"notice", NoticeAt + 3},
                {"sealed key", SealedAt() + 10}, {"tag", TagAt() + 5}, {"checksum", ChecksumAt() + 7}};
    }

    // Every operation that reads the file, each expected to give `expected`
    // (or, where expected is 0, any failure); none may change the file.
    void ExpectEveryOperationFails(const std::string& bytes, int32_t expected)
    {
        // The new bytes are written under the already open connection, so each operation must read
        // the file afresh.
        WriteBytes(FPath, bytes);
        std::string buffer(512, '\0');
        const std::string digest(PX_DIGEST_SIZE, '\x11');
        // The certificate is issued for the original public key block, bytes 108 to 247, so
        // put_certificate could fail only because of the file.
        const std::string certificate = IssueCertificate(FOriginal.substr(108, 140), std::string(26, 'A'));
        // All six operations run before any result is checked; each one reads the file.
        const int32_t results[] = {
            kit.get_user_data(FHandle, buffer.data()),
            kit.get_public_key(FHandle, buffer.data()),
            kit.update_user_data(FHandle, SampleUserInfo().data(), Password),
            kit.put_certificate(FHandle, certificate.data()),
            kit.change_password(FHandle, Password, OtherPassword),
            kit.sign(FHandle, digest.data(), PX_DIGEST_SIZE, buffer.data(), Password, 1),
        };
        for (int32_t r : results) {
            if (expected == 0)
                EXPECT_NE(r, PX_OK);
            else
                EXPECT_EQ(r, expected);
        }
        // The file is compared after all six calls, so a write by any of them fails the test.
        EXPECT_EQ(ReadBytes(FPath), bytes) << "a failed operation changed the file";
    }

    std::string FPath;
    int32_t FHandle = -1;
    std::string FOriginal;
    uint32_t FNoticeSize = 0;
    uint32_t FSealedSize = 0;
};

TEST_F(KitKeyFileLayout, OpensWithTheDocumentedRecipeAlone)
{
    const std::string& f = FOriginal;
    // The first eight bytes are the magic, then version 1 and content 1 as 16-bit little-endian
    // values. A formatted file has content 0.
    EXPECT_EQ(f.substr(0, 8), std::string("PXKF\x01\x00\x01\x00", 8));
    EXPECT_EQ(f.substr(8, 100), SampleUserInfo());
    // The public key block is bytes 108 to 247, 140 bytes.
    EXPECT_EQ(f.substr(108, 140), PublicKey(FHandle));
    // Bytes 248 to 443 are the certificate area: a flag, reserved bytes, and a 192-byte
    // certificate from 252. With no certificate, all of it is zero.
    EXPECT_EQ(f.substr(248, 196), std::string(196, '\0'));
    // Bytes 444 and 446 are the key-derivation and cipher identifiers, each 1.
    EXPECT_EQ(f.substr(444, 4), std::string("\x01\x00\x01\x00", 4));
    EXPECT_EQ(f.substr(NoticeAt, FNoticeSize), Notice);
    // The checksum is the SHA-256 of every byte before it.
    EXPECT_EQ(f.substr(ChecksumAt()), Sha256(f.substr(0, ChecksumAt())));
    const uint32_t iterations = U32At(f, 448);
    EXPECT_GE(iterations, 100000u);

    unsigned char key[32];
    // The key is PBKDF2-HMAC-SHA256 of the password, with the 16-byte salt at 452 and the
    // iteration count read from 448, giving 32 bytes.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(Password, static_cast<int>(std::strlen(Password)),
                                reinterpret_cast<const unsigned char*>(f.data() + 452), 16,
                                static_cast<int>(iterations), EVP_sha256(), 32, key),
              1);
    // The authenticated data is bytes 0 to 247 plus 444 through the end of the notice. The
    // certificate area is left out, so a certificate can be added without the password.
    const std::string aad = f.substr(0, 248) + f.substr(444, NoticeAt - 444 + FNoticeSize);
    std::string clear(FSealedSize, '\0');
    std::string tag = f.substr(TagAt(), 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The GCM nonce begins at 468, right after the salt, and the default GCM nonce length is used.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key,
                       reinterpret_cast<const unsigned char*>(f.data() + 468));
    // Additional data is passed with a null output buffer; it is authenticated but not decrypted.
    EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                      static_cast<int>(aad.size()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(clear.data()), &n,
                      reinterpret_cast<const unsigned char*>(f.data() + SealedAt()),
                      static_cast<int>(FSealedSize));
    // The tag must be set before the final call. EVP_DecryptFinal_ex returns 1 only if the tag
    // matches.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const int opened = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(clear.data()) + n, &n);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(opened, 1) << "the documented recipe does not open the key";

    EVP_PKEY* pkey = nullptr;
    // The clear text is decoded as a DER PrivateKeyInfo holding an RSA key pair.
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&pkey, "DER", "PrivateKeyInfo", "RSA",
                                                              EVP_PKEY_KEYPAIR, nullptr, nullptr);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(clear.data());
    size_t length = clear.size();
    EXPECT_EQ(OSSL_DECODER_from_data(decoder, &data, &length), 1);
    OSSL_DECODER_CTX_free(decoder);
    ASSERT_NE(pkey, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(pkey), 1024);
    BIGNUM* modulus = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &modulus);
    unsigned char bytes[128];
    BN_bn2binpad(modulus, bytes, 128);
    // The modulus must equal bytes 116 to 243, the 128 bytes that follow the first 8 bytes of the
    // public key block.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 128), f.substr(108 + 8, 128));
    BN_free(modulus);
    EVP_PKEY_free(pkey);
}

TEST_F(KitKeyFileLayout, DamageAnywhereIsRefusedAsADamagedFile)
{
    for (const TRegion& region : Regions()) {
        SCOPED_TRACE(region.name);
        std::string bytes = FOriginal;
        // Flipping one bit leaves the old checksum in place, so every one of these is a damaged
        // file.
        bytes[region.offset] ^= 0x20;
        ExpectEveryOperationFails(bytes, PX_E_FILE_DAMAGED);
    }
    // The cuts land at the empty file, inside the header, at field boundaries, at the notice
    // start, one byte short of the tag's end, and one byte short of the whole file.
    for (size_t length : {size_t{0}, size_t{7}, size_t{39}, size_t{40}, size_t{300}, NoticeAt,
                          FOriginal.size() - 33, FOriginal.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(length));
        ExpectEveryOperationFails(FOriginal.substr(0, length), PX_E_FILE_DAMAGED);
    }
    ExpectEveryOperationFails(FOriginal + '\0', PX_E_FILE_DAMAGED);
    // 100000 bytes of junk test that an oversized file fails cleanly.
    ExpectEveryOperationFails(std::string(100000, 'x'), PX_E_FILE_DAMAGED);
}

TEST_F(KitKeyFileLayout, DeliberateChangesToTheAuthenticatedPartsDoNotPassThePassword)
{
    // Each flipped byte is authenticated by the seal. With the checksum made right, the layout
    // checks pass and only the seal fails, and that failure reports as a wrong password. Flipping
    // the low bit at 448 keeps the iteration count in range.
    const std::vector<TRegion> authenticated = {
        {"user block", 40}, {"public key", 150}, {"iterations", 448}, {"salt", 460},
        {"nonce", 470}, {"notice", NoticeAt + 3}, {"sealed key", SealedAt() + 10}, {"tag", TagAt() + 5}};
    for (const TRegion& region : authenticated) {
        SCOPED_TRACE(region.name);
        std::string bytes = FOriginal;
        bytes[region.offset] ^= 0x01;
        WriteBytes(FPath, Rechecksummed(bytes));
        const std::string changed = ReadBytes(FPath);
        std::string buffer(PX_SIGNATURE_SIZE, '\0');
        EXPECT_EQ(kit.change_password(FHandle, Password, OtherPassword), PX_WRONG_PASSWORD);
        EXPECT_EQ(kit.update_user_data(FHandle, SampleUserInfo().data(), Password), PX_WRONG_PASSWORD);
        // Signing only has to fail; the buffer serves as both the 16-byte digest and the signature
        // output.
        const int32_t signing = kit.sign(FHandle, buffer.data(), 16, buffer.data(), Password, 1);
        EXPECT_NE(signing, PX_OK);
        // None of the three calls may write to the file.
        EXPECT_EQ(ReadBytes(FPath), changed);
    }
}

TEST_F(KitKeyFileLayout, FieldsOutsideTheirRangeAreRefusedBeforeAnyKeyIsDerived)
{
    // Checked with the checksum made right, so the layout checks themselves
    // are what refuses; a huge iteration count must not make the kit spin.
    struct TChange {
        const char* name;
        size_t offset;
        std::string bytes;
    };
    // Each change puts one field outside what the kit accepts while the checksum stays right. The
    // iteration count 0xFFFFFFFF would take very long if the kit derived a key from it.
    const std::vector<TChange> changes = {
        {"iterations too high", 448, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"no iterations", 448, std::string(4, '\0')},
        {"unknown kdf", 444, std::string("\x02\x00", 2)},
        {"unknown cipher", 446, std::string("\x02\x00", 2)},
        {"certificate flag 2", 248, std::string("\x02\x00", 2)},
        {"reserved bytes", 250, std::string("\x01\x00", 2)},
        {"certificate bytes without the flag", 260, "X"},
        {"notice longer than the file", 480, std::string("\x00\x01\x00\x00", 4)},
        {"no sealed key", 484, std::string(4, '\0')},
        {"sealed key beyond the limit", 484, std::string("\x00\x00\x01\x00", 4)},
        {"version 2", 4, std::string("\x02\x00", 2)},
        {"unknown content", 6, std::string("\x07\x00", 2)},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.name);
        std::string bytes = FOriginal;
        // replace overwrites in place, so the file keeps its length except where the change itself
        // rewrites a length field.
        bytes.replace(change.offset, change.bytes.size(), change.bytes);
        ExpectEveryOperationFails(Rechecksummed(bytes), PX_E_FILE_DAMAGED);
    }
}

TEST_F(KitKeyFileLayout, TheCertificateIsNotSealedAndVouchesForItself)
{
    // The certificate goes in without the password, so the seal cannot cover
    // it; what ties it to the key is the key digest inside it, and the
    // authority's signature over that.
    const std::string certificate = IssueCertificate(FOriginal.substr(108, 140), std::string(26, 'B'));
    ASSERT_EQ(kit.put_certificate(FHandle, certificate.data()), PX_OK);
    std::string bytes = ReadBytes(FPath);
    // After put_certificate, the flag at 248 is 1 and the certificate fills bytes 252 to 443.
    EXPECT_EQ(bytes.substr(248, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(252, 192), certificate);
    // One byte inside the stored certificate is flipped and the checksum is redone. Signing still
    // succeeds because the seal does not cover the certificate, but the certificate no longer
    // verifies against the authority.
    bytes[300] ^= 0x01;
    WriteBytes(FPath, Rechecksummed(bytes));
    std::string buffer(PX_SIGNATURE_SIZE, '\0');
    EXPECT_EQ(kit.sign(FHandle, buffer.data(), 16, buffer.data(), Password, 1), PX_OK);
    EXPECT_FALSE(CertificateSignatureValid(ReadBytes(FPath).substr(252, 192)));
}

TEST_F(KitKeyFileLayout, AFormattedFileIsAHeaderAndItsChecksum)
{
    // Formatting the open file rewrites it as an 8-byte header with content 0, followed by the
    // SHA-256 of that header.
    ASSERT_EQ(kit.format(FHandle), PX_OK);
    const std::string bytes = ReadBytes(FPath);
    EXPECT_EQ(bytes, std::string("PXKF\x01\x00\x00\x00", 8) + Sha256(std::string("PXKF\x01\x00\x00\x00", 8)));
    // A formatted file has no key pair, and every operation must say so.
    ExpectEveryOperationFails(bytes, PX_E_NO_KEY_PAIR);
    std::string damaged = bytes;
    // Content 2 is not a known value, so even with a correct checksum the file is damaged.
    damaged[6] = 2;
    ExpectEveryOperationFails(Rechecksummed(damaged), PX_E_FILE_DAMAGED);
}

// The private key itself is checked when it is unsealed: a key whose
// numbers do not make one key pair is damaged, whichever operation opens it,
// and nothing is written back. The files are sealed by the documented
// recipe with one PBKDF2 iteration, around keys the kit would never seal.
TEST_F(KitKeyFileLayout, APrivateKeyThatIsNotOneKeyPairIsRefusedAsDamaged)
{
    // A fresh key pair is made, and the public key block comes from it. Every case below is sealed
    // with this block.
    const std::string der = NewPrivateKeyDer();
    const std::string block = PublicKeyBlockOf(der);
    struct TCase {
        const char* Name;
        std::string PrivateKey;
        int32_t Expected;
    };
    const TCase cases[] = {
        {"the key pair itself", der, PX_OK},
        {"a wrong CRT coefficient", WithWrongCoefficient(der), PX_E_KEY_DAMAGED},
        {"another key pair's private key", NewPrivateKeyDer(), PX_E_KEY_DAMAGED},
    };
    // The wrong coefficient leaves the public key unchanged, so only a check of the private
    // numbers can catch it.
    ASSERT_EQ(PublicKeyBlockOf(cases[1].PrivateKey), block) << "the damaged key keeps its public key";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TKeyFileParts parts;
        parts.PrivateKeyDer = c.PrivateKey;
        parts.PublicKeyBlock = block;
        parts.UserInfo = SampleUserInfo();
        parts.Notice = Notice;
        const std::string bytes = SealKeyFile(parts, Password);
        const std::string digest(PX_DIGEST_SIZE, '\x5A');
        std::string signature(PX_SIGNATURE_SIZE, '\0');

        // Each operation starts from the same sealed bytes. Those bytes are written again before
        // change_password, since a successful update changes the file.
        WriteBytes(FPath, bytes);
        EXPECT_EQ(kit.sign(FHandle, digest.data(), PX_DIGEST_SIZE, signature.data(), Password, 1), c.Expected);
        if (c.Expected == PX_OK) {
            EXPECT_TRUE(SignatureValid(block, digest, signature));
        }
        // A successful update rewrites the file; a damaged key must leave it exactly as it was.
        EXPECT_EQ(kit.update_user_data(FHandle, SampleUserInfo("OUTRA LTDA").data(), Password), c.Expected);
        if (c.Expected != PX_OK) {
            EXPECT_EQ(ReadBytes(FPath), bytes) << "a damaged key was written back";
        }
        WriteBytes(FPath, bytes);
        // The password change must be refused with the same result, and nothing may be sealed
        // again.
        EXPECT_EQ(kit.change_password(FHandle, Password, OtherPassword), c.Expected);
        if (c.Expected != PX_OK) {
            EXPECT_EQ(ReadBytes(FPath), bytes) << "a damaged key was sealed again";
        }
    }
}
