#!/usr/bin/env bash
# Sets up the machine, builds the programs, installs them into the program
# folder (VA_HOME, by default ~/VelsoraAmbivar) and starts the client there.
# Data files already in that folder are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

home=${VA_HOME:-$HOME/VelsoraAmbivar}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cmake --install build --prefix "$home" >/dev/null

if [[ ! -x "$home/Quenvar" ]]; then
    echo "Built everything and installed it into $home; the client program is not part of the build yet."
    exit 0
fi
echo "Starting $home/Quenvar"
exec "$home/Quenvar"
