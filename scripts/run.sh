#!/usr/bin/env bash
# Builds the program and starts it. Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DCOMSETUP_BUILD_TESTS=OFF
cmake --build build/run -j2
echo "Built the settings core: build/run/settings/libsettings.a (the dialog that uses it comes next)."
