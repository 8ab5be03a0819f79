#!/usr/bin/env bash
# The real ComSetup.exe under Wine in Xvfb at 96, 120, 144 and 192 dpi (Wine's LogPixels): a probe program
# checks from outside every control's place and size, the warning's three lines and the Tab order; and, as
# when the dialog moves to a screen of another DPI, from 96 to 144 and back and from 192 to 96: the controls
# at the new DPI and nothing of the old layout left on the screen.
# Usage: dialog_layout_test.sh ComSetup.exe dialog_layout_probe.exe WINE
set -euo pipefail

program=$1 probe=$2
source "$(dirname "$0")/wine_desktop.sh" "$3" "$program"

mkdir "$work/program"
cp "$program" "$work/program/ComSetup.exe"
passed=0 failed=0
for run in 96:144,96 120 144 192:96; do
    dpi=${run%%:*} changes=()
    [ "$run" = "$dpi" ] || IFS=, read -ra changes <<<"${run#*:}"
    # Wine takes the DPI from the user's desktop settings, as Windows does from the display settings; Wine 10
    # once, as its session starts: the session ends after the change, so that the probe starts a new one.
    "$reg_wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    end_wineserver
    wineserver -p 60
    if "$wine" "$probe" "Z:$work/program/ComSetup.exe" "$dpi" "${changes[@]}" </dev/null >"$work/probe.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    tr -d '\r' <"$work/probe.log"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
