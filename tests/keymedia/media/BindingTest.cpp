/*
 * Tests how TRSAMedia and HashString bind to the kit's two libraries through the KitDoubleTest
 * fixture. Each subclass overrides KitFolder to pick which libraries are present, and the
 * fixture's Calls records what reached the kit. The KitOperations table names every operation, so
 * one test can loop over all of them and another can choose one by name. Script sets the results
 * the kit returns, and the expected class name and text are compared for each. The last tests
 * cover deleting the kit registry keys and ending and restarting the binding against other
 * folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Digests.h"
#include "KitDoubleFixture.h"
#include "RSAMedia.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

const std::string Identifier(26, 'I');
const std::string CertificateHex(384, 'C');

// Every kit operation of the program, each on a fresh medium.
struct TKitOperation {
    const char* Name;
    std::function<void(TRSAMedia&)> Run;
};

const std::vector<TKitOperation>& KitOperations()
{
    // Built once. HashString ignores the medium but is listed so the loops also cover the free
    // function.
    static const std::vector<TKitOperation> operations = {
        {"GenerateSeed", [](TRSAMedia& m) { m.GenerateSeed(); }},
        {"Open", [](TRSAMedia& m) { m.Open(); }},
        {"Close", [](TRSAMedia& m) { m.Close(); }},
        {"GetUserInfo", [](TRSAMedia& m) { m.GetUserInfo(); }},
        {"GetPublicKey", [](TRSAMedia& m) { m.GetPublicKey(); }},
        {"GenerateKeys", [](TRSAMedia& m) { m.GenerateKeys("SENHA1234"); }},
        {"ChangePassword", [](TRSAMedia& m) { m.ChangePassword("SENHA1234", "OUTRA1234"); }},
        {"PutCertificate", [](TRSAMedia& m) { m.PutCertificate("SENHA1234", Identifier, CertificateHex); }},
        {"SignString", [](TRSAMedia& m) { m.SignString("SENHA1234", "texto"); }},
        {"HashString", [](TRSAMedia&) { HashString("texto"); }},
    };
    return operations;
}

}  // namespace

// A program folder that lacks one of the two libraries: the start says
// nothing, and every operation fails with EDLLLoadFail before it calls
// anything, also those that need only the library that is there.
class MissingLibraryTest : public KitDoubleTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string KitFolder() const override
    {
        // A folder under FDir holding copies of both libraries except the one named by the test
        // parameter.
        const fs::path folder = FDir / "program";
        fs::create_directories(folder);
        // The comparison is made as std::string, so it compares the names' text and not the
        // pointers.
        for (const char* name : {PX_MEDIA_LIBRARY_NAME, PX_RSA_LIBRARY_NAME})
            if (std::string(name) != GetParam())
                fs::copy_file(fs::path(KITDOUBLE_RECORDING_DIR) / name, folder / name);
        return folder.string();
    }
};

TEST_P(MissingLibraryTest, EveryOperationFailsWithTheLoadError)
{
    for (const TKitOperation& operation : KitOperations()) {
        SCOPED_TRACE(operation.Name);
        // A fresh medium for each operation, so one failure's state does not carry into the next.
        TRSAMedia media;
        media.UserData().Razao = "ACME LTDA";
        EXPECT_EQ(RaisedMessage<EDLLLoadFail>([&] { operation.Run(media); }),
                  "Ocorreu um erro na carga de uma das DLLs da aplica\xE7\xE3o.");
    }
    // Across all the operations, not one kit function was reached.
    EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(EitherLibrary, MissingLibraryTest,
                         ::testing::Values(PX_MEDIA_LIBRARY_NAME, PX_RSA_LIBRARY_NAME),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Gives each test instance a readable name by whether the library
                             // name contains "med".
                             return std::string(info.param).find("med") != std::string::npos ? "Media" : "Rsa";
                         });

// A key-media library without px_sign: signing fails with EFunctionLoadFail
// before it tests for a connection or digests anything; everything else works.
class MissingExportTest : public KitDoubleTest {
protected:
    std::string KitFolder() const override { return KITDOUBLE_NOSIGN_DIR; }
};

TEST_F(MissingExportTest, OnlyTheOperationsThatUseItFail)
{
    const std::string message = "Ocorreu um erro interno no acesso a uma das DLLs da aplica\xE7\xE3o.";
    TRSAMedia media;
    // Before Open, the failed lookup is what is reported, not a missing connection.
    EXPECT_EQ(RaisedMessage<EFunctionLoadFail>([&] { media.SignString("SENHA1234", "texto"); }), message);
    EXPECT_TRUE(Calls().empty()) << "the lookup comes before the test for a connection";

    media.Open();
    // Drops Open's recorded calls, so only what SignString does is checked.
    ClearCalls();
    EXPECT_EQ(RaisedMessage<EFunctionLoadFail>([&] { media.SignString("SENHA1234", "texto"); }), message);
    EXPECT_TRUE(Calls().empty()) << "nothing is digested before the lookup";

    // The other operations still work with the same library loaded.
    EXPECT_EQ(media.GetUserInfo().size(), 100u);
    EXPECT_EQ(media.GetPublicKey().size(), 140u);
    EXPECT_TRUE(media.ChangePassword("SENHA1234", "OUTRA1234"));
    EXPECT_EQ(HashString("texto").size(), 32u);
    EXPECT_EQ(media.GenerateSeed().size(), 128u);
    media.Close();
    EXPECT_FALSE(media.IsOpen());
}

// Kit failures carry the kit's result in one of two forms: glued to the text,
// or after one blank for the steps of putting a certificate in.
struct TCodeCase {
    // Settings handed to Script, which choose what the kit returns.
    const char* Script;
    const char* Operation;
    const char* ClassName;
    int MessageId;
    // Appended to the message unchanged; it is empty where no result follows.
    const char* Code;  // as it follows the text
    // The value IsOpen must have after the failure.
    bool OpenAfterwards;
};

// Lets the test framework print a readable case name instead of raw bytes.
void PrintTo(const TCodeCase& c, std::ostream* out)
{
    *out << c.Operation << " with " << c.Script;
}

class KitCodeTest : public KitDoubleTest, public ::testing::WithParamInterface<TCodeCase> {};

TEST_P(KitCodeTest, MessageCarriesTheKitResult)
{
    const TCodeCase& c = GetParam();
    Script(c.Script);
    TRSAMedia media;
    media.UserData().Razao = "ACME LTDA";
    const std::string operation = c.Operation;
    // These four are run without opening the medium first; every other operation needs an open
    // medium.
    if (operation != "Open" && operation != "GenerateKeys" && operation != "PutCertificate" &&
        operation != "GenerateSeed")
        media.Open();

    std::string className;
    // The second argument receives the class name of the caught exception, which is checked below.
    const std::string message = RaisedMessage<ERSAMediaException>(
        [&] {
            for (const TKitOperation& o : KitOperations())
                if (o.Name == operation)
                    o.Run(media);
        },
        &className);
    EXPECT_EQ(className, c.ClassName);
    // For example, "px_on=3" expects the text of message 65232 followed directly by "(3)". The
    // certificate steps put a blank before the result, and "px_off=9" adds nothing.
    EXPECT_EQ(message, LoadStr(c.MessageId) + c.Code);
    EXPECT_EQ(media.IsOpen(), c.OpenAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Results, KitCodeTest,
    ::testing::Values(TCodeCase{"px_on=3", "Open", "ERSAMediaOn", 65232, "(3)", false},
                      TCodeCase{"px_format=-7", "GenerateKeys", "ERSAMediaFormat", 65233, "(-7)", false},
                      TCodeCase{"px_generate=-2", "GenerateKeys", "ERSAMediaCreation", 65234, "(-2)", false},
                      TCodeCase{"px_off=9", "Close", "ERSAMediaOff", 65235, "", true},
                      TCodeCase{"px_get_user_data=4", "GetUserInfo", "ERSAMediaAccess", 65236, "(4)", true},
                      TCodeCase{"px_get_public_key=-4", "GetPublicKey", "ERSAMediaAccess", 65236, "(-4)", true},
                      TCodeCase{"px_sign=-1", "SignString", "ERSASign", 65239, "(-1)", true},
                      TCodeCase{"px_change_password=12", "ChangePassword", "ERSAChangeKey", 65240, "(12)", true},
                      TCodeCase{"GetMouseSeed=0", "GenerateSeed", "ERSARandomSeed", 65263, "(0)", false},
                      TCodeCase{"GetMouseSeed=-3", "GenerateSeed", "ERSARandomSeed", 65263, "(-3)", false},
                      TCodeCase{"px_put_certificate=-7", "PutCertificate", "ERSAPutCertificate", 65242, " (-7)",
                                false},
                      TCodeCase{"px_get_user_data=-5", "PutCertificate", "ERSAUpdateId", 65243, " (-5)", false},
                      TCodeCase{"px_update_user_data=-6", "PutCertificate", "ERSAUpdateId", 65244, " (-6)",
                                false},
                      // A close that fails after a kit failure replaces that failure.
                      TCodeCase{"px_format=-7;px_off=9", "GenerateKeys", "ERSAMediaOff", 65235, "", true},
                      TCodeCase{"px_generate=-2;px_off=9", "GenerateKeys", "ERSAMediaOff", 65235, "", true},
                      TCodeCase{"px_put_certificate=-7;px_off=9", "PutCertificate", "ERSAMediaOff", 65235, "",
                                true}),
    [](const ::testing::TestParamInfo<TCodeCase>& info) {
        // The index keeps names unique where an operation and class repeat, as for the two
        // GenerateSeed cases.
        return std::string(info.param.Operation) + "_" + info.param.ClassName + "_" + std::to_string(info.index);
    });

// Start and end delete the kit's 13 keys with everything under them, and
// leave the rest of the store alone.
TEST_F(KitDoubleTest, StartAndEndDeleteTheKitRegistryKeys)
{
    const auto createKeys = [] {
        TRegistry registry;
        for (const char* key : KitRegistryKeys) {
            // Each kit key gets a subkey and a value, so the deletion must remove whole trees. An
            // ASSERT here only leaves the lambda.
            ASSERT_TRUE(registry.OpenKey(std::string("\\") + key + "\\Inner", true));
            registry.WriteString("Value", "1");
        }
        // A key outside the kit's list, which must still exist after both deletions.
        ASSERT_TRUE(registry.OpenKey("\\Software\\Ostrel\\Other", true));
    };
    const auto remaining = [] {
        std::vector<std::string> keys;
        TRegistry registry;
        for (const char* key : KitRegistryKeys)
            if (registry.KeyExists(std::string("\\") + key))
                keys.push_back(key);
        return keys;
    };

    createKeys();
    // Starting deletes the keys; they are then made again so that the end has keys to delete too.
    RSAManagerInitialize(KITDOUBLE_RECORDING_DIR);
    EXPECT_EQ(remaining(), std::vector<std::string>());
    createKeys();
    RSAManagerFinalize();
    EXPECT_EQ(remaining(), std::vector<std::string>());
    EXPECT_TRUE(TRegistry().KeyExists("\\Software\\Ostrel\\Other"));

    // Nothing there to delete is no failure either.
    EXPECT_NO_THROW(DeleteKitRegistryKeys());
}

// The binding can be ended and started again against another folder; after
// an end, an operation fails like one whose library never loaded.
TEST_F(KitDoubleTest, EndAndStartAgainBindsTheNewFolder)
{
    // Works first under the fixture's own binding.
    EXPECT_EQ(HashString("").size(), 32u);
    RSAManagerFinalize();
    EXPECT_THROW(HashString(""), EDLLLoadFail);

    fs::create_directories(FDir / "empty");
    // A folder with no libraries binds nothing, so the load error stays.
    RSAManagerInitialize((FDir / "empty").string());
    EXPECT_THROW(HashString(""), EDLLLoadFail);

    // Starting again without an end in between still switches the binding.
    RSAManagerInitialize(KITDOUBLE_NOSIGN_DIR);
    TRSAMedia media;
    EXPECT_THROW(media.SignString("SENHA1234", ""), EFunctionLoadFail);
    RSAManagerInitialize(KITDOUBLE_RECORDING_DIR);
    // The medium was created under the previous binding, yet now gets past the lookup and fails
    // because it is not open.
    EXPECT_THROW(media.SignString("SENHA1234", ""), ERSAMediaNotOpened);
}
