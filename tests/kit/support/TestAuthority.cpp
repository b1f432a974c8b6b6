/*
 * Plays a certificate authority for tests. A process-wide RSA 1024 key signs 64-byte certificate
 * bodies and checks them again; the key is made on first use or loaded from a PEM file by
 * UseAuthorityKeyFile. Helpers convert between OpenSSL keys and the 140-byte public key block,
 * which holds 8 header bytes, the big-endian modulus at bytes 8 to 136 and the exponent at bytes
 * 136 to 140. IssueCertificate, CertificateSignatureValid and AuthorityPublicKeyPem all go through
 * AuthorityKey, so after UseAuthorityKeyFile swaps the key, certificates issued under the earlier
 * key stop verifying.
 */
#include "TestAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "OpenSslHandles.h"

// Written from the documented layouts on purpose, not from the kit's code, so
// that a test through this authority also checks the kit against its document.
namespace {

// 140 = 8 header bytes + 128-byte modulus + 4-byte exponent, as PublicKeyBlockOf lays it out.
constexpr size_t PublicKeyBlockSize = 140;
// 192 = a 64-byte body (4-byte magic, 2 bytes, 26-character identifier, 32-byte SHA-256 of the
// public key block) followed by a 128-byte RSA 1024 signature.
constexpr size_t CertificateSize = 192;
constexpr size_t CertificateBodySize = 64;
constexpr size_t IdentifierSize = 26;

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("test authority: ") + what);
}

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

PKey NewKeyPair()
{
    // 1024-bit RSA, so every signature this key makes is 128 bytes, the length IssueCertificate
    // insists on.
    EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024});
    if (made == nullptr)
        Fail("cannot make a key pair");
    return PKey(made);
}

PKey& AuthorityKeySlot()
{
    // Empty until AuthorityKey or UseAuthorityKeyFile fills it; it lives for the whole process.
    static PKey key;
    return key;
}

EVP_PKEY* AuthorityKey()
{
    PKey& key = AuthorityKeySlot();
    // Made on first use, so a process that calls UseAuthorityKeyFile before anything else never
    // generates a pair it throws away.
    if (!key)
        key = NewKeyPair();
    return key.get();
}

[[noreturn]] void FailOn(const std::string& path, const char* what)
{
    throw std::runtime_error(path + ": " + what);
}

PKey ReadKeyFile(const std::string& path)
{
    Bio bio(BIO_new_file(path.c_str(), "r"));
    if (!bio)
        FailOn(path, "cannot read the key file");
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A file that parses but holds another key type or size is refused, since certificates assume
    // 128-byte signatures.
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA") || EVP_PKEY_get_bits(key.get()) != 1024)
        FailOn(path, "holds no RSA 1024 private key in PEM");
    return key;
}

// A new key pair into a file that did not exist: written whole under a
// temporary name and linked into place, so that a run that fails or races
// another one never leaves half a key behind.
void CreateKeyFile(const std::string& path)
{
    const PKey key = NewKeyPair();
    // mkstemp replaces the six X's with a unique suffix in place, hence the writable copy.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0)
        FailOn(path, std::strerror(errno));
    FILE* out = ::fdopen(fd, "w");
    bool written = out != nullptr;
    if (written) {
        Bio bio(BIO_new_fp(out, BIO_NOCLOSE));
        written = bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        // written comes last in each conjunction so that fflush, fsync and fclose all run whatever
        // failed before, and fclose also closes fd.
        written = ::fflush(out) == 0 && ::fsync(fd) == 0 && written;
        written = ::fclose(out) == 0 && written;
    } else {
        ::close(fd);
    }
    // link, unlike rename, fails with EEXIST rather than replacing a file another run linked
    // first; that file is then the one the caller reads.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // Saved at once because the unlink below may overwrite errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written)
        FailOn(path, "cannot write the key file");
    // EEXIST is not a failure: the key that won the race is already at path.
    if (!linked && linkError != EEXIST)
        FailOn(path, std::strerror(linkError));
}

std::string Sha256(const std::string& data)
{
    unsigned char out[32];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) != 1)
        Fail("SHA-256");
    return std::string(reinterpret_cast<char*>(out), length);
}

PKey PublicKeyFromBlock(const std::string& block)
{
    // Bytes 6 and 7 must be 0x00 then 0x04, the little-endian 1024 that the key file writer puts
    // there.
    if (block.size() != PublicKeyBlockSize || block.compare(0, 4, "PXPK") != 0 || block[4] != 1 ||
        block[5] != 0 || static_cast<unsigned char>(block[6]) != 0x00 ||
        static_cast<unsigned char>(block[7]) != 0x04)
        throw std::invalid_argument("not a public key block");
    // Both numbers are read big-endian; a modulus with leading zero bytes still parses, as a
    // smaller number.
    Bignum n(BN_bin2bn(Bytes(block) + 8, 128, nullptr));
    Bignum e(BN_bin2bn(Bytes(block) + 136, 4, nullptr));
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!n || !e || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        Fail("key parameters");
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    // Numbers that OpenSSL refuses report invalid_argument, like a malformed header, not
    // runtime_error.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        throw std::invalid_argument("public key block does not describe an RSA key");
    return PKey(key);
}

std::string PublicKeyBlockOf(EVP_PKEY* key)
{
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // Header: the magic, 1, 0, then 1024 as little-endian 0x00 0x04.
    std::string block("PXPK\x01\x00\x00\x04", 8);
    block.resize(PublicKeyBlockSize);
    unsigned char* out = reinterpret_cast<unsigned char*>(block.data());
    const bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
                    BN_bn2binpad(n, out + 8, 128) == 128 && BN_bn2binpad(e, out + 136, 4) == 4;
    // Freed on both paths; any number not fetched stays null, which BN_free accepts.
    BN_free(n);
    BN_free(e);
    if (!ok)
        Fail("cannot write a public key block");
    return block;
}

std::string PublicPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        Fail("PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so it is copied into the string before the BIO is
    // freed.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

std::string IssueCertificate(const std::string& publicKeyBlock, const std::string& identifier)
{
    if (publicKeyBlock.size() != PublicKeyBlockSize)
        throw std::invalid_argument("public key block must be 140 bytes");
    if (identifier.size() != IdentifierSize)
        throw std::invalid_argument("identifier must be 26 characters");

    // Body: 4 + 1 + 1 + 26 + 32 = 64 bytes, exactly CertificateBodySize.
    std::string body("PXCT", 4);
    body += '\x01';
    body += '\x00';
    body += identifier;
    body += Sha256(publicKeyBlock);

    MdCtx md(EVP_MD_CTX_new());
    unsigned char signature[128];
    size_t length = sizeof signature;
    // A signature of any length other than 128 is an error rather than a short certificate.
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, AuthorityKey()) != 1 ||
        EVP_DigestSign(md.get(), signature, &length, Bytes(body), body.size()) != 1 ||
        length != sizeof signature)
        Fail("cannot sign the certificate");
    return body + std::string(reinterpret_cast<char*>(signature), length);
}

void UseAuthorityKeyFile(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            FailOn(path, std::strerror(errno));
        CreateKeyFile(path);
    }
    AuthorityKeySlot() = ReadKeyFile(path);
}

std::string NewPublicKeyBlock()
{
    const PKey key = NewKeyPair();
    return PublicKeyBlockOf(key.get());
}

std::string AuthorityPublicKeyPem()
{
    return PublicPem(AuthorityKey());
}

bool CertificateSignatureValid(const std::string& certificate)
{
    // Only the size and magic are checked up front; the version bytes and the key digest are
    // covered by the signature alone.
    if (certificate.size() != CertificateSize || certificate.compare(0, 4, "PXCT") != 0)
        return false;
    MdCtx md(EVP_MD_CTX_new());
    // The signature is bytes 64 to 192, and the signed data is bytes 0 to 64.
    return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, AuthorityKey()) == 1 &&
           EVP_DigestVerify(md.get(), Bytes(certificate) + CertificateBodySize,
                            CertificateSize - CertificateBodySize, Bytes(certificate),
                            CertificateBodySize) == 1;
}

std::string PublicKeyPemFromBlock(const std::string& publicKeyBlock)
{
    PKey key = PublicKeyFromBlock(publicKeyBlock);
    return PublicPem(key.get());
}

bool SignatureValid(const std::string& publicKeyBlock, const std::string& digest,
                    const std::string& signature)
{
    // A malformed block throws from PublicKeyFromBlock instead of returning false.
    PKey key = PublicKeyFromBlock(publicKeyBlock);
    PKeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // No message digest is set on the context, so the recovered payload is compared with the
    // digest bytes bare, whatever their length.
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_verify(ctx.get(), Bytes(signature), signature.size(), Bytes(digest),
                           digest.size()) == 1;
}
