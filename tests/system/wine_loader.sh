# Sourced by the Windows program's tests: skips the test where the Wine loader does not start at all (no
# 32-bit Wine, or cmake/wine32-emulated.sh without its namespace or emulator: the reason is printed), and
# says which program runs, built for which Windows, under which Wine.
# Usage: source wine_loader.sh WINE PROGRAM.exe

if ! wine_version=$("$1" --version 2>&1); then
    echo "$1 does not start Wine here: ${wine_version:-no reason given}: skipped"
    exit 77
fi
# The machine field of the PE header, whose offset is at 0x3c.
pe_header=$(od -An -t u4 -j 60 -N 4 "$2" | tr -d ' ')
case $(od -An -t x2 -j $((pe_header + 4)) -N 2 "$2" | tr -d ' ') in
    014c) windows="32-bit Windows" ;;
    8664) windows="64-bit Windows" ;;
    *) windows="an unknown machine" ;;
esac
echo "Running $2, built for $windows, under $1 ($wine_version)"
