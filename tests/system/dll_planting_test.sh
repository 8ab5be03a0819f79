#!/usr/bin/env bash
# ComSetup.exe started from a folder where someone has put a uxtheme.dll of their own: the program must not
# load it. The planted DLL is ours and leaves a marker file beside itself when loaded. For the themed
# controls, uxtheme.dll is loaded by name as the dialog comes up, through the DLL search path, whose first
# folder is the program's own unless the program says otherwise. Wine prefers its own copy of a system DLL
# wherever it finds another; the override makes it load the first one on the search path, as Windows does.
# Usage: dll_planting_test.sh ComSetup.exe PLANTED.dll WINE
set -euo pipefail

program=$1 planted=$2
source "$(dirname "$0")/wine_desktop.sh" "$3"
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }

folder=$work/Quarven
mkdir "$folder"
cp "$program" "$folder/ComSetup.exe"
cp "$planted" "$folder/uxtheme.dll"

WINEDLLOVERRIDES="$WINEDLLOVERRIDES;uxtheme=n,b" "$wine" "$folder/ComSetup.exe" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
window=$(find_window '^COM Setup for Quarven / V1\.0$') || fail "no dialog window: $(cat "$work/program.log")"
# Closed and ended: whatever the program loaded in its whole run has left its marker by then.
wait_for_focus "$window" || fail "the dialog never got the focus: $(cat "$work/program.log")"
xdotool key alt+F4
wait_for_exit "$program_pid" || fail "the program did not end in two minutes after Alt+F4"
[ ! -e "$folder/uxtheme.dll.loaded" ] || fail "the uxtheme.dll planted beside the program was loaded"
wait "$program_pid" || fail "the program ended with status $?: $(cat "$work/program.log")"
echo "the planted uxtheme.dll was not loaded"
