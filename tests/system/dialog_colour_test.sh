#!/usr/bin/env bash
# The real ComSetup.exe under Wine in Xvfb, read off the screen by a probe program: the port names, the
# group's caption and the warning must each read at 4.5:1 or more against their panel, under the prefix's
# own colours (Wine's light theme) and under dark system colours with the theme off, as High Contrast
# draws.
# Usage: dialog_colour_test.sh ComSetup.exe dialog_colour_probe.exe WINE
set -euo pipefail

program=$1 probe=$2
source "$(dirname "$0")/wine_desktop.sh" "$3" "$program"

mkdir "$work/program"
cp "$program" "$work/program/ComSetup.exe"
probe_run() {
    echo "== $1"
    "$wine" "$probe" "Z:$work/program/ComSetup.exe" </dev/null >"$work/probe.log" 2>&1 && status=0 || status=$?
    tr -d '\r' <"$work/probe.log"
    return $status
}
failed=0
probe_run "the prefix's own colours" || failed=1
# A theme, once loaded, keeps its colours in Wine's volatile registry for as long as the wineserver runs.
end_wineserver

"$reg_wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /t REG_SZ /d 0 /f >/dev/null 2>&1
"$reg_wine" reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v DllName /f >/dev/null 2>&1 || true
for colour in "ButtonFace 32 32 32" "ButtonText 255 255 255" "GrayText 128 128 128" "Window 0 0 0" \
    "WindowText 255 255 255" "ButtonShadow 96 96 96" "ButtonHilight 64 64 64" "ButtonLight 48 48 48" \
    "ButtonDkShadow 16 16 16"; do
    read -r name rgb <<<"$colour"
    "$reg_wine" reg add 'HKCU\Control Panel\Colors' /v "$name" /t REG_SZ /d "$rgb" /f >/dev/null 2>&1
done
probe_run "dark system colours, no theme" || failed=1
[ "$failed" -eq 0 ]
