// Key generation and fingerprints through the binding on the real kit, next
// to the stock tools doing the same work in the same run:
//
//   GenerateKeys (seed, format, key pair, sealing)  vs  openssl genrsa 1024
//   the sealing's password derivation alone (to take it out of the above)
//   in-process EVP RSA 1024 key generation (the tool's cost without its start)
//   HashString of a 1 MB text                       vs  sha256sum of that file
//
// The tools run through posix_spawn with their output thrown away, so their
// times include starting a process, as a user running them would see.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "Digests.h"
#include "PrivateKeySeal.h"
#include "ProgramFolder.h"
#include "RSAManager.h"
#include "RSAMedia.h"
#include "Registry.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const Password = "SENHA2024ABC";

// A temporary program folder and registry, and the kit bound from the build.
struct TBenchFolder {
    TBenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "va-bench-keymedia-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        Dir = pattern;
        SetProgramFolder(Dir.string());
        SetRegistryRoot((Dir / "registry").string());
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        Text.resize(1 << 20);
        for (std::size_t i = 0; i < Text.size(); ++i)
            Text[i] = static_cast<char>('a' + i % 26);
        TextFile = (Dir / "text.txt").string();
        std::ofstream(TextFile, std::ios::binary) << Text;
    }
    ~TBenchFolder()
    {
        RSAManagerFinalize();
        SetRegistryRoot("");
        fs::remove_all(Dir);
    }
    fs::path Dir;
    std::string Text;
    std::string TextFile;
};

TBenchFolder& Folder()
{
    static TBenchFolder folder;
    return folder;
}

void Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

void BM_GenerateKeys(benchmark::State& state)
{
    Folder();
    TUserData user;
    user.SetTipoInscricao("02");
    user.SetInscricao("12345678000195");
    user.SetProfile("04");
    user.Razao = "ACME LTDA";
    for (auto _ : state) {
        TRSAMedia media;
        media.GenerateSeed();
        media.GenerateKeys(Password, user);
        state.PauseTiming();
        fs::remove(media.KeyFileName());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GenerateKeys)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The one password derivation that sealing a new key file costs.
void SealingKdf()
{
    const unsigned char salt[16] = {};
    unsigned char key[TPrivateKeySeal::KeySize];
    PKCS5_PBKDF2_HMAC(Password, static_cast<int>(std::strlen(Password)), salt, sizeof salt,
                      static_cast<int>(TPrivateKeySeal::Iterations), EVP_sha256(), sizeof key, key);
    benchmark::DoNotOptimize(key);
}

void BM_SealingKdf(benchmark::State& state)
{
    for (auto _ : state)
        SealingKdf();
}
BENCHMARK(BM_SealingKdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);

double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Key generation with the derivation taken out: each iteration times one
// GenerateKeys and one derivation right after it, on this thread's CPU
// clock, so that other load on the machine does not land in the difference.
// The iteration time is the whole GenerateKeys; less_kdf_ms is the mean of
// GenerateKeys less the derivation (a mean of differences: a single
// iteration's difference is mostly the noise of the two measures).
void BM_GenerateKeysLessKdf(benchmark::State& state)
{
    Folder();
    TUserData user;
    user.SetTipoInscricao("02");
    user.SetInscricao("12345678000195");
    user.SetProfile("04");
    user.Razao = "ACME LTDA";
    double kdf = 0;
    double whole = 0;
    for (auto _ : state) {
        TRSAMedia media;
        const double t0 = ThreadSeconds();
        media.GenerateSeed();
        media.GenerateKeys(Password, user);
        const double t1 = ThreadSeconds();
        SealingKdf();
        const double t2 = ThreadSeconds();
        fs::remove(media.KeyFileName());
        whole += t1 - t0;
        kdf += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kdf_ms"] = 1000 * kdf / n;
    state.counters["less_kdf_ms"] = 1000 * (whole - kdf) / n;
}
BENCHMARK(BM_GenerateKeysLessKdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

void BM_OpensslGenrsaCommand(benchmark::State& state)
{
    for (auto _ : state)
        Run({"openssl", "genrsa", "1024"});
}
BENCHMARK(BM_OpensslGenrsaCommand)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_EvpRsaKeygen1024(benchmark::State& state)
{
    for (auto _ : state) {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        if (!key)
            state.SkipWithError("EVP_RSA_gen failed");
        EVP_PKEY_free(key);
    }
}
BENCHMARK(BM_EvpRsaKeygen1024)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_HashString1MB(benchmark::State& state)
{
    const std::string& text = Folder().Text;
    for (auto _ : state)
        benchmark::DoNotOptimize(HashString(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HashString1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same digest in-process in one call: what the 512-byte feeding and
// the kit's boundary cost on top.
void BM_Sha256InProcess1MB(benchmark::State& state)
{
    const std::string& text = Folder().Text;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Sha256InProcess1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Sha256sumCommand1MB(benchmark::State& state)
{
    const std::string& file = Folder().TextFile;
    for (auto _ : state)
        Run({"sha256sum", file});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Folder().Text.size()));
}
BENCHMARK(BM_Sha256sumCommand1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
