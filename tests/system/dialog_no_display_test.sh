#!/usr/bin/env bash
# The real ComSetup where it cannot show a window: with no display named, and with an X or a Wayland
# display named that nothing serves (also in a GNOME session, where it asks for X, then Wayland), and with a
# platform asked for in QT_QPA_PLATFORM or on the command line. Each time it prints one line giving each
# platform's reason and exits with 1, rather than Qt aborting. Where a platform fails before another
# starts, what Qt said is printed afterwards as Qt prints it.
# Usage: dialog_no_display_test.sh PATH_TO_ComSetup
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

# A display number no X server listens on.
unserved=90
while [ -e "/tmp/.X11-unix/X$unserved" ] || [ -e "/tmp/.X$unserved-lock" ]; do unserved=$((unserved + 1)); done

# A command, not a function: started in the background, $! is then the program itself, not a subshell.
clean_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR="$work")

# check NAME EXPECTED_LINE_PATTERN [VARIABLE=VALUE...] [-- ARGUMENTS...]
check() {
    local name=$1 pattern=$2 status=0 variables=()
    shift 2
    while [ $# -gt 0 ] && [ "$1" != -- ]; do variables+=("$1") && shift; done
    [ $# -gt 0 ] && shift
    "${clean_env[@]}" "${variables[@]}" "$program" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qx -- "$pattern" "$work/err"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name: exit status $status, printed: $(cat "$work/out" "$work/err")" >&2
        failed=$((failed + 1))
    fi
}

unserved_wayland="wayland: Failed to create wl_display.*"
check "no display" "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
check "an X display no server serves" "no display: .*:$unserved.*" DISPLAY=":$unserved"
check "a Wayland display no compositor serves" "no display: .\+" WAYLAND_DISPLAY=wayland-unserved
# Qt 6.5 and later add a line of advice on xcb's libraries to its reason: the patterns let it through.
check "GNOME, an X and a Wayland display nothing serves" "no display: xcb: .*:$unserved\(;.*\)\?; $unserved_wayland" \
    DISPLAY=":$unserved" WAYLAND_DISPLAY=wayland-unserved XDG_CURRENT_DESKTOP=GNOME
check "Wayland asked for, no compositor" "no display: $unserved_wayland" QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=wayland-unserved
check "Wayland, then X, asked for" "no display: wayland: .*wl_display.*; xcb: .*:$unserved\(;.*\)\?" \
    QT_QPA_PLATFORM="wayland;xcb" DISPLAY=":$unserved" WAYLAND_DISPLAY=wayland-unserved
check "-platform wayland, no display named" "no display: $unserved_wayland" -- -platform wayland
check "GNOME, --platform wayland" "no display: $unserved_wayland" DISPLAY=":$unserved" \
    XDG_CURRENT_DESKTOP=GNOME -- --platform wayland

# Wayland fails, the offscreen platform starts: the two lines Qt printed while Wayland failed come out once
# the program runs, as Qt prints them (what it prints later does not matter here).
expected=$(printf '%s\n' "Failed to create wl_display (No such file or directory)" \
    'qt.qpa.plugin: Could not load the Qt platform plugin "wayland" in "" even though it was found.')
: >"$work/err"
"${clean_env[@]}" WAYLAND_DISPLAY=wayland-unserved QT_QPA_PLATFORM="wayland;offscreen" "$program" </dev/null \
    >"$work/out" 2>"$work/err" &
running=$!
for _ in $(seq 600); do
    [ "$(wc -l <"$work/err")" -ge 2 ] && break
    kill -0 "$running" 2>/dev/null || break
    sleep 0.1
done
kill "$running" 2>/dev/null || true
wait "$running" 2>/dev/null || true
if [ "$(head -n 2 "$work/err")" = "$expected" ]; then
    passed=$((passed + 1))
else
    echo "FAIL: Wayland before offscreen: printed: $(cat "$work/out" "$work/err")" >&2
    failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
