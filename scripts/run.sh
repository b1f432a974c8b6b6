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

echo "Starting $home/Quenvar"
exec "$home/Quenvar"
