/*
 * Tests a built-in table of texts looked up by number: LoadStr gives each text as single Latin-1
 * bytes, LoadStrUtf8 gives the same text in UTF-8, and unknown numbers give an empty string.
 * Latin1ToUtf8 re-encodes LoadStr's bytes so that both forms can be compared against one UTF-8
 * literal. LoadTaskPage yields HTML pages with CRLF line ends and a help-desk number; SplitCrLf
 * breaks them into lines so their fixed lines can be checked by position.
 */
#include "StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Latin-1 bytes map one to one onto the first 256 code points, so each byte from 0x80 up becomes
// two bytes: 0xE7 gives 0xC0|3 = 0xC3, then 0x80|0x27 = 0xA7.
std::string Latin1ToUtf8(const std::string& s)
{
    std::string out;
    for (const char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// Splits only on the two bytes "\r\n", so a lone "\n" stays inside a line. The last piece is
// always pushed: "a\r\nb" gives {"a","b"}, while a trailing "\r\n" would add an empty last line,
// which the "</html>" checks rely on to show there is no final line end.
std::vector<std::string> SplitCrLf(const std::string& s)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The next search starts at pos + 2, past both bytes of the line end.
    for (size_t pos; (pos = s.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(s.substr(start, pos - start));
    lines.push_back(s.substr(start));
    return lines;
}

struct TextCase {
    int id;
    const char* utf8;
};

// Texts whose exact form matters to callers: trailing blanks before an appended error, leading blanks of the
// help buttons, format placeholders, and the state codes spread over three id ranges.
const TextCase kCases[] = {
    {65266, "Ocorreu um erro durante a conversão para hexadecimal, a saber: "},
    {65231, "Não foi possível abrir o arquivo de dados da aplicação. Ela será imediatamente terminada. Se o problema "
            "persistir, entre em contato com o atendimento da Autoridade Certificadora e informe a seguinte mensagem "
            "de erro: "},
    {65101, "O número %s informado para a inscrição não parece ser um %s válido. Deseja corrigi-lo?"},
    {65096, "Já existe uma entidade cadastrada com esta inscrição"},
    {65246, "Atencao: este certificado eletrônico foi emitido pela Tavoria e tem seu uso regulado por contrato "
            "especifico."},
    {65280, "             Tópicos"},
    {65217, "Versão "},
    {65302, "A %d Windows error occurred."},
    {65327, "A %d system error occured while attempting to alloc memory!"},
    {65169, "&?"},
    {65293, "&Ajuda"},
    {65147, "AC"},
    {65151, "BA"},
    {65120, "CE"},
    {65135, "RO"},
    {65104, "RR"},
    {65109, "TO"},
};

TEST(StringTable, TextsAreExact)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadStrUtf8(c.id), c.utf8);
        EXPECT_EQ(Latin1ToUtf8(LoadStr(c.id)), c.utf8);
    }
}

TEST(StringTable, AccentsAreOneLatin1Byte)
{
    // The literal is split after \xE7 because a hex escape would otherwise take the following "a"
    // as another hex digit.
    EXPECT_EQ(LoadStr(65175), "C\xF3pia de Seguran\xE7" "a");
    EXPECT_EQ(LoadStr(65237).front(), '\xC9'); // "É necessário ..."
    // Counted in Latin-1 bytes; the UTF-8 form of the same notice is longer by one byte for each
    // accented letter.
    EXPECT_EQ(LoadStr(65246).size(), 109u);    // the notice's length is counted in bytes
}

TEST(StringTable, UnknownIdGivesEmptyText)
{
    // Zero, a negative number, numbers lying between known ids and one far past them all give
    // empty text in both forms.
    for (const int id : {0, -1, 65103, 65162, 65258, 65303, 99999}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadStr(id), "");
        EXPECT_EQ(LoadStrUtf8(id), "");
    }
}

// Every text must survive the conversion to single bytes: a character outside Latin-1 would be lost silently.
TEST(StringTable, EveryTextIsLatin1)
{
    int count = 0;
    // Every id from 65000 to 65999 with a text is checked. The count of 182 changes whenever a
    // text is added or removed.
    for (int id = 65000; id < 66000; ++id) {
        const std::string utf8 = LoadStrUtf8(id);
        if (utf8.empty())
            continue;
        ++count;
        SCOPED_TRACE(id);
        EXPECT_EQ(Latin1ToUtf8(LoadStr(id)), utf8);
    }
    EXPECT_EQ(count, 182);
}

TEST(StringTable, TaskPagesAreCrLfLinesEndingInTheHelpDesk)
{
    for (const int id : {65193, 65194, 65195, 65196, 65197, 65198}) {
        SCOPED_TRACE(id);
        const std::string page = LoadStr(id);
        ASSERT_FALSE(page.empty());
        // The plain lookup gives the same page as one built with kHelpDeskPhone, so the stored
        // page already carries that number.
        EXPECT_EQ(page, LoadTaskPage(id, kHelpDeskPhone));
        const auto lines = SplitCrLf(page);
        ASSERT_GE(lines.size(), 13u);
        EXPECT_EQ(lines[0], "<html>");
        EXPECT_EQ(lines[2], "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">");
        // Page 65195 is the one whose heading has no colon.
        EXPECT_EQ(lines[5], id == 65195 ? "<b><big>Sua pr&oacute;xima tarefa</big></b><br>"
                                        : "<b><big>Sua pr&oacute;xima tarefa:</big></b><br>");
        const size_t n = lines.size();
        EXPECT_EQ(lines[n - 5], "<br>");
        EXPECT_EQ(lines[n - 4], std::string("Central de Atendimento: ") + kHelpDeskPhone);
        EXPECT_EQ(lines[n - 1], "</html>"); // no line end after the last line
    }
    const auto lines = SplitCrLf(LoadTaskPage(65196, "(61) 1234-5678"));
    EXPECT_EQ(lines[9], "eletr&ocirc;nico assinado. De posse dele, selecione a op&ccedil;&atilde;o "
                        "<a href=\"RequestReceive\">");
    EXPECT_EQ(lines[lines.size() - 4], "Central de Atendimento: (61) 1234-5678");
    // A text that is not a task page gives no page, even though LoadStr has a text for that id.
    EXPECT_EQ(LoadTaskPage(65231, kHelpDeskPhone), "");
}

TEST(StringTable, HelpNotFoundPageHasTwelveLinesAndTwoPlaceholders)
{
    const std::string page = LoadStr(sHelpNotFoundPage);
    const auto lines = SplitCrLf(page);
    ASSERT_EQ(lines.size(), 12u);
    // "&amp;atilde;" is checked as stored, so the title shows the entity's text rather than the
    // accented letter.
    EXPECT_EQ(lines[3], "<title>Documento n&amp;atilde;o encontrado</title>");
    // The two %s placeholders are left for the caller to fill in.
    EXPECT_EQ(lines[8], "O %s de ajuda %s n&atilde;o foi localizado. &Eacute; poss&iacute;vel ");
    EXPECT_EQ(lines[11], "</html>");
}

} // namespace
