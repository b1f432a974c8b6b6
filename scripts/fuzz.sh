#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each over its seed corpus, then for a
# fixed number of runs from a fixed seed, so that one commit always meets the
# same inputs (scripts/test.sh runs this). With VA_FUZZ_SECONDS set, each
# target runs that long from a random seed instead: the longer search for
# whoever changes a reader, for example VA_FUZZ_SECONDS=600. An input that
# fails a target is kept in its folder, which is then printed and left.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n "${VA_FUZZ_SECONDS:-}" && ! "$VA_FUZZ_SECONDS" =~ ^[1-9][0-9]*$ ]]; then
    echo "VA_FUZZ_SECONDS must be a number of seconds above 0" >&2
    exit 2
fi

bash scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVA_FUZZ=ON -DVA_GUI=OFF -DVA_TESTS=OFF -DVA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

# The targets draw their names and keys from fixed starts, but compared
# pointers feed libFuzzer's mutations too: the fixed runs go without
# address-space randomisation where the system allows it, in an environment
# of a fixed size (its size moves the stack), with their scratch folders in
# memory where there is such a folder (a folder's listing order then follows
# what the run made, not the disk's own hash), and with the seeds handed
# over in byte order rather than in the order a file system lists them.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom=(setarch "$(uname -m)" -R)
else
    echo "note: address-space randomisation stays on; the fixed runs may differ from run to run"
fi
# The scratch folder's path goes into what the targets compare, so each
# fixed run gets a fresh one at the same path, whatever a failed run left
# and whoever runs the same target at the same time: an empty /dev/shm of
# its own, in a mount namespace of its own (as root directly, as anyone else
# in a user namespace that maps back to the same user and group). Where the
# system allows neither, a new folder of a fixed length.
shm_mount='mount -t tmpfs -o mode=0700 va-fuzz /dev/shm'
back_to_user="unshare -U --map-user=$(id -u) --map-group=$(id -g)"
private=()
if (( EUID == 0 )) && unshare -m sh -c "$shm_mount" 2>/dev/null; then
    private=(unshare -m sh -c "$shm_mount"' && exec "$@"' sh)
elif unshare -Urm sh -c "$shm_mount && exec $back_to_user true" 2>/dev/null; then
    private=(unshare -Urm sh -c "$shm_mount && exec $back_to_user"' -- "$@"' sh)
elif [[ -d /dev/shm && -w /dev/shm ]]; then
    echo "note: no mount namespace of our own; the fixed runs' scratch paths, and so their inputs, may differ from run to run"
else
    echo "note: no /dev/shm; the fixed runs' scratch paths and listing orders follow this machine's disk"
fi

# Runs per target: about 30 s each on one core of the development machine.
declare -A fuzz_runs=(
    [fuzz_backup]=32000 [fuzz_entitylist]=18000 [fuzz_export]=20000
    [fuzz_hex]=1800000 [fuzz_journal]=18000 [fuzz_keyfile]=3500
    [fuzz_reply]=18000 [fuzz_requestfile]=220000 [fuzz_rtf]=180000
)
for target in build-fuzz/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    # Paths of one length wherever the checkout lies, as they go on the stack.
    work=$(mktemp -d /tmp/va-fuzz-run.XXXXXXXXXX)
    made=()
    mkdir "$work/seeds" "$work/found"
    [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work/seeds"/
    if [[ -n "${VA_FUZZ_SECONDS:-}" ]]; then
        echo "-- $name over its corpus, then $VA_FUZZ_SECONDS s from a random seed"
    else
        [[ -n "${fuzz_runs[$name]:-}" ]] || { echo "$name has no number of runs in scripts/fuzz.sh"; exit 1; }
        echo "-- $name over its corpus, then ${fuzz_runs[$name]} runs from seed 1"
    fi
    mkdir "$work/seeds-scratch" "$work/scratch"
    if ! VA_FUZZ_SCRATCH="$work/seeds-scratch" "$target" -runs=0 -artifact_prefix="$work/" "$work/seeds" \
            >"$work/log" 2>&1; then
        tail -n 40 "$work/log"
        echo "$name fails on its own corpus; the failing input is in $work"
        exit 1
    fi
    if [[ -n "${VA_FUZZ_SECONDS:-}" ]]; then
        run=(env VA_FUZZ_SCRATCH="$work/scratch" "$target" -max_total_time="$VA_FUZZ_SECONDS" "$work/seeds")
    else
        # The seeds come from a list in byte order; what the run finds goes
        # to a folder of its own, which -reload=0 keeps from being read
        # again each second (that moment would fall at another run each time).
        cp "$target" "$work/$name"
        find "$work/seeds" -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, - | tr -d '\n' >"$work/seeds.list"
        if (( ${#private[@]} )); then
            scratch=/dev/shm
        elif [[ -d /dev/shm && -w /dev/shm ]]; then
            scratch=$(mktemp -d /dev/shm/va-fuzz-scratch.XXXXXXXXXX)
            made+=("$scratch")
        else
            scratch=$(mktemp -d /tmp/va-fuzz-scratch.XXXXXXXXXX)
            made+=("$scratch")
        fi
        run=("${private[@]}" env -i PATH=/usr/bin:/bin TMPDIR="$scratch" VA_FUZZ_SCRATCH="$scratch"
             "${norandom[@]}" "$work/$name" -seed=1 -runs="${fuzz_runs[$name]}" -reload=0
             -seed_inputs=@"$work/seeds.list" "$work/found")
    fi
    if ! "${run[@]}" -max_len=65536 -rss_limit_mb=2048 -artifact_prefix="$work/" >"$work/log" 2>&1; then
        rm -rf "${made[@]}"
        tail -n 40 "$work/log"
        echo "$name failed; the failing input is in $work"
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done ' "$work/log" || tail -n 3 "$work/log"
    rm -rf "$work" "${made[@]}"
done
