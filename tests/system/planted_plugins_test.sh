#!/usr/bin/env bash
# The Qt program runs no code put into its folder: a copy of it, with a qt.conf (and qt6.conf) beside it
# that moves Qt's plugins to a planted folder holding a copy of the system's own xcb platform plugin, and
# a planted accessibility plugin keyed to the dialog's classes in accessible/ beside it (and in the
# planted folder). It starts in Xvfb with accessibility on: the dialog shows, nothing planted is mapped
# into the process, and the planted plugin never writes its marker.
# Usage: planted_plugins_test.sh PATH_TO_ComSetup PATH_TO_PLANTED_PLUGIN PATH_TO_BUILT_qt.conf
set -euo pipefail

program=$1
planted_plugin=$2
system_xcb="$(sed -n 's/^Plugins=//p' "$3")/platforms/libqxcb.so"
[ -f "$system_xcb" ] || { echo "FAIL: no $system_xcb" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done

source "$(dirname "$0")/x_desktop.sh"
unset QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PLANTED_MARKER="$work/marker"

app="$work/app"
planted="$work/planted"
mkdir -p "$app/accessible" "$planted/platforms" "$planted/accessible"
cp "$program" "$app/ComSetup"
cp "$planted_plugin" "$app/accessible/"
cp "$planted_plugin" "$planted/accessible/"
cp "$system_xcb" "$planted/platforms/"
for conf in qt.conf qt6.conf; do
    printf '[Paths]\nPlugins=%s\n' "$planted" >"$app/$conf"
done

(cd / && exec "$app/ComSetup") </dev/null >"$work/out.log" 2>&1 &
dialog_pid=$!
pids+=($dialog_pid)
window=$(find_window '^COM Setup for Quarven / V1\.0$') || fail "no dialog window: $(cat "$work/out.log")"
# What is loaded by the time the window shows, the platform plugin first, read while the program runs.
mapped=$(grep -F "$work/" "/proc/$dialog_pid/maps" | awk '{print $6}' | sort -u | grep -vxF "$app/ComSetup" || true)
[ -z "$mapped" ] || fail "planted files are mapped into the program: $mapped"
# Focus moves over the dialog's widgets, so that each is asked for its accessibility interface; then Alt+F4
# closes it. Once the program has ended, every plugin it ever loaded has run, and the marker says so.
wait_for_focus "$window" || fail "the dialog never got the focus: $(cat "$work/out.log")"
xdotool key --delay 80 Tab Tab Tab Tab alt+F4
wait_for_exit "$dialog_pid" || fail "the program did not end in two minutes after Alt+F4"
[ ! -e "$work/marker" ] || fail "the planted plugin ran: $(cat "$work/marker")"
wait "$dialog_pid" || fail "the program ended with status $?: $(cat "$work/out.log")"
echo "1 passed, 0 failed"
