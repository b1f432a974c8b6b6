#!/usr/bin/env bash
# scripts/setup.sh run by a user who is not root, on a machine without sudo,
# while a package is missing: one line says what to do, and it ends with a
# failure before it tries to install anything. The machine's own package
# list is not asked; a stand-in dpkg-query reports every package missing.
# Argument: the setup script.
set -euo pipefail
setup=$1

if (( EUID != 0 )) || ! command -v setpriv >/dev/null; then
    echo "skipped: the test takes another user's identity, which needs root and setpriv"
    exit 77
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/bin"
cp "$setup" "$folder/setup.sh"
# Everything the script runs comes from here: no sudo, no apt-get.
printf '#!/bin/bash\nexit 1\n' > "$folder/bin/dpkg-query"
printf '#!/bin/bash\necho ran >> "%s/installed"\n' "$folder" > "$folder/bin/apt-get"
chmod 0755 "$folder/bin" "$folder/bin/dpkg-query" "$folder/bin/apt-get" "$folder/setup.sh"
chmod 0777 "$folder"  # a run of the stand-in apt-get could note itself

status=0
setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$folder/bin" /bin/bash "$folder/setup.sh" \
    > "$folder/out" 2> "$folder/err" || status=$?
(( status != 0 )) || { echo "setup.sh ended without a failure"; exit 1; }
[[ ! -e "$folder/installed" ]] || { echo "setup.sh tried to install"; exit 1; }
lines=$(cat "$folder/out" "$folder/err")
[[ $(grep -c . <<<"$lines") == 1 ]] || { echo "setup.sh did not say it in one line:"; echo "$lines"; exit 1; }
grep -q 'as root' <<<"$lines" && grep -q 'install sudo' <<<"$lines" || {
    echo "setup.sh did not say what to do:"; echo "$lines"; exit 1; }
echo "without root and without sudo, setup.sh said what to do in one line and failed: $lines"
