// The action-state rule and the choice of the task page, from the active
// entity's storage file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ActionState.h"
#include "Request.h"
#include "TaskPanel.h"

namespace {

// Each situation and case builds its own storage from its own lines, so no flag or section carries
// over from one to the next.
std::unique_ptr<TRequestFile> Storage(const TStringList& lines)
{
    return TRequestFile::CreateFromLines(lines);
}

// The enabled actions in the table's column order: FileNew, FileDeal,
// RequestFill, RequestRemove, FileRemove, FileRename, FileImport,
// FileExport, RequestSend, RequestReceive, FileDisk.
std::string Row(const TActionStates& states)
{
    using A = TGovernedAction;
    // One character per action in the order below, 'Y' when enabled and '-' when not;
    // "YYYY-------" thus enables FileNew through RequestRemove and nothing after.
    std::string row;
    for (A a : {A::FileNew, A::FileDeal, A::RequestFill, A::RequestRemove, A::FileRemove, A::FileRename,
                A::FileImport, A::FileExport, A::RequestSend, A::RequestReceive, A::FileDisk})
        row += states.Enabled(a) ? 'Y' : '-';
    return row;
}

// One row of the table: the number of entities, the active entity's storage lines, the expected
// Row string and the expected task page id.
struct Situation {
    const char* name;
    // With zero entities the storage lines are built but never passed, since the active storage is
    // then null.
    int entities;
    TStringList storage;
    const char* states;
    int page;
};

// Fixed ids used as MasterKey and as the single id in Keys; sections named by them carry the
// Signed flags.
const char* const Master = "{11111111-1111-1111-1111-111111111111}";
const char* const Second = "{22222222-2222-2222-2222-222222222222}";

std::vector<Situation> Situations()
{
    const std::string m = Master, s = Second;
    // Read a row as a trace: "received, one unsigned" has the first certificate, sent and received
    // flags, but Second has no signed section, so FileNew, FileDeal and RequestSend go off while
    // RequestReceive and FileDisk stay on; once every certificate is signed RequestReceive goes
    // off as well. Non-integer flags count as unset, and any other integer, 2 or -1, as set.
    return {
        {"no entity", 0, {}, "-----------", 65198},
        {"entity, nothing yet", 1, {}, "YYYY-------", 65193},
        {"request data filled in", 1, {"[General]", "Request=1"}, "YYYY-------", 65194},
        {"first certificate, not sent", 1, {"[General]", "Request=1", "MasterKey=" + m}, "YYYYYYYYY--", 65195},
        {"sent, not received", 1, {"[General]", "MasterKey=" + m, "RequestSent=1"}, "YYYYYYYYYY-", 65196},
        {"received, one unsigned", 1,
         {"[General]", "MasterKey=" + m, "Keys=" + s, "RequestSent=1", "RequestReceived=1", "[" + m + "]", "Signed=1"},
         "--YYYYYY-YY", 65197},
        {"received, all signed", 1,
         {"[General]", "MasterKey=" + m, "Keys=" + s, "RequestSent=1", "RequestReceived=1", "[" + m + "]", "Signed=1",
          "[" + s + "]", "Signed=1"},
         "--YYYYYY--Y", 65197},
        // A received flag counts only after a sent one, a sent one only after a first certificate.
        {"received without sent", 1, {"[General]", "MasterKey=" + m, "RequestReceived=1"}, "YYYYYYYYY--", 65197},
        {"received without first certificate", 1, {"[General]", "RequestSent=1", "RequestReceived=1"}, "YYYY-------",
         65197},
        {"sent without first certificate", 1, {"[General]", "RequestSent=1"}, "YYYY-------", 65196},
        {"flags that are no integers", 1, {"[General]", "MasterKey=" + m, "RequestSent=sim", "Request=x"},
         "YYYYYYYYY--", 65195},
        {"flags as other integers", 1, {"[General]", "MasterKey=" + m, "RequestSent=2", "RequestReceived=-1"},
         "--YYYYYY-YY", 65197},
        {"empty MasterKey", 1, {"[General]", "MasterKey=", "RequestSent=1"}, "YYYY-------", 65196},
    };
}

TEST(ActionState, EachSituationEnablesItsRowAndShowsItsPage)
{
    for (const Situation& s : Situations()) {
        auto storage = Storage(s.storage);
        // A null active storage stands for no entity, so both ReadActionStateInputs and TaskPageId
        // must accept null.
        TRequestFile* active = s.entities > 0 ? storage.get() : nullptr;
        EXPECT_EQ(Row(ActionStates(ReadActionStateInputs(s.entities, active))), s.states) << s.name;
        EXPECT_EQ(TaskPageId(s.entities, active), s.page) << s.name;
    }
}

// True only when a non-empty MasterKey exists, its section has Signed=1, and so does the section
// of each id in Keys; an id without a section counts as unsigned, and a signed id in Keys does not
// make up for a missing MasterKey.
TEST(ActionState, AllCertificatesSigned)
{
    struct Case {
        const char* name;
        TStringList lines;
        bool signedAll;
    };
    const std::string m = Master, s = Second;
    const Case cases[] = {
        {"no first certificate", {"[General]", "Keys="}, false},
        {"first signed, no others", {"[General]", "MasterKey=" + m, "[" + m + "]", "Signed=1"}, true},
        {"empty Keys", {"[General]", "MasterKey=" + m, "Keys=", "[" + m + "]", "Signed=1"}, true},
        {"first unsigned", {"[General]", "MasterKey=" + m, "[" + m + "]", "Signed=0"}, false},
        {"a listed id without section", {"[General]", "MasterKey=" + m, "Keys=" + s, "[" + m + "]", "Signed=1"},
         false},
        {"both signed", {"[General]", "MasterKey=" + m, "Keys=" + s, "[" + m + "]", "Signed=1", "[" + s + "]",
                         "Signed=1"},
         true},
        {"signed but only first", {"[General]", "Keys=" + s, "[" + s + "]", "Signed=1"}, false},
    };
    for (const Case& c : cases) {
        auto storage = Storage(c.lines);
        EXPECT_EQ(AllCertificatesSigned(*storage), c.signedAll) << c.name;
    }
}

TEST(ActionState, KeysListKeepsItsOrder)
{
    auto storage = Storage({"[General]", "Keys={A},{B},{C}"});
    // The comma-separated Keys value splits into ids in written order, and an empty value gives no
    // ids rather than one empty id.
    EXPECT_EQ(CertificateKeys(*storage), (std::vector<std::string>{"{A}", "{B}", "{C}"}));
    auto none = Storage({"[General]", "Keys="});
    EXPECT_TRUE(CertificateKeys(*none).empty());
}

TEST(TaskPanel, LinkTargetsIgnoreLetterCaseOnly)
{
    struct Case {
        const char* target;
        TTaskLink link;
    };
    // Only letter case is ignored: a trailing space, a prefix, a shorter name, an action with no
    // link, an empty target or a byte outside ASCII all give None.
    const Case cases[] = {
        {"RequestFill", TTaskLink::RequestFill}, {"requestadd", TTaskLink::RequestAdd},
        {"FILENEW", TTaskLink::FileNew},         {"RequestSend", TTaskLink::RequestSend},
        {"requestRECEIVE", TTaskLink::RequestReceive}, {"FileDisk", TTaskLink::FileDisk},
        {"", TTaskLink::None},                   {"FileDisk ", TTaskLink::None},
        {"FileDis", TTaskLink::None},            {"FileExit", TTaskLink::None},
        {"http://FileDisk", TTaskLink::None},    {"#FileNew", TTaskLink::None},
        {"F\xCCleNew", TTaskLink::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskLinkFor(c.target), c.link) << c.target;
}

}  // namespace
