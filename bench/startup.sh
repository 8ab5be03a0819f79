#!/usr/bin/env bash
# Median time from exec to the mapped window under Xvfb without a window manager: ComSetup against two
# minimal Qt Widgets programs, an empty window and a window with one line of text (fonts are loaded
# before the map by any window that lays out text). Target: at most 1.2 times the minimal program.
# Usage: startup.sh COMSETUP MINIMAL_QT_PROGRAM MAP_TIMER [RUNS]
set -euo pipefail
comsetup=$1 minimal=$2 timer=$3 runs=${4:-15}

work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work"

# ComSetup starts as a user has it: beside a settings file.
cp "$comsetup" "$work/ComSetup"
printf '[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n' >"$work/Quarven.ini"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Warm the caches once for each, then take turns so that drift hits all three alike.
"$timer" "$minimal" >/dev/null
"$timer" "$minimal" text >/dev/null
"$timer" "$work/ComSetup" >/dev/null
for _ in $(seq "$runs"); do
    "$timer" "$minimal" >>"$work/empty.ms"
    "$timer" "$minimal" text >>"$work/text.ms"
    "$timer" "$work/ComSetup" >>"$work/comsetup.ms"
done
empty=$(median <"$work/empty.ms")
text=$(median <"$work/text.ms")
comsetup=$(median <"$work/comsetup.ms")
echo "start-up to mapped window, median of $runs runs:"
echo "  minimal Qt program, empty window       ${empty} ms"
echo "  minimal Qt program, one line of text   ${text} ms"
echo "  ComSetup                               ${comsetup} ms"
echo "  ratio to the window with text $(ratio "$comsetup" "$text") (target: at most 1.20);" \
    "to the empty window $(ratio "$comsetup" "$empty")"
