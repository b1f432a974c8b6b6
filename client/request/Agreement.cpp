/*
 * Builds the XML of the adhesion agreement from the user data, with the date taken from a
 * replaceable clock, and writes it to a new file readable only by its owner. Also completes save
 * names, picks the question asked before finishing, and copies or saves files, removing a partly
 * written target when something fails.
 */
#include "Agreement.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "RtfReader.h"
#include "UserData.h"

namespace {

TAgreementClock& Clock()
{
    static TAgreementClock clock;
    return clock;
}

std::string TwoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

void SetAgreementClock(TAgreementClock clock)
{
    Clock() = std::move(clock);
}

TAgreementDate AgreementToday()
{
    // An installed clock replaces the system's local date, so the date in the XML can be fixed.
    if (Clock())
        return Clock()();
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

// Escapes the four markup characters and drops control bytes. Bytes from 0x80 up become numeric
// character references through Windows1252Char and are dropped when it gives 0. Example: "a<b"
// becomes "a&lt;b".
std::string XmlValue(const std::string& value)
{
    std::string text;
    for (unsigned char c : value) {
        switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '"': text += "&quot;"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                break;
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else if (const char16_t u = Windows1252Char(c); u != 0) {
                text += "&#" + std::to_string(static_cast<unsigned>(u)) + ";";
            }
            break;
        }
    }
    return text;
}

void Cria_ArqXML(TStream& stream, const TUserData& user)
{
    const TAgreementDate today = AgreementToday();
    std::string xml = "<?xml version = \"1.0\"?><termo>";
    xml += "<profile>" + XmlValue(user.Profile) + "</profile>";
    xml += "<juridica>" + XmlValue(user.Razao) + "</juridica>";
    xml += "<inscricao tipo=\"" + XmlValue(user.Tipo_Inscricao) + "\">" + XmlValue(user.Inscricao) + "</inscricao>";
    // Day and month are zero-padded: day 5 of month 3 gives "05/03/" followed by the four-digit
    // year.
    xml += "<data>" + TwoDigits(today.Day) + "/" + TwoDigits(today.Month) + "/" + std::to_string(today.Year)
           + "</data>";
    xml += "<cidade>" + XmlValue(user.Cidade) + "</cidade>";
    xml += "<responsaveis>";
    if (user.Responsaveis) {
        const TStringList& persons = *user.Responsaveis;
        // Entries are read as name and CPF pairs; with five entries, pairs 0-1 and 2-3 are written
        // and entry 4 is left out.
        for (std::size_t i = 0; i + 1 < persons.size(); i += 2)
            xml += "<responsavel nome=\"" + XmlValue(persons[i]) + "\" cpf=\"" + XmlValue(persons[i + 1]) + "\"/>";
    }
    xml += "</responsaveis></termo>";
    stream.WriteBuffer(xml.data(), xml.size());
}

void WriteAdhesionFormXml(const std::string& fileName, const TUserData& user)
{
    TMemoryStream text;
    Cria_ArqXML(text, user);
    WriteOwnerOnlyFile(fileName, text.Bytes() + "\r\n");
}

void WriteOwnerOnlyFile(const std::string& fileName, const std::string& bytes)
{
    // A file opened as it stands would keep its old mode, and a link would
    // be followed to whatever it names; a new file has neither.
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(errno));
    const int handle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(errno));
    const bool written = WriteAll(handle, bytes.data(), bytes.size());
    // errno is saved before close, which may change it, so a failed write reports its own reason.
    const int reason = errno;
    if (::close(handle) != 0 || !written) {
        // If the write succeeded, only close failed, and its errno is the one reported.
        const int shown = written ? errno : reason;
        ::unlink(fileName.c_str());
        throw EWriteError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(shown));
    }
}

std::string CompleteSaveName(const std::string& name, const std::string& testText, const std::string& extension)
{
    // Only ASCII letters are raised, so testText must be in capitals to match; "termo.xml" with
    // ".XML" comes back unchanged.
    if (Upper(name).find(testText) != std::string::npos)
        return name;
    return name + extension;
}

std::string FinishQuestion(bool printed, bool saved)
{
    // An empty string means there is nothing to ask.
    if (printed)
        return "";
    if (saved)
        return "Deseja finalizar esta aplica\xE7\xE3o sem antes\rimprimir este termo de ades\xE3o ?";
    return "Deseja finalizar esta aplica\xE7\xE3o sem antes\rsalvar em disco seu termo de ades\xE3o ?";
}

// Nineteen equal portions plus one remainder portion: size 105 gives nineteen of 5 and a last one
// of 10, while size 10 gives nineteen zeros and a last one of 10.
std::vector<int64_t> CopyPortions(int64_t size)
{
    std::vector<int64_t> portions(19, size / 20);
    portions.push_back(size - 19 * (size / 20));
    return portions;
}

void CopyFileInChunks(const std::string& source, const std::string& target)
{
    TFileStream in(source, fmOpenRead | fmShareDenyWrite);
    // Creating the target empties it before a byte is read; were it the
    // agreement itself (by name or through a link), the copy would wipe out
    // the text it copies and report success.
    struct stat from {};
    struct stat to {};
    // If either stat fails, as it does when the target does not exist yet, the check is skipped
    // and creation goes ahead.
    if (::stat(source.c_str(), &from) == 0 && ::stat(target.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        throw EFCreateError("Cannot create file \"" + target + "\". It is the file being copied.");
    std::unique_ptr<TFileStream> out = std::make_unique<TFileStream>(target, fmCreate);
    try {
        std::string buffer;
        for (int64_t portion : CopyPortions(in.Size())) {
            // Zero portions occur for files under 20 bytes and are skipped.
            if (portion == 0)
                continue;
            buffer.resize(static_cast<std::size_t>(portion));
            in.ReadBuffer(buffer.data(), buffer.size());
            out->WriteBuffer(buffer.data(), buffer.size());
        }
    } catch (...) {
        // The stream is closed before the partial target is removed, and the original error is
        // rethrown.
        out.reset();
        ::unlink(target.c_str());
        throw;
    }
}

bool SaveBrowserDocument(const std::string& page, const std::string& name)
{
    // An empty page creates no file.
    if (page.empty())
        return false;
    std::unique_ptr<TFileStream> out;
    try {
        out = std::make_unique<TFileStream>(name, fmCreate);
    } catch (const std::exception&) {
        return false;
    }
    try {
        out->WriteBuffer(page.data(), page.size());
        return true;
    } catch (const std::exception&) {
        // A failed write closes and removes the partial file; every failure is reported as false
        // rather than thrown.
        out.reset();
        ::unlink(name.c_str());
        return false;
    }
}
