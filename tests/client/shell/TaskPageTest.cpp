// The exact text of each task page, line by line as the panel receives it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TaskPanel.h"

namespace {

// Page builds one complete page: a fixed head, a heading, a blank break, the page's own lines, and
// then a fixed tail ending in the service line. The `colon` argument picks between two headings.
// Every page here keeps the default except 65195, whose heading has no colon.
std::string Page(const std::vector<std::string>& own, bool colon = true)
{
    // The heading is the only line that varies by argument. The two variants differ only by the
    // colon after "tarefa", so a page passing `false` must match the heading without it.
    std::vector<std::string> lines = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">",
        "</head>",
        "<body>",
        colon ? "<b><big>Sua pr&oacute;xima tarefa:</big></b><br>" : "<b><big>Sua pr&oacute;xima tarefa</big></b><br>",
        "<br>",
    };
    // The page's own lines go in verbatim between the heading's break and the tail. Each string
    // must match the panel's line exactly, trailing space included, or the whole-page comparison
    // fails.
    lines.insert(lines.end(), own.begin(), own.end());
    // The tail is the same for every page: a break, the service line, another break, then the
    // closing body and html tags.
    for (const char* tail : {"<br>", "Central de Atendimento: 0800 000 0000", "<br>", "</body>", "</html>"})
        lines.push_back(tail);
    std::string text;
    // Lines are joined with CRLF, with nothing before the first line and nothing after the last,
    // so the text ends in "</html>" with no newline. For example, {"<html>", "<head>"} gives
    // "<html>\r\n<head>".
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// Returns a reference to a function-local static map, built once on the first call, from page id
// to the full text expected for that id.
const std::map<int, std::string>& Expected()
{
    // Some lines are written as two adjacent literals, such as "...utilizando " followed by "seu
    // ". The compiler joins these into one string, so each pair still counts as a single line of
    // the page.
    static const std::map<int, std::string> pages = {
        {65198, Page({
                    "Antes obter um certificado eletr&ocirc;nico para acesso ao sistema Lumiaro, ",
                    "voc&ecirc; deve primeiro cadastrar uma entidade. Este cadastro ",
                    "cont&eacute;m seus dados cadastrais ",
                    "mais importantes, al&eacute;m de informa&ccedil;&atilde;o sobre que tipo de ",
                    "usu&aacute;rio do sistema voc&ecirc; pretende ser. Para preencher a requisi&ccedil;&atilde;o, ",
                    "selecione a op&ccedil;&atilde;o <a href=\"RequestAdd\">Nova Entidade</a> do menu ",
                    "Requisi&ccedil;&atilde;o ou simplesmente tecle Ctrl + E.",
                })},
        {65197, Page({
                    "Finalmente, voc&ecirc; est&aacute; apto a utilizar seu certificado eletr&ocirc;nico ",
                    "para acesso ao sistema Lumiaro. Providencie um disquete formatado, ",
                    "clique com o mouse sobre o &iacute;cone do certificado, para selecion&aacute;-lo, ",
                    "e selecione a op&ccedil;&atilde;o <a href=\"FileDisk\">Criar Disquete</a> do ",
                    "menu Arquivo ou apenas tecle Ctrl + D. E&nbsp; lembre-se: quando n&atilde;o estiver utilizando "
                    "seu ",
                    "certificado eletr&ocirc;nico, guarde o disquete em local seguro.",
                })},
        {65196, Page({
                    "Ap&oacute;s a assinatura do conv&ecirc;nio de presta&ccedil;&atilde;o de servi&ccedil;os, ",
                    "a Autoridade Certificadora deve lhe fornecer um disquete contendo seu certificado ",
                    "eletr&ocirc;nico assinado. De posse dele, selecione a op&ccedil;&atilde;o <a "
                    "href=\"RequestReceive\">",
                    "Receber</a> do menu Requisi&ccedil;&atilde;o, para que ele seja incorporado ",
                    "&agrave; aplica&ccedil;&atilde;o.",
                })},
        {65195, Page(
                    {
                        "A partir de agora, voc&ecirc; pode enviar sua requisi&ccedil;&atilde;o &agrave; ",
                        "Autoridade Certificadora. Para isso, voc&ecirc; dever&aacute; providenciar ",
                        "um disquete formatado e em branco e selecionar a op&ccedil;&atilde;o <a "
                        "href=\"RequestSend\"> ",
                        "Enviar</a> do menu Requisi&ccedil;&atilde;o. Lembre-se tamb&eacute;m de preencher ",
                        "com seus dados o conv&ecirc;nio de presta&ccedil;&atilde;o de servi&ccedil;os, fornecido ",
                        "por aquela op&ccedil;&atilde;o, imprimindo pelo menos duas c&oacute;piasdele. ",
                        "O conv&ecirc;nio dever&aacute; ser assinado na presen&ccedil;a do Agentede Registro ",
                        "da Autoridade Certificadora.<br>",
                    },
                    false)},
        {65194, Page({
                    "Voc&ecirc; deve agora criar pelo menos um certificado eletr&ocirc;nico, a ser assinado ",
                    "pela Autoridade Certificadora. Este certificado ser&aacute; a sua identifica&ccedil;&atilde;o ",
                    "junto ao sistema Lumiaro. Para criar um novo certificado, selecione ",
                    "a op&ccedil;&atilde;o <a href=\"FileNew\">Novo</a> do menu Arquivo ou simplesmente ",
                    "tecle Ctrl + N. Ao terminar, d&ecirc; o nome que desejar ao certificado eletr&ocirc;nico ou "
                    "simplesmente ",
                    "tecle Enter para aceitar a sugest&atilde;o.",
                })},
        {65193, Page({
                    "Para obter um certificado eletr&ocirc;nico para acesso ao sistema Lumiaro, ",
                    "voc&ecirc; deve primeiro preencher uma requisi&ccedil;&atilde;o &agrave; Autoridade ",
                    "Certificadora. Esta requisi&ccedil;&atilde;o cont&eacute;m seus dados cadastrais ",
                    "mais importantes, al&eacute;m de informa&ccedil;&atilde;o sobre que tipo de ",
                    "usu&aacute;rio do sistema voc&ecirc; pretende ser. Para preencher a requisi&ccedil;&atilde;o, ",
                    "selecione a op&ccedil;&atilde;o <a href=\"RequestFill\">Preencher</a> do menu ",
                    "Requisi&ccedil;&atilde;o ou simplesmente tecle Ctrl + P.",
                })},
    };
    return pages;
}

// Each page is compared whole, so a difference anywhere fails, including in the line endings or
// the tail. The streamed id names the failing page.
TEST(TaskPage, EachPageIsExactlyItsText)
{
    for (const auto& [id, text] : Expected())
        EXPECT_EQ(TaskPageText(id), text) << "page " << id;
}

TEST(TaskPage, EachPageLinksToItsStep)
{
    // Each page id is paired with the href target its page is expected to link to.
    const std::map<int, std::string> links = {{65198, "RequestAdd"},  {65197, "FileDisk"},
                                              {65196, "RequestReceive"}, {65195, "RequestSend"},
                                              {65194, "FileNew"},     {65193, "RequestFill"}};
    for (const auto& [id, target] : links) {
        const std::string text = TaskPageText(id);
        // Looks for the exact opening `<a href="Target">`. In page 65195 this anchor is split over
        // two literals, but they form one line, so the search still finds it.
        EXPECT_NE(text.find("<a href=\"" + target + "\">"), std::string::npos) << id;
        // TaskLinkFor must map each target to something other than TTaskLink::None, so every link
        // on a page names a step the panel knows.
        EXPECT_NE(TaskLinkFor(target), TTaskLink::None) << target;
    }
}

}  // namespace
