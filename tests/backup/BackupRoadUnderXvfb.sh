#!/usr/bin/env bash
# The backup road with the real programs under a virtual X server, driven as
# a user drives them: the client backs up a program folder of one entity
# through "Cópia de Segurança"; the folder is then given another state (two
# other entities); the client restores the archive, says it will restart and
# closes without writing over the restored files; Brontel starts it again,
# and it comes up showing the restored entity, also when the client before it
# is slow to let go of the program folder (a holder of the folder's lock
# stands in for it, holding the lock file as that client left it, marked as
# ending for the restart). Every wait polls for a window or a file, with a
# time limit. Qt's file dialogs are captioned in Portuguese where Qt's translation
# is installed, in English where it is not.
# Arguments: the built client, the built Brontel, and the folder holding the
# kit's libraries and HELP.DAT.
set -euo pipefail
client=$1
restart=$2
kit=$3

for tool in xvfb-run xdotool flock; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The kit's settings store is the test's own, not the user's.
export XDG_CONFIG_HOME="$folder/config"
program="$folder/program"
mkdir -p "$program/Backup" "$folder/archives" "$folder/snapshot"
cp "$client" "$program/Quenvar"
cp "$restart" "$program/Brontel"
cp "$kit"/libpx_med32.so "$kit"/libdunrsak.so "$kit"/HELP.DAT "$program/"

# The state that goes into the archive.
printf '[General]\r\nCount=1\r\nCountAll=1\r\nActiveIndex=1\r\n[Entity1]\r\nfilename=%s\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=11222333000181\r\nRazao=EMPRESA ARQUIVADA LTDA\r\nIndex=1\r\n' \
    "$program/STORAGE.1.DAT" > "$program/ENTITY.DAT"
printf '[General]\r\nRequest=1\r\n' > "$program/STORAGE.1.DAT"

cat > "$folder/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
folder=$1
program="$folder/program"
archive="$folder/archives/estado"

fail() {
    echo "$1"
    [[ -n "${client:-}" ]] && kill "$client" 2>/dev/null || true
    [[ -n "${restarted:-}" ]] && kill "$restarted" 2>/dev/null || true
    [[ -n "${holder:-}" ]] && kill "$holder" 2>/dev/null || true
    exit 1
}
# The first shown window whose name matches; empty after the time limit.
window_named() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
shown() { [[ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ]]; }
wait_gone() {
    for _ in $(seq 1 300); do
        shown "$1" || return 0
        sleep 0.1
    done
    return 1
}
# Waits until the process has ended; false after the time limit.
wait_exit() {
    for _ in $(seq 1 600); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
keys() { xdotool key --delay 60 --clearmodifiers "$@"; }
text() { xdotool type --delay 20 -- "$1"; }
focus() { xdotool windowfocus --sync "$1"; sleep 0.3; }
# A click at a point of a window, in the window's own coordinates.
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# The backup window's layout: the second tab, "..." and OK.
restore_tab() { click_at "$1" 128 20; }
browse() { click_at "$1" 345 64; }
ok() { click_at "$1" 418 45; }
# Types a path into a file dialog and presses Return until the dialog has
# gone: a first Return may only close the file name completion.
choose_file() {
    local title=$1 path=$2 dialog
    dialog=$(window_named "^$title\$")
    [[ -n "$dialog" ]] || fail "the dialog \"$title\" did not open"
    focus "$dialog"
    text "$path"
    for _ in $(seq 1 10); do
        sleep 0.7
        shown "^$title\$" || return 0
        focus "$dialog"
        keys Return
    done
    wait_gone "^$title\$" || fail "the dialog \"$title\" did not take $path"
}
# Presses Return on the message box of that caption once it is shown.
answer_box() {
    local box
    box=$(window_named "^$1\$")
    [[ -n "$box" ]] || fail "$2"
    focus "$box"
    keys Return
    wait_gone "^$1\$" || fail "the box \"$1\" did not close"
}
quit_client() {
    focus "$1"
    keys alt+a
    sleep 0.5
    keys s
}

# Starts the client and waits for its main window with the active entity
# named $1; $2 says what the run is for.
start_client() {
    QT_QPA_PLATFORM=xcb "$program/Quenvar" &
    client=$!
    main=$(window_named "Entidade Ativa: $1")
    [[ -n "$main" ]] || fail "the client did not come up$2"
}

# Opens the backup window from the main window; $1 says what for.
open_backup_window() {
    focus "$main"
    keys ctrl+b
    backup=$(window_named 'pia de Seguran')
    [[ -n "$backup" ]] || fail "the backup window did not open$1"
    focus "$backup"
}

# --- The backup.
start_client 'EMPRESA ARQUIVADA LTDA' ''
open_backup_window ''
browse "$backup"
choose_file '(Salvar como|Save As)' "$archive"
focus "$backup"
ok "$backup"
for _ in $(seq 1 600); do
    [[ -f "$archive.bkp" ]] && break
    sleep 0.1
done
[[ -f "$archive.bkp" ]] || fail "no archive $archive.bkp was written"
# The success message: the data files are now as the archive holds them.
box=$(window_named '^Velsora Ambivar$')
[[ -n "$box" ]] || fail "the backup showed no message"
cp "$program/ENTITY.DAT" "$program/STORAGE.1.DAT" "$folder/snapshot/"
focus "$box"
keys Return
wait_gone '^Velsora Ambivar$' || fail "the backup's message did not close"
focus "$backup"
keys Escape
wait_gone 'pia de Seguran' || fail "the backup window did not close"
quit_client "$main"
wait_exit "$client" || fail "the client did not close through its menu"
wait "$client" || fail "the client ended with a failure"
client=
grep -q $'^Value=[0-9A-F]\{32\}\r$' "$folder/snapshot/STORAGE.1.DAT" || fail "the storage file was not fingerprinted before the backup"

# --- Another state: two other entities, the second one active.
printf '[General]\r\nCount=2\r\nCountAll=2\r\nActiveIndex=2\r\n[Entity1]\r\nfilename=%s\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=11444777000161\r\nRazao=EMPRESA NOVA UM LTDA\r\nIndex=1\r\n[Entity2]\r\nfilename=%s\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=11444777000242\r\nRazao=EMPRESA NOVA DOIS LTDA\r\nIndex=2\r\n' \
    "$program/STORAGE.1.DAT" "$program/STORAGE.2.DAT" > "$program/ENTITY.DAT"
printf '[General]\r\nRequest=0\r\n' > "$program/STORAGE.1.DAT"
printf '[General]\r\nRequest=0\r\n' > "$program/STORAGE.2.DAT"

# --- The restore.
start_client 'EMPRESA NOVA DOIS LTDA' ' on the other state'
cp "$program/STORAGE.2.DAT" "$folder/second-storage"
open_backup_window ' for the restore'
restore_tab "$backup"
choose_file '(Abrir|Open)' "$archive.bkp"
focus "$backup"
ok "$backup"
answer_box 'Velsora Ambivar' "the restore showed no message"
answer_box 'Information' "the restart notice was not shown"
wait_exit "$client" || fail "the client did not close after the restore"
# At once, before Brontel's course is over: the files are as restored.
for name in ENTITY.DAT STORAGE.1.DAT; do
    cmp -s "$program/$name" "$folder/snapshot/$name" || fail "$name is not as restored when the client has closed"
done
cmp -s "$program/STORAGE.2.DAT" "$folder/second-storage" || fail "the storage file the archive does not hold was changed"
wait "$client" || fail "the client ended with a failure after the restore"
client=
# Before it started Brontel, the client marked its lock file as ending for
# the restart; the mark stays until a client takes the folder again.
[[ -s "$program/.~va-client.lock" ]] || fail "the client that ran the restore did not mark its lock file"
# The old client slow to end: the folder stays held, with that mark, past
# Brontel's course.
flock --exclusive "$program/.~va-client.lock" sleep 9 &
holder=$!

# --- Brontel brings the client back, with the restored entity.
waiting=$(window_named '^Velsora - Aguarde$' 30)
[[ -n "$waiting" ]] || fail "Brontel did not show its window"
brontel=$(xdotool getwindowpid "$waiting" 2>/dev/null || true)
# Brontel has started the client while the folder is held: it waits, showing
# nothing, neither its window nor the notice of a second client.
wait_gone '^Velsora - Aguarde$' || fail "Brontel's window did not close"
kill -0 "$holder" 2>/dev/null || fail "the folder was let go before Brontel had started the client"
while kill -0 "$holder" 2>/dev/null; do
    shown 'Entidade Ativa' && fail "the client came up while the folder was held"
    shown '^Velsora Ambivar$' && fail "the client gave up while the folder was held"
    sleep 0.2
done
wait "$holder" || fail "the stand-in holder of the folder failed"
holder=
main=$(window_named 'Entidade Ativa: EMPRESA ARQUIVADA LTDA' 90)
[[ -n "$main" ]] || fail "the client did not come back with the restored entity"
restarted=$(xdotool getwindowpid "$main" 2>/dev/null || true)
[[ -n "$restarted" ]] || fail "the restarted client's process is not known"
# The client that took the folder cleared the mark: a second start by the
# user is refused at once again.
[[ ! -s "$program/.~va-client.lock" ]] || fail "the restarted client left the restart mark in its lock file"
shown 'EMPRESA NOVA' && fail "the restarted client still shows the other state"
[[ -z "$brontel" ]] || wait_exit "$brontel" || fail "Brontel did not end"
quit_client "$main"
wait_exit "$restarted" || fail "the restarted client did not close through its menu"
restarted=
SESSION
chmod +x "$folder/session.sh"

unset QT_QPA_PLATFORM
# In a sanitizer build, what the X libraries keep for good is not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../client/shell/ClientUnderXvfb.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
xvfb-run -a -n 140 -s '-screen 0 1024x768x24' "$folder/session.sh" "$folder"

# The restarted client took the restored files as its own.
entity=$(tr -d '\r' < "$program/ENTITY.DAT")
[[ "$entity" == $'[General]\nCount=1\nCountAll=1\nActiveIndex=1\n'* ]] || {
    echo "ENTITY.DAT is not the restored one:"; cat -A "$program/ENTITY.DAT"; exit 1; }
grep -qxF 'Razao=EMPRESA ARQUIVADA LTDA' <<<"$entity" || { echo "ENTITY.DAT lost the restored entity"; exit 1; }
# The client's own lock file is no leftover of the restore.
find "$program" -maxdepth 1 -name '.~va-*' ! -name '.~va-client.lock' | grep -q . && {
    echo "the restore left temporary files"; exit 1; }
echo "backed up, restored another state, closed without rewriting the restored files, came back through Brontel with the restored entity"
