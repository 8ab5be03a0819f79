#!/usr/bin/env bash
# Builds everything and runs every test (docs/testing.md): with Qt 6, and the dialog's again with Qt 5, the
# programs driven in a virtual X server and in a headless Wayland compositor; the settings core once more
# under AddressSanitizer and UndefinedBehaviorSanitizer; the INI editor's fuzzer for a minute; and the
# native Windows program, cross-built for 32-bit Windows, with the core's tests, under Wine.
# Installs what is missing; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_i386_architecture
# wine64 too, where 32-bit programs run as well: Debian's wineserver is the 64-bit one when it is there.
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINDOWS64_PACKAGES[@]}"
ensure_packages_if_released "${OPTIONAL_TEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMSETUP_WERROR=$werror)

build_and_test() { # build_and_test BUILD_DIR CMAKE_ARGS...
    local build=$1 start=$SECONDS
    shift
    cmake -S . -B "$build" "${common[@]}" "$@"
    cmake --build "$build" -j2
    ctest --test-dir "$build" --output-on-failure -j2
    echo "$build: built and tested in $((SECONDS - start)) s"
}

build_and_test build/test-qt6 -DCOMSETUP_QT_MAJOR=6
# The dialog and its tests again with Qt 5; the core uses no Qt, and its tests and the benchmarks were built
# and run with Qt 6.
build_and_test build/test-qt5 -DCOMSETUP_QT_MAJOR=5 -DCOMSETUP_BUILD_CORE_TESTS=OFF \
    -DCOMSETUP_BUILD_BENCH=OFF
build_and_test build/test-sanitize -DCOMSETUP_BUILD_QT_PROGRAM=OFF -DCOMSETUP_SANITIZE=ON

# The fuzz minute runs beside the Windows build and tests, which spend much of their time waiting for Wine;
# its output comes at the end.
CXX=clang++ cmake -S . -B build/test-fuzz "${common[@]}" -DCOMSETUP_BUILD_QT_PROGRAM=OFF -DCOMSETUP_BUILD_TESTS=OFF \
    -DCOMSETUP_FUZZ=ON
cmake --build build/test-fuzz -j2
# In a process group of its own, so that a failure of the Windows stage ends the fuzzer too, not only ctest.
setsid ctest --test-dir build/test-fuzz --output-on-failure >build/test-fuzz/ctest.log 2>&1 &
fuzz_pid=$!

# Windows programs run under Wine in a private prefix, with one wineserver kept for all of them. The system
# tests make their own prefixes (and wineservers) in temporary folders under the same folder
# (COMSETUP_WINE_TESTS_DIR), so that whatever a stopped test leaves is ended here too. Not through TMPDIR:
# Wine 10's wineserver aborts wherever TMPDIR is set ("free(): invalid pointer").
wine_tmp=$(mktemp -d)
unset TMPDIR
export WINEPREFIX=$wine_tmp/wineprefix COMSETUP_WINE_TESTS_DIR=$wine_tmp
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
end_wine() {
    bash cmake/wine-end.sh "$wine_tmp"/wineprefix "$wine_tmp"/*/wineprefix
    rm -rf "$wine_tmp"
}
# A Windows stage that fails ends the fuzz minute, and still shows what it had found.
fuzz_shown=no
end_fuzz() {
    [ "$fuzz_shown" = yes ] && return 0
    kill -- -"$fuzz_pid" 2>/dev/null || true
    wait "$fuzz_pid" 2>/dev/null || true
    cat build/test-fuzz/ctest.log
}
trap 'end_fuzz; end_wine' EXIT
wineserver -p 60
win32=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCOMSETUP_BUILD_QT_PROGRAM=OFF)
if wine --version >/dev/null 2>&1; then
    wineboot -i >/dev/null 2>&1
    build_and_test build/test-win32 "${win32[@]}" -DCOMSETUP_WINE=wine
else
    # This kernel cannot start 32-bit programs, so neither can 32-bit Wine directly: the core's tests run
    # built for 64-bit Windows under 64-bit Wine (emulated, settings_tests hangs in its first test). Every
    # test still compiles for 32-bit Windows, and the 32-bit program users get runs its system tests under
    # the 32-bit Wine, emulated by qemu in a private namespace (cmake/wine32-emulated.sh); they skip, saying
    # why, where that cannot start.
    echo "32-bit Wine cannot run here directly: the core's tests run on a 64-bit build, the 32-bit" \
        "ComSetup.exe's system tests under qemu"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    build_and_test build/test-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCOMSETUP_BUILD_QT_PROGRAM=OFF
    cmake -S . -B build/test-win32 "${common[@]}" "${win32[@]}" -DCOMSETUP_WINE="$PWD/cmake/wine32-emulated.sh"
    cmake --build build/test-win32 -j2
    ctest --test-dir build/test-win32 --output-on-failure -R '^win32_'
fi

fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
cat build/test-fuzz/ctest.log
fuzz_shown=yes
exit "$fuzz_status"
