// The test authority's certificates follow the documented layout, so stock
// tools check them against the authority's key.
#include "KitFixture.h"
#include "TestAuthority.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <stdexcept>

// Reuses TKitTest's setup and adds nothing.
class TestAuthorityCertificate : public TKitTest {};

TEST_F(TestAuthorityCertificate, CarriesTheKeyDigestAndASignatureOpensslChecks)
{
    const int32_t handle = Connect(MakeKeyFile("k.PRI"));
    const std::string publicKey = PublicKey(handle);
    const std::string identifier = "ID0123456789ABCDEFGHIJKLMN";
    const std::string certificate = IssueCertificate(publicKey, identifier);
    // The layout as traced: bytes 0 to 5 are "PXCT", version 1 and a zero byte; 6 to 31 are the
    // 26-character identifier; 32 to 63 are the SHA-256 of the whole public key block; the 128
    // bytes from 64 are the signature.
    ASSERT_EQ(certificate.size(), 192u);
    EXPECT_EQ(certificate.substr(0, 6), std::string("PXCT\x01\x00", 6));
    EXPECT_EQ(certificate.substr(6, 26), identifier);
    unsigned char digest[32];
    // EVP_Digest accepts a null length pointer, and SHA-256 always yields 32 bytes.
    EVP_Digest(publicKey.data(), publicKey.size(), digest, nullptr, EVP_sha256(), nullptr);
    EXPECT_EQ(certificate.substr(32, 32), std::string(reinterpret_cast<char*>(digest), 32));

    WriteBytes(PathOf("authority.pem"), AuthorityPublicKeyPem());
    // openssl dgst hashes the 64-byte body with SHA-256 itself and checks the signature file
    // against it with the authority's key.
    WriteBytes(PathOf("body.bin"), certificate.substr(0, 64));
    WriteBytes(PathOf("signature.bin"), certificate.substr(64));
    const std::string command = "openssl dgst -sha256 -verify " + PathOf("authority.pem") +
                                " -signature " + PathOf("signature.bin") + " " + PathOf("body.bin") +
                                " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(CertificateSignatureValid(certificate));
}

TEST_F(TestAuthorityCertificate, RefusesBlocksAndIdentifiersOfTheWrongSize)
{
    const std::string block(140, '\0');
    // A 139-byte block and identifiers of 25 or 27 characters are each refused with
    // std::invalid_argument.
    EXPECT_THROW(IssueCertificate(block.substr(1), std::string(26, 'A')), std::invalid_argument);
    EXPECT_THROW(IssueCertificate(block, std::string(25, 'A')), std::invalid_argument);
    EXPECT_THROW(IssueCertificate(block, std::string(27, 'A')), std::invalid_argument);
    EXPECT_THROW(PublicKeyPemFromBlock(block), std::invalid_argument);
    // A certificate of zero bytes does not pass the signature check.
    EXPECT_FALSE(CertificateSignatureValid(std::string(192, '\0')));
}
