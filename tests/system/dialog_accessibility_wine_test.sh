#!/usr/bin/env bash
# The real ComSetup.exe under Wine in Xvfb, read by a probe program through the system's accessibility
# services (oleacc), as a screen reader does: the window's and OK's description, the memo's name. The probe
# exits with 77 (skipped) where the services keep no annotations; Wine 8 does not implement them.
# Usage: dialog_accessibility_wine_test.sh ComSetup.exe dialog_accessibility_probe.exe WINE
set -euo pipefail

program=$1 probe=$2
source "$(dirname "$0")/wine_desktop.sh" "$3"

mkdir "$work/program"
cp "$program" "$work/program/ComSetup.exe"
status=0
"$wine" "$probe" "Z:$work/program/ComSetup.exe" </dev/null >"$work/probe.log" 2>&1 || status=$?
tr -d '\r' <"$work/probe.log"
exit "$status"
