#!/usr/bin/env bash
# Median time from exec to the mapped window under Xvfb without a window manager: ComSetup against three
# minimal Qt Widgets programs, an empty window, a window with one line of text in a child label, and a
# top-level QLabel with one line of text (fonts are loaded before the map by any window that lays out
# text). Target: at most 1.2 times either window with text. Then ComSetup beside a 2 MB settings file whose
# Devices section holds 2 keys and beside one of the same size whose Devices section holds 20,000 keys
# (target: at most 1.5 times apart).
# Usage: startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1 runs=${2:-15}
comsetup=$build/dialog/ComSetup minimal=$build/bench/minimal_qt_program timer=$build/bench/map_timer
writer=$build/bench/write_settings_file

source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

# ComSetup starts as a user has it: beside a settings file.
mkdir "$work/small" "$work/two" "$work/many"
for dir in small two many; do cp "$comsetup" "$work/$dir/ComSetup"; done
printf '[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n' >"$work/small/Quarven.ini"

# 2 MB, generated as the other benchmarks' files are, with 2 and with 20,000 keys in Devices.
"$writer" "$work/two/Quarven.ini" 2097152 2
"$writer" "$work/many/Quarven.ini" 2097152 20000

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
