// What "Novo" costs beyond the key pair itself. Both run on the real kit in
// the same process:
//
//   FileNew:      the whole action, from the limit check to the saved storage
//                 file and the wiped key file (seed, password, key pair, the
//                 medium read back, hex, the flushed save, the wipe)
//   KitKeyPair:   what the kit alone does for it: seed and GenerateKeys
//
// The last line gives the action's overhead over the kit, which is meant to
// stay below 20%.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "CertificateActions.h"
#include "FakeWorkspace.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"

namespace {

const char* const Password = "SENHA2024ABC";

struct TBenchFolder {
    TBenchFolder()
    {
        SetProgramFolder(Dir.Path());
        SetRegistryRoot(Dir.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        TPrompts::SetScripted(true);
        WriteEntityFiles(Dir.Path(), {{"ACME LTDA", "11222333000181", "01", true, {"ANA", "52998224725"}}}, 1);
    }
    ~TBenchFolder()
    {
        TPrompts::SetScripted(false);
        RSAManagerFinalize();
        SetRegistryRoot("");
    }
    TTempFolder Dir;
};

TBenchFolder& Folder()
{
    static TBenchFolder folder;
    return folder;
}

void FileNew(benchmark::State& state)
{
    TFakeWorkspace ws(Folder().Dir.Path());
    TRequestFile& storage = *ws.CurrentStorage();
    for (auto _ : state) {
        TPrompts::ScriptNextPassword("", Password);
        TCertificateActions(ws).FileNewExecute();

        state.PauseTiming();
        if (ws.ItemList.size() != 1)
            state.SkipWithError("no certificate was made");
        // Back to an entity without certificates, in memory only: every
        // round makes the first certificate again.
        storage.RemoveSection(ws.ItemList.front().Id);
        storage.RemoveKey("General", "MasterKey");
        ws.ItemList.clear();
        TPrompts::Reset();
        state.ResumeTiming();
    }
}

void KitKeyPair(benchmark::State& state)
{
    TUserData user;
    user.SetTipoInscricao("01");
    user.SetInscricao("11222333000181");
    user.SetProfile("01");
    user.Razao = "ACME LTDA";
    Folder();
    for (auto _ : state) {
        TRSAMedia media;
        media.GenerateSeed();
        media.GenerateKeys(Password, user);

        state.PauseTiming();
        ::unlink(media.KeyFileName().c_str());
        state.ResumeTiming();
    }
}

BENCHMARK(FileNew)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(KitKeyPair)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Keeps each benchmark's mean time for the closing line.
class TOverheadReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Means[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Means;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TOverheadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto action = reporter.Means.find("FileNew/min_time:5.000");
    const auto kit = reporter.Means.find("KitKeyPair/min_time:5.000");
    if (action != reporter.Means.end() && kit != reporter.Means.end() && kit->second > 0)
        std::printf("FileNew overhead over the kit's key pair: %.1f%% (%.2f ms against %.2f ms)\n",
                    (action->second / kit->second - 1.0) * 100.0, action->second, kit->second);
    benchmark::Shutdown();
    return 0;
}
