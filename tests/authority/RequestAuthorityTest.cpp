// The stand-in Certification Authority over requests that the real kit signs
// and the client's own sectioned file writes: the reply it makes is one the
// client reads and the kit takes in, a request that is not exactly the
// client's is refused, and each fault changes the reply in its one way.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>

#include "FormatHex.h"
#include "ProgramFolder.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"
#include "ReplyMarker.h"
#include "Request.h"
#include "RequestAuthority.h"
#include "TempFolder.h"
#include "TestAuthority.h"

namespace fs = std::filesystem;

namespace {

const char* const Password = "SENHA2024ABC";
// A CEI: the client keeps it left-padded to 14 digits.
const std::string Inscricao = "00123456789012";

struct TKeyFile {
    std::string Path;
    std::string PublicKey;
    std::string Info;
};

std::string Sha256(const std::string& data)
{
    unsigned char digest[32];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The value of the line keyed key in a request or reply text.
std::string LineValue(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find("\r\n" + key + "=");
    if (at == std::string::npos)
        return "";
    const std::size_t start = at + key.size() + 3;
    return text.substr(start, text.find("\r\n", start) - start);
}

// The one line of before that after changes or drops: its old and new text.
struct TLineChange {
    std::string Before;
    std::optional<std::string> After;
};

std::optional<TLineChange> OnlyChangedLine(const std::string& before, const std::string& after)
{
    const TStringList a = SplitTextLines(before);
    const TStringList b = SplitTextLines(after);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size())
        return std::nullopt;
    if (b.size() + 1 == a.size() && std::equal(a.begin() + i + 1, a.end(), b.begin() + i))
        return TLineChange{a[i], std::nullopt};
    if (b.size() == a.size() && std::equal(a.begin() + i + 1, a.end(), b.begin() + i + 1))
        return TLineChange{a[i], b[i]};
    return std::nullopt;
}

int DifferingPositions(const std::string& a, const std::string& b)
{
    int count = a.size() == b.size() ? 0 : 1000;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i];
    return count;
}

class RequestAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(FFolder.Path());
        SetRegistryRoot(FFolder.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        FUser.SetTipoInscricao("02");
        FUser.SetInscricao("123456789012");
        FUser.SetProfile("01");
        FUser.Razao = "ACME LTDA";
        FUser.Endereco = "RUA DAS FLORES 10";
        FUser.CEP = "01001000";
        FUser.Cidade = "SAO PAULO";
        FUser.UF = "SP";
        FUser.Telefone = "1133334444";
        FMaster = MakeKeyFile();
        FSecond = MakeKeyFile();
        FRequest = ClientRequest({FMaster, FSecond}, FMaster);
    }

    void TearDown() override
    {
        RSAManagerFinalize();
        SetProgramFolder("");
        SetRegistryRoot("");
    }

    TKeyFile MakeKeyFile()
    {
        TRSAMedia media;
        media.GenerateSeed();
        media.GenerateKeys(Password, FUser);
        media.Open();
        TKeyFile key{media.KeyFileName(), media.GetPublicKey(), media.GetUserInfo()};
        media.Close();
        return key;
    }

    // The request as the client's send step makes it: the fields, the keys
    // under their references and Num_Keys at the end of [General], written
    // by the client's sectioned file, signed by the kit, the signature added.
    std::string ClientRequest(const std::vector<TKeyFile>& keys, const TKeyFile& signer)
    {
        auto request = TRequestFile::CreateFromLines(nullptr);
        request->WriteString("General", "Dir", "Request");
        for (const auto& [key, value] : std::vector<std::pair<const char*, std::string>>{
                 {"Profile", FUser.Profile}, {"Tipo_Inscricao", FUser.Tipo_Inscricao},
                 {"Inscricao", FUser.Inscricao}, {"Razao", FUser.Razao}, {"Endereco", FUser.Endereco},
                 {"Bairro", FUser.Bairro}, {"CEP", FUser.CEP}, {"Cidade", FUser.Cidade}, {"UF", FUser.UF},
                 {"Telefone", FUser.Telefone}, {"Email", FUser.Email}})
            request->WriteString("General", key, value);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string reference = (i < 10 ? "0" : "") + std::to_string(i);
            request->WriteString("Keys", "Key" + reference, StrToHex(keys[i].PublicKey));
            request->WriteString("Keys", "Info" + reference, StrToHex(keys[i].Info));
        }
        request->WriteInt("General", "Num_Keys", static_cast<int32_t>(keys.size()));
        TStringList lines;
        request->SaveToStrings(lines);

        auto signedFile = TRequestFile::CreateFromLines(lines);
        TRSAMedia media(signer.Path);
        media.Open();
        const std::string signature = media.SignString(Password, signedFile->Text());
        media.Close();
        signedFile->WriteString("Signatures", "User", StrToHex(signature));
        return signedFile->Text();
    }

    TTempFolder FFolder;
    TUserData FUser;
    TKeyFile FMaster;
    TKeyFile FSecond;
    std::string FRequest;
};

// The reply is read by the client's own sectioned file; every certificate is
// the authority's, for its own key, and the kit takes it into that key file.
TEST_F(RequestAuthorityTest, AnswersWithCertificatesTheClientAndTheKitTakeIn)
{
    const std::string text = ReplyText(AnswerRequest(FRequest, FMaster.PublicKey));
    for (std::size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(text[i] == '\r', i + 1 < text.size() && text[i + 1] == '\n') << "only CR LF, at " << i;
    ASSERT_TRUE(text.ends_with("\r\n"));

    const auto reply = TRequestFile::CreateFromLines(SplitTextLines(text));
    EXPECT_EQ(reply->ReadString("General", "Dir", ""), kReplyMarker);
    EXPECT_EQ(std::string(kReplyMarker).size(), 9u);
    std::vector<std::string> identifiers;
    for (const auto& [reference, key] : {std::pair{"00", FMaster}, std::pair{"01", FSecond}}) {
        SCOPED_TRACE(reference);
        const std::string newId = reply->ReadString("Certificates", std::string("NewId") + reference, "");
        const std::string crt = reply->ReadString("Certificates", std::string("Crt") + reference, "");
        ASSERT_EQ(newId.size(), 26u);
        EXPECT_NE(newId.find(Inscricao), std::string::npos) << newId;
        ASSERT_EQ(crt.size(), 384u);
        const std::string certificate = HexToStr(crt);
        EXPECT_TRUE(CertificateSignatureValid(certificate));
        EXPECT_EQ(certificate.substr(6, 26), newId);
        EXPECT_EQ(certificate.substr(32, 32), Sha256(key.PublicKey)) << "issued for its own key";
        EXPECT_EQ(reply->ReadString("Keys", std::string("Key") + reference, ""), StrToHex(key.PublicKey));
        EXPECT_EQ(reply->ReadString("Keys", std::string("Info") + reference, ""), StrToHex(key.Info));

        TRSAMedia media(key.Path);
        media.PutCertificate(Password, newId, crt);
        media.Open();
        EXPECT_EQ(media.GetUserInfo().substr(0, 26), newId);
        media.Close();
        identifiers.push_back(newId);
    }
    EXPECT_NE(identifiers[0], identifiers[1]);
    EXPECT_NE(ReplyText(AnswerRequest(FRequest, FMaster.PublicKey)), text) << "new identifiers every time";
}

// Any change to the signed bytes, to the signature, or another signer is
// refused; a change the layout still admits is caught by the signature.
TEST_F(RequestAuthorityTest, RefusesAnyChangeToWhatWasSigned)
{
    const std::size_t signedSize = ParseRequest(FRequest).SignedText.size();
    ASSERT_EQ(FRequest.substr(signedSize, 14), "[Signatures]\r\n");
    for (std::size_t at = 0; at < signedSize; ++at) {
        std::string changed = FRequest;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_THROW(AnswerRequest(changed, FMaster.PublicKey), ERequestRefused) << "byte " << at;
    }
    std::string changedKey = FRequest;
    const std::size_t digit = changedKey.find("Key01=") + 6 + 100;
    changedKey[digit] = changedKey[digit] == '0' ? '1' : '0';
    std::string changedName = FRequest;
    Replace(changedName, "Razao=ACME LTDA", "Razao=ACME LTDB");
    std::string changedSignature = FRequest;
    const std::size_t last = changedSignature.size() - 5;
    changedSignature[last] = changedSignature[last] == '0' ? '1' : '0';
    for (const auto& [request, signer] : {std::pair{changedKey, FMaster.PublicKey},
                                          std::pair{changedName, FMaster.PublicKey},
                                          std::pair{changedSignature, FMaster.PublicKey},
                                          std::pair{FRequest, FSecond.PublicKey}}) {
        try {
            AnswerRequest(request, signer);
            ADD_FAILURE() << "answered";
        } catch (const ERequestRefused& e) {
            EXPECT_NE(std::string(e.what()).find("signature does not verify"), std::string::npos) << e.what();
        }
    }
}

// Each row breaks the client's layout in one way.
TEST_F(RequestAuthorityTest, RefusesARequestNotInTheClientsLayout)
{
    const std::string key01 = LineValue(FRequest, "Key01");
    const std::string user = LineValue(FRequest, "User");
    const std::size_t letter = user.find_first_of("ABCDEF");
    ASSERT_NE(letter, std::string::npos);
    std::string lowerUser = user;
    lowerUser[letter] = static_cast<char>(lowerUser[letter] + ('a' - 'A'));
    const std::string cepLine = "CEP=" + FUser.CEP + "\r\n";
    const std::string cidadeLine = "Cidade=" + FUser.Cidade + "\r\n";

    struct TRow {
        const char* Name;
        std::function<void(std::string&)> Change;
        const char* Reason;
    };
    const std::vector<TRow> rows = {
        {"LF line ends", [](std::string& t) { while (t.find("\r\n") != std::string::npos) Replace(t, "\r\n", "\n"); },
         "not ended by CR LF"},
        {"a lone LF inside a line", [](std::string& t) { Replace(t, "Cidade=SAO", "Cidade=S\nAO"); }, "lone CR, LF"},
        {"no CR LF at the end", [](std::string& t) { t.pop_back(); }, "not ended by CR LF"},
        {"no empty line at the end", [](std::string& t) { t.resize(t.size() - 2); }, "ends early"},
        {"a section head in lower case", [](std::string& t) { Replace(t, "[General]", "[general]"); },
         "\"[General]\" expected"},
        {"a key missing", [](std::string& t) { Replace(t, "Bairro=\r\n", ""); }, "\"Bairro=\" expected"},
        {"Cidade before CEP", [&](std::string& t) { Replace(t, cepLine + cidadeLine, cidadeLine + cepLine); },
         "\"CEP=\" expected"},
        {"a blank before \"=\"", [](std::string& t) { Replace(t, "UF=", "UF ="); }, "\"UF=\" expected"},
        {"another Dir", [](std::string& t) { Replace(t, "Dir=Request", "Dir=Pedido"); }, "Dir is not"},
        {"an inscription of 12 digits", [](std::string& t) { Replace(t, "Inscricao=00", "Inscricao="); },
         "Inscricao is not 14 digits"},
        {"Num_Keys above the pairs", [](std::string& t) { Replace(t, "Num_Keys=2", "Num_Keys=3"); },
         "holds 2 pairs, Num_Keys says 3"},
        {"Num_Keys below the pairs", [](std::string& t) { Replace(t, "Num_Keys=2", "Num_Keys=1"); },
         "more than Num_Keys"},
        {"Num_Keys with a leading zero", [](std::string& t) { Replace(t, "Num_Keys=2", "Num_Keys=02"); },
         "Num_Keys is not"},
        {"Num_Keys zero", [](std::string& t) { Replace(t, "Num_Keys=2", "Num_Keys=0"); }, "Num_Keys is not"},
        {"a reference skipped",
         [](std::string& t) {
             Replace(t, "Key01=", "Key02=");
             Replace(t, "Info01=", "Info02=");
         },
         "\"Key01=\" expected"},
        {"a one-digit reference", [](std::string& t) { Replace(t, "Info00=", "Info0="); }, "\"Info00=\" expected"},
        {"a key two digits short", [&](std::string& t) { Replace(t, key01, key01.substr(2)); },
         "Key01 is not 280 upper-case hex digits"},
        {"lower-case hex", [&](std::string& t) { Replace(t, user, lowerUser); },
         "User is not 256 upper-case hex digits"},
        {"a line after the signature", [](std::string& t) { t += "Outro=1\r\n"; }, "nothing may follow"},
        {"an empty line after the signature", [](std::string& t) { t += "\r\n"; }, "nothing may follow"},
        {"a second signature", [&](std::string& t) { t += "[Signatures]\r\nUser=" + user + "\r\n\r\n"; },
         "nothing may follow"},
    };
    ASSERT_NO_THROW(ParseRequest(FRequest));
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string request = FRequest;
        row.Change(request);
        try {
            ParseRequest(request);
            ADD_FAILURE() << "parsed";
        } catch (const ERequestRefused& e) {
            EXPECT_NE(std::string(e.what()).find(row.Reason), std::string::npos) << e.what();
        }
    }
}

// The keys must be keys, and each user-information block must name the
// entity of [General], identity and legal name whole.
TEST_F(RequestAuthorityTest, RefusesKeysThatDoNotNameTheEntity)
{
    const TSignedRequest sound = ParseRequest(FRequest);
    ASSERT_NO_THROW(CheckKeys(sound));
    auto changeInfo = [](std::size_t byte, char value) {
        return [=](TSignedRequest& r) {
            std::string info = HexToStr(r.Keys[1].InfoHex);
            info[byte] = value;
            r.Keys[1].InfoHex = StrToHex(info);
        };
    };
    auto setGeneral = [](const char* key, const char* value) {
        return [=](TSignedRequest& r) {
            for (auto& [name, old] : r.General)
                if (name == key)
                    old = value;
        };
    };
    struct TRow {
        const char* Name;
        std::function<void(TSignedRequest&)> Change;
        const char* Reason;
    };
    const std::vector<TRow> rows = {
        {"another inscription in the block", changeInfo(9, '9'), "Info01 is not for"},
        {"another type in the block", changeInfo(1, '1'), "Info01 is not for"},
        {"another profile in the block", changeInfo(23, '2'), "Info01 is not for"},
        {"more text after the identity", changeInfo(24, 'X'), "Info01 is not for"},
        {"another legal name in the block", changeInfo(33, 'X'), "legal name"},
        {"a longer legal name in the block", changeInfo(41, 'X'), "legal name"},
        {"a shorter legal name in [General]", setGeneral("Razao", "ACME"), "legal name"},
        {"another inscription in [General]", setGeneral("Inscricao", "00123456789013"), "Info00 is not for"},
        {"a key that is no key",
         [](TSignedRequest& r) { r.Keys[1].KeyHex.replace(0, 2, "51"); }, "Key01 is not a public key block"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TSignedRequest request = sound;
        row.Change(request);
        try {
            CheckKeys(request);
            ADD_FAILURE() << "accepted";
        } catch (const ERequestRefused& e) {
            EXPECT_NE(std::string(e.what()).find(row.Reason), std::string::npos) << e.what();
        }
    }
}

// Each fault changes the sound reply in exactly one line, in its own way.
TEST_F(RequestAuthorityTest, EachFaultChangesOneLineOfTheReplyInItsWay)
{
    const TAuthorityReply sound = AnswerRequest(FRequest, FMaster.PublicKey);
    const std::string soundText = ReplyText(sound);
    const TReplyEntry& entry = sound.Entries[1];
    struct TRow {
        TReplyFault Fault;
        std::string Line;  // the key of the line that changes
        std::function<void(const std::optional<std::string>&)> Check;
    };
    const std::vector<TRow> rows = {
        {TReplyFault::MarkerCase, "Dir",
         [](const auto& v) { EXPECT_EQ(v, std::optional<std::string>("ASSINADOS")); }},
        {TReplyFault::MissingNewId, "NewId01", [](const auto& v) { EXPECT_FALSE(v.has_value()); }},
        {TReplyFault::OtherInscription, "NewId01",
         [&](const auto& v) {
             ASSERT_TRUE(v.has_value());
             EXPECT_EQ(v->size(), 26u);
             EXPECT_EQ(v->find(Inscricao), std::string::npos) << *v;
         }},
        {TReplyFault::OtherKey, "Crt01",
         [&](const auto& v) {
             ASSERT_TRUE(v.has_value());
             const std::string certificate = HexToStr(*v);
             EXPECT_TRUE(CertificateSignatureValid(certificate)) << "the authority's, but";
             EXPECT_EQ(certificate.substr(6, 26), entry.NewId);
             EXPECT_NE(certificate.substr(32, 32), Sha256(FSecond.PublicKey));
         }},
        {TReplyFault::ShortCertificate, "Crt01",
         [&](const auto& v) { EXPECT_EQ(v, std::optional<std::string>(StrToHex(entry.Certificate).substr(0, 382))); }},
        {TReplyFault::ChangedKey, "Key01",
         [&](const auto& v) { EXPECT_EQ(DifferingPositions(v.value_or(""), entry.KeyHex), 1); }},
        {TReplyFault::ChangedInfo, "Info01",
         [&](const auto& v) { EXPECT_EQ(DifferingPositions(v.value_or(""), entry.InfoHex), 1); }},
    };
    ASSERT_EQ(rows.size(), AllReplyFaults().size());
    for (const TRow& row : rows) {
        SCOPED_TRACE(ReplyFaultName(row.Fault));
        TAuthorityReply faulty = sound;
        ApplyFault(faulty, row.Fault, "01");
        const std::optional<TLineChange> change = OnlyChangedLine(soundText, ReplyText(faulty));
        ASSERT_TRUE(change.has_value()) << "not one line changed";
        EXPECT_EQ(change->Before.substr(0, change->Before.find('=')), row.Line);
        std::optional<std::string> value;
        if (change->After) {
            EXPECT_EQ(change->After->substr(0, change->After->find('=') + 1), row.Line + "=");
            value = change->After->substr(row.Line.size() + 1);
        }
        row.Check(value);
    }
    TAuthorityReply reply = sound;
    EXPECT_THROW(ApplyFault(reply, TReplyFault::MissingNewId, "02"), std::invalid_argument);
}

// The program over the library, as a user runs it: the signer from the
// storage file, one authority key across runs, a refused request leaves no
// reply behind.
TEST_F(RequestAuthorityTest, TheProgramKeepsItsKeyAndAnswersFromTheStorageFile)
{
    const std::string program = TEST_AUTHORITY_PROGRAM;
    const std::string key = FFolder.File("authority.pem");
    FFolder.Write("REQ.TXT", FRequest);
    const std::string masterId = fs::path(FMaster.Path).stem().string();
    FFolder.Write("STORAGE.1.DAT", "[General]\r\nMasterKey=" + masterId + "\r\n\r\n[" + masterId +
                                       "]\r\nPublicKey=" + StrToHex(FMaster.PublicKey) + "\r\n\r\n");
    auto run = [&](const std::string& arguments, std::string* out = nullptr) {
        const std::string command = "'" + program + "' --key '" + key + "' " + arguments + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string text;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        const int status = ::pclose(pipe);
        if (out)
            *out = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string dir = FFolder.Path();

    std::string pem;
    ASSERT_EQ(run("--print-key", &pem), 0);
    struct stat status;
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string again;
    EXPECT_EQ(run("--print-key", &again), 0);
    EXPECT_EQ(again, pem) << "one authority across runs";
    const std::string notAKey = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    FFolder.Write("OTHER.pem", notAKey);
    EXPECT_EQ(run("--key " + FFolder.File("OTHER.pem") + " --print-key"), 1) << "not a key: refused";
    EXPECT_EQ(FFolder.Read("OTHER.pem"), notAKey) << "and kept as it was";

    ASSERT_EQ(run(dir + "REQ.TXT --storage " + dir + "STORAGE.1.DAT " + dir + "REPLY.LMR"), 0);
    const std::string reply = FFolder.Read("REPLY.LMR");
    EXPECT_TRUE(reply.starts_with(std::string("[General]\r\nDir=") + kReplyMarker + "\r\n"));
    const std::string certificate = HexToStr(LineValue(reply, "Crt01"));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* authority = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(authority, nullptr);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ASSERT_EQ(certificate.size(), 192u);
    EXPECT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, authority), 1);
    EXPECT_EQ(EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(certificate.data()) + 64, 128,
                               reinterpret_cast<const unsigned char*>(certificate.data()), 64),
              1)
        << "signed by the printed key";
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(authority);

    FFolder.Write("SIGNER.HEX", StrToHex(FMaster.PublicKey) + "\n");
    ASSERT_EQ(run(dir + "REQ.TXT " + dir + "SIGNER.HEX " + dir + "FAULT.LMR --fault missing-newid --ref 01"), 0);
    EXPECT_EQ(LineValue(FFolder.Read("FAULT.LMR"), "NewId01"), "");
    EXPECT_NE(LineValue(FFolder.Read("FAULT.LMR"), "NewId00"), "");

    std::string tampered = FRequest;
    Replace(tampered, "Razao=ACME LTDA", "Razao=ACME LTDB");
    FFolder.Write("BAD.TXT", tampered);
    EXPECT_EQ(run(dir + "BAD.TXT " + StrToHex(FMaster.PublicKey) + " " + dir + "BAD.LMR"), 1);
    EXPECT_FALSE(fs::exists(dir + "BAD.LMR"));
    EXPECT_EQ(run(dir + "REQ.TXT " + StrToHex(FMaster.PublicKey) + " " + dir + "X.LMR --fault nonsense"), 2);
    EXPECT_EQ(run(dir + "REQ.TXT " + dir + "REPLY.LMR"), 2);
}

}  // namespace
