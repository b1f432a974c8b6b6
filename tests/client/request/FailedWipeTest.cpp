// A temporary key file whose wipe fails on the way out of a failure that the
// action reports with a message of its own: "Enviar", "Receber" and "Criar
// Disquete" show their message first and then the wipe's failure in the
// general error display, and the key file is gone all the same.
#include <functional>

#include "Application.h"
#include "KeyDiskette.h"
#include "MessageFormat.h"
#include "ReplyFixture.h"
#include "RequestReceive.h"
#include "RequestSend.h"

namespace {

class FailedWipeTest : public TReplyFixture {};

}  // namespace

TEST_F(FailedWipeTest, TheActionsOwnMessageComesFirstThenTheFailedWipe)
{
    const char* const wrong = "ERRADA123";
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::function<void()> Run;
        // The action's own message.
        std::function<bool(const std::string&)> IsMessage;
    };
    const TCase cases[] = {
        {"Enviar, a password that does not sign",
         [&] {
             Open({{0}}, {});
             TPrompts::ScriptNextPassword(wrong);
         },
         [&] { TRequestSend(*Ws).RequestSendExecute(); },
         [](const std::string& text) { return text.rfind(LoadStr(65228), 0) == 0; }},
        {"Receber, a password that does not take the certificate",
         [&] {
             Open({{0}});
             Dir.Write("drive/RESPOSTA.LMR", ReplyText(AnswerFor({{0}})));
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextFileName(Drive() + "RESPOSTA.LMR");
             TPrompts::ScriptNextPassword(wrong);
         },
         [&] { TRequestReceive(*Ws).RequestReceiveExecute(); },
         [](const std::string& text) { return text == KitSpacedCodeText(sKitWrongPassword, PX_WRONG_PASSWORD); }},
        {"Criar Disquete, a name already taken",
         [&] {
             Open({{0, true}}, {"RequestSent=1", "RequestReceived=1"});
             Ws->Selected = KitCertificate(0).Id;
             Dir.Write("chosen.PRI", "mine");
             TPrompts::ScriptNextResult(mrOk);
             TPrompts::ScriptNextFileName(Dir.File("chosen.PRI"));
         },
         [&] { TKeyDiskette(*Ws).FileDiskExecute(); },
         [](const std::string& text) { return text == LoadStr(65207); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        {
            TFailingWipes failing;
            RunGuarded(c.Run);
        }
        const std::vector<TPromptRecord>& log = TPrompts::Log();
        ASSERT_GE(log.size(), 2u);
        const TPromptRecord& message = log[log.size() - 2];
        EXPECT_EQ(message.Kind, TPromptKind::pkMessage);
        EXPECT_TRUE(c.IsMessage(message.Text)) << message.Text;
        EXPECT_EQ(log.back().Kind, TPromptKind::pkError);
        EXPECT_TRUE(TFailingWipes::IsItsFailure(log.back().Text)) << log.back().Text;
        EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
        EXPECT_TRUE(KeyFilesLeft().empty());
        EXPECT_TRUE(PathsWithExtension(Drive(), ".PRI").empty());
        EXPECT_EQ(StorageOnDisk(), StorageBefore);
        EXPECT_FALSE(Ws->Busy);
        EXPECT_EQ(LivePasswordPrompts(), 0);
    }
    EXPECT_EQ(FileText(Dir.File("chosen.PRI")), "mine");
}
