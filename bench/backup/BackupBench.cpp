// Backup and restore of the data files of 1,000 entities (storage files of
// about 4 KB) and one 3 MB file, beside gzip -1 and gunzip doing the same
// work on the same files in the same run.
//
// Backup writes one archive from all the files, as `gzip -1 -c <files> >
// one.gz` writes one stream. Restore writes every file back (staged beside
// its target, the whole archive checked, then renamed into place), as
// `gunzip -k -f *.gz` writes every file back from one .gz each. The
// commands include starting a process. The counters give the sizes of the
// archive and of gzip -1's stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BackupFile.h"
#include "BackupFileOps.h"
#include "FormatHex.h"
#include "Request.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int EntityCount = 1000;

std::string HexOf(std::size_t bytes, unsigned seed)
{
    std::string raw(bytes, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        raw[i] = static_cast<char>(x & 0xFF);
    }
    return StrToHex(raw);
}

// A storage file of about 4 KB, as the client writes one: request data, two
// persons and one certificate whose key file is kept as hex.
void WriteStorage(const std::string& path, int n)
{
    TRequestFile storage(path);
    storage.WriteBoolean("General", "Request", true);
    const std::string id = "{0A1B2C3D-4E5F-6071-8293-" + std::to_string(100000000000LL + n) + "}";
    storage.WriteString("General", "MasterKey", id);
    const char* keys[] = {"Profile", "Tipo_Inscricao", "Inscricao", "Razao", "Endereco", "Bairro",
                          "Cidade",  "UF",             "CEP",       "Telefone", "Email"};
    for (const char* key : keys)
        storage.WriteString("Request", key, std::string(key) + " " + std::to_string(n));
    storage.WriteString("Resp", "Resp1", "JOSE DA SILVA");
    storage.WriteString("Resp", "Cpf1", "13579246828");
    storage.WriteInt("Resp", "RespCount", 1);
    storage.WriteString(id, "PublicKey", HexOf(140, n));
    storage.WriteString(id, "Info", HexOf(100, n + 1));
    storage.WriteString(id, "KeyFile", HexOf(1500, n + 2));
    storage.WriteString(id, "Name", "CERTIFICADO " + std::to_string(n));
    storage.WriteString("Fingerprint", "Value", HexOf(16, n + 3));
    storage.SaveToDisk();
}

struct TData {
    TTempFolder Source;
    TTempFolder Work;
    TTempFolder Restored;
    TTempFolder Gunzipped;
    std::vector<std::string> Files;
    std::string Archive;
    std::string GzipStream;

    TData() : Archive(Work.Path() + "copia.bkp"), GzipStream(Work.Path() + "copia.gz")
    {
        SetRequestFileSync(false);
        TRequestFile entity(Source.Path() + "ENTITY.DAT");
        for (int n = 1; n <= EntityCount; ++n) {
            const std::string section = "Entity" + std::to_string(n);
            const std::string path = Source.Path() + "STORAGE." + std::to_string(n) + ".DAT";
            entity.WriteString(section, "filename", path);
            entity.WriteString(section, "Razao", "EMPRESA " + std::to_string(n));
            entity.WriteInt(section, "Index", n);
            WriteStorage(path, n);
            Files.push_back(path);
        }
        entity.WriteInt("General", "Count", EntityCount);
        entity.SaveToDisk();
        Files.insert(Files.begin(), Source.Path() + "ENTITY.DAT");

        // One 3 MB file: certificate sections with their key files as hex.
        TRequestFile big(Source.Path() + "BIG.DAT");
        for (int i = 0; big.Text().size() < 3u << 20; ++i) {
            const std::string id = "{00000000-0000-0000-0000-" + std::to_string(100000000000LL + i) + "}";
            big.WriteString(id, "KeyFile", HexOf(4950, static_cast<unsigned>(i)));
            big.WriteString(id, "Name", "CERTIFICADO " + std::to_string(i));
        }
        big.SaveToDisk();
        Files.push_back(Source.Path() + "BIG.DAT");
        SetRequestFileSync(true);

        // The per-file streams that gunzip reads back.
        Run("cd '" + Source.Path() + "' && for f in *.DAT; do gzip -1 -c \"$f\" > '" + Gunzipped.Path() + "'\"$f\".gz; done");
    }

    static void Run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
};

TData& Data()
{
    static TData data;
    return data;
}

void NoFlush()
{
    SetBackupFileOps({{}, [](int) { return 0; }, [](int) { return 0; }, {}, {}});
}

void BM_Backup(benchmark::State& state)
{
    TData& data = Data();
    if (state.range(0) == 0)
        NoFlush();
    for (auto _ : state) {
        TBackupFile backup;
        backup.SaveFileID = true;  // as the backup window makes its archives
        if (!backup.Backup(data.Files, data.Archive))
            std::abort();
    }
    SetBackupFileOps({});
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(data.Archive));
}

void BM_GzipFast(benchmark::State& state)
{
    TData& data = Data();
    const std::string command = "cd '" + data.Source.Path() + "' && gzip -1 -c ENTITY.DAT " +
                                [] {
                                    std::string names;
                                    for (int n = 1; n <= EntityCount; ++n)
                                        names += "STORAGE." + std::to_string(n) + ".DAT ";
                                    return names;
                                }() +
                                "BIG.DAT > '" + data.GzipStream + "'";
    for (auto _ : state)
        TData::Run(command);
    state.counters["gzip_bytes"] = static_cast<double>(fs::file_size(data.GzipStream));
}

void BM_Restore(benchmark::State& state)
{
    TData& data = Data();
    {
        TBackupFile backup;
        backup.SaveFileID = true;
        if (!backup.Backup(data.Files, data.Archive))
            std::abort();
    }
    if (state.range(0) == 0)
        NoFlush();
    for (auto _ : state) {
        TBackupFile backup;
        if (!backup.Restore(data.Archive, data.Restored.Path()) || backup.RestoredFileCount() != EntityCount + 2)
            std::abort();
    }
    SetBackupFileOps({});
}

void BM_Gunzip(benchmark::State& state)
{
    TData& data = Data();
    const std::string command = "cd '" + data.Gunzipped.Path() + "' && gunzip -k -f *.gz";
    for (auto _ : state)
        TData::Run(command);
}

}  // namespace

// Argument 1: with the flushes to the disk that the program makes (one for
// the archive; one file-system sync before a restore renames); 0: without.
BENCHMARK(BM_Backup)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GzipFast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Restore)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
