#!/usr/bin/env bash
# Builds everything and runs every test, with Qt 6 and again with Qt 5. Installs what is missing; safe
# to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

for qt in 6 5; do
    build="build/test-qt$qt"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMSETUP_WERROR=$werror -DCOMSETUP_QT_MAJOR=$qt
    cmake --build "$build" -j2
    ctest --test-dir "$build" --output-on-failure -j2
done
