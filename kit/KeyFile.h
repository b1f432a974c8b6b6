// The key file (".PRI") as the kit keeps it on disk; the layout is laid out
// byte by byte in docs/kit-formats.md. A file is either formatted (a header
// and a checksum, no key pair yet) or holds a key pair with its blocks.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// The system calls by which TKeyFile::Save puts a file on the disk, in one
// place so that a test can follow the order of a save's steps through
// recording calls of its own; the kit itself always uses the system's.
struct TKeyFileCalls {
    int (*Rename)(const char* from, const char* to);
    int (*Fsync)(int fd);
    ssize_t (*Pwrite)(int fd, const void* data, size_t count, off_t offset);
};
TKeyFileCalls& KeyFileCalls();

class TKeyFile {
public:
    static constexpr uint32_t UserInfoSize = 100;
    static constexpr uint32_t PublicKeySize = 140;
    static constexpr uint32_t CertificateSize = 192;
    static constexpr uint32_t SaltSize = 16;
    static constexpr uint32_t NonceSize = 12;
    static constexpr uint32_t TagSize = 16;
    static constexpr uint32_t MaxNoticeSize = 65535;
    static constexpr uint32_t MaxSealedKeySize = 4096;
    static constexpr uint32_t MaxIterations = 10'000'000;

    enum TKdf : uint16_t { kdfPbkdf2HmacSha256 = 1 };
    enum TCipher : uint16_t { cipherAes256Gcm = 1 };

    bool HasKeyPair = false;
    std::string UserInfo;      // 100 bytes
    std::string PublicKey;     // 140 bytes
    bool HasCertificate = false;
    std::string Certificate;   // 192 bytes, zero while there is none
    uint32_t Iterations = 0;
    std::string Salt;          // 16 bytes
    std::string Nonce;         // 12 bytes
    std::string Notice;
    std::string SealedKey;     // the private key under AES-256-GCM, without the tag
    std::string Tag;           // 16 bytes

    // Reads and checks the file; raises EKitFailure with PX_E_FILE_MISSING,
    // PX_E_FILE_READ or PX_E_FILE_DAMAGED.
    static TKeyFile Load(const std::string& path);
    // Loads a file that must hold a key pair (PX_E_NO_KEY_PAIR otherwise).
    static TKeyFile LoadKeyPair(const std::string& path);
    static TKeyFile Parse(const std::string& bytes);

    std::string Serialise() const;
    // Writes the whole file to a temporary file in the same folder with mode
    // 0600 and renames it over the path, so the path always names either the
    // old file or the complete new one. Once the folder is flushed, so that
    // the new name is on the disk, the old file, when no other name refers
    // to it, is overwritten with zeros and flushed, so that no copy sealed
    // under an old password stays behind in its blocks.
    // PX_E_FILE_WRITE on failure.
    void Save(const std::string& path) const;

    // The bytes that the cipher authenticates together with the sealed key:
    // everything before the sealed key except the certificate's range, which
    // changes without the password and vouches for itself.
    // SealedKey must already have its final length (that of the key in the
    // clear), since the length is among the authenticated bytes.
    std::string AdditionalData() const;

private:
    std::string FixedPart() const;
};
