// "Receber" headless over the workspace: replies of the test authority, sound
// and faulty, taken into key files of the real kit on a temporary drive A:.
#include <cctype>
#include <sys/stat.h>

#include "MessageFormat.h"
#include "RSAManager.h"
#include "ReplyFixture.h"
#include "RequestReceive.h"

namespace {

const std::string ReplyName = "RESPOSTA.LMR";

class RequestReceiveTest : public TReplyFixture {
protected:
    void WriteReply(const std::string& text)
    {
        TFileStream stream(Drive() + ReplyName, fmCreate);
        stream.WriteBuffer(text.data(), text.size());
    }
    void WriteReply(const TAuthorityReply& reply) { WriteReply(ReplyText(reply)); }
    // The diskette is in, the reply chosen.
    void ScriptReplyChosen()
    {
        TPrompts::ScriptNextResult(mrOk);
        TPrompts::ScriptNextFileName(Drive() + ReplyName);
    }
    void Run() { TRequestReceive(*Ws).RequestReceiveExecute(); }

    std::string Id(std::size_t kit) const { return KitCertificate(kit).Id; }
    bool SignedInMemory(std::size_t kit) { return Storage().ReadBoolean(Id(kit), "Signed", false); }

    // After a stop: nothing saved, no action state changed, no count shown,
    // and no key file left; the certificates not taken in are as they were.
    void ExpectStopped(const std::vector<TCert>& certs, const std::vector<bool>& signedAfter)
    {
        EXPECT_EQ(StorageOnDisk(), StorageBefore);
        EXPECT_TRUE(Ws->Enabled.empty());
        EXPECT_EQ(Ws->TaskUpdates, 0);
        EXPECT_EQ(Storage().ReadString("General", "RequestReceived", ""), "");
        for (std::size_t i = 0; i < certs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(SignedInMemory(certs[i].Kit), signedAfter[i]);
            EXPECT_EQ(Ws->ItemList[i].Image, signedAfter[i] ? 1 : 0);
            if (!signedAfter[i]) {
                EXPECT_EQ(Storage().ReadString(Id(certs[i].Kit), "KeyFile", ""), KitCertificate(certs[i].Kit).KeyFileHex);
                EXPECT_EQ(Storage().ReadString(Id(certs[i].Kit), "Info", ""), KitCertificate(certs[i].Kit).InfoHex);
            }
        }
        EXPECT_TRUE(KeyFilesLeft().empty());
        EXPECT_FALSE(Ws->Busy);
        EXPECT_EQ(LivePasswordPrompts(), 0);
    }

    // A certificate taken in: its key file holds the authority's certificate
    // and identifier and still opens with its password; its Info is the
    // block read back, which starts with the identifier.
    void ExpectTakenIn(std::size_t kit, const std::string& reference)
    {
        const std::string keyFile = HexToStr(Storage().ReadString(Id(kit), "KeyFile", ""));
        const std::string info = HexToStr(Storage().ReadString(Id(kit), "Info", ""));
        ASSERT_EQ(info.size(), 100u);
        EXPECT_EQ(info.substr(0, 26), NewIdFor(reference));
        EXPECT_EQ(info.substr(26), HexToStr(KitCertificate(kit).InfoHex).substr(26));
        EXPECT_EQ(keyFile.substr(8, 100), info);
        EXPECT_EQ(keyFile.substr(248, 2), std::string("\x01\x00", 2));
        EXPECT_TRUE(CertificateSignatureValid(keyFile.substr(252, 192)));
        TTempFolder check;
        check.Write("k.PRI", keyFile);
        TRSAMedia media(check.File("k.PRI"));
        media.Open();
        EXPECT_NO_THROW(media.SignString(KitPassword, "x"));
    }
};

}  // namespace

// One row per fault of the authority's reply: where the action stops, with
// which message, and what it keeps of the certificates before the stop.
TEST_F(RequestReceiveTest, FaultyRepliesStopWithTheirMessage)
{
    const std::vector<TCert> certs = {{0}, {1}};
    const std::string id0 = Id(0);
    const std::string id1 = Id(1);
    auto another = [](const std::string& id, const std::string& newId) {
        return FillPlaceholders(LoadStr(65203), {id, newId});
    };
    const std::string incompatible =
        "Esta requisi\xE7\xE3o assinada n\xE3o \xE9 compat\xEDvel com os dados armazenados em seus storage.";
    struct TCase {
        const char* Name;
        TReplyFault Fault;
        std::string Reference;
        int Passwords;  // certificates that reach the password dialog
        std::function<std::string(const TAuthorityReply&)> Message;
        std::vector<bool> SignedAfter;
        std::function<void(std::string&)> Edit = {};  // of the reply's text
    };
    const TCase cases[] = {
        {"marker in capitals", TReplyFault::MarkerCase, "00", 0, [](auto&) { return LoadStr(65204); }, {false, false}},
        {"no NewId for the first", TReplyFault::MissingNewId, "00", 0,
         [&](auto&) { return another(id0, ""); }, {false, false}},
        {"no NewId for the second", TReplyFault::MissingNewId, "01", 1,
         [&](auto&) { return another(id1, ""); }, {true, false}},
        {"another inscription", TReplyFault::OtherInscription, "01", 1,
         [&](const TAuthorityReply& r) { return another(id1, r.Entries[1].NewId); }, {true, false}},
        {"a certificate for another key", TReplyFault::OtherKey, "00", 1,
         [](auto&) { return KitSpacedCodeText(sKitPutCertificate, 40973); }, {false, false}},
        {"a short certificate", TReplyFault::ShortCertificate, "01", 2,
         [](auto&) { return KitText(sKitInvalidArgument); }, {true, false}},
        {"a changed key echo", TReplyFault::ChangedKey, "00", 0, [&](auto&) { return incompatible; }, {false, false}},
        {"a changed info echo", TReplyFault::ChangedInfo, "01", 1, [&](auto&) { return incompatible; }, {true, false}},
        // The kit's hex reading would take a "G" for a 0.
        {"a certificate that is not hex", TReplyFault::None, "01", 0, [](auto&) { return LoadStr(65204); },
         {false, false},
         [](std::string& text) { text[text.find("Crt01=") + 6 + 100] = 'G'; }},
        // Placeholders are filled by the program, never by a format reading
        // the reply's own text.
        {"an identifier holding placeholders", TReplyFault::None, "00", 0,
         [&](auto&) { return another(id0, "AC%s%d%n%x%%1234567890123"); }, {false, false},
         [](std::string& text) {
             const std::size_t at = text.find("NewId00=") + 8;
             text.replace(at, 26, "AC%s%d%n%x%%1234567890123");
         }},
        {"a binary file", TReplyFault::None, "00", 0, [](auto&) { return LoadStr(65204); }, {false, false},
         [](std::string& text) { text.insert(text.find("[Keys]"), std::string("\0", 1)); }},
        {"a file over 16 MiB", TReplyFault::None, "00", 0, [](auto&) { return LoadStr(65204); }, {false, false},
         [](std::string& text) { text += std::string(MaxReplyFileSize, ';'); }},
        // Values are taken as they stand, up to the line's end.
        {"a blank after the marker", TReplyFault::None, "00", 0, [](auto&) { return LoadStr(65204); },
         {false, false},
         [](std::string& text) { text.insert(text.find("Dir=") + 4 + 9, " "); }},
        // The mark of a UTF-8 editor turns the first head into a line before
        // any section.
        {"a byte-order mark", TReplyFault::None, "00", 0, [](auto&) { return LoadStr(65204); }, {false, false},
         [](std::string& text) { text.insert(0, "\xEF\xBB\xBF"); }},
        // The length is counted in bytes and nothing is cut to fit.
        {"an identifier of 27 characters", TReplyFault::None, "01", 2,
         [](auto&) { return KitText(sKitInvalidArgument); }, {true, false},
         [](std::string& text) { text.insert(text.find("NewId01=") + 8 + 26, "X"); }},
        // Byte 5 of the certificate, its hex digits 10 and 11.
        {"a certificate whose byte 5 is not zero", TReplyFault::None, "00", 1,
         [](auto&) { return KitSpacedCodeText(sKitPutCertificate, 40972); }, {false, false},
         [](std::string& text) { text.replace(text.find("Crt00=") + 6 + 10, 2, "01"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(certs);
        TAuthorityReply reply = AnswerFor(certs);
        ApplyFault(reply, c.Fault, c.Reference);
        std::string text = ReplyText(reply);
        if (c.Edit)
            c.Edit(text);
        WriteReply(text);
        ScriptReplyChosen();
        for (int i = 0; i < c.Passwords; ++i)
            TPrompts::ScriptNextPassword(KitPassword);
        Run();

        EXPECT_EQ(Messages(), std::vector<std::string>{c.Message(reply)});
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        ExpectStopped(certs, c.SignedAfter);
        if (c.SignedAfter[0])
            ExpectTakenIn(0, "00");
        EXPECT_EQ(OnDrive(), std::vector<std::string>{ReplyName});
    }
}

// The reply as docs/authority.md writes it, and in each of the other forms that
// page says the client reads: every one takes the certificate in.
TEST_F(RequestReceiveTest, RepliesInEveryDocumentedFormAreTakenIn)
{
    const std::vector<TCert> certs = {{0}};
    auto sections = [](const TAuthorityReply& reply) {
        std::string certificates = "[Certificates]\r\n";
        std::string keys = "[Keys]\r\n";
        for (const TReplyEntry& e : reply.Entries) {
            certificates += "NewId" + e.Reference + "=" + e.NewId + "\r\n";
            certificates += "Crt" + e.Reference + "=" + HexOf(e.Certificate) + "\r\n";
            keys += "Key" + e.Reference + "=" + e.KeyHex + "\r\nInfo" + e.Reference + "=" + e.InfoHex + "\r\n";
        }
        return std::vector<std::string>{"[General]\r\nDir=Assinados\r\n", certificates, keys};
    };
    auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Heads and keys in lower case, and the certificates' hex as well.
    auto lowerNames = [](const std::string& text) {
        std::string out;
        for (const std::string& line : SplitTextLines(text)) {
            const std::size_t eq = line.starts_with("[") ? line.size() : line.find('=');
            std::string lowered = line;
            const bool certificate = lowered.rfind("Crt", 0) == 0;
            for (std::size_t i = 0; i < lowered.size(); ++i)
                if (i < eq || certificate)
                    lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[i])));
            out += lowered + "\r\n";
        }
        return out;
    };
    struct TCase {
        const char* Name;
        std::function<std::string(const std::vector<std::string>&)> Text;
    };
    const TCase cases[] = {
        {"as the document writes it", [](auto& s) { return s[0] + "\r\n" + s[1] + "\r\n" + s[2] + "\r\n"; }},
        {"lines ended by LF", [&](auto& s) { return replaceAll(s[0] + s[1] + s[2], "\r\n", "\n"); }},
        {"lines ended by CR", [&](auto& s) { return replaceAll(s[0] + s[1] + s[2], "\r\n", "\r"); }},
        {"names and certificates in lower case", [&](auto& s) { return lowerNames(s[0] + s[1] + s[2]); }},
        {"sections in another order, with comments, other sections and other keys",
         [](auto& s) {
             return "a line before any head\r\n; a comment\r\n" + s[2] + "\r\n[Other]\r\nDir=Request\r\n" + s[1] +
                    "NewId99=AC1122233300018199FFFFFFFF\r\n; another\r\n\r\n" + "[General]\r\nVersion=2\r\n" +
                    s[0].substr(std::string("[General]\r\n").size());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(certs);
        WriteReply(c.Text(sections(AnswerFor(certs))));
        ScriptReplyChosen();
        TPrompts::ScriptNextPassword(KitPassword);
        Run();
        EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"1"})});
        ExpectTakenIn(0, "00");
        EXPECT_EQ(StorageOnDisk(), Storage().Text());
    }
}

TEST_F(RequestReceiveTest, ASoundReplySignsEveryCertificateAndSavesOnce)
{
    const std::vector<TCert> certs = {{0, false, true, "PRIMEIRO"}, {1, false, true, "segundo"}};
    Open(certs);
    // The list view's caption search ignores letter case.
    Ws->ItemList[1].Caption = "SEGUNDO";
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextPassword(KitPassword);
    Run();

    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"2"})});
    // The diskette prompt, the open dialog with its settings, then one
    // password dialog per certificate naming it.
    const auto& log = TPrompts::Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].Text, LoadStr(65213));
    EXPECT_EQ(log[1].Kind, TPromptKind::pkOpenFile);
    EXPECT_EQ(log[1].Caption, LoadStr(65158));
    EXPECT_EQ(log[1].Detail, LoadStr(65159));
    EXPECT_EQ(log[1].Folder, fs::canonical(Drive()).string() + "/");
    EXPECT_EQ(log[2].Text, "PRIMEIRO");
    EXPECT_EQ(log[2].Detail, "0");
    EXPECT_EQ(log[3].Text, "segundo");

    EXPECT_EQ(StorageOnDisk(), Storage().Text());
    EXPECT_EQ(Storage().ReadString("General", "RequestReceived", ""), "1");
    ExpectTakenIn(0, "00");
    ExpectTakenIn(1, "01");
    EXPECT_TRUE(SignedInMemory(0) && SignedInMemory(1));
    EXPECT_EQ(Ws->ItemList[0].Image, 1);
    EXPECT_EQ(Ws->ItemList[1].Image, 1);
    const std::map<TGovernedAction, bool> states = {
        {TGovernedAction::FileDisk, true},     {TGovernedAction::FileNew, false},
        {TGovernedAction::FileDeal, false},    {TGovernedAction::RequestSend, false},
        {TGovernedAction::RequestReceive, false},
    };
    EXPECT_EQ(Ws->Enabled, states);
    EXPECT_EQ(Ws->TaskUpdates, 1);
    EXPECT_EQ(Ws->Shown, std::vector<int>{1});
    // Each temporary key file was wiped once, and none is left.
    EXPECT_EQ(Wiped, (std::vector<std::string>{Program() + Id(0) + ".PRI", Program() + Id(1) + ".PRI"}));
    EXPECT_TRUE(KeyFilesLeft().empty());
    EXPECT_FALSE(Ws->Busy);
    EXPECT_EQ(LivePasswordPrompts(), 0);
}

// Which references are taken in: every one must carry the inscription, but
// the signed and the removed ones are passed over.
TEST_F(RequestReceiveTest, SignedAndRemovedCertificatesArePassedOver)
{
    struct TCase {
        const char* Name;
        std::vector<TCert> Certs;
        std::vector<TCert> Answered;  // what the reply carries, in reference order
        int Passwords;
        int Count;
    };
    const TCase cases[] = {
        {"the first signed before", {{0, true}, {1}}, {{0}, {1}}, 1, 1},
        {"the middle one removed", {{0}, {1, false, false}, {2}}, {{0}, {1}, {2}}, 2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.Certs);
        WriteReply(AnswerFor(c.Answered));
        ScriptReplyChosen();
        for (int i = 0; i < c.Passwords; ++i)
            TPrompts::ScriptNextPassword(KitPassword);
        Run();
        EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {std::to_string(c.Count)})});
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        EXPECT_EQ(StorageOnDisk(), Storage().Text());
        EXPECT_EQ(Ws->Enabled.count(TGovernedAction::RequestReceive), 1u);
        EXPECT_TRUE(KeyFilesLeft().empty());
    }

    // A removed certificate's reference must still carry a sound NewId.
    Open({{0}, {1, false, false}});
    TAuthorityReply reply = AnswerFor({{0}, {1}});
    ApplyFault(reply, TReplyFault::MissingNewId, "01");
    WriteReply(reply);
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65203), {Id(1), ""})});
    EXPECT_TRUE(SignedInMemory(0));
    EXPECT_EQ(StorageOnDisk(), StorageBefore);

    // Some certificate still unsigned: Receber stays enabled.
    Open({{0}, {1}, {2}});
    Storage().WriteString("RequestReference", "02", "");
    WriteReply(AnswerFor({{0}, {1}, {2}}));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextPassword(KitPassword);
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"2"})});
    EXPECT_EQ(Ws->Enabled.count(TGovernedAction::RequestReceive), 0u);
    EXPECT_TRUE(Ws->Enabled.at(TGovernedAction::FileDisk));
}

TEST_F(RequestReceiveTest, NothingToTakeInStillSavesAndCountsNone)
{
    // The same reply read twice: the second run finds every certificate signed.
    const std::vector<TCert> certs = {{0}};
    Open(certs);
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    Run();
    TPrompts::Reset();
    ScriptReplyChosen();
    Ws->TaskUpdates = 0;
    Ws->Enabled.clear();
    const std::string keyFile = Storage().ReadString(Id(0), "KeyFile", "");
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"0"})});
    EXPECT_EQ(Storage().ReadString(Id(0), "KeyFile", ""), keyFile);
    EXPECT_TRUE(Ws->Enabled.empty());
    EXPECT_EQ(Ws->TaskUpdates, 0);

    // No references at all, or only the request's file name: 0, saved, and
    // the reply not marked received.
    for (bool fileNameOnly : {false, true}) {
        SCOPED_TRACE(fileNameOnly);
        Open({}, {"RequestSent=1"});
        if (fileNameOnly)
            Storage().WriteString("RequestReference", "filename", "A:\\X.TXT");
        WriteReply(AnswerFor(certs));
        ScriptReplyChosen();
        Run();
        EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"0"})});
        EXPECT_EQ(StorageOnDisk(), Storage().Text());
        EXPECT_EQ(Storage().ReadString("General", "RequestReceived", ""), "");
    }
}

TEST_F(RequestReceiveTest, CancelsAndPasswordsStopWithoutSaving)
{
    const std::vector<TCert> certs = {{0}, {1}, {2}};
    // Cancel at the diskette prompt or in the open dialog: nothing at all.
    for (bool atPrompt : {true, false}) {
        SCOPED_TRACE(atPrompt);
        Open(certs);
        if (atPrompt) {
            TPrompts::ScriptNextResult(mrCancel);
        } else {
            TPrompts::ScriptNextResult(mrOk);
            TPrompts::ScriptNextFileCancel();
        }
        Run();
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(Ws->Shown.empty());
        ExpectStopped(certs, {false, false, false});
    }

    // The second password dialog cancelled: the first certificate is signed
    // in memory, no message, nothing saved, the second key file wiped.
    Open(certs);
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextPasswordCancel();
    Run();
    EXPECT_TRUE(Messages().empty());
    ExpectStopped(certs, {true, false, false});
    EXPECT_EQ(Wiped.back(), Program() + Id(1) + ".PRI");

    // A wrong password: the kit's own message, the medium closed before the
    // key file is wiped.
    Open(certs);
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword("ERRADA123");
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{KitSpacedCodeText(sKitWrongPassword, PX_WRONG_PASSWORD)});
    ExpectStopped(certs, {false, false, false});
    EXPECT_EQ(Wiped, std::vector<std::string>{Program() + Id(0) + ".PRI"});

    // A stored key file that is empty: message 65202 with the id.
    Open(certs);
    Storage().WriteString(Id(0), "KeyFile", "");
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65202), {Id(0)})});
    EXPECT_TRUE(KeyFilesLeft().empty());
}

// A certificate's key file, block and signed mark change together: a wipe of
// the temporary key file that fails leaves the section as it was, so the
// same reply is taken in once the wipe works again.
TEST_F(RequestReceiveTest, AWipeThatFailsLeavesTheCertificateAsItWas)
{
    const std::vector<TCert> certs = {{0}, {1}};
    Open(certs);
    WriteReply(AnswerFor(certs));
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    SetWipeStreamOpener([](const std::string& name, unsigned) -> std::unique_ptr<TFlushedFileStream> {
        throw EFOpenError("Cannot open file \"" + name + "\". Input/output error");
    });
    EXPECT_THROW(Run(), EFOpenError);
    SetWipeStreamOpener({});

    for (std::size_t kit : {0, 1}) {
        SCOPED_TRACE(kit);
        TStringList lines;
        Storage().ReadSectionLines(Id(kit), lines);
        EXPECT_EQ(lines, (TStringList{"PublicKey=" + KitCertificate(kit).PublicKeyHex, "Info=" + KitCertificate(kit).InfoHex,
                                      "KeyFile=" + KitCertificate(kit).KeyFileHex, "Name=CERT" + std::to_string(kit)}));
    }
    EXPECT_EQ(StorageOnDisk(), StorageBefore);
    EXPECT_TRUE(KeyFilesLeft().empty());
    EXPECT_EQ(Ws->ItemList[0].Image, 0);

    TPrompts::Reset();
    ScriptReplyChosen();
    TPrompts::ScriptNextPassword(KitPassword);
    TPrompts::ScriptNextPassword(KitPassword);
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{FillPlaceholders(LoadStr(65214), {"2"})});
    ExpectTakenIn(0, "00");
    ExpectTakenIn(1, "01");
}

TEST_F(RequestReceiveTest, ARequestThatIsNotAReplyFileIsRefused)
{
    const std::vector<TCert> certs = {{0}};
    Open(certs);
    // A pipe would block a plain read for ever.
    ASSERT_EQ(::mkfifo((Drive() + ReplyName).c_str(), 0600), 0);
    ScriptReplyChosen();
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65204)});
    ExpectStopped(certs, {false});

    // The request itself, which carries "Request" under the same key.
    Open(certs);
    WriteReply("[General]\r\nDir=Request\r\n");
    ScriptReplyChosen();
    Run();
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStr(65204)});
    EXPECT_TRUE(IsAuthorityReply(*TRequestFile::CreateFromLines(TStringList{"[general]", "dir=Assinados"})));
    EXPECT_FALSE(IsAuthorityReply(*TRequestFile::CreateFromLines(TStringList{"[General]", "Dir=assinados"})));
    EXPECT_FALSE(IsAuthorityReply(*TRequestFile::CreateFromLines(TStringList{"[General]", "Dir= Assinados"})));
}

TEST(MessageFormat, ValuesGoInAsTheyAre)
{
    EXPECT_EQ(FillPlaceholders("a %s b %d c", {"%d", "7"}), "a %d b 7 c");
    EXPECT_EQ(FillPlaceholders("100%% %s", {"x"}), "100% x");
    EXPECT_EQ(FillPlaceholders("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(FillPlaceholders("%x %", {"v"}), "%x %");
}
