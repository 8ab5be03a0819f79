# Sourced by the Windows program's tests: skips the test where the Wine loader does not start at all (no
# 32-bit Wine, or cmake/wine32-emulated.sh without its namespace or emulator: the reason is printed), says
# which program runs, built for which Windows, under which Wine, and gives make_wine_prefix.
# Usage: source wine_loader.sh WINE [PROGRAM.exe]

# Wine 10's wineserver aborts wherever TMPDIR is set ("free(): invalid pointer").
unset TMPDIR
if ! wine_version=$("$1" --version 2>&1); then
    echo "$1 does not start Wine here: ${wine_version:-no reason given}: skipped"
    exit 77
fi
# make_wine_prefix DIR: a private prefix in DIR, with a wineserver that stays between the runs: a copy of
# the prefix booted once for all the tests (COMSETUP_BOOTED_WINEPREFIX, from CTest: emulated, booting one
# takes over a minute), else booted here; either way without the Mono and Gecko installers' prompts.
make_wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ -d "${COMSETUP_BOOTED_WINEPREFIX:-}" ]; then
        cp -a "$COMSETUP_BOOTED_WINEPREFIX" "$WINEPREFIX"
        wineserver -p 60
    else
        mkdir "$WINEPREFIX"
        wineserver -p 60
        "$wine_loader" wineboot -i >"$WINEPREFIX.wineboot.log" 2>&1
    fi
}

wine_loader=$1
[ -n "${2:-}" ] || return 0
# The machine field of the PE header, whose offset is at 0x3c.
pe_header=$(od -An -t u4 -j 60 -N 4 "$2" | tr -d ' ')
case $(od -An -t x2 -j $((pe_header + 4)) -N 2 "$2" | tr -d ' ') in
    014c) windows="32-bit Windows" ;;
    8664) windows="64-bit Windows" ;;
    *) windows="an unknown machine" ;;
esac
echo "Running $2, built for $windows, under $1 ($wine_version)"
