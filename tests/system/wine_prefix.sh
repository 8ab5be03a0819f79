#!/usr/bin/env bash
# Boots the Wine prefix that the Windows program's system tests start from, each in a copy of its own: once
# for all of them, since emulated (cmake/wine32-emulated.sh) booting one takes over a minute. Where the
# loader does not start, it makes none and the tests skip, saying why.
# Usage: wine_prefix.sh DIR WINE
set -euo pipefail

target=$1
rm -rf "$target"
"$2" --version >/dev/null 2>&1 || { echo "$2 does not start Wine here: no prefix made"; exit 0; }
unset COMSETUP_BOOTED_WINEPREFIX
source "$(dirname "$0")/wine_desktop.sh" "$2"
end_wineserver
cp -a "$WINEPREFIX" "$target"
echo "booted $target with $2"
