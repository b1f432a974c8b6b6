// What lets a fuzz target's run from a fixed seed meet the same inputs each
// time: libFuzzer's mutations follow what each input reached, so whatever
// the units under test draw at random must come out the same too. The
// scratch folder gets the same name each time, and the files the units make
// beside their targets the same names (the kit libraries keep a generator
// of their own for theirs, but no instrumented code sees those names, which
// are gone again when a save returns). (scripts/fuzz.sh also runs the
// targets without address-space randomisation and in an environment of a
// fixed size, since compared pointers feed the mutations as well, hands the
// seeds over in byte order and keeps the corpus folder from being read
// again while the run goes on.)
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "UniqueFile.h"

// A new folder <base>/<prefix>-<n>, the first n that is free, mode 0700.
inline std::string RepeatableFolder(const std::filesystem::path& base, const std::string& prefix)
{
    for (int n = 1; n < 10000; ++n) {
        const std::string path = (base / (prefix + "-" + std::to_string(n))).string();
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    std::abort();
}

// The names of the units' own files from a fixed start.
inline void RepeatableNames()
{
    SeedUniqueNames(1);
}
