#!/usr/bin/env bash
# Median time from exec to the mapped window under Xvfb without a window manager: ComSetup against three
# minimal Qt Widgets programs, an empty window, a window with one line of text in a child label, and a
# top-level QLabel with one line of text (fonts are loaded before the map by any window that lays out
# text). Target: at most 1.2 times either window with text. Then ComSetup beside a 2 MB settings file whose
# Devices section holds 2 keys and beside one of the same size whose Devices section holds 20,000 keys
# (target: at most 1.5 times apart).
# Usage: startup.sh COMSETUP MINIMAL_QT_PROGRAM MAP_TIMER [RUNS]
set -euo pipefail
comsetup=$1 minimal=$2 timer=$3 runs=${4:-15}

source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

# ComSetup starts as a user has it: beside a settings file.
mkdir "$work/small" "$work/two" "$work/many"
for dir in small two many; do cp "$comsetup" "$work/$dir/ComSetup"; done
printf '[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n' >"$work/small/Quarven.ini"

# About 2 MB: sections of a few keys around a Devices section of KEYS keys (Device1 and Device3 first).
settings_file() {
    awk -v keys="$1" 'BEGIN {
        size = 0; section = 0
        while (size < 1048576 - keys * 24) { line = sprintf("[Window%d]\r\nLeft=10\r\nTop=20\r\n\r\n", section++); printf "%s", line; size += length(line) }
        printf "[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n"; size += 39
        for (k = 5; k < keys + 3; k++) { line = sprintf("Device%d=COM%d\r\n", k, k); printf "%s", line; size += length(line) }
        while (size < 2097152) { line = sprintf("[Window%d]\r\nLeft=10\r\nTop=20\r\n\r\n", section++); printf "%s", line; size += length(line) }
    }'
}
settings_file 2 >"$work/two/Quarven.ini"
settings_file 20000 >"$work/many/Quarven.ini"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Warm the caches once for each, then take turns so that drift hits all alike.
"$timer" "$minimal" >/dev/null
"$timer" "$minimal" text >/dev/null
"$timer" "$minimal" label >/dev/null
"$timer" "$work/small/ComSetup" >/dev/null
for _ in $(seq "$runs"); do
    "$timer" "$minimal" >>"$work/empty.ms"
    "$timer" "$minimal" text >>"$work/text.ms"
    "$timer" "$minimal" label >>"$work/label.ms"
    "$timer" "$work/small/ComSetup" >>"$work/comsetup.ms"
done
empty=$(median <"$work/empty.ms")
text=$(median <"$work/text.ms")
label=$(median <"$work/label.ms")
comsetup=$(median <"$work/comsetup.ms")
echo "start-up to mapped window, median of $runs runs:"
echo "  minimal Qt program, empty window               ${empty} ms"
echo "  minimal Qt program, one line of text in a child ${text} ms"
echo "  minimal Qt program, top-level QLabel           ${label} ms"
echo "  ComSetup                                       ${comsetup} ms"
echo "  ratio to the window with a child label $(ratio "$comsetup" "$text"), to the top-level QLabel" \
    "$(ratio "$comsetup" "$label") (target: at most 1.20 each); to the empty window $(ratio "$comsetup" "$empty")"

"$timer" "$work/two/ComSetup" >/dev/null
"$timer" "$work/many/ComSetup" >/dev/null
for _ in $(seq "$runs"); do
    "$timer" "$work/two/ComSetup" >>"$work/two.ms"
    "$timer" "$work/many/ComSetup" >>"$work/many.ms"
done
two=$(median <"$work/two.ms")
many=$(median <"$work/many.ms")
echo "ComSetup beside a 2 MB settings file, median of $runs runs:"
echo "  Devices with 2 keys                            ${two} ms"
echo "  Devices with 20,000 keys                       ${many} ms"
echo "  ratio $(ratio "$many" "$two") (target: at most 1.50)"
