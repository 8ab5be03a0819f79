#!/usr/bin/env bash
# Builds the program and starts it. Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DCOMSETUP_BUILD_TESTS=OFF -DCOMSETUP_BUILD_BENCH=OFF
cmake --build build/run -j2

program="$PWD/build/run/dialog/ComSetup"
echo "Built $program"
echo "It reads and writes $(dirname "$program")/Quarven.ini"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the dialog on (neither DISPLAY nor WAYLAND_DISPLAY is set): not started." >&2
    echo "Start it from a desktop session, or under a virtual one: xvfb-run $program" >&2
    exit 1
fi
exec "$program"
