// test_authority: the Certification Authority's answer to a signed request,
// from the command line, for tests and for a user who tries the whole road in
// the real window. Built with the tests; never installed.
#include "Request.h"
#include "RequestAuthority.h"
#include "TestAuthority.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const Usage = R"(Usage:
  test_authority --key AUTHORITY.pem REQUEST.TXT SIGNER REPLY.LMR [--fault NAME [--ref NN]]
  test_authority --key AUTHORITY.pem REQUEST.TXT --storage STORAGE.<n>.DAT REPLY.LMR [--fault NAME [--ref NN]]
  test_authority --key AUTHORITY.pem --print-key
  test_authority --help

Stands in for the Certification Authority. Reads the signed request that the
client writes to the diskette (REQUEST.TXT), checks its layout, its signature
and the entity that each key names, and writes the reply file (REPLY.LMR) with
a signed certificate and a new identifier for every key. Test tool only.

  --key FILE      the authority's private key, a PEM file; made with a new key
                  (mode 0600) when it does not exist. Give the same file on
                  every run so that all certificates come from one authority.
  SIGNER          the public key block of the entity's first certificate: 280
                  hex digits, or a file holding them or the 140 raw bytes.
  --storage FILE  take the signer from the entity's storage file in the
                  program folder instead: the PublicKey of its MasterKey.
  --fault NAME    write a faulty reply that the client must refuse:
                  marker-case, missing-newid, other-inscription, other-key,
                  short-certificate, changed-key, changed-info.
  --ref NN        the reference that the fault changes (default 00).
  --print-key     print the authority's public key (PEM) and stop.

Exit status: 0 the reply was written (or the key printed); 1 the request was
refused or a file could not be read or written; 2 wrong usage.

Example, with the client's program folder ~/VelsoraAmbivar and its drive
folder ~/VelsoraAmbivar-A:
  test_authority --key ~/authority.pem ~/VelsoraAmbivar-A/{...}.TXT \
      --storage ~/VelsoraAmbivar/STORAGE.1.DAT ~/VelsoraAmbivar-A/REPLY.LMR
)";

constexpr std::uintmax_t MaxInputSize = 16u << 20;

struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TOptions {
    std::string KeyFile;
    std::string Storage;
    TReplyFault Fault = TReplyFault::None;
    std::string Reference = "00";
    bool PrintKey = false;
    std::vector<std::string> Positional;
};

TOptions ParseArguments(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw TUsageError(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--key")
            options.KeyFile = next();
        else if (argument == "--storage")
            options.Storage = next();
        else if (argument == "--fault") {
            const std::string name = next();
            const std::optional<TReplyFault> fault = ReplyFaultFromName(name);
            if (!fault)
                throw TUsageError("unknown fault " + name);
            options.Fault = *fault;
        }
        else if (argument == "--ref")
            options.Reference = next();
        else if (argument == "--print-key")
            options.PrintKey = true;
        else if (argument.size() > 1 && argument[0] == '-')
            throw TUsageError("unknown option " + argument);
        else
            options.Positional.push_back(argument);
    }
    if (options.KeyFile.empty())
        throw TUsageError("--key is missing");
    const std::size_t wanted = options.PrintKey ? 0 : options.Storage.empty() ? 3 : 2;
    if (options.Positional.size() != wanted)
        throw TUsageError("wrong number of arguments");
    return options;
}

std::string ReadFile(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        throw std::runtime_error(path + ": " + error.message());
    if (size > MaxInputSize)
        throw std::runtime_error(path + ": larger than 16 MiB");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in && !in.eof())
        throw std::runtime_error(path + ": cannot be read");
    return bytes;
}

std::string SignerFromHex(std::string text, const std::string& from)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::optional<std::string> block = BytesOfHex(text);
    if (!block || block->size() != 140)
        throw std::runtime_error(from + ": not a 140-byte public key block in hex");
    return *block;
}

std::string SignerFromArgument(const std::string& argument)
{
    if (argument.size() == 280 && BytesOfHex(argument))
        return *BytesOfHex(argument);
    const std::string bytes = ReadFile(argument);
    return bytes.size() == 140 ? bytes : SignerFromHex(bytes, argument);
}

std::string SignerFromStorage(const std::string& path)
{
    if (!fs::is_regular_file(path))
        throw std::runtime_error(path + ": no such storage file");
    const TRequestFile storage(path);
    const std::string master = storage.ReadString("General", "MasterKey", "");
    if (master.empty())
        throw std::runtime_error(path + ": the entity has no MasterKey");
    const std::string publicKey = storage.ReadString(master, "PublicKey", "");
    if (publicKey.empty())
        throw std::runtime_error(path + ": [" + master + "] holds no PublicKey");
    return SignerFromHex(publicKey, path + " [" + master + "] PublicKey");
}

void WriteReply(const std::string& path, const std::string& requestPath, const std::string& text)
{
    std::error_code error;
    if (fs::exists(path, error) && fs::equivalent(path, requestPath, error))
        throw std::runtime_error(path + ": is the request itself");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
        throw std::runtime_error(path + ": cannot be written");
}

int Run(const TOptions& options)
{
    UseAuthorityKeyFile(options.KeyFile);
    if (options.PrintKey) {
        std::cout << AuthorityPublicKeyPem();
        return 0;
    }
    const std::string& requestPath = options.Positional[0];
    const std::string signer = options.Storage.empty() ? SignerFromArgument(options.Positional[1])
                                                       : SignerFromStorage(options.Storage);
    const std::string& replyPath = options.Positional.back();

    TAuthorityReply reply = AnswerRequest(ReadFile(requestPath), signer);
    ApplyFault(reply, options.Fault, options.Reference);
    WriteReply(replyPath, requestPath, ReplyText(reply));
    std::cout << "reply written to " << replyPath << ":";
    for (const TReplyEntry& entry : reply.Entries)
        std::cout << " " << entry.Reference << "=" << (entry.NewId.empty() ? "(no NewId)" : entry.NewId);
    if (options.Fault != TReplyFault::None)
        std::cout << " (fault " << ReplyFaultName(options.Fault) << " at " << options.Reference << ")";
    std::cout << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << Usage;
            return 0;
        }
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const TUsageError& e) {
        std::cerr << "test_authority: " << e.what() << "\n\n" << Usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "test_authority: " << e.what() << "\n";
        return 1;
    }
}
