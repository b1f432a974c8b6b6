#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the normal
# build, the same tests built with AddressSanitizer and UBSan, and each fuzz
# target over its seed corpus and then for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export CTEST_OUTPUT_ON_FAILURE=1

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVA_SANITIZE=ON -DVA_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVA_FUZZ=ON -DVA_GUI=OFF -DVA_TESTS=OFF -DVA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
fuzz_seconds=${VA_FUZZ_SECONDS:-30}
for target in build-fuzz/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
    echo "-- $name over its corpus, then ${fuzz_seconds}s"
    "$target" -runs=0 "$work" >/dev/null 2>&1 || { "$target" -runs=0 "$work"; exit 1; }
    "$target" -max_total_time="$fuzz_seconds" -max_len=65536 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work" 2>&1 | tail -n 3
    rm -rf "$work"
done
echo "all tests passed"
