// The data store's start-up and file saving beside plain stdio doing the
// same file work once: the entity list over 1,000 entities with storage
// files of about 4 KB (every storage file is read and rewritten at start),
// and one 1 MB sectioned file loaded and saved.
//
// Each pair runs with the flush to the device (as the program saves) and
// without it; the stdio baseline then flushes the same way, so each ratio
// compares like with like.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "FormatHex.h"
#include "Request.h"
#include "TempFolder.h"
#include "UsersData.h"

namespace {

constexpr int EntityCount = 1000;

std::string HexOf(std::size_t bytes, unsigned seed)
{
    std::string raw(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>((i * 131 + seed * 7919) & 0xFF);
    return StrToHex(raw);
}

// A storage file of about 4 KB: request data, two persons and one
// certificate whose key file is kept as hex.
void WriteStorage(const std::string& path, int n)
{
    TRequestFile storage(path);
    storage.WriteBoolean("General", "Request", true);
    const std::string id = "{0A1B2C3D-4E5F-6071-8293-" + std::to_string(100000000000LL + n) + "}";
    storage.WriteString("General", "MasterKey", id);
    storage.WriteString("General", "Keys", "");
    const char* keys[] = {"Profile", "Tipo_Inscricao", "Inscricao", "Razao", "Endereco", "Bairro",
                          "Cidade",  "UF",             "CEP",       "Telefone", "Email"};
    for (const char* key : keys)
        storage.WriteString("Request", key, std::string(key) + " " + std::to_string(n));
    storage.WriteString("Resp", "Resp1", "JOSE DA SILVA");
    storage.WriteString("Resp", "Cpf1", "13579246828");
    storage.WriteString("Resp", "Resp2", "MARIA DE SOUZA");
    storage.WriteString("Resp", "Cpf2", "98765432100");
    storage.WriteInt("Resp", "RespCount", 2);
    storage.WriteString(id, "PublicKey", HexOf(140, n));
    storage.WriteString(id, "Info", HexOf(100, n + 1));
    storage.WriteString(id, "KeyFile", HexOf(1500, n + 2));
    storage.WriteString(id, "Name", "CERTIFICADO " + std::to_string(n));
    storage.WriteBoolean(id, "Signed", false);
    storage.WriteString("Fingerprint", "Value", HexOf(16, n + 3));
    storage.SaveToDisk();
}

struct TEntityFolder {
    TTempFolder Folder;
    std::vector<std::string> Files;  // ENTITY.DAT and every storage file

    TEntityFolder()
    {
        SetRequestFileSync(false);
        TRequestFile entity(Folder.Path() + "ENTITY.DAT");
        for (int n = 1; n <= EntityCount; ++n) {
            const std::string section = "Entity" + std::to_string(n);
            const std::string path = Folder.Path() + "STORAGE." + std::to_string(n) + ".DAT";
            entity.WriteString(section, "filename", path);
            entity.WriteString(section, "Profile", "01");
            entity.WriteString(section, "Tipo_Inscricao", "01");
            entity.WriteString(section, "Inscricao", "98765432000198");
            entity.WriteString(section, "Razao", "EMPRESA " + std::to_string(n));
            entity.WriteInt(section, "Index", n);
            WriteStorage(path, n);
            Files.push_back(path);
        }
        entity.WriteInt("General", "Count", EntityCount);
        entity.WriteInt("General", "CountAll", EntityCount);
        entity.WriteInt("General", "ActiveIndex", 1);
        entity.SaveToDisk();
        Files.insert(Files.begin(), Folder.Path() + "ENTITY.DAT");
        SetRequestFileSync(true);
    }
};

TEntityFolder& Entities()
{
    static TEntityFolder folder;
    return folder;
}

// About 1 MB: one hundred certificate sections with their key files as hex.
struct TBigFile {
    TTempFolder Folder;
    std::string Path;

    TBigFile() : Path(Folder.Path() + "STORAGE.1.DAT")
    {
        SetRequestFileSync(false);
        TRequestFile file(Path);
        file.WriteBoolean("General", "Request", true);
        for (int i = 0; i < 100; ++i) {
            const std::string id = "{00000000-0000-0000-0000-" + std::to_string(100000000000LL + i) + "}";
            file.WriteString(id, "PublicKey", HexOf(140, i));
            file.WriteString(id, "Info", HexOf(100, i));
            file.WriteString(id, "KeyFile", HexOf(4950, i));
            file.WriteString(id, "Name", "CERTIFICADO " + std::to_string(i));
            file.WriteBoolean(id, "Signed", true);
        }
        file.SaveToDisk();
        SetRequestFileSync(true);
    }
};

TBigFile& BigFile()
{
    static TBigFile file;
    return file;
}

// Reads a file whole and writes the same bytes back in place, the least
// any program that keeps its data in files must do.
void StdioRewrite(const std::string& path, bool sync, std::vector<char>& buffer)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        std::abort();
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    buffer.resize(static_cast<std::size_t>(size));
    if (std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size())
        std::abort();
    std::fclose(in);

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
        std::abort();
    std::fflush(out);
    if (sync)
        ::fsync(fileno(out));
    std::fclose(out);
}

void BM_UsersDataCreate(benchmark::State& state)
{
    TEntityFolder& folder = Entities();
    SetRequestFileSync(state.range(0) != 0);
    for (auto _ : state) {
        TRequestFile entity(folder.Files.front());
        TUsersData users(entity, folder.Folder.Path());
        benchmark::DoNotOptimize(users.Count());
    }
    SetRequestFileSync(true);
    state.SetItemsProcessed(state.iterations() * EntityCount);
}

// Start-up reads ENTITY.DAT and reads and rewrites every storage file.
void BM_UsersDataCreateStdio(benchmark::State& state)
{
    TEntityFolder& folder = Entities();
    const bool sync = state.range(0) != 0;
    std::vector<char> buffer;
    for (auto _ : state) {
        std::vector<char> entity;
        FILE* in = std::fopen(folder.Files.front().c_str(), "rb");
        entity.resize(static_cast<std::size_t>(std::filesystem::file_size(folder.Files.front())));
        if (!in || std::fread(entity.data(), 1, entity.size(), in) != entity.size())
            std::abort();
        std::fclose(in);
        for (std::size_t i = 1; i < folder.Files.size(); ++i)
            StdioRewrite(folder.Files[i], sync, buffer);
    }
    state.SetItemsProcessed(state.iterations() * EntityCount);
}

void BM_RequestFileLoadSave(benchmark::State& state)
{
    TBigFile& big = BigFile();
    SetRequestFileSync(state.range(0) != 0);
    for (auto _ : state) {
        TRequestFile file(big.Path);
        file.SaveToDisk();
    }
    SetRequestFileSync(true);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(big.Path)));
}

void BM_RequestFileLoadSaveStdio(benchmark::State& state)
{
    TBigFile& big = BigFile();
    const bool sync = state.range(0) != 0;
    std::vector<char> buffer;
    for (auto _ : state)
        StdioRewrite(big.Path, sync, buffer);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(big.Path)));
}

// Argument: 1 with the flush to the device, 0 without.
BENCHMARK(BM_UsersDataCreate)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsersDataCreateStdio)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RequestFileLoadSave)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RequestFileLoadSaveStdio)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
