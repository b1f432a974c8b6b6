// Certificate ids read from a storage file steer no path: a storage file from
// a backup that anyone can hand the user, whose ids name files elsewhere,
// stops "Enviar", "Receber" and "Criar Disquete" as a damaged storage file,
// over the real kit, before any file is opened or created.
#include <map>

#include "Application.h"
#include "KeyDiskette.h"
#include "ReplyFixture.h"
#include "RequestReceive.h"
#include "RequestSend.h"

namespace {

enum class TAction { Send, Receive, KeyDiskette };

const char* ActionName(TAction action)
{
    switch (action) {
    case TAction::Send: return "Enviar";
    case TAction::Receive: return "Receber";
    case TAction::KeyDiskette: return "Criar Disquete";
    }
    return "";
}

class HostileIdTest : public TReplyFixture {
protected:
    // The entity's one certificate, as each action finds it, under the
    // hostile id: in [General], its section, its reference and its item.
    void OpenWith(TAction action, const std::string& id)
    {
        const std::vector<TCert> certs = {{0, action == TAction::KeyDiskette}};
        if (action == TAction::Send)
            Open(certs, {});
        else if (action == TAction::Receive)
            Open(certs);
        else
            Open(certs, {"RequestSent=1", "RequestReceived=1"});
        Rehome(Storage(), KitCertificate(0).Id, id);
        // Through the file itself wherever the id can be written there; a
        // NUL can only come in memory.
        if (id.find('\0') == std::string::npos) {
            Storage().SaveToDisk();
            Ws = std::make_unique<TFakeRequestWorkspace>(Program());
        }
        Ws->ItemList = {{id, "CERT0"}};
        Ws->Selected = id;
        StorageBefore = StorageOnDisk();

        fs::create_directories(Dir.File("outside"));
        Dir.Write("outside/CHAVE.PRI", "a key file of someone else's");
        Dir.Write("drive/OLD.TXT", "old");
        if (action == TAction::Receive)
            Dir.Write("drive/RESPOSTA.LMR", ReplyText(AnswerFor(certs)));
        OutsideBefore = OutsideFiles();
    }

    // Every answer the road would take if the id went through, so that a
    // road that did not stop reaches the key file and its wipe.
    static void ScriptTheRoad(TAction action, const std::string& drive)
    {
        if (action == TAction::Receive) {
            TPrompts::ScriptNextResult(mrOk);
            TPrompts::ScriptNextFileName(drive + "RESPOSTA.LMR");
        } else if (action == TAction::KeyDiskette) {
            TPrompts::ScriptNextResult(mrOk);
            TPrompts::ScriptNextResult(mrOk);
            TPrompts::ScriptNextFileName(drive + "CERT0.PRI");
        }
        TPrompts::ScriptNextPasswordCancel();
    }

    void Run(TAction action)
    {
        RunGuarded([this, action] {
            if (action == TAction::Send)
                TRequestSend(*Ws).RequestSendExecute();
            else if (action == TAction::Receive)
                TRequestReceive(*Ws).RequestReceiveExecute();
            else
                TKeyDiskette(*Ws).FileDiskExecute();
        });
    }

    // The certificate's id, replaced everywhere the storage file holds it.
    static void Rehome(TRequestFile& storage, const std::string& from, const std::string& to)
    {
        TStringList lines;
        storage.ReadSectionLines(from, lines);
        storage.RemoveSection(from);
        for (const std::string& line : lines) {
            const std::size_t eq = line.find('=');
            if (!to.empty())
                storage.WriteString(to, line.substr(0, eq), line.substr(eq + 1));
        }
        storage.WriteString("General", "MasterKey", to);
        storage.WriteString("RequestReference", "00", to);
    }

    // Every file below the test's folder but the program folder, with its bytes.
    std::map<std::string, std::string> OutsideFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Dir.Path())) {
            const std::string path = entry.path().string();
            if (path.rfind(Program(), 0) != 0 && entry.is_regular_file())
                files[path] = ReadFileBytes(path);
        }
        return files;
    }

    std::map<std::string, std::string> OutsideBefore;
};

}  // namespace

TEST_F(HostileIdTest, AnIdThatIsNoCertificateIdStopsTheActionAndTouchesNoFile)
{
    const std::string outside = Dir.File("outside/CHAVE");
    const std::pair<const char*, std::string> ids[] = {
        {"a way out of the folder", "../outside/CHAVE"},
        {"the parent folder", ".."},
        {"a folder of the drive", "sub/CHAVE"},
        {"a drive text's separators", "..\\outside\\CHAVE"},
        {"an absolute path", outside},
        {"empty", ""},
        {"a NUL that cuts the extension off", std::string("../outside/CHAVE.PRI\0", 21)},
    };
    for (TAction action : {TAction::Send, TAction::Receive, TAction::KeyDiskette}) {
        for (const auto& [name, id] : ids) {
            SCOPED_TRACE(std::string(ActionName(action)) + ", " + name);
            OpenWith(action, id);
            ScriptTheRoad(action, Drive());
            Run(action);

            // An empty reference is passed over and an empty selection is
            // none; the first certificate cannot be empty for a request.
            const bool passedOver = id.empty() && action != TAction::Send;
            const std::vector<std::string> errors = TPrompts::Texts(TPromptKind::pkError);
            if (passedOver) {
                EXPECT_TRUE(errors.empty());
            } else {
                const std::string storage = "\"" + Program() + "STORAGE.1.DAT\"";
                EXPECT_EQ(errors.size(), 1u);
                EXPECT_TRUE(!errors.empty() && errors[0].find(storage) != std::string::npos);
                EXPECT_TRUE(Messages().empty());
            }
            EXPECT_EQ(OutsideFiles(), OutsideBefore);
            EXPECT_EQ(StorageOnDisk(), StorageBefore);
            EXPECT_TRUE(KeyFilesLeft().empty());
            EXPECT_TRUE(Wiped.empty());
            EXPECT_FALSE(Ws->Busy);
        }
    }
}
