#!/usr/bin/env bash
# Starts the built client (offscreen) in a program folder whose ENTITY.DAT
# came from outside: records naming the kit's libraries, the help archive,
# the program itself, the entity file, another record's storage file and a
# file outside the folder, a storage file that is a link to a kit library, a
# number without a section and one with an empty file name. The start must
# leave every one of those files as it was, and the records it cannot use in
# ENTITY.DAT as they stood. Arguments: the built client and the folder that
# holds the kit's libraries and HELP.DAT.
set -euo pipefail
client=$1
kit=$2

folder=$(mktemp -d)
outside=$(mktemp -d)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$folder" "$outside"
}
trap cleanup EXIT
# The kit's settings store is the test's own, not the user's.
export XDG_CONFIG_HOME="$outside/config"
cp "$client" "$folder/Quenvar"
cp "$kit"/libpx_med32.so "$kit"/libdunrsak.so "$kit"/HELP.DAT "$folder/"
printf 'not the client'"'"'s to touch\n' > "$outside/notes.txt"
ln -s "$folder/libdunrsak.so" "$folder/STORAGE.3.DAT"

# Lone LF line ends: any save of the file by the client shows as a change.
records=(
    "[Entity2]" 'filename=C:\VA\libpx_med32.so'
    "[Entity4]" "filename=$folder/HELP.DAT"
    "[Entity5]" 'filename=C:\VA\Quenvar'
    "[Entity6]" "filename=$folder/ENTITY.DAT" "Index=6"
    "[Entity7]" "filename=$folder/STORAGE.1.DAT"
    "[Entity8]" "filename=$outside/notes.txt"
    "[Entity10]" "filename="
)
{
    printf '%s\n' "[General]" "Count=10" "CountAll=10" "ActiveIndex=1"
    printf '%s\n' "[Entity1]" "filename=$folder/STORAGE.1.DAT" "Profile=01" "Tipo_Inscricao=01" \
        "Inscricao=11222333000181" "Razao=EMPRESA DE TESTE LTDA" "Index=1"
    printf '%s\n' "[Entity3]" "filename=$folder/STORAGE.3.DAT" "Razao=ELO" "Index=3"
    printf '%s\n' "${records[@]}"
} > "$folder/ENTITY.DAT"
printf '[General]\nRequest=1\n' > "$folder/STORAGE.1.DAT"
original=$(cat "$folder/ENTITY.DAT")

protected=("$folder/Quenvar" "$folder/libpx_med32.so" "$folder/libdunrsak.so" "$folder/HELP.DAT"
           "$outside/notes.txt")
before=$(sha256sum "${protected[@]}")

# The start-up saves ENTITY.DAT when it makes the first entity active; once
# that has happened the files have been read and the storage files saved.
# The client is then stopped; its shut-down is the X test's part.
(cd / && QT_QPA_PLATFORM=offscreen exec "$folder/Quenvar") &
pid=$!
started=
for _ in $(seq 1 600); do
    if [[ "$(cat "$folder/ENTITY.DAT")" != "$original" ]]; then
        started=1
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the client ended on its own at start-up"; exit 1; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=
[[ -n "$started" ]] || { echo "the client never made its first entity active"; exit 1; }

after=$(sha256sum "${protected[@]}")
if [[ "$before" != "$after" ]]; then
    echo "the start changed files it must not touch:"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
[[ ! -L "$folder/STORAGE.3.DAT" && -f "$folder/STORAGE.3.DAT" ]] || {
    echo "the linked storage file was not replaced by a file of its own"; exit 1; }
tr -d '\r' < "$folder/ENTITY.DAT" > "$folder/entity.txt"
for line in "${records[@]}"; do
    grep -qxF -- "$line" "$folder/entity.txt" || { echo "ENTITY.DAT lost the line: $line"; cat -A "$folder/ENTITY.DAT"; exit 1; }
done
if grep -qx '\[Entity9\]' "$folder/entity.txt" || ls "$folder" | grep -qv -e '^STORAGE\.[13]\.DAT$' -e '^ENTITY\.DAT$' \
    -e '^entity\.txt$' -e '^Quenvar$' -e '^lib.*\.so$' -e '^HELP\.DAT$'; then
    echo "the start made files or sections of its own:"; ls -la "$folder"; exit 1
fi
echo "the client started on a hostile entity file and left every file it may not use as it was"
