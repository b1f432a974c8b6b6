// A key file through the key-media library, in the client's workflows:
// creation, signing, the authority's certificate, the password change, and
// how connections and the file on disk behave.
#include "KitFixture.h"
#include "TestAuthority.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length 26 is what the certificate test replaces at the start of the user block, and what the
// authority test reads back from bytes 6 to 31 of a certificate.
const std::string Identifier = "AC12345678000195ABCDEFGHIJ";  // 26 characters

// Hashes the data with SHA-256 and keeps only the first PX_DIGEST_SIZE of the 32 bytes, the digest
// length Sign hands to the library. The length EVP_Digest reports is not used.
std::string Sha256Prefix(const std::string& data)
{
    unsigned char full[32];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), full, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(full), PX_DIGEST_SIZE);
}

// The command's output and errors go to /dev/null so openssl does not clutter the test log. The
// result is std::system's status, which is 0 only when the command succeeds.
int RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace

class KitKeyFile : public TKitTest {
protected:
    // Sizes the buffer to PX_SIGNATURE_SIZE zero bytes and sets integer parameter 6 to 0 before
    // every signature. The last argument 1 is the value the argument test accepts; 2 is refused.
    int32_t Sign(int32_t handle, const std::string& digest, std::string& signature,
                 const char* password = Password)
    {
        signature.assign(PX_SIGNATURE_SIZE, '\0');
        kit.change_def_int_param(handle, 6, 0);
        return kit.sign(handle, digest.data(), PX_DIGEST_SIZE, signature.data(), password, 1);
    }
    // Keeps the permission bits plus the setuid, setgid and sticky bits. A failed stat is reported
    // as a test failure and yields 0.
    mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    // The names are sorted so a test can compare them with a fixed list, whatever order the
    // directory gives.
    std::vector<std::string> FolderEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FDir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(KitKeyFile, GeneratedKeyFileGivesBackItsBlocksAndASignatureStockOpensslVerifies)
{
    const std::string path = PathOf("{KEY}.PRI");
    const int32_t handle = Connect(path);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both streams are captured from just above, so the two checks after signing require that
    // generation and signing print nothing.
    ASSERT_EQ(Generate(handle), PX_OK);
    EXPECT_EQ(UserInfo(handle), SampleUserInfo());
    const std::string publicKey = PublicKey(handle);
    const std::string digest = Sha256Prefix("the request text");
    std::string signature;
    ASSERT_EQ(Sign(handle, digest, signature), PX_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The public key block alone is enough to check the signature.
    EXPECT_EQ(publicKey.compare(0, 4, "PXPK"), 0);
    // The block is turned into PEM so stock openssl can read it. The signed digest must verify and
    // a different digest must not, so the check cannot pass by accident.
    WriteBytes(PathOf("pub.pem"), PublicKeyPemFromBlock(publicKey));
    WriteBytes(PathOf("digest.bin"), digest);
    WriteBytes(PathOf("sig.bin"), signature);
    WriteBytes(PathOf("other.bin"), Sha256Prefix("another text"));
    const std::string verify = "openssl pkeyutl -verify -pubin -inkey " + PathOf("pub.pem") +
                               " -sigfile " + PathOf("sig.bin") + " -in ";
    // pkeyutl takes the digest file as its input and does not hash it again.
    EXPECT_EQ(RunQuietly(verify + PathOf("digest.bin")), 0);
    EXPECT_NE(RunQuietly(verify + PathOf("other.bin")), 0);

    // Fresh keys every time, and no secret in the file in the clear.
    const std::string second = MakeKeyFile("second.PRI");
    const int32_t other = Connect(second);
    EXPECT_NE(PublicKey(other), publicKey);
    // The password must not appear anywhere in the file's bytes, while the notice given at
    // generation is stored readable.
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.find(Password), std::string::npos);
    EXPECT_NE(bytes.find(Notice), std::string::npos);
}

TEST_F(KitKeyFile, SigningChecksItsArgumentsAndThePassword)
{
    const std::string path = MakeKeyFile("k.PRI");
    const int32_t handle = Connect(path);
    const std::string digest = Sha256Prefix("");
    std::string signature(PX_SIGNATURE_SIZE, '\0');
    // This snapshot lets the end of the group show that no refused call touched the file.
    const std::string before = ReadBytes(path);

    // With a wrong password and otherwise valid arguments, the test only asks that the result be
    // neither PX_OK nor PX_WRONG_PASSWORD. That code is kept to compare against the empty password
    // below.
    const int32_t wrong = kit.sign(handle, digest.data(), 16, signature.data(), OtherPassword, 1);
    EXPECT_NE(wrong, PX_OK);
    EXPECT_NE(wrong, PX_WRONG_PASSWORD);
    // Nothing is written on failure.
    EXPECT_EQ(signature, std::string(PX_SIGNATURE_SIZE, '\0')) << "nothing written on failure";
    // A digest length of 15 and a final argument of 2 are refused as argument errors even with the
    // right password. So is a null password.
    EXPECT_EQ(kit.sign(handle, digest.data(), 15, signature.data(), Password, 1), PX_E_INVALID_ARGUMENT);
    EXPECT_EQ(kit.sign(handle, digest.data(), 16, signature.data(), Password, 2), PX_E_INVALID_ARGUMENT);
    EXPECT_EQ(kit.sign(handle, digest.data(), 16, signature.data(), nullptr, 1), PX_E_INVALID_ARGUMENT);
    // An empty password is treated like a wrong one, unlike null, which is an argument error.
    EXPECT_EQ(kit.sign(handle, digest.data(), 16, signature.data(), "", 1), wrong);
    EXPECT_EQ(ReadBytes(path), before);

    // Parameter 6 is accepted and 7 is refused as an argument error.
    EXPECT_EQ(kit.change_def_int_param(handle, 6, 0), PX_OK);
    EXPECT_EQ(kit.change_def_int_param(handle, 7, 0), PX_E_INVALID_ARGUMENT);
    ASSERT_EQ(Sign(handle, digest, signature), PX_OK);
    // The signature is checked against the public key block read back through the same handle.
    EXPECT_TRUE(SignatureValid(PublicKey(handle), digest, signature));
}

TEST_F(KitKeyFile, GenerationRefusesTwoDifferentPasswordsAndWritesNothing)
{
    const std::string path = PathOf("k.PRI");
    const int32_t handle = Connect(path);
    // format writes a file with no key pair. Its bytes are kept to show that the refused
    // generation leaves it as it was.
    ASSERT_EQ(kit.format(handle), PX_OK);
    const std::string formatted = ReadBytes(path);
    // Only the first seed byte is 1; the rest are zero.
    unsigned char seed[PX_SEED_SIZE] = {1};
    const std::string info = SampleUserInfo();
    // Two different passwords get their own code before anything is written. The formatted file
    // stays byte for byte the same and still holds no key pair.
    EXPECT_EQ(kit.generate(handle, info.data(), "", 0, Password, OtherPassword, seed, nullptr),
              PX_E_PASSWORDS_DIFFER);
    EXPECT_EQ(ReadBytes(path), formatted);
    EXPECT_EQ(kit.get_user_data(handle, std::string(100, '\0').data()), PX_E_NO_KEY_PAIR);
    // A null notice with a non-zero length is an argument error. Null with length 0 is accepted
    // below.
    EXPECT_EQ(kit.generate(handle, info.data(), nullptr, 5, Password, Password, seed, nullptr),
              PX_E_INVALID_ARGUMENT);
    // An empty notice and no output buffer are fine.
    EXPECT_EQ(kit.generate(handle, info.data(), nullptr, 0, Password, Password, seed, nullptr), PX_OK);
    EXPECT_EQ(UserInfo(handle), info);
}

TEST_F(KitKeyFile, GenerationOutputStartsWithThePublicKeyBlock)
{
    const int32_t handle = Connect(PathOf("k.PRI"));
    unsigned char seed[PX_SEED_SIZE] = {};
    // The 0xEE fill makes any byte the library leaves unwritten show up in the checks.
    std::string output(PX_GENERATE_OUTPUT_SIZE, '\xEE');
    const std::string info = SampleUserInfo();
    ASSERT_EQ(kit.generate(handle, info.data(), Notice.data(), static_cast<int32_t>(Notice.size()),
                           Password, Password, seed, output.data()),
              PX_OK);
    // The first PX_PUBLIC_KEY_SIZE bytes of the output are the public key block. The rest must be
    // exactly 56 zero bytes, so PX_GENERATE_OUTPUT_SIZE is PX_PUBLIC_KEY_SIZE plus 56.
    EXPECT_EQ(output.substr(0, PX_PUBLIC_KEY_SIZE), PublicKey(handle));
    EXPECT_EQ(output.substr(PX_PUBLIC_KEY_SIZE), std::string(56, '\0'));
}

TEST_F(KitKeyFile, CertificateOfTheAuthorityGoesInWithTheNewIdentifier)
{
    const std::string path = MakeKeyFile("k.PRI");
    const int32_t handle = Connect(path);
    const std::string publicKey = PublicKey(handle);
    const std::string certificate = IssueCertificate(publicKey, Identifier);
    ASSERT_EQ(certificate.size(), size_t{PX_CERTIFICATE_SIZE});

    // The client's order: the identifier into the block, then the certificate.
    std::string info = UserInfo(handle);
    // The 26 identifier characters overwrite the start of the user block; the rest of the block is
    // kept.
    info.replace(0, 26, Identifier);
    // A wrong password is refused and leaves the block as it was generated.
    EXPECT_EQ(kit.update_user_data(handle, info.data(), OtherPassword), PX_WRONG_PASSWORD);
    EXPECT_EQ(UserInfo(handle), SampleUserInfo());
    ASSERT_EQ(kit.update_user_data(handle, info.data(), Password), PX_OK);
    // put_certificate takes no password. It succeeds because the certificate was issued for this
    // handle's own public key.
    ASSERT_EQ(kit.put_certificate(handle, certificate.data()), PX_OK);

    EXPECT_EQ(UserInfo(handle), info);
    EXPECT_EQ(PublicKey(handle), publicKey);
    // The certificate is stored in the file byte for byte.
    EXPECT_NE(ReadBytes(path).find(certificate), std::string::npos);
    std::string signature;
    // Both updates leave the key pair usable and its public key unchanged.
    EXPECT_EQ(Sign(handle, Sha256Prefix("x"), signature), PX_OK);
    EXPECT_TRUE(CertificateSignatureValid(certificate));
}

TEST_F(KitKeyFile, CertificateForAnotherKeyOrNotACertificateIsRefused)
{
    const std::string path = MakeKeyFile("k.PRI");
    const int32_t handle = Connect(path);
    // A second key file supplies a certificate for a different key.
    const int32_t other = Connect(MakeKeyFile("other.PRI"));
    const std::string before = ReadBytes(path);

    const std::string foreign = IssueCertificate(PublicKey(other), Identifier);
    // A certificate for another key is refused with its own code, distinct from the one for a
    // damaged certificate.
    EXPECT_EQ(kit.put_certificate(handle, foreign.data()), PX_E_CERTIFICATE_OTHER_KEY);
    // Bytes 0-5 of a certificate for this very key: each change makes it no
    // certificate of the kit, whatever the authority's signature says.
    const struct {
        const char* Name;
        std::size_t At;
        char Byte;
    } damages[] = {
        {"magic", 0, 'Q'},
        {"version 0", 4, '\x00'},
        {"version 2", 4, '\x02'},
        {"byte 5 not zero", 5, '\x01'},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.Name);
        // Each case starts from a freshly issued, valid certificate and changes one byte, so only
        // that byte can cause the refusal.
        std::string damaged = IssueCertificate(PublicKey(handle), Identifier);
        damaged[d.At] = d.Byte;
        EXPECT_EQ(kit.put_certificate(handle, damaged.data()), PX_E_CERTIFICATE_DAMAGED);
    }
    // 192 zero bytes lack the magic and are reported as damaged too.
    EXPECT_EQ(kit.put_certificate(handle, std::string(192, '\0').data()), PX_E_CERTIFICATE_DAMAGED);
    // None of the refused certificates reached the file.
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(KitKeyFile, PasswordChangeReSealsOnlyTheKey)
{
    const std::string path = MakeKeyFile("k.PRI");
    const int32_t handle = Connect(path);
    const std::string certificate = IssueCertificate(PublicKey(handle), Identifier);
    // The certificate is stored first, so the comparison below shows the password change keeps it.
    ASSERT_EQ(kit.put_certificate(handle, certificate.data()), PX_OK);
    const std::string before = ReadBytes(path);

    // A wrong old password and an empty one are both refused and leave the file unchanged.
    EXPECT_EQ(kit.change_password(handle, OtherPassword, "NOVA1234"), PX_WRONG_PASSWORD);
    EXPECT_EQ(kit.change_password(handle, "", "NOVA1234"), PX_WRONG_PASSWORD);
    EXPECT_EQ(ReadBytes(path), before);
    ASSERT_EQ(kit.change_password(handle, Password, OtherPassword), PX_OK);

    const std::string after = ReadBytes(path);
    // The new file has the same size as the old one.
    ASSERT_EQ(after.size(), before.size());
    // Header, user block, public key, certificate and the KDF and cipher
    // numbers stay; the salt and the nonce are new; the notice stays.
    EXPECT_EQ(after.substr(0, 452), before.substr(0, 452));
    EXPECT_NE(after.substr(452, 16), before.substr(452, 16));
    EXPECT_NE(after.substr(468, 12), before.substr(468, 12));
    EXPECT_EQ(after.substr(480, 8 + Notice.size()), before.substr(480, 8 + Notice.size()));

    std::string signature;
    const std::string digest = Sha256Prefix("after");
    // The old password no longer opens the key and the new one does. The signature still checks
    // against the unchanged public key.
    EXPECT_NE(Sign(handle, digest, signature, Password), PX_OK);
    ASSERT_EQ(Sign(handle, digest, signature, OtherPassword), PX_OK);
    EXPECT_TRUE(SignatureValid(PublicKey(handle), digest, signature));
    // Every call that takes a password now wants the new one: change_password and update_user_data
    // both refuse the old one.
    EXPECT_EQ(kit.change_password(handle, Password, "X"), PX_WRONG_PASSWORD);
    EXPECT_EQ(kit.update_user_data(handle, SampleUserInfo().data(), Password), PX_WRONG_PASSWORD);
    EXPECT_EQ(kit.update_user_data(handle, SampleUserInfo().data(), OtherPassword), PX_OK);
}

// The old file's blocks held the key sealed under the old password; after
// the change nothing of them is left to read, unless another name of the
// file still wants it.
TEST_F(KitKeyFile, TheFileAPasswordChangeReplacesIsOverwritten)
{
    const std::string path = MakeKeyFile("k.PRI");
    const int32_t handle = Connect(path);
    const std::string before = ReadBytes(path);
    // This descriptor is opened before the change. It keeps referring to the original file after a
    // new file is renamed over the name.
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    // The refused change must leave the file in place; only the successful one replaces it.
    EXPECT_EQ(kit.change_password(handle, OtherPassword, "NOVA1234"), PX_WRONG_PASSWORD);
    ASSERT_EQ(kit.change_password(handle, Password, OtherPassword), PX_OK);
    std::string left(before.size(), 'x');
    // Reading through the old descriptor shows what is left of the replaced file. The 'x' fill
    // means every zero checked below came from the read.
    ASSERT_EQ(::pread(old, left.data(), left.size(), 0), static_cast<ssize_t>(left.size()));
    ::close(old);
    EXPECT_EQ(left, std::string(before.size(), '\0'));
    EXPECT_NE(ReadBytes(path), before);

    // The hard link makes a second name for the current file. The next change must leave that
    // file's bytes as they are, as seen under the second name.
    fs::create_hard_link(path, PathOf("second-name.PRI"));
    const std::string underOther = ReadBytes(path);
    ASSERT_EQ(kit.change_password(handle, OtherPassword, Password), PX_OK);
    EXPECT_EQ(ReadBytes(PathOf("second-name.PRI")), underOther);
}

TEST_F(KitKeyFile, ConnectionsAreIndependentAndAClosedHandleIsDead)
{
    const std::string first = MakeKeyFile("a.PRI");
    const std::string second = MakeKeyFile("b.PRI");
    const int32_t a = Connect(first);
    const int32_t b = Connect(second);
    // Two connections to one file still get distinct handles.
    const int32_t sameFile = Connect(first);
    EXPECT_NE(a, b);
    EXPECT_NE(a, sameFile);
    EXPECT_NE(PublicKey(a), PublicKey(b));

    // A change through one connection is seen through another to the same file.
    std::string info = SampleUserInfo("OUTRA EMPRESA");
    ASSERT_EQ(kit.update_user_data(sameFile, info.data(), Password), PX_OK);
    EXPECT_EQ(UserInfo(a), info);

    // Closing a affects neither sameFile nor b. Afterwards every call refuses a, off included.
    Disconnect(a);
    EXPECT_EQ(UserInfo(sameFile), info);
    EXPECT_EQ(UserInfo(b), SampleUserInfo());
    std::string buffer(PX_PUBLIC_KEY_SIZE, '\0');
    EXPECT_EQ(kit.get_public_key(a, buffer.data()), PX_E_INVALID_HANDLE);
    EXPECT_EQ(kit.off(a), PX_E_INVALID_HANDLE);
    // Reconnecting to the same file gets a new number, not a's old one.
    const int32_t again = Connect(first);
    EXPECT_NE(again, a) << "a handle is not handed out twice";
}

TEST_F(KitKeyFile, EveryExportRefusesAHandleThatIsNotOpen)
{
    unsigned char buffer[512] = {};
    unsigned char seed[PX_SEED_SIZE] = {};
    // -1, 0 and a large number are each refused by every export called below. None of them is an
    // open handle in this test.
    for (int32_t bad : {-1, 0, 999999}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kit.off(bad), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.format(bad), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.generate(bad, buffer, "", 0, Password, Password, seed, buffer), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.get_user_data(bad, buffer), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.update_user_data(bad, buffer, Password), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.put_certificate(bad, buffer), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.get_public_key(bad, buffer), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.change_password(bad, Password, Password), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.change_def_int_param(bad, 6, 0), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.sign(bad, buffer, 16, buffer, Password, 1), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.get_hash_alg_details(bad, 1, buffer), PX_E_INVALID_HANDLE);
        EXPECT_EQ(kit.init_hash(bad, 1, buffer), PX_E_INVALID_HANDLE);
    }
}

TEST_F(KitKeyFile, OpeningFailsOnlyForBadArgumentsAndThenLeavesTheHandleAtMinusOne)
{
    struct TCase {
        int32_t mode;
        const char* path;
    };
    // Four cases fail: a null or empty path in key-file mode, mode 3, and mode 0 with no path.
    for (TCase c : {TCase{PX_MODE_KEY_FILE, nullptr}, TCase{PX_MODE_KEY_FILE, ""}, TCase{3, "x.PRI"},
                    TCase{0, nullptr}}) {
        // The handle starts at 12345 so the check shows that a failed open writes -1 instead of
        // leaving the value alone.
        int32_t handle = 12345;
        EXPECT_NE(kit.on(&handle, c.mode, c.path), PX_OK) << c.mode;
        EXPECT_EQ(handle, -1) << c.mode;
    }
    // With nowhere to put the handle, the call is an argument error.
    EXPECT_EQ(kit.on(nullptr, PX_MODE_NO_MEDIA, nullptr), PX_E_INVALID_ARGUMENT);

    // A missing file still gives a connection; what needs the file says so.
    const std::string path = PathOf("missing.PRI");
    const int32_t handle = Connect(path);
    EXPECT_NE(handle, -1);
    std::string buffer(PX_CERTIFICATE_SIZE, '\0');
    // Calls that need the file report it missing and create nothing. format then creates the file,
    // which holds no key pair yet.
    EXPECT_EQ(kit.get_user_data(handle, buffer.data()), PX_E_FILE_MISSING);
    EXPECT_EQ(kit.get_public_key(handle, buffer.data()), PX_E_FILE_MISSING);
    EXPECT_EQ(kit.change_password(handle, Password, Password), PX_E_FILE_MISSING);
    EXPECT_EQ(kit.put_certificate(handle, buffer.data()), PX_E_FILE_MISSING);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(kit.format(handle), PX_OK);
    EXPECT_EQ(kit.get_user_data(handle, buffer.data()), PX_E_NO_KEY_PAIR);
    EXPECT_EQ(kit.sign(handle, buffer.data(), 16, buffer.data(), Password, 1), PX_E_NO_KEY_PAIR);

    // Key-file operations on a digest-only connection.
    const int32_t digestOnly = ConnectNoMedia();
    // A connection with no media refuses key-file calls with PX_E_NO_KEY_FILE.
    EXPECT_EQ(kit.format(digestOnly), PX_E_NO_KEY_FILE);
    EXPECT_EQ(kit.get_user_data(digestOnly, buffer.data()), PX_E_NO_KEY_FILE);
}

TEST_F(KitKeyFile, TheTableOfConnectionsHasALimitAndClosingMakesRoom)
{
    std::vector<int32_t> handles;
    int32_t result = PX_OK;
    // Opens digest-only connections until one is refused. The cap of 1000 ends the loop if the
    // table had no limit, and the PX_E_NO_ROOM check would then fail.
    while (result == PX_OK && handles.size() < 1000) {
        int32_t handle = -1;
        result = kit.on(&handle, PX_MODE_NO_MEDIA, nullptr);
        // A refused open still writes -1 to the handle.
        if (result == PX_OK)
            handles.push_back(handle);
        else
            EXPECT_EQ(handle, -1);
    }
    EXPECT_EQ(result, PX_E_NO_ROOM);
    EXPECT_GE(handles.size(), size_t{4});
    // Closing one connection frees a slot, so the key-file connection at the end must succeed.
    EXPECT_EQ(kit.off(handles.back()), PX_OK);
    handles.pop_back();
    FOpen.insert(FOpen.end(), handles.begin(), handles.end());
    Connect(PathOf("k.PRI"));
}

TEST_F(KitKeyFile, EveryWriteLeavesAPrivateFileAndNoTemporaryFile)
{
    // With the umask at 0, the process masks nothing, so 0600 can only come from the library. The
    // chmod to 0644 and 0666 between writes shows that each write sets the mode again instead of
    // keeping the old file's.
    const mode_t oldMask = ::umask(0);
    const std::string path = PathOf("k.PRI");
    const int32_t handle = Connect(path);
    ASSERT_EQ(kit.format(handle), PX_OK);
    EXPECT_EQ(ModeOf(path), mode_t{0600});
    ::chmod(path.c_str(), 0644);
    ASSERT_EQ(Generate(handle), PX_OK);
    EXPECT_EQ(ModeOf(path), mode_t{0600});
    ::chmod(path.c_str(), 0666);
    ASSERT_EQ(kit.put_certificate(handle, IssueCertificate(PublicKey(handle), Identifier).data()), PX_OK);
    EXPECT_EQ(ModeOf(path), mode_t{0600});
    ASSERT_EQ(kit.change_password(handle, Password, OtherPassword), PX_OK);
    EXPECT_EQ(ModeOf(path), mode_t{0600});
    ::umask(oldMask);
    // Only the key file is left, so no write left its new file behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"k.PRI"});
}

// The new file a write puts beside the key file has a short name of its own:
// a key file under any name the file system takes, such as a long one the
// user gives the key diskette, is made and written again, its password
// changed included.
TEST_F(KitKeyFile, EveryNameTheFileSystemTakesCanBeWritten)
{
    // Lengths run up to 255, the usual limit for one name on Linux file systems. For 255, the name
    // is 251 'K' characters plus ".PRI".
    for (const std::size_t length : {200, 248, 249, 255}) {
        SCOPED_TRACE(length);
        // The folder is emptied each round so the listing at the end holds only this round's name.
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        const std::string name = std::string(length - 4, 'K') + ".PRI";
        const std::string path = PathOf(name);
        const int32_t handle = Connect(path);
        // A new file, then the same file written over three times.
        ASSERT_EQ(kit.format(handle), PX_OK);
        ASSERT_EQ(Generate(handle), PX_OK);
        ASSERT_EQ(kit.put_certificate(handle, IssueCertificate(PublicKey(handle), Identifier).data()), PX_OK);
        ASSERT_EQ(kit.change_password(handle, Password, OtherPassword), PX_OK);
        std::string signature;
        EXPECT_EQ(Sign(handle, Sha256Prefix("long"), signature, OtherPassword), PX_OK);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{name});
        // The connection is closed before the next round removes the folder.
        Disconnect(handle);
    }
}

TEST_F(KitKeyFile, AWriteThatCannotFinishKeepsTheOldFileAndLeavesNothingBehind)
{
    // A folder in the key file's place: the new file is written but cannot
    // be put there.
    const std::string path = PathOf("k.PRI");
    // A non-empty folder sits at the key file's path. The new file cannot be renamed over it, so
    // each write fails with PX_E_FILE_WRITE.
    fs::create_directories(path + "/inside");
    const int32_t handle = Connect(path);
    EXPECT_EQ(kit.format(handle), PX_E_FILE_WRITE);
    EXPECT_EQ(Generate(handle), PX_E_FILE_WRITE);
    // After the failure only the folder is left: the new file is gone.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"k.PRI"});
    EXPECT_TRUE(fs::is_directory(path));
    std::string buffer(PX_USER_INFO_SIZE, '\0');
    // Reading the folder as a key file fails with PX_E_FILE_READ.
    EXPECT_EQ(kit.get_user_data(handle, buffer.data()), PX_E_FILE_READ);

    // A path whose folders do not exist fails at the first write.
    const int32_t nowhere = Connect(PathOf("no/such/folder/k.PRI"));
    EXPECT_EQ(kit.format(nowhere), PX_E_FILE_WRITE);
}
