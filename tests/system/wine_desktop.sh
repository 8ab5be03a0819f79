# Sourced by the Windows program's tests: a virtual X server with a window manager (Xvfb + Openbox) and a
# private Wine prefix with one wineserver for all the runs, all gone when the script exits.
# Usage: source wine_desktop.sh WINE [PROGRAM.exe]   (the loader: wine, wine64 or cmake/wine32-emulated.sh;
# the program it is there for); then "$wine" runs Windows programs.

wine=$1
for tool in Xvfb openbox xprop wineserver "$wine"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/wine_loader.sh" "$wine" "${2:-}"

work=$(mktemp -d)
pids=()
cleanup() {
    wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true # gone before the next test starts
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

make_wine_prefix "$work/wineprefix"
