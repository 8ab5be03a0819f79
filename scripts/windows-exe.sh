#!/usr/bin/env bash
# Builds the Windows program users get, ComSetup.exe (32-bit, release), from the checked-out commit, and
# prints its SHA-256. The same commit gives the same bytes in any folder on any machine with Debian 12's
# mingw-w64 (docs/windows.md), so the printed sum tells whether an exe is the one this commit builds.
# Usage: windows-exe.sh [BUILD_DIR]   (default build/release-win32; "--64" first builds the 64-bit exe)
# Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
architecture=i686
if [ "${1:-}" = --64 ]; then
    architecture=x86_64
    shift
fi
build=${1:-build/release-win32}
[ "$architecture" = x86_64 ] && build=${1:-build/release-win64}
source scripts/ensure-packages.sh
source scripts/build-program.sh
ensure_packages cmake make "g++-mingw-w64-${architecture//_/-}-posix" "binutils-mingw-w64-${architecture//_/-}"

# Anything dated takes the commit's date, not the build's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
build_exe() {
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$architecture.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCOMSETUP_BUILD_QT_PROGRAM=OFF -DCOMSETUP_BUILD_TESTS=OFF && cmake --build "$build" -j2 --target ComSetup
}
run_build "$build.log" "$build" build_exe
echo "Commit $(git rev-parse HEAD)$([ -z "$(git status --porcelain)" ] || echo ', with changes not committed')"
sha256sum "$build/dialog/win32/ComSetup.exe"
