#!/usr/bin/env bash
# scripts/run.sh on a new user's machine makes the default drive folder, so
# that the first request finds a drive; a drive chosen with VA_DRIVE_A, or a
# folder already there, is left alone. The set-up, the build and the client
# are stand-ins that only note that they ran.
# Argument: the source folder.
set -euo pipefail
source_dir=$1

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/tree/scripts" "$folder/bin"
cp "$source_dir/scripts/run.sh" "$folder/tree/scripts/run.sh"
printf '#!/bin/bash\nexit 0\n' > "$folder/tree/scripts/setup.sh"
# The stand-in cmake installs a client that says which drive folders it found.
cat > "$folder/bin/cmake" <<'STANDIN'
#!/bin/bash
for ((i = 1; i <= $#; i++)); do
    if [[ ${!i} == --prefix ]]; then
        j=$((i + 1)); prefix=${!j}
        mkdir -p "$prefix"
        printf '#!/bin/bash\nls -d "$HOME"/VelsoraAmbivar-A* 2>/dev/null > "$HOME/client-saw"; exit 0\n' > "$prefix/Quenvar"
        chmod 0755 "$prefix/Quenvar"
    fi
done
exit 0
STANDIN
chmod 0755 "$folder/bin/cmake"

fail() { echo "$1"; exit 1; }
run() {  # home, then VA_DRIVE_A's value or nothing
    env -i HOME="$1" PATH="$folder/bin:/usr/bin:/bin" ${2:+VA_DRIVE_A="$2"} \
        bash "$folder/tree/scripts/run.sh" > "$1/out" 2>&1 || fail "run.sh failed: $(cat "$1/out")"
}

# A new user: the folder is made before the client starts, for its owner only.
home=$folder/new; mkdir "$home"
run "$home"
[[ -d "$home/VelsoraAmbivar-A" ]] || fail "the drive folder was not made"
[[ $(stat -c %a "$home/VelsoraAmbivar-A") == 700 ]] || fail "the drive folder is not its owner's only"
grep -qx "$home/VelsoraAmbivar-A" "$home/client-saw" || fail "the client started before the drive folder was made"

# A folder already there keeps what it holds and its mode.
home=$folder/kept; mkdir -p "$home/VelsoraAmbivar-A"; chmod 0755 "$home/VelsoraAmbivar-A"
echo request > "$home/VelsoraAmbivar-A/REQUEST.TXT"
run "$home"
[[ $(cat "$home/VelsoraAmbivar-A/REQUEST.TXT") == request ]] || fail "a file on the drive was changed"
[[ $(stat -c %a "$home/VelsoraAmbivar-A") == 755 ]] || fail "the mode of a drive folder already there was changed"

# A drive chosen by the user: nothing is made in the home folder.
home=$folder/chosen; mkdir "$home"
run "$home" "$folder/stick"
[[ ! -e "$home/VelsoraAmbivar-A" ]] || fail "the default drive folder was made though VA_DRIVE_A names another"
[[ ! -e "$folder/stick" ]] || fail "the chosen drive folder was made"

# A link in its place, even a dangling one, is not followed or replaced.
home=$folder/link; mkdir "$home"; ln -s "$folder/nowhere" "$home/VelsoraAmbivar-A"
run "$home"
[[ -L "$home/VelsoraAmbivar-A" && ! -e "$folder/nowhere" ]] || fail "a link in the drive folder's place was followed"
echo "run.sh made the drive folder only where a new user had none"
