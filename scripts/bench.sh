#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark: reading and saving on settings files from 1 KB to
# 64 MB against the floor of one atomic replace, and the fsyncs of one OK; reading a selection from a
# Devices section of up to a million keys against one read of the file; our saves against another
# program's that run at the same time, and the saves of either that are lost; the start-up time to the
# mapped window against minimal Qt Widgets programs; and whole runs of the dialog, from exec to exit after
# Return on OK, against one read plus one atomic replace. Prints figures; fails only if something does not run.
# Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libx11-dev xvfb strace

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOMSETUP_BUILD_TESTS=OFF
cmake --build "$build" -j2

"$build/bench/settings_bench" "$@"
echo
"$build/bench/read_selection_bench" "$@"
echo
"$build/bench/concurrent_writer_bench"
echo
bash bench/startup.sh "$build"
echo
bash bench/whole_run.sh "$build"
