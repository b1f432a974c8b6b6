// The entity form's contents apart from its widgets: the OK button's checks
// in their order, the key filters, loading and filling a record, and the
// persons list.
#include <gtest/gtest.h>

#include <functional>

#include "FakeWorkspace.h"
#include "IdRules.h"
#include "RequestFields.h"
#include "StringTable.h"

namespace {

// Tests the entity form's field logic without its widgets. The parameterized suite runs
// TRequestFields::Check against a two-entity fixture that WriteEntityFiles puts on disk and a
// TFakeWorkspace loads back. Scripted prompts record each message and question and supply queued
// answers to the number question. The other tests pin the order of the invalid-number question
// against the duplicate test, duplicate numbers already in the files, the key filters, mapping
// stored codes with Load and Fill, and the persons list. Each TScriptedPrompts instance starts
// with an empty queue and turns scripting off when destroyed.
const std::string ValidCei = "111222333443";

// One row of the check suite. Change edits the valid base fields, and NewEntity chooses between no
// record and entity 2 as the one being edited. Answers are queued before the check. FocusId is
// expected exactly when Page is rpIdentification.
struct TCheckCase {
    const char* Name;
    std::function<void(TRequestFields&)> Change;
    bool NewEntity;
    std::vector<int> Answers;     // to the number question
    int Message;                  // plain message expected, 0 for none
    const char* Question;         // question text expected, nullptr for none
    bool Accepted;
    TRequestPage Page;
    const char* IdAfter;          // nullptr: as typed
};

// gtest finds this by argument-dependent lookup, so failure output names the case instead of
// dumping its bytes.
void PrintTo(const TCheckCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Two live entities: number 1 with a CNPJ, number 2 with a CEI (stored with
// its two leading zeros).
class RequestChecks : public ::testing::TestWithParam<TCheckCase> {
protected:
    // The files must exist before the workspace is built, because its constructor loads ENTITY.DAT
    // through TUsersData. Entity 2's CEI is stored with "00" in front, which pads it to the stored
    // width of 14.
    void SetUp() override
    {
        WriteEntityFiles(Dir.Path(),
                         {{"PRIMEIRA", "11222333000181", "01", true, {"A", "1"}},
                          {"SEGUNDA", "00" + ValidCei, "02", true, {"B", "2"}}},
                         1);
        Ws = std::make_unique<TFakeWorkspace>(Dir.Path());
    }
    // Members are destroyed in reverse order: the workspace first, then the prompts are reset and
    // unscripted, and only then is the folder removed.
    TTempFolder Dir;
    TScriptedPrompts Prompts;
    std::unique_ptr<TFakeWorkspace> Ws;
};

// Fills the two "%s" of string 65101 in order. For example, Question("000000000012", "CEI") puts
// the padded number first and the type name second.
std::string Question(const std::string& number, const char* type)
{
    std::string text = LoadStr(65101);
    text.replace(text.find("%s"), 2, number);
    text.replace(text.find("%s"), 2, type);
    return text;
}

TEST_P(RequestChecks, RunInOrderAndStopAtTheFirstFailure)
{
    const TCheckCase& c = GetParam();
    // The base number is valid and belongs to no fixture entity, so only the case's Change can
    // make a check fail or find a duplicate.
    TRequestFields f = ValidFields("99888777000100", "NOVA");
    c.Change(f);
    // Saved after Change, so a null IdAfter means Check must leave the number exactly as typed.
    const std::string typed = f.Id;
    for (int answer : c.Answers)
        TPrompts::ScriptNextResult(answer);

    // In edit mode the form edits the second entity.
    TUserData* editing = c.NewEntity ? nullptr : Ws->Users().GetUser(2);
    const TRequestCheck check = f.Check(Ws->Rules(), &Ws->Users(), editing, Ws->Dlg());

    EXPECT_EQ(check.Accepted, c.Accepted);
    EXPECT_EQ(check.Page, c.Page);
    EXPECT_EQ(check.FocusId, c.Page == rpIdentification);
    EXPECT_EQ(f.Id, c.IdAfter ? std::string(c.IdAfter) : typed);
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage),
              c.Message ? std::vector<std::string>{LoadStr(c.Message)} : std::vector<std::string>{});
    const std::vector<std::string> questions = TPrompts::Texts(TPromptKind::pkQuestion);
    if (c.Question) {
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], c.Question);
        // rfind with position 0 is a starts-with test: the question must be shown with the yes/no
        // buttons.
        EXPECT_EQ(TPrompts::Log().back().Detail.rfind("dtYesNo", 0), 0u) << TPrompts::Log().back().Detail;
    } else {
        EXPECT_TRUE(questions.empty());
    }
    EXPECT_EQ(TPrompts::PendingAnswers(), 0u);
}

// Defined above the instantiation, so within this file it is built before the case list takes its
// c_str(). The string lives for the whole program, so the raw pointers in TCheckCase stay valid.
const std::string CeiQuestion = Question("000000000012", "CEI");

INSTANTIATE_TEST_SUITE_P(
    Form, RequestChecks,
    ::testing::Values(
        TCheckCase{"AllValid", [](TRequestFields&) {}, true, {}, 0, nullptr, true, rpNone, nullptr},
        TCheckCase{"EmptyFormReportsTheAddressFirst",
                   [](TRequestFields& f) { f = TRequestFields(); }, true, {}, 65097, nullptr, false, rpNone,
                   nullptr},
        TCheckCase{"ZipMissing", [](TRequestFields& f) { f.Zip.clear(); }, true, {}, 65097, nullptr, false,
                   rpNone, nullptr},
        TCheckCase{"NoState", [](TRequestFields& f) { f.UFIndex = -1; }, true, {}, 65097, nullptr, false, rpNone,
                   nullptr},
        TCheckCase{"NameMissing", [](TRequestFields& f) { f.Name.clear(); }, true, {}, 65098, nullptr, false,
                   rpNone, nullptr},
        TCheckCase{"NoProfile", [](TRequestFields& f) { f.ProfileIndex = -1; }, true, {}, 65098, nullptr, false,
                   rpNone, nullptr},
        TCheckCase{"NoType", [](TRequestFields& f) { f.TypeIndex = -1; }, true, {}, 65098, nullptr, false, rpNone,
                   nullptr},
        TCheckCase{"NoPersonsOpensTheirPage", [](TRequestFields& f) { f.Rows.clear(); }, true, {}, 65099, nullptr,
                   false, rpPersons, nullptr},
        TCheckCase{"BlanksCountAsFilledBairroAndMailMayBeEmpty",
                   [](TRequestFields& f) {
                       // A blank name counts as filled, while Bairro and the mail may be left
                       // empty.
                       f.Name = " ";
                       f.Locale.clear();
                       f.Mail.clear();
                   },
                   true, {}, 0, nullptr, true, rpNone, nullptr},
        TCheckCase{"CnpjOf13DigitsGetsALeadingZero", [](TRequestFields& f) { f.Id = "1222333000128"; }, true, {},
                   0, nullptr, true, rpNone, "01222333000128"},
        TCheckCase{"ShortCeiPaddedTo12AskedAndAcceptedOnNo",
                   [](TRequestFields& f) {
                       f.TypeIndex = 1;
                       f.Id = "12";
                   },
                   true, {mrNo}, 0, CeiQuestion.c_str(), true, rpNone, "000000000012"},
        TCheckCase{"YesToTheQuestionGoesBackToTheNumber",
                   [](TRequestFields& f) {
                       // Yes turns the acceptance down and sends the form back to the
                       // identification page with focus on the number, which stays padded.
                       f.TypeIndex = 1;
                       f.Id = "12";
                   },
                   true, {mrYes}, 0, CeiQuestion.c_str(), false, rpIdentification, "000000000012"},
        TCheckCase{"StoredCeiOf14IsCheckedOnItsTwelveDigits",
                   [](TRequestFields& f) {
                       // Editing entity 2 with its stored 14-character form passes both the CEI
                       // check and the duplicate test against its own record.
                       f.TypeIndex = 1;
                       f.Id = "00" + ValidCei;
                   },
                   false, {}, 0, nullptr, true, rpNone, nullptr},
        TCheckCase{"NewEntityWithARegisteredCnpj", [](TRequestFields& f) { f.Id = "11222333000181"; }, true, {},
                   65096, nullptr, false, rpNone, nullptr},
        TCheckCase{"NewEntityWithARegisteredCei",
                   [](TRequestFields& f) {
                       // A new entity typing the 12-digit CEI is refused, because entity 2 holds
                       // the same number stored with two leading zeros.
                       f.TypeIndex = 1;
                       f.Id = ValidCei;
                   },
                   true, {}, 65096, nullptr, false, rpNone, nullptr},
        TCheckCase{"EditingMayNotTakeAnotherEntitysNumber", [](TRequestFields& f) { f.Id = "11222333000181"; },
                   false, {}, 65096, nullptr, false, rpNone, nullptr},
        TCheckCase{"EditingKeepsItsOwnNumber",
                   [](TRequestFields& f) {
                       // The edited record's own number is not counted as taken.
                       f.TypeIndex = 1;
                       f.Id = ValidCei;
                   },
                   false, {}, 0, nullptr, true, rpNone, nullptr}),
    [](const ::testing::TestParamInfo<TCheckCase>& info) { return std::string(info.param.Name); });

// The case above whose question is not pinned: an invalid number that is
// already registered is asked about first and refused after the answer No.
TEST(RequestCheckOrder, QuestionComesBeforeTheDuplicateTest)
{
    TTempFolder dir;
    TScriptedPrompts prompts;
    WriteEntityFiles(dir.Path(), {{"PRIMEIRA", "00000000000001"}}, 1);
    TFakeWorkspace ws(dir.Path());
    // "1" is padded to "00000000000001", so the question about the invalid number comes first.
    // After No, the duplicate message 65096 follows, and the check is refused.
    TRequestFields f = ValidFields("1");
    TPrompts::ScriptNextResult(mrNo);
    EXPECT_FALSE(f.Check(ws.Rules(), &ws.Users(), nullptr, ws.Dlg()).Accepted);
    ASSERT_EQ(TPrompts::Log().size(), 2u);
    EXPECT_EQ(TPrompts::Log()[0].Text, Question("00000000000001", "CNPJ"));
    EXPECT_EQ(TPrompts::Log()[1].Text, LoadStr(65096));
}

// Files from another installation, hand edits and restored archives can
// hold two entities with one number: each stays editable as it is, and no
// entity may be given a number another one holds.
TEST(RequestCheckDuplicates, ANumberTheRecordHoldsPassesAGivenOneMustBeFree)
{
    TTempFolder dir;
    // Positions 1 and 2 share one CNPJ, and position 3 holds another.
    WriteEntityFiles(dir.Path(),
                     {{"PRIMEIRA", "11222333000181"}, {"SEGUNDA", "11222333000181"}, {"TERCEIRA", "11444777000161"}},
                     1);
    TFakeWorkspace ws(dir.Path());
    struct TCase {
        int Editing;  // position; 0: a new entity
        const char* Id;
        bool Accepted;
    };
    // Each position may keep the number it holds, even a shared one, but may not switch to a
    // number another record holds. A new entity needs a number nobody holds.
    const TCase cases[] = {
        {1, "11222333000181", true},  {2, "11222333000181", true},  {3, "11444777000161", true},
        {1, "11444777000161", false}, {3, "11222333000181", false}, {1, "99888777000100", true},
        {0, "11222333000181", false}, {0, "11444777000161", false}, {0, "99888777000100", true},
    };
    for (const TCase& c : cases) {
        // Created inside the loop, so each case starts with an empty prompt log.
        TScriptedPrompts prompts;
        TRequestFields f = ValidFields(c.Id);
        TUserData blank;
        // A blank record rather than null stands for a new entity here, and it gives the same
        // results as null does in the suite above.
        const TUserData* editing = c.Editing > 0 ? ws.Users().GetUser(c.Editing) : &blank;
        const TRequestCheck check = f.Check(ws.Rules(), &ws.Users(), editing, ws.Dlg());
        EXPECT_EQ(check.Accepted, c.Accepted) << c.Editing << " " << c.Id;
        EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage),
                  c.Accepted ? std::vector<std::string>{} : std::vector<std::string>{LoadStr(65096)})
            << c.Editing << " " << c.Id;
    }
}

TEST(KeyFilters, KeepChangeOrDropEachCharacter)
{
    struct TCase {
        TKeyFilter Filter;
        std::string In;
        std::string Out;
    };
    // Numeric keeps only digits. Alfa uppercases and drops the apostrophe. All also keeps
    // punctuation but drops brackets, braces and the backquote. Mail keeps the letter case.
    const TCase cases[] = {
        {TKeyFilter::Numeric, "12-3a 4\t5", "12345"},
        {TKeyFilter::Alfa, "Joao d'Avila 2\xE9", "JOAO DAVILA 2"},
        {TKeyFilter::All, "rua x, 10 - apto @3 [b] {c} `d`", "RUA X, 10 - APTO @3 B C D"},
        {TKeyFilter::All, "S\xC3O PAULO!#$%&()*+./:;<=>?", "SO PAULO!#$%&()*+./:;<=>?"},
        {TKeyFilter::Mail, "Ana.Lima@ex.com.br", "Ana.Lima@ex.com.br"},
        {TKeyFilter::Mail, "jos\xE9@ex.com\r\n~", "jos\xE9@ex.com~"},
        // Windows-1252's own letters and signs stay; its five unassigned
        // bytes stand for control characters, and go.
        {TKeyFilter::Mail, "\x80\x81\x8A\x8D\x8F\x90\x9D\x9F\xA0\xC7\xFF\t\x1F", "\x80\x8A\x9F\xA0\xC7\xFF"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FilterText(c.Filter, c.In), c.Out) << c.In;
    // Backspace and 127 are editing keys: typed they pass, inside text they
    // insert nothing.
    for (TKeyFilter filter : {TKeyFilter::Numeric, TKeyFilter::Alfa, TKeyFilter::All, TKeyFilter::Mail}) {
        // FilterKey passes these editing keys through, while FilterText drops them from pasted or
        // loaded text.
        EXPECT_EQ(FilterKey(filter, 8), 8);
        EXPECT_EQ(FilterKey(filter, 127), 127);
        EXPECT_EQ(FilterText(filter, "\b\x7F"), "");
    }
    EXPECT_EQ(FilterKey(TKeyFilter::Alfa, 'z'), 'Z');
    // A result of 0 means Alfa rejects the key.
    EXPECT_EQ(FilterKey(TKeyFilter::Alfa, '@'), 0);
    EXPECT_EQ(FilterKey(TKeyFilter::All, '@'), '@');
}

TEST(RequestFieldsLoad, SelectionsFollowTheStoredCodes)
{
    struct TCase {
        std::string Profile, Tipo, UF;
        int ProfileIndex, TypeIndex, UFIndex;
    };
    // The profile list holds one entry: the other known codes select none,
    // an unknown code leaves the selection as it was (0 here).
    const TCase cases[] = {
        {"01", "01", "AC", 0, 0, 0},  {"02", "02", "df", -1, 1, 6},  {"96", "03", "to", -1, -1, 26},
        {"99", "X1", "SP", -1, -1, 25}, {"07", "", "ZZ", 0, -1, 3},
    };
    for (const TCase& c : cases) {
        TUserData user;
        user.Profile = c.Profile;
        user.Tipo_Inscricao = c.Tipo;
        user.UF = c.UF;
        TRequestFields f;
        // Preset to 3, so the "ZZ" case shows that an unknown state keeps the previous selection
        // instead of clearing it.
        f.UFIndex = 3;
        f.Load(user);
        EXPECT_EQ(f.ProfileIndex, c.ProfileIndex) << c.Profile;
        EXPECT_EQ(f.TypeIndex, c.TypeIndex) << c.Tipo;
        EXPECT_EQ(f.UFIndex, c.UFIndex) << c.UF;
    }
}

TEST(RequestFieldsLoad, PersonsComeInPairsAndFillReplacesTheList)
{
    TUserData user;
    // Names and CPFs alternate. The trailing "SEM CPF" has no partner and is dropped, leaving two
    // rows numbered "1" and "2".
    user.Responsaveis = std::make_unique<TStringList>(TStringList{"ANA", "111", "BIA", "222", "SEM CPF"});
    TRequestFields f;
    f.Load(user);
    ASSERT_EQ(f.Rows.size(), 2u);
    EXPECT_EQ(f.Rows[1].Number, "2");
    EXPECT_EQ(f.Rows[1].Name, "BIA");
    EXPECT_EQ(f.Rows[1].Cpf, "222");
    EXPECT_EQ(f.RespCounter, 2);

    ASSERT_TRUE(f.RemovePerson(0));
    f.ProfileIndex = 0;
    f.TypeIndex = 1;
    f.Id = "12";
    f.UFIndex = 6;
    // Fill rewrites the whole persons list from the rows. It maps type index 1 to "02", pads "12"
    // to 14 characters and maps state index 6 to "DF".
    f.Fill(user);
    EXPECT_EQ(*user.Responsaveis, (TStringList{"BIA", "222"}));
    EXPECT_EQ(user.Profile, "01");
    EXPECT_EQ(user.Tipo_Inscricao, "02");
    EXPECT_EQ(user.Inscricao, "00000000000012");
    EXPECT_EQ(user.UF, "DF");
}

TEST(RequestFieldsPersons, DuplicateCpfRefusedAndNumbersAreDisplayOnly)
{
    TScriptedPrompts prompts;
    TRequestFields f;
    EXPECT_TRUE(f.AddPerson("SEM CPF", ""));
    // A second empty CPF counts as a duplicate of the first and brings message 65100. Removing
    // NoEntry brings 65102.
    EXPECT_FALSE(f.AddPerson("OUTRO", ""));
    EXPECT_TRUE(f.AddPerson("B", "2"));
    EXPECT_TRUE(f.AddPerson("C", "3"));
    EXPECT_FALSE(f.RemovePerson(TRequestFields::NoEntry));
    EXPECT_EQ(TPrompts::Texts(TPromptKind::pkMessage), (std::vector<std::string>{LoadStr(65100), LoadStr(65102)}));

    // Removing row 0 does not renumber the rest: B keeps "2". The added row also gets "3", the
    // same number as C, so the numbers only label rows for display.
    ASSERT_TRUE(f.RemovePerson(0));
    ASSERT_TRUE(f.AddPerson("D", "4"));
    ASSERT_EQ(f.Rows.size(), 3u);
    EXPECT_EQ(f.Rows[0].Number, "2");
    EXPECT_EQ(f.Rows[2].Number, "3");
}

TEST(RequestFieldsPersons, CpfPaddedToElevenOnExit)
{
    // Left-pads with zeros to eleven characters, so even an empty CPF becomes eleven zeros.
    EXPECT_EQ(PadCpf(""), "00000000000");
    EXPECT_EQ(PadCpf("123"), "00000000123");
    EXPECT_EQ(PadCpf("52998224725"), "52998224725");
}

TEST(RequestFieldsFixture, NumbersUsedAboveAreWhatTheyClaim)
{
    // Checks that the fixture numbers are what the cases assume: the valid ones pass their
    // checksum, and the two that must raise the question fail it.
    EXPECT_TRUE(IsValidCnpj("11222333000181"));
    EXPECT_TRUE(IsValidCnpj("99888777000100"));
    EXPECT_TRUE(IsValidCnpj("11444777000161"));
    EXPECT_TRUE(IsValidCnpj("01222333000128"));
    EXPECT_TRUE(IsValidCei(ValidCei));
    EXPECT_FALSE(IsValidCei("000000000012"));
    EXPECT_FALSE(IsValidCnpj("00000000000001"));
}

}  // namespace
