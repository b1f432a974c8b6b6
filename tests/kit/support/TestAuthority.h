// A stand-in Certification Authority for tests: it issues the 192-byte signed
// certificates that a key file takes in, from nothing but the key's 140-byte
// public key block, and rebuilds public keys from such blocks so that tests
// can check signatures with stock tools. Test support only; the client never
// links it. The layouts are those of docs/kit-formats.md.
#pragma once

#include <string>

// The 192-byte certificate that ties the 26-character identifier to the key
// pair whose public key block is given, signed with the authority's key.
// Throws std::invalid_argument for a block that is not 140 bytes or an
// identifier that is not 26 characters.
std::string IssueCertificate(const std::string& publicKeyBlock, const std::string& identifier);

// The authority's public key (RSA 1024) as a PEM "PUBLIC KEY". The key pair
// is made once per process, unless UseAuthorityKeyFile names one.
std::string AuthorityPublicKeyPem();

// From now on the authority signs with the RSA 1024 key pair kept as an
// unencrypted PEM private key in the file at path, so that a program run
// more than once keeps one authority. A missing file is created first with
// a new pair, mode 0600. Throws std::runtime_error when the file cannot be
// read or made, or holds no RSA 1024 private key.
void UseAuthorityKeyFile(const std::string& path);

// The 140-byte public key block of a fresh key pair that nothing else
// holds: for a certificate that must belong to another key.
std::string NewPublicKeyBlock();

// True when the certificate is 192 bytes, well formed and carries a valid
// signature of this process's authority.
bool CertificateSignatureValid(const std::string& certificate);

// The PEM "PUBLIC KEY" of the RSA key described by a 140-byte public key
// block. Throws std::invalid_argument for a block that is not well formed.
std::string PublicKeyPemFromBlock(const std::string& publicKeyBlock);

// Checks a 128-byte signature made by the key file's signing export over a
// 16-byte digest (PKCS #1 v1.5 padding, the digest itself as the payload).
bool SignatureValid(const std::string& publicKeyBlock, const std::string& digest,
                    const std::string& signature);
