#include "KeyFile.h"

#include "KitFailure.h"
#include "KitResult.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"
#include "UniqueFile.h"

namespace {

constexpr char Magic[4] = {'P', 'X', 'K', 'F'};
constexpr uint16_t FormatVersion = 1;
constexpr uint16_t ContentFormatted = 0;
constexpr uint16_t ContentKeyPair = 1;
constexpr size_t HeaderSize = 8;
constexpr size_t ChecksumSize = 32;
// Offsets of a file with a key pair.
constexpr size_t VersionOffset = 4;
constexpr size_t ContentOffset = 6;
constexpr size_t UserInfoOffset = 8;
constexpr size_t PublicKeyOffset = 108;
constexpr size_t CertificateFlagOffset = 248;
constexpr size_t ReservedOffset = 250;
constexpr size_t CertificateOffset = 252;
constexpr size_t KdfOffset = 444;
constexpr size_t CipherOffset = 446;
constexpr size_t IterationsOffset = 448;
constexpr size_t SaltOffset = 452;
constexpr size_t NonceOffset = 468;
constexpr size_t NoticeSizeOffset = 480;
constexpr size_t SealedSizeOffset = 484;
constexpr size_t FixedPartSize = 488;     // everything up to the notice
constexpr size_t MaxFileSize = FixedPartSize + TKeyFile::MaxNoticeSize +
                               TKeyFile::MaxSealedKeySize + TKeyFile::TagSize + ChecksumSize;

[[noreturn]] void Fail(int32_t code)
{
    throw EKitFailure(code);
}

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

uint16_t U16At(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 static_cast<unsigned char>(s[at + 1]) << 8);
}

uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string Sha256(const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) != 1)
        Fail(PX_E_CRYPTO);
    return std::string(reinterpret_cast<char*>(out), length);
}

std::string Header(uint16_t content)
{
    std::string out(Magic, sizeof Magic);
    PutU16(out, FormatVersion);
    PutU16(out, content);
    return out;
}

std::string ReadWholeFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno == ENOENT || errno == ENOTDIR ? PX_E_FILE_MISSING : PX_E_FILE_READ);
    std::string bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > MaxFileSize) {
        ::close(fd);
        Fail(PX_E_FILE_DAMAGED);
    }
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > MaxFileSize)
            break;
    }
    ::close(fd);
    if (!ok)
        Fail(PX_E_FILE_READ);
    return bytes;
}

// The file that a save has just replaced, still open: its blocks hold the
// key sealed under whatever password it had then, the one a password change
// is meant to retire. Once no name refers to it any more, it is overwritten
// with zeros and flushed before its blocks go back to the file system.
// Another name of the same file (a hard link) keeps it as it is.
void OverwriteReplaced(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0)
        return;
    const TKeyFileCalls& calls = KeyFileCalls();
    const std::string zeros(4096, '\0');
    for (off_t at = 0; at < st.st_size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(st.st_size - at, static_cast<off_t>(zeros.size())));
        const ssize_t written = calls.Pwrite(fd, zeros.data(), n, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
    }
    calls.Fsync(fd);
}

}  // namespace

TKeyFileCalls& KeyFileCalls()
{
    static TKeyFileCalls calls{::rename, ::fsync, ::pwrite};
    return calls;
}

TKeyFile TKeyFile::Load(const std::string& path)
{
    return Parse(ReadWholeFile(path));
}

TKeyFile TKeyFile::LoadKeyPair(const std::string& path)
{
    TKeyFile file = Load(path);
    if (!file.HasKeyPair)
        Fail(PX_E_NO_KEY_PAIR);
    return file;
}

TKeyFile TKeyFile::Parse(const std::string& bytes)
{
    if (bytes.size() < HeaderSize + ChecksumSize || bytes.compare(0, 4, Magic, 4) != 0 ||
        U16At(bytes, VersionOffset) != FormatVersion)
        Fail(PX_E_FILE_DAMAGED);
    const size_t bodySize = bytes.size() - ChecksumSize;
    if (Sha256(bytes.substr(0, bodySize)) != bytes.substr(bodySize))
        Fail(PX_E_FILE_DAMAGED);

    TKeyFile file;
    const uint16_t content = U16At(bytes, ContentOffset);
    if (content == ContentFormatted) {
        if (bodySize != HeaderSize)
            Fail(PX_E_FILE_DAMAGED);
        return file;
    }
    if (content != ContentKeyPair || bodySize < FixedPartSize)
        Fail(PX_E_FILE_DAMAGED);

    const uint16_t certificateFlag = U16At(bytes, CertificateFlagOffset);
    const uint32_t noticeSize = U32At(bytes, NoticeSizeOffset);
    const uint32_t sealedSize = U32At(bytes, SealedSizeOffset);
    file.Iterations = U32At(bytes, IterationsOffset);
    if (certificateFlag > 1 || U16At(bytes, ReservedOffset) != 0 || U16At(bytes, KdfOffset) != kdfPbkdf2HmacSha256 ||
        U16At(bytes, CipherOffset) != cipherAes256Gcm || file.Iterations == 0 || file.Iterations > MaxIterations ||
        noticeSize > MaxNoticeSize || sealedSize == 0 || sealedSize > MaxSealedKeySize ||
        bodySize != FixedPartSize + noticeSize + sealedSize + TagSize)
        Fail(PX_E_FILE_DAMAGED);

    file.HasKeyPair = true;
    file.UserInfo = bytes.substr(UserInfoOffset, UserInfoSize);
    file.PublicKey = bytes.substr(PublicKeyOffset, PublicKeySize);
    file.HasCertificate = certificateFlag == 1;
    file.Certificate = bytes.substr(CertificateOffset, CertificateSize);
    if (!file.HasCertificate && file.Certificate.find_first_not_of('\0') != std::string::npos)
        Fail(PX_E_FILE_DAMAGED);
    file.Salt = bytes.substr(SaltOffset, SaltSize);
    file.Nonce = bytes.substr(NonceOffset, NonceSize);
    file.Notice = bytes.substr(FixedPartSize, noticeSize);
    file.SealedKey = bytes.substr(FixedPartSize + noticeSize, sealedSize);
    file.Tag = bytes.substr(FixedPartSize + noticeSize + sealedSize, TagSize);
    return file;
}

std::string TKeyFile::FixedPart() const
{
    if (UserInfo.size() != UserInfoSize || PublicKey.size() != PublicKeySize ||
        Certificate.size() != CertificateSize || Salt.size() != SaltSize ||
        Nonce.size() != NonceSize || Notice.size() > MaxNoticeSize || SealedKey.empty() ||
        SealedKey.size() > MaxSealedKeySize)
        Fail(PX_E_INTERNAL);
    std::string out = Header(ContentKeyPair);
    out += UserInfo;
    out += PublicKey;
    PutU16(out, HasCertificate ? 1 : 0);
    PutU16(out, 0);
    out += Certificate;
    PutU16(out, kdfPbkdf2HmacSha256);
    PutU16(out, cipherAes256Gcm);
    PutU32(out, Iterations);
    out += Salt;
    out += Nonce;
    PutU32(out, static_cast<uint32_t>(Notice.size()));
    PutU32(out, static_cast<uint32_t>(SealedKey.size()));
    if (out.size() != FixedPartSize)
        Fail(PX_E_INTERNAL);
    return out;
}

std::string TKeyFile::Serialise() const
{
    std::string out;
    if (!HasKeyPair) {
        out = Header(ContentFormatted);
    } else {
        if (Tag.size() != TagSize)
            Fail(PX_E_INTERNAL);
        out = FixedPart() + Notice + SealedKey + Tag;
    }
    out += Sha256(out);
    return out;
}

std::string TKeyFile::AdditionalData() const
{
    const std::string fixed = FixedPart();
    return fixed.substr(0, CertificateFlagOffset) + fixed.substr(KdfOffset) + Notice;
}

void TKeyFile::Save(const std::string& path) const
{
    const TKeyFileCalls& calls = KeyFileCalls();
    const std::string bytes = Serialise();
    // A name of its own, not one made from the key file's: that would be
    // longer than the file system takes once the key file's name is near
    // the limit.
    const std::string folder = FolderOfPath(path);
    std::string temporary;
    int fd = CreateUniqueFile(folder, kSavePrefix, S_IRUSR | S_IWUSR, temporary);
    if (fd < 0)
        Fail(PX_E_FILE_WRITE);
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && calls.Fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // Opened before the rename, so that the file replaced can still be
    // reached afterwards. Never through a link: the rename replaces the link
    // itself, not what it points to.
    const int replaced = ok ? ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    ok = ok && calls.Rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (replaced >= 0)
            ::close(replaced);
        ::unlink(temporary.c_str());
        Fail(PX_E_FILE_WRITE);
    }
    // The rename is only durable once the folder itself is on disk. Until
    // then a power cut, or a stick pulled out, can leave the name on the
    // replaced file, which must then still be whole: it is overwritten only
    // after the folder is flushed. A folder that cannot be opened or
    // flushed leaves it whole: an old seal left in free blocks costs less
    // than a key file whose name may come back on zeros.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool renameOnDisk = false;
    if (folderFd >= 0) {
        renameOnDisk = calls.Fsync(folderFd) == 0;
        ::close(folderFd);
    }
    if (replaced >= 0) {
        if (renameOnDisk)
            OverwriteReplaced(replaced);
        ::close(replaced);
    }
}
