/*
 * Holds the program's captions, messages and HTML pages as UTF-8 text keyed by resource id, and
 * hands them out as UTF-8 or as Latin-1. On the first lookup, TheTables builds both maps once. It
 * copies in the plain texts, composes each task page from the shared kPageHead lines, its own body
 * and a help-desk footer, and joins the help-not-found page as it stands. It then converts every
 * UTF-8 entry into a Latin-1 twin. LoadStr and LoadStrUtf8 only read these maps, while
 * LoadTaskPage composes a page afresh with the caller's number and leaves the cache alone. An
 * unknown id gives an empty text on every path.
 */
#include "StringTable.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// One plain text of the table. text points at a string literal, so the array owns no memory and
// every pointer stays valid for the whole run.
struct Entry {
    int id;
    const char* text; // UTF-8
};

// Captions and messages, one line each. Trailing blanks and colons belong to the texts: several messages are
// followed directly by an error's text.
const Entry kTexts[] = {
    {65088, "Razão Social:"},
    {65089, "Telefone para contato:"},
    {65090, "Endereço:"},
    {65091, "Bairro:"},
    {65092, "Cidade:"},
    {65093, "CEP:"},
    {65094, "Unidade da Federação:"},
    {65095, "Endereço de e-mail:"},
    {65096, "Já existe uma entidade cadastrada com esta inscrição"},
    {65097, "Todos os campos devem ser preenchidos. Clique na guia Endereço para prosseguir no preenchimento da requisicao."},
    {65098, "Todos os campos, exceto o e-mail e o bairro, são de preenchimento obrigatório!"},
    {65099, "Não existem responsáveis cadastrados."},
    {65100, "Responsável já cadastrado."},
    {65101, "O número %s informado para a inscrição não parece ser um %s válido. Deseja corrigi-lo?"},
    {65102, "Selecione um responsável."},
    {65104, "RR"},
    {65105, "RS"},
    {65106, "SC"},
    {65107, "SE"},
    {65108, "SP"},
    {65109, "TO"},
    {65110, "Requisição"},
    {65111, "Cadastrar Nova Entidade"},
    {65112, "Preencha agora as informações cadastrais a serem prestadas à Autoridade Certificadora. Assegure-se do preenchimento correto de todos os itens, pois eles serão eletronicamente assinados por você."},
    {65113, "&OK"},
    {65114, "&Cancelar"},
    {65115, "&Ajuda"},
    {65116, "Identificação"},
    {65117, "Endereço"},
    {65118, "Este certificado destina-se a uma:"},
    {65119, "Inscrição junto à Receita Federal:"},
    {65120, "CE"},
    {65121, "DF"},
    {65122, "ES"},
    {65123, "GO"},
    {65124, "MA"},
    {65125, "MG"},
    {65126, "MS"},
    {65127, "MT"},
    {65128, "PA"},
    {65129, "PB"},
    {65130, "PE"},
    {65131, "PI"},
    {65132, "PR"},
    {65133, "RJ"},
    {65134, "RN"},
    {65135, "RO"},
    {65145, "CNPJ"},
    {65146, "CEI"},
    {65147, "AC"},
    {65148, "AL"},
    {65149, "AM"},
    {65150, "AP"},
    {65151, "BA"},
    {65152, "&Tópicos da Ajuda..."},
    {65153, "&Como fazer para..."},
    {65154, "&Sobre..."},
    {65155, "Importar Certificados"},
    {65156, "Arquivos de certificado (*.CRT)|*.CRT|Todos os arquivos (*.*)|*.*"},
    {65157, "Exportar Certificados"},
    {65158, "Receber Requisição"},
    {65159, "Arquivos de requisição (*.LMR)|*.LMR|Todos os arquivos (*.*)|*.*"},
    {65160, "Criar Disquete"},
    {65161, "Arquivos de certificado (*.PRI)|*.PRI|Todos os arquivos (*.*)|*.*"},
    {65163, "Empresa usuária"},
    {65168, "&Requisição"},
    {65169, "&?"},
    {65170, "&Novo..."},
    {65171, "&Remover"},
    {65172, "Reno&mear"},
    {65173, "Criar &Disquete"},
    {65174, "Con&vênio"},
    {65175, "Cópia de Segurança"},
    {65176, "&Importar..."},
    {65177, "&Exportar..."},
    {65178, "&Sair"},
    {65179, "Nova &Entidade..."},
    {65180, "&Preencher..."},
    {65181, "Remover Enti&dade..."},
    {65182, "&Enviar"},
    {65183, "&Receber"},
    {65184, "O arquivo selecionado não contém certificados passíveis de serem importados."},
    {65185, "Todos os certificados gerados foram assinados. A operação não será concluída."},
    {65186, "Este certificado eletrônico ainda não foi assinado pela Autoridade Certificadora. O disquete não pode ser gerado."},
    {65187, "A senha atual para o certificado eletrônico está incorreta. Tente novamente."},
    {65188, "Excesso de tentativas de alteração de senha. A operação de geração do disquete não continuará."},
    {65189, "Você deve enviar à Autoridade Certificadora duas vias impressas do termo de adesão ao convênio de prestação de serviços. Deseja realizar essa operação agora?"},
    {65190, "Já foi criada a quantidade máxima de certificados permitida para uma empresa usuária. Não é possível continuar."},
    {65191, "Foram exportados com sucesso %d certificados eletrônicos."},
    {65192, "Todos os arquivos existentes no disquete serão removidos permanentemente. Deseja realmente continuar?"},
    {65199, "&Arquivo"},
    {65200, "Os dados de usuário dos certificados não são consistentes entre si. Não é possível continuar a importação."},
    {65201, "Não foi possível abrir o arquivo %s. A operação não será concluída."},
    {65202, "Não foi possível obter a mídia do certificado eletrônico %s do arquivo de dados da aplicação. É provável que o arquivo de requisição esteja incorreto."},
    {65203, "O certificado eletrônico %s não foi assinado para o seu usuário, mas para a inscrição %s. É provável que o arquivo de requisição esteja incorreto."},
    {65204, "O arquivo selecionado contendo os certificados assinados é inválido."},
    {65205, "Ocorreu um erro ao gravar o certificado assinado no arquivo de dados da aplicação. Tente novamente. Se o problema persistir, entre em contato com o atendimento da Autoridade Certificadora e informe a seguinte mensagem de erro: "},
    {65206, "Ocorreu um erro ao tentar salvar os dados da aplicação em disco. Todas as informações serão perdidas. Se o problema persistir, entre em contato com o atendimento da Autoridade Certificadora e informe a seguinte mensagem de erro: "},
    {65207, "Ocorreu um erro ao tentar gerar o disquete com o certificado eletrônico. A operação não será concluída."},
    {65208, "Você já enviou uma requisição anteriormente. Deseja reenviá-la?"},
    {65209, "Por favor, insira um disquete formatado no drive A."},
    {65210, "Você está prestes a remover permanentemente o certificado eletrônico selecionado. Tem certeza de que deseja continuar?"},
    {65211, "Você está prestes a remover permanentemente a entidade selecionada. Tem certeza de que deseja continuar?"},
    {65212, "Este certificado eletrônico já foi assinado e só será removido do arquivo de dados após a criação do disquete."},
    {65213, "Por favor, insira o disquete recebido da Autoridade Certificadora no drive A."},
    {65214, "Foram incorporados com sucesso %d certificados eletrônicos assinados."},
    {65215, "O nome do certificado eletrônico deve ser único."},
    {65216, "Lumiaro"},
    {65217, "Versão "},
    {65220, "OK"},
    {65221, "Ocorreu um erro de sistema ao capturar informações sobre a versão da aplicação. Ela não está funcionando apropriadamente. Se o problema persistir, entre em contato com o atendimento da Autoridade Certificadora e informe a seguinte mensagem de erro: "},
    {65226, "Ocorreu um erro durante o processo de geração das chaves de criptografia. Reinstale este aplicativo e tente novamente. Caso persista o problema, consulte a central de atendimento da Autoridade Certificadora e informe a seguinte ocorrência: "},
    {65227, "Ocorreu um erro durante o processo de envio da requisição. Reinstale este aplicativo e tente novamente. Caso persista o problema, consulte a central de atendimento da Autoridade Certificadora e informe a seguinte ocorrência: "},
    {65228, "Ocorreu um erro durante a assinatura eletrônica da requisição. É possível que a senha informada não seja a correta. Tente novamente. Caso persista o problema, consulte a central de atendimento da Autoridade Certificadora e informe a seguinte ocorrência: "},
    {65229, "Não foi possível sobrescrever o arquivo selecionado. A exportação não será concluída."},
    {65230, "Arquivo de exportação de certificados inválido. Não é possível concluir a importação."},
    {65231, "Não foi possível abrir o arquivo de dados da aplicação. Ela será imediatamente terminada. Se o problema persistir, entre em contato com o atendimento da Autoridade Certificadora e informe a seguinte mensagem de erro: "},
    {65232, "Ocorreu um erro na conexão com a mídia do certificado eletrônico."},
    {65233, "Ocorreu um erro na formatação da mídia do certificado eletrônico."},
    {65234, "Ocorreu um erro na criação da mídia do certificado eletrônico."},
    {65235, "Ocorreu um erro na desconexão com a mídia do certificado eletrônico."},
    {65236, "Ocorreu um erro no acesso à mídia do certificado eletrônico."},
    {65237, "É necessário definir um usuário para o certificado antes de gerá-lo!"},
    {65238, "A mídia do certificado eletrônico não foi aberta!"},
    {65239, "Ocorreu um erro ao assinar o buffer."},
    {65240, "Ocorreu um erro interno ao trocar a senha de acesso ao certificado eletrônico."},
    {65241, "Argumento inválido para a função PutCertificate."},
    {65242, "Ocorreu um erro interno ao incorporar o certificado assinado à mídia."},
    {65243, "Ocorreu um erro interno ao ler as informações sobre o identificador do certificado eletrônico."},
    {65244, "Ocorreu um erro interno ao atualizar o identificador do certificado eletrônico."},
    {65245, "Senha incorreta, favor repetir o processo de recebimento."},
    {65246, "Atencao: este certificado eletrônico foi emitido pela Tavoria e tem seu uso regulado por contrato especifico."},
    {65247, "Sobre o "},
    {65248, "&Não"},
    {65249, "OK"},
    {65250, "Cancelar"},
    {65251, "&Abortar"},
    {65252, "&Tentar novamente"},
    {65253, "&Ignorar"},
    {65254, "&Todos"},
    {65255, "&Não para Todos"},
    {65256, "Sim para &Todos"},
    {65257, "Ajuda"},
    {65261, "Ocorreu um erro na carga de uma das DLLs da aplicação."},
    {65262, "Ocorreu um erro interno no acesso a uma das DLLs da aplicação."},
    {65263, "Ocorreu um erro interno no módulo dunrsak.dll."},
    {65264, "Nova Senha:"},
    {65265, "Confirmação:"},
    {65266, "Ocorreu um erro durante a conversão para hexadecimal, a saber: "},
    {65279, "&Sim"},
    {65280, "             Tópicos"},
    {65281, "             Voltar"},
    {65282, "             Avançar"},
    {65283, "Ajuda"},
    {65285, "A senha deve conter pelo menos %d caracteres!"},
    {65286, "A confirmação e a nova senha devem ser idênticas!"},
    {65287, "Por favor, informea senha de acesso ao arquivo onde o certificado eletrônico %s está armazenado. Utilize um mínimo de %d e um máximo de %d caracteres."},
    {65288, "Por favor, crie uma nova senha de acesso ao arquivo onde o certificado eletrônico ficará permanentemente armazenado. Lembre-se que deve ser substancialmente diferente da senha atual."},
    {65289, "Por favor, crie uma senha de acesso provisória a este certificado eletrônico. Utilize um mínimo de %d e um máximo de %d caracteres."},
    {65290, "Senha de Acesso"},
    {65291, "&OK"},
    {65292, "&Cancelar"},
    {65293, "&Ajuda"},
    {65294, "Digite aqui sua senha de acesso"},
    {65295, "Senha atual:"},
    {65296, "A %d system error occured while attempting to free memory!"},
    {65297, "Cannot access unallocated memory!"},
    {65298, "Memory is already locked!"},
    {65299, "A %d system error occured while attempting to lock memory!"},
    {65300, "Memory is not locked yet!"},
    {65301, "A %d system error occured while attempting to unlock memory!"},
    {65302, "A %d Windows error occurred."},
    {65325, "Invalid memory size!"},
    {65326, "Memory address already used!"},
    {65327, "A %d system error occured while attempting to alloc memory!"},
};

// The task pages share their first and last lines; page 65195 alone titles its task without a colon.
const char* const kPageHead[] = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">",
        "</head>",
        "<body>",
        "<b><big>Sua pr&oacute;xima tarefa:</big></b><br>",
        "<br>",
};

// A task page's body, the lines that ComposePage places between the shared head and its footer.
// Lines are joined with only CR LF between them, so any blank between the last word of one line
// and the first of the next must be in the line itself, which is why most lines end with one.
struct Page {
    int id;
    std::vector<const char*> lines;
};

// The six task pages, ids 65193 to 65198. Their bodies and kPageHead write accented letters as
// HTML entities and are plain ASCII, so in a composed page only the phone number in the footer can
// hold bytes that the Latin-1 conversion changes.
const Page kPages[] = {
    {65193, {
        "Para obter um certificado eletr&ocirc;nico para acesso ao sistema Lumiaro, ",
        "voc&ecirc; deve primeiro preencher uma requisi&ccedil;&atilde;o &agrave; Autoridade ",
        "Certificadora. Esta requisi&ccedil;&atilde;o cont&eacute;m seus dados cadastrais ",
        "mais importantes, al&eacute;m de informa&ccedil;&atilde;o sobre que tipo de ",
        "usu&aacute;rio do sistema voc&ecirc; pretende ser. Para preencher a requisi&ccedil;&atilde;o, ",
        "selecione a op&ccedil;&atilde;o <a href=\"RequestFill\">Preencher</a> do menu ",
        "Requisi&ccedil;&atilde;o ou simplesmente tecle Ctrl + P.",
    }},
    {65194, {
        "Voc&ecirc; deve agora criar pelo menos um certificado eletr&ocirc;nico, a ser assinado ",
        "pela Autoridade Certificadora. Este certificado ser&aacute; a sua identifica&ccedil;&atilde;o ",
        "junto ao sistema Lumiaro. Para criar um novo certificado, selecione ",
        "a op&ccedil;&atilde;o <a href=\"FileNew\">Novo</a> do menu Arquivo ou simplesmente ",
        "tecle Ctrl + N. Ao terminar, d&ecirc; o nome que desejar ao certificado eletr&ocirc;nico ou simplesmente ",
        "tecle Enter para aceitar a sugest&atilde;o.",
    }},
    {65195, {
        "A partir de agora, voc&ecirc; pode enviar sua requisi&ccedil;&atilde;o &agrave; ",
        "Autoridade Certificadora. Para isso, voc&ecirc; dever&aacute; providenciar ",
        "um disquete formatado e em branco e selecionar a op&ccedil;&atilde;o <a href=\"RequestSend\"> ",
        "Enviar</a> do menu Requisi&ccedil;&atilde;o. Lembre-se tamb&eacute;m de preencher ",
        "com seus dados o conv&ecirc;nio de presta&ccedil;&atilde;o de servi&ccedil;os, fornecido ",
        "por aquela op&ccedil;&atilde;o, imprimindo pelo menos duas c&oacute;piasdele. ",
        "O conv&ecirc;nio dever&aacute; ser assinado na presen&ccedil;a do Agentede Registro ",
        "da Autoridade Certificadora.<br>",
    }},
    {65196, {
        "Ap&oacute;s a assinatura do conv&ecirc;nio de presta&ccedil;&atilde;o de servi&ccedil;os, ",
        "a Autoridade Certificadora deve lhe fornecer um disquete contendo seu certificado ",
        "eletr&ocirc;nico assinado. De posse dele, selecione a op&ccedil;&atilde;o <a href=\"RequestReceive\">",
        "Receber</a> do menu Requisi&ccedil;&atilde;o, para que ele seja incorporado ",
        "&agrave; aplica&ccedil;&atilde;o.",
    }},
    {65197, {
        "Finalmente, voc&ecirc; est&aacute; apto a utilizar seu certificado eletr&ocirc;nico ",
        "para acesso ao sistema Lumiaro. Providencie um disquete formatado, ",
        "clique com o mouse sobre o &iacute;cone do certificado, para selecion&aacute;-lo, ",
        "e selecione a op&ccedil;&atilde;o <a href=\"FileDisk\">Criar Disquete</a> do ",
        "menu Arquivo ou apenas tecle Ctrl + D. E&nbsp; lembre-se: quando n&atilde;o estiver utilizando seu ",
        "certificado eletr&ocirc;nico, guarde o disquete em local seguro.",
    }},
    {65198, {
        "Antes obter um certificado eletr&ocirc;nico para acesso ao sistema Lumiaro, ",
        "voc&ecirc; deve primeiro cadastrar uma entidade. Este cadastro ",
        "cont&eacute;m seus dados cadastrais ",
        "mais importantes, al&eacute;m de informa&ccedil;&atilde;o sobre que tipo de ",
        "usu&aacute;rio do sistema voc&ecirc; pretende ser. Para preencher a requisi&ccedil;&atilde;o, ",
        "selecione a op&ccedil;&atilde;o <a href=\"RequestAdd\">Nova Entidade</a> do menu ",
        "Requisi&ccedil;&atilde;o ou simplesmente tecle Ctrl + E.",
    }},
};

// Joined line by line with no footer and no phone line. The two %s stay in the stored text, so a
// caller must format it before showing it.
const char* const kHelpNotFound[] = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">",
        "<title>Documento n&amp;atilde;o encontrado</title>",
        "<meta name=\"description\" content=\"O documento de ajuda especificado n&atilde;o foi localizado.\">",
        "</head>",
        "<body>",
        "<b><big>Erro ocorrido no dispositivo de Ajuda HTML:</big></b><br>",
        "O %s de ajuda %s n&atilde;o foi localizado. &Eacute; poss&iacute;vel ",
        "que a aplica&ccedil;&atilde;o n&atilde;o esteja funcionando apropriadamente.<br>",
        "</body>",
        "</html>",
};

// Every composed page separates its lines with CR LF, never with a bare LF.
const char* const kCrLf = "\r\n";

// Puts kCrLf between lines but not after the last, so a page ends at "</html>" with no line break.
// An empty list gives "" and a single line comes back unchanged; {"a", "b"} gives "a\r\nb".
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += kCrLf;
        out += lines[i];
    }
    return out;
}

// Builds a page in a fixed order: the seven head lines, then the page's own lines, then a footer
// of "<br>", the help-desk line, "<br>", "</body>" and "</html>". The result is UTF-8 like the
// rest of the table, and callers convert it to Latin-1 when they need that form.
std::string ComposePage(const Page& page, const std::string& phone)
{
    // Copies the shared head into strings, so that one page's title can be replaced without
    // changing the constants used by the other pages.
    std::vector<std::string> lines(std::begin(kPageHead), std::end(kPageHead));
    // Index 5 is the title line of kPageHead, so this swap depends on that order. A line added
    // before the title in kPageHead would make this overwrite the wrong line.
    if (page.id == 65195)
        lines[5] = "<b><big>Sua pr&oacute;xima tarefa</big></b><br>";
    lines.insert(lines.end(), page.lines.begin(), page.lines.end());
    lines.push_back("<br>");
    // The phone text goes into the page exactly as given, with no HTML escaping.
    lines.push_back("Central de Atendimento: " + phone);
    lines.push_back("<br>");
    lines.push_back("</body>");
    lines.push_back("</html>");
    return JoinLines(lines);
}

// Every text of the table lies within Latin-1, so each code point becomes one byte. A code point beyond it (or a
// broken sequence) becomes "?", which the table's own test would catch.
std::string Utf8ToLatin1(std::string_view s)
{
    std::string out;
    // Each pass consumes at least one input byte and emits exactly one output byte, so the result
    // is never longer than the input and this reserve is enough.
    out.reserve(s.size());
    size_t i = 0;
    // Each pass reads one lead byte. It either emits one byte for the whole sequence, or emits "?"
    // and moves on by a single byte; after a broken sequence, each following stray continuation
    // byte costs one more "?" until decoding finds a lead byte again.
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = lead;
        // Lead bytes 0xC0 to 0xDF, 0xE0 to 0xEF and 0xF0 to 0xF7 start sequences of two, three and
        // four bytes, and the masks keep only their payload bits. A byte below 0x80 is ASCII and
        // passes with extra at 0. Any other byte at or above 0x80, such as a lone continuation
        // byte or 0xF8 and up, is no lead and falls to the "?" branch.
        if (lead >= 0xC0 && lead < 0xE0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            extra = 3;
            cp = lead & 0x07;
        } else if (lead >= 0x80) {
            out += '?';
            ++i;
            continue;
        }
        // The last continuation byte sits at i + extra, so the sequence fits only when that index
        // is below the size. A sequence cut short by the end of the text fails here, before any
        // byte past the end is read.
        bool ok = i + extra < s.size() || extra == 0;
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            // Each continuation byte must have the form 10xxxxxx, and its low six bits are shifted
            // in. For "ã", the bytes C3 A3 start cp at 0x03, then give (0x03 << 6) | 0x23 = 0xE3,
            // a single Latin-1 byte.
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        // A well-formed code point above 0xFF still consumes its whole sequence but yields one
        // "?". For example, the euro sign E2 82 AC decodes to 0x20AC, so three input bytes become
        // one "?".
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += extra + 1;
    }
    return out;
}

// Both maps hold the same ids: utf8 is filled from the sources, and latin1 is derived from it
// entry by entry.
struct Tables {
    std::unordered_map<int, std::string> utf8;
    std::unordered_map<int, std::string> latin1;
};

const Tables& TheTables()
{
    // Built on the first call of LoadStr or LoadStrUtf8. A function-local static is initialised
    // exactly once, even when several threads reach it together, and nothing changes the maps
    // afterwards.
    static const Tables tables = [] {
        Tables t;
        // emplace never overwrites, so an id listed twice keeps the first text inserted. Plain
        // texts go in before the pages, so a page id also listed in kTexts would keep the plain
        // text.
        for (const Entry& e : kTexts)
            t.utf8.emplace(e.id, e.text);
        // The cached pages carry kHelpDeskPhone. A client that shows its own number must use
        // LoadTaskPage instead.
        for (const Page& p : kPages)
            t.utf8.emplace(p.id, ComposePage(p, kHelpDeskPhone));
        t.utf8.emplace(sHelpNotFoundPage,
                       JoinLines(std::vector<std::string>(std::begin(kHelpNotFound), std::end(kHelpNotFound))));
        // Runs only after every UTF-8 entry is in, so each id ends up with both forms.
        for (const auto& [id, text] : t.utf8)
            t.latin1.emplace(id, Utf8ToLatin1(text));
        return t;
    }();
    return tables;
}

// Returns a copy of the stored text, or an empty string when the id is absent. Callers therefore
// cannot tell a missing id from an empty text.
std::string Find(const std::unordered_map<int, std::string>& map, int id)
{
    const auto it = map.find(id);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

// Reads the Latin-1 map built once, so repeated calls convert nothing. A character outside Latin-1
// reaches the caller as "?".
std::string LoadStr(int id)
{
    return Find(TheTables().latin1, id);
}

// Reads the UTF-8 map, which keeps the texts exactly as written in the tables.
std::string LoadStrUtf8(int id)
{
    return Find(TheTables().utf8, id);
}

// Composes and converts on each call, without the cache, so a phone number with characters outside
// Latin-1 shows up as "?" in the result. Ids outside the six pages, including sHelpNotFoundPage
// and every plain-text id, give "" here even though LoadStr knows them.
std::string LoadTaskPage(int id, const std::string& helpDeskPhone)
{
    for (const Page& p : kPages)
        if (p.id == id)
            return Utf8ToLatin1(ComposePage(p, helpDeskPhone));
    return std::string();
}
