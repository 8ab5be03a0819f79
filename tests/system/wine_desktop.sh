# Sourced by the Windows program's tests: the X desktop of x_desktop.sh and a private Wine prefix with one
# wineserver for all the runs, all gone when the script exits.
# Usage: source wine_desktop.sh WINE [PROGRAM.exe]   (the loader: wine, wine64 or cmake/wine32-emulated.sh;
# the program it is there for); then "$wine" runs Windows programs, and "$reg_wine" Wine's reg tool.

wine=$1
for tool in wineserver "$wine"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/wine_loader.sh" "$wine" "${2:-}"

source "$(dirname "${BASH_SOURCE[0]}")/x_desktop.sh"
pids+=(wineserver)

make_wine_prefix "$work/wineprefix"
# 64-bit where that Wine is installed: in the 64-bit prefix it runs natively where the 32-bit loader is
# emulated (a start in well under a second rather than many), and sets the same keys.
reg_wine=$wine
[ -x /usr/lib/wine/wine64 ] && reg_wine=/usr/lib/wine/wine64

# end_wineserver: ends the prefix's Wine server and waits until it has gone, so that the registry is on disk
# and the next program starts a new session. Ending takes a moment, emulated rather more: five minutes
# catch only a server that never ends.
end_wineserver() {
    wineserver -k 2>/dev/null || true
    timeout 300 wineserver -w || fail "Wine's server for $WINEPREFIX had not ended five minutes after wineserver -k"
}
