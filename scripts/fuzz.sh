#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each over its seed corpus, then for a
# fixed number of runs from a fixed seed, so that one commit always meets the
# same inputs (scripts/test.sh runs this). With VA_FUZZ_SECONDS set, each
# target runs that long from a random seed instead: the longer search for
# whoever changes a reader, for example VA_FUZZ_SECONDS=600. An input that
# fails a target is kept in its folder, which is then printed and left.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVA_FUZZ=ON -DVA_GUI=OFF -DVA_TESTS=OFF -DVA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

if [[ -n "${VA_FUZZ_SECONDS:-}" && ! "$VA_FUZZ_SECONDS" =~ ^[1-9][0-9]*$ ]]; then
    echo "VA_FUZZ_SECONDS must be a number of seconds above 0" >&2
    exit 2
fi
# The targets draw their names and keys from fixed starts, but compared
# pointers feed libFuzzer's mutations too: the fixed runs go without
# address-space randomisation where the system allows it.
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed=(setarch "$(uname -m)" -R)
else
    echo "note: address-space randomisation stays on; the fixed runs may differ from run to run"
fi

# Runs per target: about 30 s each on one core of the development machine.
declare -A fuzz_runs=(
    [fuzz_backup]=16000 [fuzz_entitylist]=9000 [fuzz_export]=10000
    [fuzz_hex]=1800000 [fuzz_journal]=18000 [fuzz_keyfile]=3500
    [fuzz_reply]=9000 [fuzz_requestfile]=220000 [fuzz_rtf]=180000
)
for target in build-fuzz/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    if [[ -n "${VA_FUZZ_SECONDS:-}" ]]; then
        run=("$target" -max_total_time="$VA_FUZZ_SECONDS")
        what="${VA_FUZZ_SECONDS} s from a random seed"
    else
        [[ -n "${fuzz_runs[$name]:-}" ]] || { echo "$name has no number of runs in scripts/fuzz.sh"; exit 1; }
        # -reload=0: the corpus folder is read again only at the start, not
        # each second, whose moment would fall at another run each time.
        run=("${fixed[@]}" "$target" -seed=1 -runs="${fuzz_runs[$name]}" -reload=0)
        what="${fuzz_runs[$name]} runs from seed 1"
    fi
    work=$(mktemp -d)
    [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
    echo "-- $name over its corpus, then $what"
    if ! "$target" -runs=0 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        echo "$name fails on its own corpus; the failing input is in $work"
        exit 1
    fi
    if ! "${run[@]}" -max_len=65536 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        echo "$name failed; its corpus and the failing input are in $work"
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done ' "$work.log" || tail -n 3 "$work.log"
    rm -rf "$work" "$work.log"
done
