#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCOMSETUP_WERROR=$werror
cmake --build build/test -j2
ctest --test-dir build/test --output-on-failure -j2
