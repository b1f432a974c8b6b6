#!/usr/bin/env bash
# Starts the built client as a real X program on a fresh program folder,
# closes it through its menu the way a user does (Arquivo, Sair), and checks
# the data files its shut-down wrote. Arguments: the built client, the
# folder holding the kit's libraries, and a file for a screenshot of the
# running client (kept for a look by eye; not compared).
set -euo pipefail
client=$1
kit=$2
screenshot=${3:-}

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$client" "$folder/Quenvar"
cp "$kit"/libpx_med32.so "$kit"/libdunrsak.so "$folder/"
[[ -f "$kit/HELP.DAT" ]] && cp "$kit/HELP.DAT" "$folder/"

# One entity, so that shut-down has a storage file to fingerprint too.
printf '[General]\r\nCount=1\r\nCountAll=1\r\nActiveIndex=1\r\n[Entity1]\r\nfilename=%s\r\nProfile=01\r\nTipo_Inscricao=01\r\nInscricao=11222333000181\r\nRazao=EMPRESA DE TESTE LTDA\r\nIndex=1\r\n' \
    "$folder/STORAGE.1.DAT" > "$folder/ENTITY.DAT"
printf '[General]\r\nRequest=1\r\n' > "$folder/STORAGE.1.DAT"

cat > "$folder/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
folder=$1
screenshot=$2
QT_QPA_PLATFORM=xcb "$folder/Quenvar" &
client=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Velsora Ambivar' | head -n 1)
sleep 1
if [[ -n "$screenshot" ]] && command -v import >/dev/null; then
    import -window root "$screenshot" || true
fi
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+a
sleep 0.5
xdotool key s
for _ in $(seq 1 100); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$client" 2>/dev/null; then
    echo "the client did not close through its menu"
    kill "$client"
    exit 1
fi
wait "$client"
SESSION
chmod +x "$folder/session.sh"

unset QT_QPA_PLATFORM
# In a sanitizer build, what the X libraries keep for good is not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/ClientUnderXvfb.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
xvfb-run -a -s '-screen 0 1024x768x24' "$folder/session.sh" "$folder" "$screenshot"

expected_entity=$'[General]\r\nCount=1\r\nCountAll=1\r\nActiveIndex=1\r\n\r\n'
entity=$(cat "$folder/ENTITY.DAT"; echo x)
entity=${entity%x}
case "$entity" in
    "$expected_entity"*) ;;
    *) echo "ENTITY.DAT does not start with the counts:"; cat -A "$folder/ENTITY.DAT"; exit 1 ;;
esac
grep -q $'^\[Entity1\]\r$' "$folder/ENTITY.DAT" || { echo "the entity record is gone"; exit 1; }
grep -Eq $'^Value=[0-9A-F]{32}\r$' "$folder/STORAGE.1.DAT" || {
    echo "the storage file has no fingerprint:"; cat -A "$folder/STORAGE.1.DAT"; exit 1; }
[[ ! -e "$folder/Brontel" ]]
echo "the client started, closed through its menu and saved its data"
