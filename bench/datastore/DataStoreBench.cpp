// The data store's start-up and file saving beside plain file work done by
// hand: the start over 1,000 entities with storage files of about 4 KB,
// once over files already in their written form (nothing to write; beside
// a plain read of the same files) and once over files that all must be
// rewritten (beside a durable rewrite of each file by hand: temporary file,
// flush, rename, folder flush); and one 1 MB sectioned file loaded and saved.
//
// The rewriting pairs run with the flush to the device (as the program
// saves) and without it; the hand-written baseline then flushes the same
// way, so each ratio compares like with like.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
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

// A folder already in its written form: a start writes nothing in it.
TEntityFolder& Entities()
{
    static TEntityFolder folder;
    return folder;
}

// A folder whose files a start must all rewrite: before each start every
// file is put back with LF line ends.
struct TRewrittenFolder : TEntityFolder {
    std::vector<std::string> LfTexts;

    TRewrittenFolder()
    {
        for (const std::string& path : Files) {
            std::string text = ReadFileBytes(path);
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
                text.erase(at, 1);
            LfTexts.push_back(std::move(text));
        }
    }

    // On the device before the timing starts, so that neither start pays
    // for flushing what was put back.
    void PutBackLf() const
    {
        for (std::size_t i = 0; i < Files.size(); ++i) {
            FILE* out = std::fopen(Files[i].c_str(), "wb");
            if (!out || std::fwrite(LfTexts[i].data(), 1, LfTexts[i].size(), out) != LfTexts[i].size())
                std::abort();
            std::fclose(out);
        }
        ::sync();
    }
};

TRewrittenFolder& Rewritten()
{
    static TRewrittenFolder folder;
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

// Reads a file whole with stdio.
void StdioRead(const std::string& path, std::vector<char>& buffer)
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
}

// Reads a file whole and writes the same bytes back in place, the least
// any program that keeps its data in files must do.
void StdioRewrite(const std::string& path, bool sync, std::vector<char>& buffer)
{
    StdioRead(path, buffer);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
        std::abort();
    std::fflush(out);
    if (sync)
        ::fsync(fileno(out));
    std::fclose(out);
}

// Reads a file whole and replaces it durably with the same bytes: a
// temporary file beside it, flushed, renamed over it, and the folder
// flushed so that the rename lasts.
void DurableRewrite(const std::string& path, const std::string& folder, bool sync, std::vector<char>& buffer)
{
    StdioRead(path, buffer);
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
        std::abort();
    if (sync && ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        std::abort();
    if (sync) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            std::abort();
        ::close(dir);
    }
}

// The data files' part of a start as the main window runs it: the entity
// file read, the entity list loaded (every storage file read and saved at
// once), the active entity selected and its storage file saved. What it
// loaded is freed after the timing: the program frees it only at its end.
struct TStarted {
    std::unique_ptr<TRequestFile> Entity;
    std::unique_ptr<TUsersData> Users;
};

TStarted Start(const TEntityFolder& folder)
{
    TStarted started;
    started.Entity = std::make_unique<TRequestFile>(folder.Files.front());
    started.Users = std::make_unique<TUsersData>(*started.Entity, folder.Folder.Path());
    TUsersData& users = *started.Users;
    users.SelectUser(users.ActiveIndex(), TSaveWhen::Changed);
    users.GetStorage(users.ActiveIndex())->SaveToDiskIfChanged();
    benchmark::DoNotOptimize(users.Count());
    return started;
}

void BM_StartUnchanged(benchmark::State& state)
{
    TEntityFolder& folder = Entities();
    for (auto _ : state) {
        TStarted started = Start(folder);
        state.PauseTiming();
        started = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * EntityCount);
}

// The least a start must do: read ENTITY.DAT and every storage file.
void BM_StartUnchangedPlainRead(benchmark::State& state)
{
    TEntityFolder& folder = Entities();
    std::vector<char> buffer;
    for (auto _ : state)
        for (const std::string& path : folder.Files)
            StdioRead(path, buffer);
    state.SetItemsProcessed(state.iterations() * EntityCount);
}

void BM_StartRewritingEveryFile(benchmark::State& state)
{
    TRewrittenFolder& folder = Rewritten();
    SetRequestFileSync(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        folder.PutBackLf();
        state.ResumeTiming();
        TStarted started = Start(folder);
        state.PauseTiming();
        started = {};
        state.ResumeTiming();
    }
    SetRequestFileSync(true);
    state.SetItemsProcessed(state.iterations() * EntityCount);
}

void BM_StartRewritingEveryFileByHand(benchmark::State& state)
{
    TRewrittenFolder& folder = Rewritten();
    const bool sync = state.range(0) != 0;
    const std::string path = folder.Folder.Path();
    std::vector<char> buffer;
    for (auto _ : state) {
        state.PauseTiming();
        folder.PutBackLf();
        state.ResumeTiming();
        for (const std::string& file : folder.Files)
            DurableRewrite(file, path, sync, buffer);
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

// The device is shared with whatever else runs, and a flush can wait for
// others' writes: with --benchmark_repetitions the fastest run ("min") is
// the figure that compares like with like.
double Fastest(const std::vector<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

BENCHMARK(BM_StartUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_StartUnchangedPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
// Argument: 1 with the flush to the device, 0 without.
BENCHMARK(BM_StartRewritingEveryFile)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_StartRewritingEveryFileByHand)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_RequestFileLoadSave)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RequestFileLoadSaveStdio)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
