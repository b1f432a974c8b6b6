#!/usr/bin/env bash
# Sets up the machine, builds the programs, installs them into the program
# folder (VA_HOME, by default ~/VelsoraAmbivar) and starts the client there.
# Data files already in that folder are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

home=${VA_HOME:-$HOME/VelsoraAmbivar}
# The programs only: the tests and benchmarks are scripts/test.sh's business.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVA_TESTS=OFF -DVA_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)"
cmake --install build-run --prefix "$home" >/dev/null

# The diskette is a folder; a missing one counts as no diskette in the drive, so
# without it a new user's first request would ask for a diskette for ever.
# It receives requests and signed key files, so it is its owner's alone.
if [[ -z "${VA_DRIVE_A:-}" && ! -e "$HOME/VelsoraAmbivar-A" && ! -L "$HOME/VelsoraAmbivar-A" ]]; then
    mkdir -m 0700 "$HOME/VelsoraAmbivar-A"
    echo "Drive A: is the folder $HOME/VelsoraAmbivar-A (set VA_DRIVE_A to use another one)"
fi

echo "Starting $home/Quenvar"
exec "$home/Quenvar"
