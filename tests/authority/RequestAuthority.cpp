/*
 * Checks a signed certificate request line by line against the layout the header describes, and
 * answers it with a reply of certificates. SplitLines cuts the bytes at CR LF and keeps each
 * line's offset. TLineReader walks those lines in order and refuses at the first line that
 * differs. ParseRequest fills a TSignedRequest, CheckSignature and CheckKeys test it, and
 * AnswerKeys issues a certificate and a fresh identifier per key. ApplyFault damages one part of a
 * finished reply, and ReplyText writes it out.
 */
#include "RequestAuthority.h"

#include "ReplyMarker.h"
#include "TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>

// Written from the file layouts, not from the client's reader or writer, so
// that a test through this authority also checks the client against them.
namespace {

// Byte sizes of the blocks; their hex takes twice as many digits, so a key is 280 digits, an info
// block 200 and a signature 256.
constexpr std::size_t PublicKeyBlockSize = 140;
constexpr std::size_t UserInfoSize = 100;
constexpr std::size_t SignatureSize = 128;
constexpr std::size_t IdentitySize = 32;
// Inside a 100-byte info block the identity takes bytes 0 to 31 and the legal name bytes 32 to 71.
constexpr std::size_t LegalNameOffset = 32;
constexpr std::size_t LegalNameSize = 40;
constexpr int MaxKeys = 100;

// The [General] keys in the order the client writes them.
constexpr std::array<const char*, 13> GeneralKeys = {
    "Dir", "Profile", "Tipo_Inscricao", "Inscricao", "Razao", "Endereco", "Bairro",
    "CEP", "Cidade", "UF", "Telefone", "Email", "Num_Keys",
};

[[noreturn]] void Refuse(const std::string& why)
{
    // Every refusal carries this prefix and the ERequestRefused type, apart from the
    // std::invalid_argument of misuse.
    throw ERequestRefused("request refused: " + why);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string Reference(int index)
{
    // Index 7 gives "07" and 42 gives "42"; only indices 0 to 99 give two digits.
    return std::string(1, static_cast<char>('0' + index / 10)) + static_cast<char>('0' + index % 10);
}

// The request cut into lines at CR LF, with where each line starts; a lone
// CR or LF, a NUL or a missing final CR LF is refused.
struct TLines {
    // Each line's first byte offset in the request, so the signed text can be cut at a line.
    std::vector<std::string> Texts;
    std::vector<std::size_t> Starts;
};

TLines SplitLines(const std::string& bytes)
{
    TLines lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // Bytes after the last CR LF, such as a final line without its ending, are refused.
        if (end == std::string::npos)
            Refuse("line " + std::to_string(lines.Texts.size() + 1) + " is not ended by CR LF");
        std::string line = bytes.substr(start, end - start);
        // The length three keeps the NUL in the set; a C string would end before it.
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            Refuse("line " + std::to_string(lines.Texts.size() + 1) + " holds a lone CR, LF or a NUL");
        lines.Starts.push_back(start);
        lines.Texts.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

// Reads the lines strictly in order. It keeps a reference to the lines, which must outlive it, and
// FNext is the index of the next unread line.
class TLineReader {
public:
    explicit TLineReader(const TLines& lines) : FLines(lines) {}

    std::size_t Position() const { return FNext; }
    bool AtEnd() const { return FNext == FLines.Texts.size(); }
    const std::string& Peek() const
    {
        if (AtEnd())
            Refuse("the request ends early, after line " + std::to_string(FNext));
        return FLines.Texts[FNext];
    }

    void Expect(const std::string& line)
    {
        if (Peek() != line)
            Refuse(Where() + "\"" + line + "\" expected");
        ++FNext;
    }
    // The value of a "key=value" line with exactly that key.
    std::string Value(const std::string& key)
    {
        const std::string& line = Peek();
        // Compares only the key and its "=", so "Dir=Request" with key "Dir" yields "Request"; a
        // shorter line fails the comparison.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            Refuse(Where() + "\"" + key + "=\" expected");
        ++FNext;
        return line.substr(key.size() + 1);
    }
    // The value of a line keyed key, as hex of exactly size bytes.
    std::string HexValue(const std::string& key, std::size_t size)
    {
        // Taken before Value moves on, so the message names the line that held the key.
        const std::string where = Where();
        std::string value = Value(key);
        // BytesOfHex also refuses lower case, so "ab" fails where "AB" passes.
        if (value.size() != 2 * size || !BytesOfHex(value))
            Refuse(where + key + " is not " + std::to_string(2 * size) + " upper-case hex digits");
        return value;
    }
    std::string Where() const { return "line " + std::to_string(FNext + 1) + ": "; }

private:
    const TLines& FLines;
    std::size_t FNext = 0;
};

std::string Sha256Prefix(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    // The signature is checked over the first 16 of the 32 digest bytes.
    return std::string(reinterpret_cast<char*>(digest), 16);
}

// A NUL-terminated text in a zero-filled field.
std::string Field(const std::string& text, std::size_t size)
{
    std::string field = text;
    // Pads with NULs to size; a longer text would be cut, which CheckKeys prevents for the legal
    // name.
    field.resize(size, '\0');
    return field;
}

// "AC", the inscription, the reference and eight random hex digits: new on
// every answer, and the client finds the inscription in it.
std::string NewIdentifier(const std::string& inscricao, const std::string& reference)
{
    unsigned char random[4];
    if (RAND_bytes(random, sizeof random) != 1)
        throw std::runtime_error("no random bytes");
    // With a 14-digit inscription, 2 + 14 + 2 + 8 gives the 26 characters of a NewId.
    return "AC" + inscricao + reference + HexOf(std::string(reinterpret_cast<char*>(random), sizeof random));
}

TReplyEntry& EntryOf(TAuthorityReply& reply, const std::string& reference)
{
    for (TReplyEntry& entry : reply.Entries)
        if (entry.Reference == reference)
            return entry;
    throw std::invalid_argument("the reply holds no reference " + reference);
}

void ChangeOneDigit(std::string& hex, std::size_t at)
{
    // '0' becomes '1' and any other digit becomes '0', so the digit always changes and stays valid
    // upper-case hex.
    hex[at] = hex[at] == '0' ? '1' : '0';
}

struct TFaultName {
    TReplyFault Fault;
    const char* Name;
};
// One name per fault, looked up both ways; AllReplyFaults gives the faults in this table's order.
constexpr std::array<TFaultName, 8> FaultNames = {{
    {TReplyFault::None, "none"},
    {TReplyFault::MarkerCase, "marker-case"},
    {TReplyFault::MissingNewId, "missing-newid"},
    {TReplyFault::OtherInscription, "other-inscription"},
    {TReplyFault::OtherKey, "other-key"},
    {TReplyFault::ShortCertificate, "short-certificate"},
    {TReplyFault::ChangedKey, "changed-key"},
    {TReplyFault::ChangedInfo, "changed-info"},
}};

}  // namespace

const std::string& TSignedRequest::Value(const std::string& key) const
{
    for (const auto& [name, value] : General)
        if (name == key)
            return value;
    throw std::invalid_argument("the request carries no " + key);
}

TSignedRequest ParseRequest(const std::string& bytes)
{
    const TLines lines = SplitLines(bytes);
    TLineReader reader(lines);
    TSignedRequest request;

    reader.Expect("[General]");
    // Each key must be on its own line in exactly this order; any other line is refused.
    for (const char* key : GeneralKeys)
        request.General.emplace_back(key, reader.Value(key));
    reader.Expect("");
    if (request.Value("Dir") != "Request")
        Refuse("Dir is not \"Request\"");
    if (request.Value("Inscricao").size() != 14 || !AllDigits(request.Value("Inscricao")))
        Refuse("Inscricao is not 14 digits");
    for (const char* key : {"Tipo_Inscricao", "Profile"})
        if (request.Value(key).size() != 2 || !AllDigits(request.Value(key)))
            Refuse(std::string(key) + " is not two digits");
    if (request.Value("Razao").empty())
        Refuse("Razao is empty");
    const std::string& count = request.Value("Num_Keys");
    // The order matters: AllDigits rejects empty text before count[0] is read, and the three-digit
    // limit keeps stoi from overflowing. "007" and "101" are refused, and "100" is taken.
    if (!AllDigits(count) || count.size() > 3 || count[0] == '0' || std::stoi(count) > MaxKeys)
        Refuse("Num_Keys is not a number from 1 to " + std::to_string(MaxKeys));
    const int keys = std::stoi(count);

    reader.Expect("[Keys]");
    // Pairs run until the empty line. The count is checked before each pair, so an extra pair is
    // refused at once, and the expected reference makes Key01 before Key00 fail.
    while (reader.Peek() != "") {
        const std::string reference = Reference(static_cast<int>(request.Keys.size()));
        if (static_cast<int>(request.Keys.size()) == keys)
            Refuse("[Keys] holds more than Num_Keys = " + count + " pairs");
        TRequestKey key;
        key.Reference = reference;
        key.KeyHex = reader.HexValue("Key" + reference, PublicKeyBlockSize);
        key.InfoHex = reader.HexValue("Info" + reference, UserInfoSize);
        request.Keys.push_back(std::move(key));
    }
    if (static_cast<int>(request.Keys.size()) != keys)
        Refuse("[Keys] holds " + std::to_string(request.Keys.size()) + " pairs, Num_Keys says " + count);
    reader.Expect("");

    // The signed text runs to the first byte of the "[Signatures]" line, so it ends with the empty
    // line's CR LF.
    request.SignedText = bytes.substr(0, lines.Starts[reader.Position()]);
    reader.Expect("[Signatures]");
    request.Signature = *BytesOfHex(reader.HexValue("User", SignatureSize));
    reader.Expect("");
    if (!reader.AtEnd())
        Refuse(reader.Where() + "nothing may follow the signature");
    return request;
}

void CheckSignature(const TSignedRequest& request, const std::string& signerPublicKeyBlock)
{
    if (!SignatureValid(signerPublicKeyBlock, Sha256Prefix(request.SignedText), request.Signature))
        Refuse("the signature does not verify with the signer's public key");
}

void CheckKeys(const TSignedRequest& request)
{
    // For Tipo_Inscricao "02" and Profile "01" the identity is 2 + 14 + 6 + 2 = 24 characters,
    // padded with NULs to 32 bytes.
    const std::string identity =
        request.Value("Tipo_Inscricao") + request.Value("Inscricao") + "000000" + request.Value("Profile");
    const std::string& name = request.Value("Razao");
    // The name needs a NUL inside its 40-byte field, so at most 39 bytes fit.
    if (name.size() >= LegalNameSize)
        Refuse("Razao does not fit the key's user information");
    for (const TRequestKey& key : request.Keys) {
        try {
            // Called only as a check; its std::invalid_argument becomes a refusal.
            PublicKeyPemFromBlock(*BytesOfHex(key.KeyHex));
        } catch (const std::invalid_argument&) {
            Refuse("Key" + key.Reference + " is not a public key block");
        }
        const std::string info = *BytesOfHex(key.InfoHex);
        // HexValue made info exactly 100 bytes, so both slices are whole.
        if (info.substr(0, IdentitySize) != Field(identity, IdentitySize))
            Refuse("Info" + key.Reference + " is not for " + identity);
        if (info.substr(LegalNameOffset, LegalNameSize) != Field(name, LegalNameSize))
            Refuse("Info" + key.Reference + " does not carry the legal name " + name);
    }
}

TAuthorityReply AnswerRequest(const std::string& requestBytes, const std::string& signerPublicKeyBlock)
{
    const TSignedRequest request = ParseRequest(requestBytes);
    // A malformed request is refused before its signature is checked, and a bad signature before
    // its keys.
    CheckSignature(request, signerPublicKeyBlock);
    CheckKeys(request);
    return AnswerKeys(request.Value("Inscricao"), request.Keys);
}

TAuthorityReply AnswerKeys(const std::string& inscricao, const std::vector<TRequestKey>& keys)
{
    TAuthorityReply reply;
    reply.Marker = kReplyMarker;
    reply.Inscricao = inscricao;
    for (const TRequestKey& key : keys) {
        // Keys from an export file reach here unchecked, so their hex is tested again.
        const std::optional<std::string> block = BytesOfHex(key.KeyHex);
        if (!block)
            Refuse("Key" + key.Reference + " is not a public key block");
        TReplyEntry entry;
        entry.Reference = key.Reference;
        entry.NewId = NewIdentifier(reply.Inscricao, key.Reference);
        try {
            entry.Certificate = IssueCertificate(*block, entry.NewId);
        } catch (const std::invalid_argument&) {
            Refuse("Key" + key.Reference + " is not a public key block");
        }
        entry.KeyHex = key.KeyHex;
        entry.InfoHex = key.InfoHex;
        reply.Entries.push_back(std::move(entry));
    }
    return reply;
}

void ApplyFault(TAuthorityReply& reply, TReplyFault fault, const std::string& reference)
{
    if (fault == TReplyFault::None)
        return;
    if (fault == TReplyFault::MarkerCase) {
        // The whole marker goes to upper case; the reference is not used.
        for (char& c : reply.Marker)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return;
    }
    TReplyEntry& entry = EntryOf(reply, reference);
    switch (fault) {
    case TReplyFault::MissingNewId:
        entry.NewId.clear();
        break;
    case TReplyFault::OtherInscription: {
        // Every digit moved on by the same step, the first step after which
        // the entity's inscription no longer occurs anywhere in the text.
        const std::size_t at = entry.NewId.find(reply.Inscricao);
        if (at == std::string::npos)
            throw std::invalid_argument("NewId" + reference + " carries no inscription to change");
        // Each step recomputes every digit from the original inscription, so step 1 turns
        // 11222333000181 into 22333444111292. The loop stops at the first step after which the
        // inscription occurs nowhere.
        for (int step = 1; step < 10 && entry.NewId.find(reply.Inscricao) != std::string::npos; ++step)
            for (std::size_t i = 0; i < reply.Inscricao.size(); ++i)
                entry.NewId[at + i] = static_cast<char>('0' + (reply.Inscricao[i] - '0' + step) % 10);
        // If the inscription is still present after nine steps, the fault cannot be made.
        if (entry.NewId.find(reply.Inscricao) != std::string::npos)
            throw std::logic_error("no other inscription fits NewId" + reference);
        break;
    }
    case TReplyFault::OtherKey:
        // A sound certificate under the same NewId, but for a newly made key block.
        entry.Certificate = IssueCertificate(NewPublicKeyBlock(), entry.NewId);
        break;
    case TReplyFault::ShortCertificate:
        entry.Certificate.pop_back();
        break;
    case TReplyFault::ChangedKey:
        // Changes the middle digit: index 140 of a 280-digit key, and index 100 of a 200-digit
        // info.
        ChangeOneDigit(entry.KeyHex, entry.KeyHex.size() / 2);
        break;
    case TReplyFault::ChangedInfo:
        ChangeOneDigit(entry.InfoHex, entry.InfoHex.size() / 2);
        break;
    default:
        break;
    }
}

const char* ReplyFaultName(TReplyFault fault)
{
    for (const TFaultName& entry : FaultNames)
        if (entry.Fault == fault)
            return entry.Name;
    // A value not in the table gets an empty name.
    return "";
}

std::optional<TReplyFault> ReplyFaultFromName(const std::string& name)
{
    for (const TFaultName& entry : FaultNames)
        if (name == entry.Name)
            return entry.Fault;
    return std::nullopt;
}

std::vector<TReplyFault> AllReplyFaults()
{
    std::vector<TReplyFault> faults;
    for (const TFaultName& entry : FaultNames)
        if (entry.Fault != TReplyFault::None)
            faults.push_back(entry.Fault);
    return faults;
}

std::string ReplyText(const TAuthorityReply& reply)
{
    std::string text = "[General]\r\nDir=" + reply.Marker + "\r\n\r\n[Certificates]\r\n";
    for (const TReplyEntry& entry : reply.Entries) {
        // An empty NewId drops its line, which is how MissingNewId shows in the file.
        if (!entry.NewId.empty())
            text += "NewId" + entry.Reference + "=" + entry.NewId + "\r\n";
        text += "Crt" + entry.Reference + "=" + HexOf(entry.Certificate) + "\r\n";
    }
    text += "\r\n[Keys]\r\n";
    for (const TReplyEntry& entry : reply.Entries) {
        text += "Key" + entry.Reference + "=" + entry.KeyHex + "\r\n";
        text += "Info" + entry.Reference + "=" + entry.InfoHex + "\r\n";
    }
    return text + "\r\n";
}

std::string HexOf(const std::string& bytes)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const unsigned char byte : bytes) {
        // Byte 0xAB gives "AB" and byte 10 gives "0A", high nibble first.
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
    }
    return hex;
}

std::optional<std::string> BytesOfHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // Lower case and any other character give -1, which refuses the whole text.
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "0A" gives 0 * 16 + 10 = 10; an empty text gives an empty byte string, not std::nullopt.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}
