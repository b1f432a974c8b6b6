// The agreement window's logic without its widgets: the adhesion form's data
// file, its page from the shipped style sheet, the saved copies, and the
// reader of the agreement's rich text.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <libxml/parser.h>

#include "Agreement.h"
#include "RtfReader.h"
#include "SablotEngine.h"
#include "TempFolder.h"
#include "UserData.h"

namespace fs = std::filesystem;

namespace {

// The folder given at build time that holds the shipped style sheet and agreement.
const std::string DataFolder = VA_AGREEMENT_DATA;

// Installs a clock that always returns the given date and removes it when destroyed, so the date
// written into the form is known. The date is day, month, year: {7, 3, 2024} is written as
// 07/03/2024.
class TFixedClock {
public:
    explicit TFixedClock(TAgreementDate date) { SetAgreementClock([date] { return date; }); }
    ~TFixedClock() { SetAgreementClock({}); }
};

// The persons list alternates name and number, and each pair becomes one responsible person in the
// form; the other fields are fixed so that only the arguments vary.
std::unique_ptr<TUserData> Entity(const std::string& razao = "ACME LTDA", const std::string& cidade = "BRASILIA",
                                  const TStringList& persons = {"JOAO DA SILVA", "52998224725"})
{
    auto user = std::make_unique<TUserData>();
    user->SetProfile("01");
    user->Razao = razao;
    user->SetTipoInscricao("01");
    user->SetInscricao("11222333000181");
    user->Cidade = cidade;
    user->Responsaveis = std::make_unique<TStringList>(persons);
    return user;
}

std::string XmlOf(const TUserData& user)
{
    TMemoryStream stream;
    Cria_ArqXML(stream, user);
    return stream.Bytes();
}

// Parses without network access and with error output suppressed; only whether a document came
// back matters.
bool WellFormed(const std::string& xml)
{
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

// A paragraph's text is the concatenation of all its runs, whatever their formats.
std::u16string TextOf(const TRtfParagraph& paragraph)
{
    std::u16string text;
    for (const TRtfRun& run : paragraph.Runs)
        text += run.Text;
    return text;
}

}  // namespace

TEST(AdhesionFormData, TheLineAsTheWindowWritesIt)
{
    TFixedClock clock({7, 3, 2024});
    EXPECT_EQ(XmlOf(*Entity()),
              "<?xml version = \"1.0\"?><termo><profile>01</profile><juridica>ACME LTDA</juridica>"
              "<inscricao tipo=\"01\">11222333000181</inscricao><data>07/03/2024</data><cidade>BRASILIA</cidade>"
              "<responsaveis><responsavel nome=\"JOAO DA SILVA\" cpf=\"52998224725\"/></responsaveis></termo>");
    // An empty list still writes the empty responsaveis element, and a missing list writes exactly
    // the same.
    const std::string none = XmlOf(*Entity("ACME LTDA", "BRASILIA", {}));
    EXPECT_TRUE(none.ends_with("</cidade><responsaveis></responsaveis></termo>")) << none;
    auto noList = Entity();
    noList->Responsaveis.reset();
    EXPECT_EQ(XmlOf(*noList), none);

    TTempFolder dir;
    WriteAdhesionFormXml(dir.File("TermoAdesao.xml"), *Entity());
    // The file holds the same line followed by CR LF.
    EXPECT_EQ(dir.Read("TermoAdesao.xml"), XmlOf(*Entity()) + "\r\n");
}

TEST(AdhesionFormData, ValuesAreEscapedSoTheFileIsAlwaysWellFormed)
{
    // &, <, > and the double quote are escaped, the apostrophe is kept, and bytes above 127 become
    // numeric references: 0xC3 gives 195, while 0x80 and 0x9F give 8364 and 376. A byte with no
    // reference, such as 0x81, is dropped, as are CR, LF, tab, 0x01 and 0x7F. "]]>" is escaped
    // too, so no value can close its element.
    const std::pair<std::string, std::string> values[] = {
        {"ACME & FILHOS", "ACME &amp; FILHOS"},
        {"A<B>C", "A&lt;B&gt;C"},
        {"\"ASPAS\"", "&quot;ASPAS&quot;"},
        {"D'AGUA", "D'AGUA"},
        {"S\xC3O JO\xC3O", "S&#195;O JO&#195;O"},
        {"\x80 \x9F", "&#8364; &#376;"},
        {"A\x81" "B", "AB"},
        {"LINHA\r\nDUAS\t\x01\x7F", "LINHADUAS"},
        {"]]></cidade><x>", "]]&gt;&lt;/cidade&gt;&lt;x&gt;"},
    };
    for (const auto& [value, written] : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(XmlValue(value), written);
        // The value fills every field, so each field must stay well formed on its own.
        const std::string xml = XmlOf(*Entity(value, value, {value, value}));
        EXPECT_TRUE(WellFormed(xml)) << xml;
        EXPECT_NE(xml.find("<cidade>" + written + "</cidade>"), std::string::npos);
    }
}

TEST(AgreementSave, TypedNamesAreCompleted)
{
    struct TCase {
        std::string Typed, Test, Extension, Name;
    };
    // The extension is added only when the upper-cased name lacks the test text, which may stand
    // anywhere in it: "meu.rtf.antigo" and "termo.html" are kept, and "contrato.txt" becomes
    // "contrato.txt.rtf".
    const TCase cases[] = {
        {"/x/contrato", ".RTF", ".rtf", "/x/contrato.rtf"},
        {"/x/contrato.rtf", ".RTF", ".rtf", "/x/contrato.rtf"},
        {"/x/CONTRATO.RTF", ".RTF", ".rtf", "/x/CONTRATO.RTF"},
        {"/x/meu.rtf.antigo", ".RTF", ".rtf", "/x/meu.rtf.antigo"},
        {"/x/contrato.txt", ".RTF", ".rtf", "/x/contrato.txt.rtf"},
        {"/x/termo", ".HTM", ".htm", "/x/termo.htm"},
        {"/x/termo.html", ".HTM", ".htm", "/x/termo.html"},
        {"/x/termo.rtf", ".HTM", ".htm", "/x/termo.rtf.htm"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompleteSaveName(c.Typed, c.Test, c.Extension), c.Name) << c.Typed;
}

TEST(AgreementFinish, TheQuestionByPrintedAndSaved)
{
    const std::string printing = "Deseja finalizar esta aplica\xE7\xE3o sem antes\rimprimir este termo de ades\xE3o ?";
    const std::string saving = "Deseja finalizar esta aplica\xE7\xE3o sem antes\rsalvar em disco seu termo de ades\xE3o ?";
    // When the first argument is true there is no question; otherwise the second argument chooses
    // between the two texts, each broken into two lines by CR.
    EXPECT_EQ(FinishQuestion(true, true), "");
    EXPECT_EQ(FinishQuestion(true, false), "");
    EXPECT_EQ(FinishQuestion(false, true), printing);
    EXPECT_EQ(FinishQuestion(false, false), saving);
}

TEST(AgreementSave, CopiesInTwentyPortions)
{
    // The size splits into 20 portions of size / 20 each, with the last portion also taking the
    // remainder: 41 gives nineteen 2s and a 3, and 19 gives nineteen 0s and a 19.
    EXPECT_EQ(CopyPortions(19), (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19}));
    EXPECT_EQ(CopyPortions(40), std::vector<int64_t>(20, 2));
    std::vector<int64_t> odd(19, 2);
    odd.push_back(3);
    EXPECT_EQ(CopyPortions(41), odd);
    EXPECT_EQ(CopyPortions(0), std::vector<int64_t>(20, 0));

    TTempFolder dir;
    // The target starts as 300000 bytes, longer than any source here, so the copy must also cut it
    // to the source's length; 100003 leaves a remainder of 3 for the last portion.
    for (std::size_t size : {std::size_t{0}, std::size_t{19}, std::size_t{40}, std::size_t{100003}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        dir.Write("source", bytes);
        dir.Write("target", std::string(300000, 'x'));
        CopyFileInChunks(dir.File("source"), dir.File("target"));
        EXPECT_EQ(dir.Read("target"), bytes) << size;
    }
    // A missing source fails before anything is created, so no copy appears.
    EXPECT_THROW(CopyFileInChunks(dir.File("missing"), dir.File("copy")), EFOpenError);
    EXPECT_FALSE(fs::exists(dir.File("copy")));
    EXPECT_THROW(CopyFileInChunks(dir.File("source"), dir.File("no/copy")), EFCreateError);

    // Saving the agreement over itself, by its own name or through a link,
    // fails and leaves it whole.
    dir.Write("ConvEmpr.rtf", "{\\rtf1 Conv\\'eanio}");
    fs::create_symlink(dir.File("ConvEmpr.rtf"), dir.File("atalho.rtf"));
    for (const char* name : {"ConvEmpr.rtf", "atalho.rtf"}) {
        EXPECT_THROW(CopyFileInChunks(dir.File("ConvEmpr.rtf"), dir.File(name)), EFCreateError) << name;
        EXPECT_EQ(dir.Read("ConvEmpr.rtf"), "{\\rtf1 Conv\\'eanio}") << name;
    }
}

// The page is written as raw bytes over a longer old file. It fails with false for a missing
// folder or when the target is a folder, and the folder survives.
TEST(AgreementSave, ThePageIsSavedAsItsBytes)
{
    TTempFolder dir;
    const std::string page = "<html><body>ACME &amp; FILHOS \xE7</body></html>\n";
    dir.Write("old.htm", "an older, longer page");
    EXPECT_TRUE(SaveBrowserDocument(page, dir.File("old.htm")));
    EXPECT_EQ(dir.Read("old.htm"), page);
    EXPECT_FALSE(SaveBrowserDocument(page, dir.File("no/such/folder.htm")));
    EXPECT_FALSE(SaveBrowserDocument(page, dir.Path()));
    EXPECT_TRUE(fs::is_directory(dir.Path()));
}

// Both copies the user saves take any name the file system takes, anew or
// over an older copy, and leave nothing else beside it.
TEST(AgreementSave, EveryNameTheFileSystemTakesIsSaved)
{
    TTempFolder source;
    source.Write("ConvEmpr.rtf", "{\\rtf1 Conv\\'eanio}");
    const std::string page = "<html><body>ACME</body></html>\n";
    // Each length is the whole name, extension included. Entries must list just the two copies, so
    // nothing written along the way is left beside them.
    for (const std::size_t length : {200, 243, 255}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (over ? " bytes, over an older copy" : " bytes, a new copy"));
            TTempFolder dir;
            const std::string agreement = std::string(length - 4, 'A') + ".rtf";
            const std::string form = std::string(length - 4, 'T') + ".htm";
            if (over) {
                dir.Write(agreement, "an older copy");
                dir.Write(form, "an older page");
            }
            CopyFileInChunks(source.File("ConvEmpr.rtf"), dir.File(agreement));
            EXPECT_TRUE(SaveBrowserDocument(page, dir.File(form)));
            EXPECT_EQ(dir.Read(agreement), source.Read("ConvEmpr.rtf"));
            EXPECT_EQ(dir.Read(form), page);
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{agreement, form}));
        }
    }
}

TEST(AdhesionFormPage, TheShippedStyleSheetNamesTheEntity)
{
    TFixedClock clock({1, 12, 2025});
    // The second folder name holds a space, a non-ASCII letter, "%41" and "#1", so the path must
    // reach the style sheet engine as it is written.
    for (const char* folderName : {"plain", "com espa\xC3\xA7o %41 #1"}) {
        SCOPED_TRACE(folderName);
        TTempFolder dir;
        const std::string folder = dir.File(folderName) + "/";
        fs::create_directories(folder);
        fs::copy_file(DataFolder + "/TermoAdesaoStyle.xsl", folder + "TermoAdesaoStyle.xsl");
        WriteAdhesionFormXml(folder + "TermoAdesao.xml", *Entity("ACME & FILHOS LTDA", "S\xC3O PAULO"));
        TSablotEngine engine;
        ASSERT_TRUE(engine.RunProcessorGen(folder + "TermoAdesaoStyle.xsl", folder + "TermoAdesao.xml",
                                           folder + "VerTermo.html"))
            << engine.LastError();
        const std::string page = ReadFileBytes(folder + "VerTermo.html");
        EXPECT_NE(page.find("ACME &amp; FILHOS LTDA"), std::string::npos) << page;
        EXPECT_NE(page.find("11222333000181"), std::string::npos);
        EXPECT_NE(page.find("JOAO DA SILVA"), std::string::npos);
        EXPECT_NE(page.find("52998224725"), std::string::npos);
        // The city, followed by the fixed date as day, month and year.
        EXPECT_NE(page.find("S\xC3O PAULO, 01/12/2025."), std::string::npos);
        EXPECT_NE(page.find("CNPJ"), std::string::npos);
    }
}

// The data file and its page carry names and CPF numbers: each is written
// for its owner only, also over the 0644 file of an earlier run or a link,
// which is replaced and whose target stays as it was.
TEST(AdhesionFormPage, DataAndPageAreForTheirOwnerOnly)
{
    // With umask 0 a new file's mode comes only from what the writer asks for, so 0600 below shows
    // the writer's choice. The old mask is put back after the loop.
    const mode_t oldMask = ::umask(0);
    enum class TBefore { Nothing, OpenFile, Link };
    for (const TBefore before : {TBefore::Nothing, TBefore::OpenFile, TBefore::Link}) {
        SCOPED_TRACE(static_cast<int>(before));
        TTempFolder dir;
        fs::copy_file(DataFolder + "/TermoAdesaoStyle.xsl", dir.File("TermoAdesaoStyle.xsl"));
        dir.Write("elsewhere.txt", "not the agreement's");
        fs::permissions(dir.File("elsewhere.txt"), fs::perms(0644));
        for (const char* name : {"TermoAdesao.xml", "VerTermo.html"}) {
            if (before == TBefore::OpenFile) {
                // Longer than the new content, so leftover bytes would show up as the word
                // "earlier" in the file.
                dir.Write(name, "an earlier run's, longer than what comes now" + std::string(4096, '.'));
                fs::permissions(dir.File(name), fs::perms(0644));
            } else if (before == TBefore::Link) {
                fs::create_symlink(dir.File("elsewhere.txt"), dir.File(name));
            }
        }
        WriteAdhesionFormXml(dir.File("TermoAdesao.xml"), *Entity());
        TSablotEngine engine;
        ASSERT_TRUE(engine.RunProcessorGen(dir.File("TermoAdesaoStyle.xsl"), dir.File("TermoAdesao.xml"),
                                           dir.File("VerTermo.html")))
            << engine.LastError();
        for (const char* name : {"TermoAdesao.xml", "VerTermo.html"}) {
            SCOPED_TRACE(name);
            const fs::file_status status = fs::symlink_status(dir.File(name));
            // symlink_status looks at the name itself, so a link that was followed rather than
            // replaced would not count as a regular file.
            EXPECT_EQ(status.type(), fs::file_type::regular);
            EXPECT_EQ(status.permissions(), fs::perms(0600));
            EXPECT_NE(dir.Read(name).find("52998224725"), std::string::npos);
            EXPECT_EQ(dir.Read(name).find("earlier"), std::string::npos);
        }
        EXPECT_EQ(dir.Read("elsewhere.txt"), "not the agreement's");
        EXPECT_EQ(fs::status(dir.File("elsewhere.txt")).permissions(), fs::perms(0644));
    }
    ::umask(oldMask);
    TTempFolder dir;
    EXPECT_THROW(WriteOwnerOnlyFile(dir.File("no/such/folder.xml"), "x"), EFCreateError);
}

TEST(AdhesionFormPage, BrokenOrOverreachingStyleSheetsFail)
{
    TTempFolder dir;
    WriteAdhesionFormXml(dir.File("TermoAdesao.xml"), *Entity());
    const std::string head = "<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                             "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">";
    struct TCase {
        const char* Name;
        std::string Sheet;
    };
    // Each sheet must fail with an error text and leave neither the page nor any file the sheet
    // tried to write; the network cases use a loopback address.
    const TCase cases[] = {
        {"not XML", "<xsl:stylesheet"},
        {"not a style sheet", "<?xml version=\"1.0\"?><page/>"},
        {"an undefined variable", head + "<xsl:template match=\"/\"><xsl:value-of select=\"$indefinida\"/>"
                                        "</xsl:template></xsl:stylesheet>"},
        {"writes a file", head + "<xsl:template match=\"/\"><exsl:document href=\"" + dir.File("written.txt") +
                              "\">x</exsl:document></xsl:template></xsl:stylesheet>"},
        {"writes a file the XSLT 1.1 way",
         "<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"><xsl:document href=\"" + dir.File("written.txt") +
             "\">x</xsl:document></xsl:template></xsl:stylesheet>"},
        {"reads from the network", head + "<xsl:template match=\"/\"><xsl:copy-of "
                                          "select=\"document('http://127.0.0.1:9/x.xml')\"/></xsl:template>"
                                          "</xsl:stylesheet>"},
        {"imports from the network", head + "<xsl:import href=\"http://127.0.0.1:9/x.xsl\"/></xsl:stylesheet>"},
        {"an error it raises", head + "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">parou"
                                      "</xsl:message></xsl:template></xsl:stylesheet>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("broken.xsl", c.Sheet);
        // The page from an earlier case is removed, so its absence shows that this case wrote
        // nothing.
        fs::remove(dir.File("VerTermo.html"));
        TSablotEngine engine;
        EXPECT_FALSE(engine.RunProcessorGen(dir.File("broken.xsl"), dir.File("TermoAdesao.xml"),
                                            dir.File("VerTermo.html")));
        EXPECT_FALSE(engine.LastError().empty());
        EXPECT_FALSE(fs::exists(dir.File("VerTermo.html")));
        EXPECT_FALSE(fs::exists(dir.File("written.txt")));
    }
    TSablotEngine engine;
    EXPECT_FALSE(engine.RunProcessorGen(dir.File("missing.xsl"), dir.File("TermoAdesao.xml"), dir.File("out.html")));
    EXPECT_FALSE(engine.LastError().empty());
}

TEST(AgreementText, TheShippedAgreementReads)
{
    // The shipped agreement must read into at least ten paragraphs: a centred bold title at 28
    // half-points, and justified text further on.
    const TRtfDocument doc = ReadRtf(ReadFileBytes(DataFolder + "/ConvEmpr.rtf"));
    ASSERT_GE(doc.Paragraphs.size(), 10u);
    const TRtfParagraph& title = doc.Paragraphs[0];
    EXPECT_EQ(title.Align, TRtfAlign::Center);
    EXPECT_EQ(TextOf(title), u"CONV\u00CANIO DE PRESTA\u00C7\u00C3O DE SERVI\u00C7OS");
    EXPECT_TRUE(title.Runs[0].Format.Bold);
    EXPECT_EQ(title.Runs[0].Format.HalfPoints, 28);
    EXPECT_EQ(doc.Paragraphs[3].Align, TRtfAlign::Justify);
    std::u16string all;
    for (const TRtfParagraph& p : doc.Paragraphs)
        all += TextOf(p) + u"\n";
    // Font names from the font table must not leak into the text.
    EXPECT_EQ(all.find(u"Arial"), std::u16string::npos);
    EXPECT_EQ(all.find(u"Velsora"), std::u16string::npos);
    EXPECT_NE(all.find(u"Cl\u00E1usula 1 \u2013 Objeto."), std::u16string::npos);
}

TEST(AgreementText, WhatTheReaderMakesOfItsInput)
{
    struct TCase {
        std::string Rtf;
        std::u16string Text;  // paragraphs joined by "|"
    };
    const TCase cases[] = {
        {"{\\rtf1 abc}", u"abc"},
        {"{\\rtf1 a\\par b\\par}", u"a|b"},
        {"{\\rtf1 a\\par\\par b}", u"a||b"},
        {"{\\rtf1 a\\line b\\tab c}", u"a\u2028b\tc"},
        {"{\\rtf1 \\'e7\\'C3\\'80\xE9}", u"\u00E7\u00C3\u20AC\u00E9"},
        {"{\\rtf1 \\u8364?x}", u"\u20ACx"},
        {"{\\rtf1\\uc2 \\u8364\\'80\\'80x}", u"\u20ACx"},
        {"{\\rtf1\\uc0 \\u8364 x}", u"\u20ACx"},
        {"{\\rtf1 \\u-3913?}", u"\uF0B7"},
        {"{\\rtf1 {\\u8364}x}", u"\u20ACx"},
        {"{\\rtf1 \\\\\\{\\}\\~}", u"\\{}\u00A0"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}x}", u"x"},
        {"{\\rtf1{\\*\\unknown hidden {\\b deep}}x}", u"x"},
        {"{\\rtf1{\\info{\\title T}}x}", u"x"},
        {"{\\rtf1 \\unknownword42 x}", u"x"},
        {"{\\rtf1 a\r\nb}", u"ab"},
        {"{\\rtf1 a\\\nb}", u"a|b"},
        {"  {\\rtf1 x}trailing", u"x"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rtf);
        const TRtfDocument doc = ReadRtf(c.Rtf);
        std::u16string text;
        for (std::size_t i = 0; i < doc.Paragraphs.size(); ++i)
            text += (i ? u"|" : u"") + TextOf(doc.Paragraphs[i]);
        EXPECT_EQ(text, c.Text);
    }

    const TRtfDocument formats = ReadRtf("{\\rtf1\\qr{\\b\\i\\ul\\fs40 a}\\b b\\b0\\ul c\\ulnone\\plain d\\par}");
    ASSERT_EQ(formats.Paragraphs.size(), 1u);
    EXPECT_EQ(formats.Paragraphs[0].Align, TRtfAlign::Right);
    const std::vector<TRtfRun>& runs = formats.Paragraphs[0].Runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Format, (TRtfFormat{true, true, true, 40}));
    EXPECT_EQ(runs[1].Format, (TRtfFormat{true, false, false, 24}));
    EXPECT_EQ(runs[2].Format, (TRtfFormat{false, false, true, 24}));
    EXPECT_EQ(runs[3].Format, TRtfFormat{});
    EXPECT_EQ(runs[3].Text, u"d");
}

TEST(AgreementText, HostileInputIsARefusalNeverACrash)
{
    // The outer group plus MaxRtfDepth - 1 nested groups reaches MaxRtfDepth and still reads; one
    // more level is refused.
    const std::string tooDeep = "{\\rtf1" + std::string(MaxRtfDepth, '{') + std::string(MaxRtfDepth + 1, '}');
    const std::string deepEnough = "{\\rtf1" + std::string(MaxRtfDepth - 1, '{') + "x" + std::string(MaxRtfDepth, '}');
    EXPECT_EQ(TextOf(ReadRtf(deepEnough).Paragraphs.at(0)), u"x");
    // Refused: no RTF header, groups left open or closed too early, bad or cut-off hex escapes, a
    // lone backslash, a 40-letter control word, an 11-digit parameter, a minus with no digits, and
    // input past MaxRtfSize.
    const std::string refused[] = {
        "",
        "plain text",
        "{\\rtf1 never closed",
        "{\\rtf1 {group} not closed",
        "}{\\rtf1 x}",
        tooDeep,
        "{\\rtf1 \\'zz}",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\",
        "{\\rtf1 \\" + std::string(40, 'a') + "}",
        "{\\rtf1 \\fs12345678901}",
        "{\\rtf1 \\fs-}",
        "{\\rtf1 " + std::string(MaxRtfSize, 'x') + "}",
    };
    for (const std::string& rtf : refused)
        EXPECT_THROW(ReadRtf(rtf), ERtfError) << rtf.substr(0, 40);

    // Numbers at the edge of what is read stay harmless.
    EXPECT_NO_THROW(ReadRtf("{\\rtf1\\uc9999999999 \\u9999999999 \\fs-999999999 \\u-99999 x}"));
}
