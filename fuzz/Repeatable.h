// What lets a fuzz target's run from a fixed seed meet the same inputs each
// time: libFuzzer's mutations follow what each input reached, so whatever
// the units under test draw at random must come out the same too. The
// scratch folder gets the same name each time, whatever else lies beside
// it, and the files the units make beside their targets the same names (the
// kit libraries keep a generator of their own for theirs, but no instrumented
// code sees those names, which are gone again when a save returns).
// (scripts/fuzz.sh also runs the targets without address-space
// randomisation and in an environment of a fixed size, since compared
// pointers feed the mutations as well, hands them a fresh, empty scratch
// folder at a fixed path where the system lets it, hands the seeds over in
// byte order and keeps the corpus folder from being read again while the
// run goes on.)
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "UniqueFile.h"

// A new folder of mode 0700 for the run's scratch files. In the folder that
// VA_FUZZ_SCRATCH names (scripts/fuzz.sh makes it fresh for each run) it is
// <name> itself: the path, which the units under test compare and measure,
// then depends on nothing a run before left behind. A run by hand makes a
// folder <name>-XXXXXX of its own in base instead.
inline std::string RepeatableFolder(const std::filesystem::path& base, const std::string& name)
{
    if (const char* scratch = std::getenv("VA_FUZZ_SCRATCH"); scratch != nullptr && *scratch != '\0') {
        const std::string path = (std::filesystem::path(scratch) / name).string();
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        // Another run's folder, or a stale one: either would change what this
        // run meets, so the run stops rather than go on elsewhere.
        std::fprintf(stderr, "cannot make the scratch folder %s: %s\n", path.c_str(), std::strerror(errno));
        std::abort();
    }
    std::string path = (base / (name + "-XXXXXX")).string();
    if (::mkdtemp(path.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a scratch folder in %s: %s\n", base.c_str(), std::strerror(errno));
        std::abort();
    }
    return path;
}

// The names of the units' own files from a fixed start.
inline void RepeatableNames()
{
    SeedUniqueNames(1);
}
