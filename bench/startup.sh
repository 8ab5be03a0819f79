#!/usr/bin/env bash
# Median time from exec to the mapped window and to its first frame (its content drawn) under Xvfb without
# a window manager: ComSetup against three minimal Qt Widgets programs, an empty window, a window with one
# line of text in a child label, and a top-level QLabel with one line of text (fonts are loaded before the
# map by any window that lays out text). Target: the first frame at most 1.1 times either window with
# text's (an empty window's frame is one colour, never told from none: it is timed to the map only).
# ComSetup runs in the style Qt gives it here (Fusion without a desktop); COMSETUP_STYLE=NAME
# passes -style NAME. Then ComSetup beside a 2 MB settings file whose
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

style=()
[ -n "${COMSETUP_STYLE:-}" ] && style=(-style "$COMSETUP_STYLE")
# Warm the caches once for each, then take turns so that drift hits all alike.
"$timer" "$minimal" >/dev/null
for how in "" --frame; do
    "$timer" $how "$minimal" text >/dev/null
    "$timer" $how "$minimal" label >/dev/null
    "$timer" $how "$work/small/ComSetup" "${style[@]}" >/dev/null
done
for _ in $(seq "$runs"); do
    for how in map frame; do
        flag=()
        [ "$how" = frame ] && flag=(--frame)
        [ "$how" = map ] && "$timer" "$minimal" >>"$work/empty.map"
        "$timer" "${flag[@]}" "$minimal" text >>"$work/text.$how"
        "$timer" "${flag[@]}" "$minimal" label >>"$work/label.$how"
        "$timer" "${flag[@]}" "$work/small/ComSetup" "${style[@]}" >>"$work/comsetup.$how"
    done
done
empty=$(median <"$work/empty.map")
for how in map frame; do
    text=$(median <"$work/text.$how")
    label=$(median <"$work/label.$how")
    comsetup=$(median <"$work/comsetup.$how")
    [ "$how" = map ] && echo "start-up to the mapped window, median of $runs runs:"
    [ "$how" = frame ] && echo "start-up to the window's first frame, median of $runs runs:"
    [ "$how" = map ] && echo "  minimal Qt program, empty window               ${empty} ms"
    echo "  minimal Qt program, one line of text in a child ${text} ms"
    echo "  minimal Qt program, top-level QLabel           ${label} ms"
    echo "  ComSetup                                       ${comsetup} ms"
    echo "  ratio to the window with a child label $(ratio "$comsetup" "$text"), to the top-level QLabel" \
        "$(ratio "$comsetup" "$label")$([ "$how" = map ] && echo "; to the empty window $(ratio "$comsetup" "$empty")")"
done
echo "  (target: the first frame at most 1.10 times either window with text's)"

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
