// The key medium on the real kit of the program folder: key files made,
// signed with, certified and re-passworded end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <sys/wait.h>

#include <openssl/sha.h>

#include "Digests.h"
#include "FormatHex.h"
#include "KitResult.h"
#include "ProgramFolder.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"
#include "TestAuthority.h"

namespace fs = std::filesystem;

namespace {

const char* const Password = "SENHA2024ABC";
const char* const NewPassword = "NOVA2024SENHA";
const std::string Identifier = "AC0123456789ABCDEFGHIJKLMN";

std::string Sha256Prefix(const std::string& text)
{
    unsigned char full[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), full);
    return std::string(reinterpret_cast<const char*>(full), 16);
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class RealKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "va-realkit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        SetProgramFolder(FDir.string());
        SetRegistryRoot((FDir / "registry").string());
        RSAManagerInitialize(KIT_PROGRAM_DIR);
    }

    void TearDown() override
    {
        RSAManagerFinalize();
        SetProgramFolder("");
        SetRegistryRoot("");
        fs::remove_all(FDir);
    }

    // A new key file for the example entity, through the certificate
    // creation's steps; gives its public key block.
    std::string MakeKeyFile(TRSAMedia& media, const std::string& legalName = "ACME LTDA")
    {
        TUserData user;
        user.SetTipoInscricao("02");
        user.SetInscricao("12345678000195");
        user.SetProfile("04");
        user.Razao = legalName;
        media.GenerateSeed();
        media.GenerateKeys(Password, user);
        media.Open();
        const std::string publicKey = media.GetPublicKey();
        media.Close();
        return publicKey;
    }

    fs::path FDir;
};

}  // namespace

// A signature over the text's digest that stock openssl verifies from the
// public key block alone; the digest is the fingerprint's.
TEST_F(RealKitTest, GeneratedKeySignsWhatOpensslVerifies)
{
    TRSAMedia media;
    const std::string publicKey = MakeKeyFile(media);
    ASSERT_EQ(publicKey.size(), 140u);
    ASSERT_TRUE(fs::exists(media.KeyFileName()));
    EXPECT_EQ(fs::status(media.KeyFileName()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    const std::string text = "[Entity]\r\nRazao=ACME LTDA\r\n" + std::string(600, 'x');
    media.Open();
    std::string expectedInfo(100, '\0');
    expectedInfo.replace(0, 24, "021234567800019500000004");
    expectedInfo.replace(32, 9, "ACME LTDA");
    expectedInfo[72] = '\x80';
    EXPECT_EQ(media.GetUserInfo(), expectedInfo);
    const std::string signature = media.SignString(Password, text);
    media.Close();
    ASSERT_EQ(signature.size(), 128u);

    const std::string digest = HexToStr(HashString(text));
    EXPECT_EQ(digest, Sha256Prefix(text));
    EXPECT_TRUE(SignatureValid(publicKey, digest, signature));

    WriteFile(FDir / "key.pem", PublicKeyPemFromBlock(publicKey));
    WriteFile(FDir / "digest.bin", digest);
    WriteFile(FDir / "signature.bin", signature);
    const std::string command = "openssl pkeyutl -verify -pubin -inkey '" + (FDir / "key.pem").string() +
                                "' -in '" + (FDir / "digest.bin").string() + "' -sigfile '" +
                                (FDir / "signature.bin").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    WriteFile(FDir / "digest.bin", HexToStr(HashString(text + ".")));
    EXPECT_NE(std::system(command.c_str()), 0) << "another text does not pass";
}

// Fingerprints on the real kit: 32 upper-case digits of the digest, the
// same for the same text, across every block boundary.
TEST_F(RealKitTest, FingerprintsAreTheDigestInUpperCaseHex)
{
    EXPECT_EQ(HashString(""), "E3B0C44298FC1C149AFBF4C8996FB924");
    for (const std::size_t length : {511u, 512u, 513u, 1000u, 1u << 20}) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(i * 7 + i / 512);
        EXPECT_EQ(HashString(text), StrToHex(Sha256Prefix(text))) << length;
    }
}

// With every connection of the kit taken, a fingerprint's own connection
// fails to open; the digest then fails cleanly instead of handing the kit a
// context it never sized.
TEST_F(RealKitTest, AFingerprintWithoutAConnectionFailsCleanly)
{
    std::vector<std::unique_ptr<TRSAMedia>> open;
    try {
        for (int i = 0; i < 64; ++i) {
            open.push_back(std::make_unique<TRSAMedia>());
            open.back()->Open();
        }
        FAIL() << "the kit has no limit to reach";
    } catch (const ERSAMediaOn&) {
        open.pop_back();
    }
    EXPECT_THROW(HashString("texto"), ERSAMemoryAlloc);
    open.pop_back();
    EXPECT_EQ(HashString(""), "E3B0C44298FC1C149AFBF4C8996FB924");
}

// The authority's certificate goes into the key file with its identifier;
// one issued for another key pair is refused, and a wrong password is the
// plain error that leaves the medium open.
TEST_F(RealKitTest, PutCertificateTakesInTheAuthoritysCertificate)
{
    TRSAMedia media;
    const std::string publicKey = MakeKeyFile(media);
    TRSAMedia other;
    const std::string otherKey = MakeKeyFile(other, "OUTRA LTDA");

    try {
        media.PutCertificate(Password, Identifier, StrToHex(IssueCertificate(otherKey, Identifier)));
        FAIL() << "a certificate of another key went in";
    } catch (const ERSAPutCertificate& e) {
        EXPECT_EQ(e.Message(), KitSpacedCodeText(sKitPutCertificate, PX_E_CERTIFICATE_OTHER_KEY));
    }
    EXPECT_FALSE(media.IsOpen());

    const std::string certificateHex = StrToHex(IssueCertificate(publicKey, Identifier));
    {
        TRSAMedia again(media.KeyFileName());
        try {
            again.PutCertificate("ERRADA2024X", Identifier, certificateHex);
            FAIL() << "a wrong password went through";
        } catch (const ERSAMediaException& e) {
            FAIL() << e.ClassName();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Senha incorreta, favor repetir o processo de recebimento. (40979)");
        }
        EXPECT_TRUE(again.IsOpen());
    }

    media.PutCertificate(Password, Identifier, certificateHex);
    EXPECT_FALSE(media.IsOpen());
    media.Open();
    const std::string info = media.GetUserInfo();
    EXPECT_EQ(info.substr(0, 26), Identifier);
    EXPECT_EQ(info.substr(26, 6), std::string(6, '\0'));
    EXPECT_EQ(info.substr(32, 10), std::string("ACME LTDA\0", 10));
    EXPECT_EQ(media.GetPublicKey(), publicKey);
    media.Close();
}

// Two wrong tries on one connection, then the right one; afterwards only the
// new password signs.
TEST_F(RealKitTest, ChangePasswordKeepsTheConnectionForAnotherTry)
{
    TRSAMedia media;
    const std::string publicKey = MakeKeyFile(media);
    media.Open();
    const std::string info = media.GetUserInfo();
    EXPECT_FALSE(media.ChangePassword("ERRADA2024X", NewPassword));
    EXPECT_FALSE(media.ChangePassword("ERRADA2024Y", NewPassword));
    EXPECT_TRUE(media.ChangePassword(Password, NewPassword));
    EXPECT_THROW(media.SignString(Password, "texto"), ERSASign);
    const std::string signature = media.SignString(NewPassword, "texto");
    EXPECT_TRUE(SignatureValid(publicKey, HexToStr(HashString("texto")), signature));
    EXPECT_EQ(media.GetPublicKey(), publicKey);
    EXPECT_EQ(media.GetUserInfo(), info);
    media.Close();
}

// A key file changed on disk fails cleanly wherever the change lies: an
// error of the family, never a signature.
TEST_F(RealKitTest, ATamperedKeyFileFailsCleanly)
{
    TRSAMedia media;
    MakeKeyFile(media);
    const std::string original = ReadFileBytes(media.KeyFileName());
    for (const std::size_t at : {std::size_t{2}, std::size_t{40}, std::size_t{150}, original.size() / 2,
                                 original.size() - 40, original.size() - 1}) {
        SCOPED_TRACE(at);
        std::string changed = original;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        WriteFile(media.KeyFileName(), changed);
        TRSAMedia tampered(media.KeyFileName());
        try {
            tampered.Open();
            tampered.SignString(Password, "texto");
            ADD_FAILURE() << "signed with a tampered key file";
        } catch (const ERSAMediaException& e) {
            EXPECT_EQ(e.Message().find(Password), std::string::npos);
        }
    }
    WriteFile(media.KeyFileName(), original.substr(0, original.size() / 2));
    TRSAMedia truncated(media.KeyFileName());
    EXPECT_THROW(
        {
            truncated.Open();
            truncated.GetPublicKey();
        },
        ERSAMediaException);
}
