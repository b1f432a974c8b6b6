/*
 * Drives TRSAMedia against the recording kit double and checks the kit calls each operation makes,
 * the bytes it hands over, and the errors it raises. Each fixture test starts with an empty call
 * log, so CallNames and Detail read only what that test caused, and ClearCalls separates the steps
 * inside one test. Script makes a chosen kit export return error codes, which is how the failure
 * paths are reached. UserInfoBlockTest runs without the fixture, because TUserInfoBlock builds its
 * bytes without any kit.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <new>
#include <regex>

#include "FormatHex.h"
#include "KitDoubleFixture.h"
#include "RSAMedia.h"
#include "StringTable.h"
#include "UserInfoBlock.h"

using ::testing::ElementsAre;

namespace {

// Used as the key file's password in every test here.
const char* const Password = "SENHA1234";
// Exactly 26 characters; the refusal cases below use 25 and 27, so PutCertificate accepts only
// this length.
const std::string Identifier = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Gives 192 bytes counting down from 255 to 64, which is 384 hex digits, the only certificate
// length PutCertificate accepts; the bytes are distinct, so any reordering shows.
std::string CertificateHex()
{
    std::string bytes;
    for (int i = 0; i < 192; ++i)
        bytes += static_cast<char>(255 - i);
    return StrToHex(bytes);
}

// With these fields the block starts with the 24 digits "021234567800019500000004" and carries
// "ACME LTDA" at offset 32, as the block test checks.
void FillExampleEntity(TUserData& user)
{
    user.SetTipoInscricao("02");
    user.SetInscricao("12345678000195");
    user.SetProfile("04");
    user.Razao = "ACME LTDA";
}

}  // namespace

using RSAMediaTest = KitDoubleTest;

// The kit calls of each window action that uses a key file.
TEST_F(RSAMediaTest, EachWorkflowCallsTheKitInItsOrder)
{
    {
        SCOPED_TRACE("certificate creation");
        TUserData user;
        FillExampleEntity(user);
        TRSAMedia media;
        media.GenerateSeed();
        media.GenerateKeys(Password, user);
        media.Open();
        media.GetPublicKey();
        media.GetUserInfo();
        media.Close();
        // Generating keys needs the seed first; the key file is then reopened with its own px_on
        // and px_off to read the public key and the user data.
        EXPECT_THAT(CallNames(), ElementsAre("GetMouseSeed", "px_on", "px_format", "px_generate", "px_off", "px_on",
                                             "px_get_public_key", "px_get_user_data", "px_off"));
        EXPECT_EQ(Detail("px_on", "mode"), "2");
        // The connection opens the medium's own key file in mode 2.
        EXPECT_EQ(Detail("px_on", "path"), media.KeyFileName());
    }
    ClearCalls();
    {
        SCOPED_TRACE("signed request");
        TRSAMedia media(Folder() + "key.PRI");
        media.Open();
        media.SignString(Password, std::string(1000, 'x'));
        media.Close();
        // The 1000-byte text reaches the kit in two px_cont_hash calls.
        EXPECT_THAT(CallNames(), ElementsAre("px_on", "px_get_hash_alg_details", "px_init_hash", "px_cont_hash",
                                             "px_cont_hash", "px_end_hash", "px_change_def_int_param", "px_sign",
                                             "px_off"));
        EXPECT_EQ(Detail("px_get_hash_alg_details", "alg"), "1");
        EXPECT_EQ(Detail("px_get_hash_alg_details", "size"), "80");
        EXPECT_EQ(Detail("px_change_def_int_param", "p"), "6");
        EXPECT_EQ(Detail("px_change_def_int_param", "v"), "0");
        EXPECT_EQ(Detail("px_sign", "flags"), "1");
        // 32 hex digits, so the kit signs a 16-byte digest.
        EXPECT_EQ(Detail("px_sign", "digest").size(), 32u);
        // The double logs only whether a password was passed, never its text.
        EXPECT_EQ(Detail("px_sign", "password"), "given");
    }
    ClearCalls();
    {
        SCOPED_TRACE("authority's reply");
        TRSAMedia media(Folder() + "key.PRI");
        media.PutCertificate(Password, Identifier, CertificateHex());
        media.Open();
        media.GetUserInfo();
        media.Close();
        // PutCertificate opens and closes a connection of its own, so the medium is closed again
        // before Open.
        EXPECT_THAT(CallNames(), ElementsAre("px_on", "px_get_user_data", "px_update_user_data", "px_put_certificate",
                                             "px_off", "px_on", "px_get_user_data", "px_off"));
    }
    ClearCalls();
    {
        SCOPED_TRACE("key diskette");
        // The first two px_change_password calls return 40979 and the third returns 0, which
        // ChangePassword reports as false, false, then true.
        Script("px_change_password=40979,40979,0");
        TRSAMedia media(Folder() + "key.PRI");
        media.Open();
        EXPECT_FALSE(media.ChangePassword("ERRADA123", "NOVA12345"));
        EXPECT_FALSE(media.ChangePassword("ERRADA456", "NOVA12345"));
        EXPECT_TRUE(media.IsOpen()) << "the connection stays for another try";
        EXPECT_TRUE(media.ChangePassword(Password, "NOVA12345"));
        media.Close();
        EXPECT_THAT(CallNames(), ElementsAre("px_on", "px_change_password", "px_change_password",
                                             "px_change_password", "px_off"));
    }
}

// The block of the example entity, byte for byte, with the notice, the
// repeated password and the gathered seed beside it.
TEST_F(RSAMediaTest, GenerateKeysHandsTheKitTheUserInformationBlock)
{
    TUserData user;
    FillExampleEntity(user);
    TRSAMedia media;
    const std::string seed = media.GenerateSeed();
    media.GenerateKeys(Password, user);

    // A 100-byte block: the digits at 0 to 23, the legal name from 32, and the four bytes 80 00 00
    // 00 at 72 to 75; every other byte stays zero.
    std::string expected(100, '\0');
    expected.replace(0, 24, "021234567800019500000004");
    expected.replace(32, 9, "ACME LTDA");
    expected.replace(72, 4, std::string("\x80\x00\x00\x00", 4));
    EXPECT_EQ(Detail("px_generate", "info"), StrToHex(expected));
    EXPECT_EQ(Detail("px_generate", "notice"), StrToHex(LoadStr(65246)));
    // 109 characters of the notice become 218 hex digits.
    EXPECT_EQ(Detail("px_generate", "notice").size(), 2 * 109u) << "one byte per character";
    EXPECT_EQ(Detail("px_generate", "same"), "1");
    EXPECT_EQ(Detail("px_generate", "seed"), StrToHex(seed));
}

// Texts too long for their field are cut inside it; the next field is never
// reached.
TEST(UserInfoBlockTest, LongTextsStayInsideTheirFields)
{
    // The identity field runs from 0 to 31 and the name field from 32 to 71; each keeps its last
    // byte as a NUL, so 40 characters give 31 and 50 give 39.
    const TUserInfoBlock block = TUserInfoBlock::Make(std::string(40, 'I'), std::string(50, 'N'));
    const std::string bytes = block.AsBytes();
    EXPECT_EQ(bytes.substr(0, 31), std::string(31, 'I'));
    EXPECT_EQ(bytes[31], '\0');
    EXPECT_EQ(bytes.substr(32, 39), std::string(39, 'N'));
    EXPECT_EQ(bytes[71], '\0');
    EXPECT_EQ(bytes.substr(72, 4), std::string("\x80\x00\x00\x00", 4));
    // Bytes 76 to 99 stay zero whatever the texts are.
    EXPECT_EQ(bytes.substr(76), std::string(24, '\0'));

    // The identity ends at its first NUL, as the entity record gives it.
    EXPECT_EQ(TUserInfoBlock::Make(std::string("AB\0CD", 5), "N").AsBytes().substr(0, 4), std::string("AB\0\0", 4));
}

// Bad lengths are refused before the key file is touched.
TEST_F(RSAMediaTest, PutCertificateRefusesWrongLengthsBeforeOpening)
{
    // The cases are one character short and one too many in the identifier, and one byte short and
    // one too many in the certificate.
    const std::string good = CertificateHex();
    const struct {
        std::string Identifier;
        std::string Hex;
    } cases[] = {
        {Identifier.substr(0, 25), good},
        {Identifier + "A", good},
        {Identifier, good.substr(0, 382)},
        {Identifier, good + "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Identifier.size()) + " characters, " + std::to_string(c.Hex.size()) + " digits");
        TRSAMedia media(Folder() + "key.PRI");
        EXPECT_EQ(RaisedMessage<ERSAInvalidArgument>([&] { media.PutCertificate(Password, c.Identifier, c.Hex); }),
                  "Argumento inv\xE1lido para a fun\xE7\xE3o PutCertificate.");
        EXPECT_FALSE(media.IsOpen());
    }
    // No case reached the kit, not even px_on.
    EXPECT_TRUE(Calls().empty());
}

// The identifier goes over the start of the block the kit gave back, and the
// certificate goes in whole.
TEST_F(RSAMediaTest, PutCertificateStoresTheIdentifierAndTheCertificate)
{
    // The block the double returns carries "WXYZ" at 26 to 29, so the test shows whether anything
    // past the 26-character identifier is overwritten.
    std::string stored(100, '\0');
    stored.replace(0, 24, "021234567800019500000004");
    stored.replace(26, 4, "WXYZ");
    stored.replace(32, 9, "ACME LTDA");
    ::setenv("KITDOUBLE_USERINFO", StrToHex(stored).c_str(), 1);

    TRSAMedia media(Folder() + "key.PRI");
    media.PutCertificate(Password, Identifier, CertificateHex());
    std::string expected = stored;
    expected.replace(0, 26, Identifier);
    EXPECT_EQ(Detail("px_update_user_data", "info"), StrToHex(expected));
    EXPECT_EQ(Detail("px_put_certificate", "cert"), CertificateHex());
    // On success PutCertificate closes the connection it opened.
    EXPECT_FALSE(media.IsOpen());
}

// A wrong password is a plain Exception, and the medium stays open until it
// is destroyed.
TEST_F(RSAMediaTest, PutCertificateWithAWrongPasswordLeavesTheMediumOpen)
{
    // Only px_update_user_data fails, with 40979, the code the message reports as a wrong
    // password.
    Script("px_update_user_data=40979");
    {
        TRSAMedia media(Folder() + "key.PRI");
        try {
            media.PutCertificate("ERRADA123", Identifier, CertificateHex());
            FAIL() << "nothing raised";
        } catch (const ERSAMediaException& e) {
            FAIL() << "a family error: " << e.ClassName();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(), "Senha incorreta, favor repetir o processo de recebimento. (40979)");
        }
        EXPECT_TRUE(media.IsOpen());
        // No px_put_certificate or px_off follows the failed update.
        EXPECT_THAT(CallNames(), ElementsAre("px_on", "px_get_user_data", "px_update_user_data"));
    }
    // The px_off comes from the destructor, after the block has closed.
    EXPECT_EQ(CallNames().back(), "px_off") << "destroying the medium closes it";
}

// Operations that need a connection refuse a closed medium, after the lookup
// and before any call.
TEST_F(RSAMediaTest, OperationsOnAClosedMediumRaiseNotOpened)
{
    // Close is listed too, so even closing a closed medium raises.
    const std::vector<std::pair<const char*, std::function<void(TRSAMedia&)>>> operations = {
        {"Close", [](TRSAMedia& m) { m.Close(); }},
        {"GetUserInfo", [](TRSAMedia& m) { m.GetUserInfo(); }},
        {"GetPublicKey", [](TRSAMedia& m) { m.GetPublicKey(); }},
        {"ChangePassword", [](TRSAMedia& m) { m.ChangePassword(Password, "NOVA12345"); }},
        {"SignString", [](TRSAMedia& m) { m.SignString(Password, "texto"); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        TRSAMedia media;
        EXPECT_EQ(RaisedMessage<ERSAMediaNotOpened>([&] { run(media); }),
                  "A m\xED" "dia do certificado eletr\xF4nico n\xE3o foi aberta!");
    }
    // Each medium here was destroyed closed, and none logged a px_off.
    EXPECT_TRUE(Calls().empty()) << "destroying a closed medium calls nothing either";
}

TEST_F(RSAMediaTest, GenerateKeysWithoutALegalNameOpensNothing)
{
    TRSAMedia media;
    // The inscription is set but the legal name is left empty, which is enough for GenerateKeys to
    // refuse.
    media.UserData().Inscricao = "12345678000195";
    EXPECT_EQ(RaisedMessage<ERSAUser>([&] { media.GenerateKeys(Password); }),
              "\xC9 necess\xE1rio definir um usu\xE1rio para o certificado antes de ger\xE1-lo!");
    EXPECT_TRUE(Calls().empty());
}

// A connection that fails to open leaves the medium closed, whatever the
// kit wrote into the handle.
TEST_F(RSAMediaTest, AFailedOpenLeavesTheMediumClosed)
{
    // px_on fails with 3 and the double still returns normally, so only the medium's check of the
    // result keeps it closed.
    Script("px_on=3");
    {
        TRSAMedia media;
        EXPECT_THROW(media.Open(), ERSAMediaOn);
        EXPECT_FALSE(media.IsOpen());
    }
    // No px_off is logged, because the failed connection was never counted as open.
    EXPECT_THAT(CallNames(), ElementsAre("px_on"));
}

// A close that fails while the medium is destroyed is swallowed.
TEST_F(RSAMediaTest, DestroyingSurvivesAFailingClose)
{
    // The destructor's px_off returns 9; the expectation covers the destruction at the end of the
    // block.
    Script("px_off=9");
    EXPECT_NO_THROW({
        TRSAMedia media;
        media.Open();
    });
    EXPECT_THAT(CallNames(), ElementsAre("px_on", "px_off"));
}

TEST_F(RSAMediaTest, NewMediaGetTheirOwnKeyFileInTheProgramFolder)
{
    const TRSAMedia first;
    const TRSAMedia second;
    // Folder's regex metacharacters are escaped before the GUID pattern is added, so a temporary
    // path containing dots still matches literally.
    const std::regex name(std::regex_replace(Folder(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.PRI)");
    EXPECT_TRUE(std::regex_match(first.KeyFileName(), name)) << first.KeyFileName();
    EXPECT_NE(first.KeyFileName(), second.KeyFileName());
    // A medium given a file name keeps that name unchanged.
    EXPECT_EQ(TRSAMedia("/x/y.PRI").KeyFileName(), "/x/y.PRI");
    EXPECT_TRUE(Calls().empty());
}

// The seed comes from the RSA library into the medium, reaches the window
// handle set by the client, and is zeroed when the medium goes.
TEST_F(RSAMediaTest, TheSeedIsKeptAndZeroedOnDestruction)
{
    int window = 0;
    // With a window handle set, the double logs the window as "set" rather than absent.
    SetKitWindowHandle(&window);
    // Placement new lets the test read the object's bytes after the destructor has run.
    alignas(TRSAMedia) unsigned char storage[sizeof(TRSAMedia)];
    auto* media = new (storage) TRSAMedia(Folder() + "key.PRI");
    const std::string seed = media->GenerateSeed();
    ASSERT_EQ(seed.size(), 128u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(media->Seed()), 128), seed);
    EXPECT_NE(seed, std::string(128, '\0'));
    EXPECT_EQ(Detail("GetMouseSeed", "reserved"), "0");
    EXPECT_EQ(Detail("GetMouseSeed", "window"), "set");

    // The seed's offset inside the object finds where its bytes lie in storage after destruction.
    const std::ptrdiff_t offset = media->Seed() - storage;
    media->~TRSAMedia();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage + offset), 128), std::string(128, '\0'));
}

// Sign gives a stream at its end with the kit's 128 bytes; an empty text is
// still digested, with one call of no bytes.
TEST_F(RSAMediaTest, SignReturnsTheSignatureStreamAtItsEnd)
{
    TRSAMedia media(Folder() + "key.PRI");
    media.Open();
    TMemoryStream data("conteudo");
    const std::unique_ptr<TMemoryStream> signature = media.Sign(Password, data);
    EXPECT_EQ(signature->Position(), 128);
    EXPECT_EQ(signature->Bytes().size(), 128u);
    // The double's signature starts with 0x80.
    EXPECT_EQ(static_cast<unsigned char>(signature->Bytes()[0]), 0x80);

    ClearCalls();
    // The empty text gives the same 128 bytes, and its hash still gets one px_cont_hash call with
    // length 0.
    EXPECT_EQ(media.SignString(Password, ""), signature->Bytes());
    EXPECT_THAT(Calls(), ::testing::Contains("px_cont_hash len=0"));
    EXPECT_TRUE(media.IsOpen()) << "signing leaves the connection to the caller";
}
