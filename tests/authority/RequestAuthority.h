// The Certification Authority's side of a signed request, for tests and for a
// user who stands in for the authority: it reads a request exactly as the
// client writes it, checks it, and answers it with a reply of certificates,
// sound or with one chosen fault. Test code only; never installed.
//
// The request, every line ended by CR LF:
//
//   [General]   Dir=Request, Profile, Tipo_Inscricao, Inscricao, Razao,
//               Endereco, Bairro, CEP, Cidade, UF, Telefone, Email, Num_Keys
//   (empty line)
//   [Keys]      Key<ref>=280 hex digits, Info<ref>=200 hex digits, for each
//               ref "00" up to Num_Keys - 1
//   (empty line)
//   [Signatures] User=256 hex digits
//   (empty line)
//
// The signature covers every byte before the "[Signatures]" line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A request the authority does not answer; the text says why.
class ERequestRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRequestKey {
    std::string Reference;  // "00", "01", ...
    std::string KeyHex;     // the public key block as sent
    std::string InfoHex;    // the user-information block as sent
};

struct TSignedRequest {
    // [General] in file order.
    std::vector<std::pair<std::string, std::string>> General;
    std::vector<TRequestKey> Keys;
    std::string SignedText;
    std::string Signature;  // 128 bytes

    // The [General] value of a key the request must carry.
    const std::string& Value(const std::string& key) const;
};

// Reads the request's bytes; anything that is not exactly the client's
// layout (a missing, extra or misplaced line, a lone CR or LF, Num_Keys that
// does not match the pairs, a reference out of order, hex of the wrong
// length or in lower case, bytes after the signature) is refused.
TSignedRequest ParseRequest(const std::string& bytes);

// Refuses a request whose signature is not the signer's over its signed
// text. The signer's 140-byte public key block is the master certificate's;
// std::invalid_argument when the block itself is not well formed.
void CheckSignature(const TSignedRequest& request, const std::string& signerPublicKeyBlock);

// Refuses a request with a "Key" that is no public key block, or an "Info"
// whose identity or legal name is not the entity's of [General].
void CheckKeys(const TSignedRequest& request);

// What the authority sends back for one reference.
struct TReplyEntry {
    std::string Reference;
    std::string NewId;        // 26 characters; left out of the reply when empty
    std::string Certificate;  // the 192 bytes
    std::string KeyHex;       // the echo of the request
    std::string InfoHex;
};

struct TAuthorityReply {
    std::string Marker;
    std::string Inscricao;  // the entity's, which every sound NewId carries
    std::vector<TReplyEntry> Entries;
};

// Parses and checks the request, then issues a certificate for every "Key"
// under a new identifier that carries the inscription. Throws
// ERequestRefused for a request that fails any check.
TAuthorityReply AnswerRequest(const std::string& requestBytes, const std::string& signerPublicKeyBlock);

// Issues a certificate for every key as AnswerRequest does, with no request
// around the keys: the answer to a certificate export file, whose references
// come unsigned. Throws ERequestRefused for a "Key" that is no public key
// block.
TAuthorityReply AnswerKeys(const std::string& inscricao, const std::vector<TRequestKey>& keys);

// The faulty replies a client must refuse.
enum class TReplyFault {
    None,
    MarkerCase,        // "Dir" in capitals
    MissingNewId,      // no "NewId" line for the reference
    OtherInscription,  // a "NewId" carrying another inscription
    OtherKey,          // a sound certificate, but for a key nobody sent
    ShortCertificate,  // the certificate without its last byte
    ChangedKey,        // one hex digit of the "Key" echo changed
    ChangedInfo,       // one hex digit of the "Info" echo changed
};

// Changes the reply in the fault's way, at the given reference only (the
// marker fault has none). std::invalid_argument for a reference the reply
// does not hold.
void ApplyFault(TAuthorityReply& reply, TReplyFault fault, const std::string& reference = "00");

// The fault's name on the command line ("marker-case", ...) and back.
const char* ReplyFaultName(TReplyFault fault);
std::optional<TReplyFault> ReplyFaultFromName(const std::string& name);
std::vector<TReplyFault> AllReplyFaults();

// The reply file, every line ended by CR LF: [General] Dir, then
// [Certificates] NewId<ref> and Crt<ref>, then [Keys] Key<ref> and
// Info<ref>, each section closed by an empty line.
std::string ReplyText(const TAuthorityReply& reply);

// Strict hex of the data files: upper-case digits, two per byte.
std::string HexOf(const std::string& bytes);
// std::nullopt unless text is upper-case hex of an even length.
std::optional<std::string> BytesOfHex(const std::string& text);
