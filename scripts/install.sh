#!/usr/bin/env bash
# Builds the program if needed and copies it into DIR, Quarven's folder, where it reads and writes the
# Quarven.ini beside it: a regular file, not a link (a link would read the file beside its target), and
# nothing else. A Quarven.ini there is never touched. Prints the Debian packages it needs at run time.
# Usage: bash scripts/install.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "Usage: bash scripts/install.sh DIR (Quarven's folder)" >&2; exit 2; }
target=$(realpath -- "$1" 2>/dev/null) && [ -d "$target" ] || { echo "$1 is not a folder" >&2; exit 1; }
# A folder there would take the program inside it.
if [ -d "$target/ComSetup" ]; then
    echo "$target/ComSetup is a folder or a link to one: move it away, then run this again" >&2
    exit 1
fi
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
source scripts/build-program.sh
ensure_packages "${BUILD_PACKAGES[@]}"
build_program

# Through a new file renamed over the old one: a running copy keeps its own.
new=$target/.ComSetup.new
trap 'rm -f "$new"' EXIT
cp "$program" "$new"
chmod 755 "$new"
mv -fT "$new" "$target/ComSetup"
trap - EXIT
echo "Installed: $target/ComSetup"
if [ -e "$target/Quarven.ini" ]; then
    echo "Settings:  $target/Quarven.ini (left as it was)"
else
    echo "Settings:  $target/Quarven.ini (not there yet: OK with a box checked creates it)"
fi

# The packages of the libraries it links, and Qt's platform plugins for X and Wayland.
packages=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r library; do
    path=$(ldd "$program" | awk -v l="$library" '$1 == l { print $3 }')
    dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null
done | cut -d: -f1 | sort -u | tr '\n' ' ')
echo "At run time it needs these Debian packages: ${packages}qt6-qpa-plugins qt6-wayland"
