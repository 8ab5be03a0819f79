#!/usr/bin/env bash
# The real ComSetup.exe under Wine in Xvfb at 96, 120, 144 and 192 dpi (Wine's LogPixels): a probe program
# checks from outside every control's place and size, the warning's three lines and the Tab order.
# Usage: dialog_layout_test.sh ComSetup.exe dialog_layout_probe.exe WINE
set -euo pipefail

program=$1 probe=$2 wine=$3
for tool in Xvfb openbox xprop wineserver "$wine"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
wineserver -p 60
"$wine" wineboot -i >"$work/wineboot.log" 2>&1

mkdir "$work/program"
cp "$program" "$work/program/ComSetup.exe"
passed=0 failed=0
for dpi in 96 120 144 192; do
    # Wine takes the DPI from the user's desktop settings, as Windows does from the display settings.
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    if "$wine" "$probe" "Z:$work/program/ComSetup.exe" "$dpi" </dev/null >"$work/probe.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    tr -d '\r' <"$work/probe.log"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
