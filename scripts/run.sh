#!/usr/bin/env bash
# Builds the program and starts it beside its settings file. The first time, where there is no settings
# file yet, an example is put there; a file already there is never touched. Installs what is missing;
# safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
source scripts/build-program.sh
ensure_packages "${BUILD_PACKAGES[@]}"
build_program

app="$PWD/build/app/bin" # the program and its settings file, nothing else
echo "Program:  $program"
if [ ! -e "$app/Quarven.ini" ] && [ ! -L "$app/Quarven.ini" ]; then
    cp example/Quarven.ini "$app/Quarven.ini"
    echo "Settings: $app/Quarven.ini (an example, from example/Quarven.ini: COM1 and COM3 selected)"
else
    echo "Settings: $app/Quarven.ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the dialog on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start it from a desktop session, or in a virtual X server, where it runs unseen:" >&2
    if command -v xvfb-run >/dev/null; then
        printf '  xvfb-run -a %q\n' "$program" >&2
    elif [ "$(id -u)" -eq 0 ]; then
        printf '  apt-get install xvfb && xvfb-run -a %q\n' "$program" >&2
    elif command -v sudo >/dev/null; then
        printf '  sudo apt-get install xvfb && xvfb-run -a %q\n' "$program" >&2
    else
        printf '  apt-get install xvfb (as root), then: xvfb-run -a %q\n' "$program" >&2
    fi
    exit 1
fi
exec "$program"
