#!/usr/bin/env bash
# Builds the INI editor's fuzz target (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs it from the corpus with the dictionary for as long as asked:
#   bash scripts/fuzz.sh                      one minute
#   bash scripts/fuzz.sh -max_total_time=3600 an hour
#   bash scripts/fuzz.sh -runs=10000000       ten million inputs
# Any libFuzzer option may be given. New inputs go to build/fuzz/fuzz/found, a failing one to build/fuzz/.
# Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-dev

build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMSETUP_BUILD_QT_PROGRAM=OFF \
    -DCOMSETUP_BUILD_TESTS=OFF -DCOMSETUP_FUZZ=ON
cmake --build "$build" -j2 --target ini_fuzzer

[ $# -gt 0 ] || set -- -max_total_time=60
"$build/fuzz/ini_fuzzer" -print_final_stats=1 -dict=fuzz/ini.dict -artifact_prefix="$build/" "$@" \
    "$build/fuzz/found" fuzz/corpus
