#!/usr/bin/env bash
# Builds everything and runs every test (docs/testing.md): with Qt 6 and again with Qt 5, the programs
# driven in a virtual X server and in a headless Wayland compositor; the settings core once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; the INI editor's fuzzer for a minute; and the native
# Windows program, cross-built for 32-bit Windows, with the core's tests, under Wine.
# Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_i386_architecture
# wine64 too, where 32-bit programs run as well: Debian's wineserver is the 64-bit one when it is there.
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINDOWS64_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMSETUP_WERROR=$werror)

build_and_test() { # build_and_test BUILD_DIR CMAKE_ARGS...
    local build=$1
    shift
    cmake -S . -B "$build" "${common[@]}" "$@"
    cmake --build "$build" -j2
    ctest --test-dir "$build" --output-on-failure -j2
}

build_and_test build/test-qt6 -DCOMSETUP_QT_MAJOR=6
build_and_test build/test-qt5 -DCOMSETUP_QT_MAJOR=5
build_and_test build/test-sanitize -DCOMSETUP_BUILD_DIALOG=OFF -DCOMSETUP_SANITIZE=ON
CXX=clang++ build_and_test build/test-fuzz -DCOMSETUP_BUILD_DIALOG=OFF -DCOMSETUP_BUILD_TESTS=OFF -DCOMSETUP_FUZZ=ON

# Windows programs run under Wine in a private prefix, with one wineserver kept for all of them.
export WINEPREFIX
WINEPREFIX=$(mktemp -d)/wineprefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$(dirname "$WINEPREFIX")"' EXIT
wineserver -p 60
if wine --version >/dev/null 2>&1; then
    wineboot -i >/dev/null 2>&1
    build_and_test build/test-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCOMSETUP_BUILD_DIALOG=OFF
else
    # This kernel cannot start 32-bit programs, so neither can 32-bit Wine: every test of the same sources
    # runs built for 64-bit Windows under 64-bit Wine, and the 32-bit program users get is checked without
    # running it (its imports, manifest and version resource).
    echo "32-bit Wine cannot run here: the Windows tests run on a 64-bit build"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    build_and_test build/test-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCOMSETUP_BUILD_DIALOG=OFF
    cmake -S . -B build/test-win32 "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
        -DCOMSETUP_BUILD_DIALOG=OFF
    cmake --build build/test-win32 -j2 --target ComSetup
    ctest --test-dir build/test-win32 --output-on-failure -R 'imports_only_system_dlls|manifest_and_version|image_flags|rebuild_same_bytes'
fi
