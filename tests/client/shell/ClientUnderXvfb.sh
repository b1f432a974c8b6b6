#!/usr/bin/env bash
# Starts the built client as a real X program on a program folder with one
# entity, registers a second entity through its form and creates a
# certificate for it with the keyboard, the way a user does; checks that the
# certificate's item shows its icon, closes the client through its menu
# (Arquivo, Sair) and checks the data files its shut-down wrote. The entity
# file also holds records that name the kit's library and the help archive:
# neither the start nor the shut-down may touch those files. While the first
# client runs, a second one started on the same folder shows its notice at
# once and ends once it is answered, without touching a file.
# Arguments: the built client, the folder holding the kit's libraries and
# HELP.DAT, the screen probe (ScreenIcon), the unsigned certificate's icon,
# and a file for a screenshot of the running client.
set -euo pipefail
client=$1
kit=$2
probe=$3
icon=$4
screenshot=${5:-}

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The kit's settings store is the test's own, not the user's.
export XDG_CONFIG_HOME="$folder/config"
cp "$client" "$folder/Quenvar"
cp "$kit"/libpx_med32.so "$kit"/libdunrsak.so "$kit"/HELP.DAT "$folder/"

# One entity, so that shut-down has a storage file to fingerprint too, and
# two records that may not be used.
printf '[General]\r\nCount=1\r\nCountAll=3\r\nActiveIndex=1\r\n[Entity1]\r\nfilename=%s\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=11222333000181\r\nRazao=EMPRESA DE TESTE LTDA\r\nIndex=1\r\n[Entity2]\r\nfilename=C:\\VA\\libpx_med32.so\r\nIndex=2\r\n[Entity3]\r\nfilename=%s\r\nIndex=3\r\n' \
    "$folder/STORAGE.1.DAT" "$folder/HELP.DAT" > "$folder/ENTITY.DAT"
printf '[General]\r\nRequest=1\r\n' > "$folder/STORAGE.1.DAT"
protected=("$folder/Quenvar" "$folder/libpx_med32.so" "$folder/libdunrsak.so" "$folder/HELP.DAT")
before=$(sha256sum "${protected[@]}")

cat > "$folder/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
folder=$1
probe=$2
icon=$3
screenshot=$4

QT_QPA_PLATFORM=xcb "$folder/Quenvar" &
client=$!
# The probe is a tool of the test; in a sanitizer build, what it leaves to
# the X libraries at its exit must not read as "not shown".
look_for() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=xcb "$probe" "$@"; }
fail() {
    echo "$1"
    look_for "$icon" "$folder/failure.png" >/dev/null 2>&1 || true
    [[ -n "$screenshot" && -f "$folder/failure.png" ]] && cp "$folder/failure.png" "$screenshot"
    kill "$client" 2>/dev/null || true
    exit 1
}
# The window whose name matches, once it is shown; empty after 30 s.
window_named() { timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
# Waits until no shown window has the name.
wait_gone() {
    for _ in $(seq 1 100); do
        [[ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ]] && return 0
        sleep 0.1
    done
    return 1
}
keys() { xdotool key --delay 60 --clearmodifiers "$@"; }
text() { xdotool type --delay 30 -- "$1"; }

window=$(window_named 'Velsora Ambivar')
[[ -n "$window" ]] || fail "the main window did not come up"
sleep 1

# A second client on the same folder, started by the user: at once, a box
# captioned with the title alone; answered, the client ends, and every file
# of the folder is as it was, down to its inode and time.
files_state() { find "$folder" -maxdepth 1 \( -type f -o -type l \) -printf '%f %i %T@ %s %m ' -exec sha256sum {} \; | sort; }
before_second=$(files_state)
started=$(date +%s%N)
QT_QPA_PLATFORM=xcb "$folder/Quenvar" &
second=$!
notice=$(window_named '^Velsora Ambivar$')
[[ -n "$notice" ]] || { kill "$second" 2>/dev/null || true; fail "the second client showed no notice"; }
took=$((($(date +%s%N) - started) / 1000000))
echo "the second client's notice came after $took ms"
# It waits one second for a client that is just ending; the rest is its own
# start, slower in a sanitizer build on a loaded machine. The ten seconds a
# restart may wait are far off.
(( took < 5000 )) || { kill "$second" 2>/dev/null || true; fail "the second client's notice came only after $took ms"; }
kill -0 "$second" 2>/dev/null || fail "the second client ended before its notice was answered"
xdotool windowfocus --sync "$notice"
keys Return
for _ in $(seq 1 100); do
    kill -0 "$second" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$second" 2>/dev/null && { kill "$second"; fail "the second client did not end after its notice"; }
wait "$second" || fail "the second client ended with a failure"
[[ "$(files_state)" == "$before_second" ]] || fail "the second client touched the folder's files"
kill -0 "$client" 2>/dev/null || fail "the first client ended with the second"
xdotool windowfocus --sync "$window"
# Nothing on the screen shows a certificate's icon yet.
if look_for "$icon" >/dev/null; then fail "the icon is on the screen before any certificate exists"; fi

# Nova Entidade (Ctrl+E). The form opens with the focus on its page tabs;
# the profile and the number's type keep their first entries.
keys ctrl+e
form=$(window_named 'Cadastrar Nova Entidade')
[[ -n "$form" ]] || fail "the new-entity form did not open"
xdotool windowfocus --sync "$form"
sleep 0.3
# The form opens with the cursor in the number field: the number goes in at once.
text 11444777000161
keys Tab; text 'EMPRESA NOVA LTDA'
keys Tab; text 6133334444
keys ctrl+Tab; text 'RUA A 1'
keys Tab Tab; text BRASILIA
keys Tab; text 70000000
keys Tab Down Tab
keys ctrl+Tab; text 'ANA SILVA'
keys Tab; text 52998224725
# Adicionar by the space bar; Return on it would add the person again, so
# back in the CPF field, where Return presses OK.
keys Tab space
keys shift+Tab Return
wait_gone 'Cadastrar Nova Entidade' || fail "the new-entity form did not take the data"

# Novo certificado (Ctrl+N): a provisional password twice, then the name.
xdotool windowfocus --sync "$window"
keys ctrl+n
password=$(window_named 'Senha de Acesso')
[[ -n "$password" ]] || fail "the password dialog did not open"
xdotool windowfocus --sync "$password"
sleep 0.3
text SENHA2024; keys Tab; text SENHA2024; keys Return
stored=
for _ in $(seq 1 600); do
    if grep -qa '^MasterKey=' "$folder/STORAGE.4.DAT" 2>/dev/null; then stored=1; break; fi
    sleep 0.1
done
[[ -n "$stored" ]] || fail "the certificate was not stored"
sleep 0.5
xdotool windowfocus --sync "$window"
text 'CERTIFICADO UM'; keys Return
sleep 0.3

# A selected item's icon is drawn tinted: a click on the empty part of the
# list takes the selection away, and the pointer then leaves the window.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + HEIGHT - 20)) click 1
xdotool mousemove --sync 0 0
sleep 0.5
look_for "$icon" "$screenshot" >/dev/null || fail "the new certificate's item shows no icon"

xdotool windowfocus --sync "$window"
keys alt+a
sleep 0.5
keys s
for _ in $(seq 1 100); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$client" 2>/dev/null; then
    fail "the client did not close through its menu"
fi
wait "$client"
SESSION
chmod +x "$folder/session.sh"

unset QT_QPA_PLATFORM
# In a sanitizer build, what the X libraries keep for good is not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/ClientUnderXvfb.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
xvfb-run -a -s '-screen 0 1024x768x24' "$folder/session.sh" "$folder" "$probe" "$icon" "$screenshot"

entity=$(tr -d '\r' < "$folder/ENTITY.DAT")
expected_general=$'[General]\nCount=2\nCountAll=4\nActiveIndex=2\n'
[[ "$entity" == "$expected_general"* ]] || { echo "ENTITY.DAT does not start with the counts:"; cat -A "$folder/ENTITY.DAT"; exit 1; }
for line in '[Entity1]' '[Entity4]' 'Razao=EMPRESA NOVA LTDA' 'Index=4' 'filename=C:\VA\libpx_med32.so' \
            "filename=$folder/HELP.DAT"; do
    grep -qxF -- "$line" <<<"$entity" || { echo "ENTITY.DAT lacks the line $line:"; cat -A "$folder/ENTITY.DAT"; exit 1; }
done
for storage in STORAGE.1.DAT STORAGE.4.DAT; do
    grep -Eq $'^Value=[0-9A-F]{32}\r$' "$folder/$storage" || {
        echo "$storage has no fingerprint:"; cat -A "$folder/$storage" | cut -c1-120; exit 1; }
done
grep -q $'^Name=CERTIFICADO UM\r$' "$folder/STORAGE.4.DAT" || { echo "the certificate's name was not kept"; exit 1; }
[[ "$(sha256sum "${protected[@]}")" == "$before" ]] || { echo "the client changed files it may not touch"; exit 1; }
ls "$folder"/*.PRI >/dev/null 2>&1 && { echo "a key file was left in the program folder"; exit 1; }
[[ ! -e "$folder/Brontel" ]]
echo "the client registered an entity, showed its new certificate's icon, closed through its menu and saved its data"
