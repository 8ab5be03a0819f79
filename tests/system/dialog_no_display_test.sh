#!/usr/bin/env bash
# The real ComSetup where it cannot show a window: with no display named, and with an X or a Wayland
# display named that nothing serves (also in a GNOME session, where it asks for X). Each time it prints one line saying so
# and exits with 1, rather than Qt aborting.
# Usage: dialog_no_display_test.sh PATH_TO_ComSetup
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

# A display number no X server listens on.
unserved=90
while [ -e "/tmp/.X11-unix/X$unserved" ] || [ -e "/tmp/.X$unserved-lock" ]; do unserved=$((unserved + 1)); done

# check NAME EXPECTED_LINE_PATTERN ENVIRONMENT...
check() {
    local name=$1 pattern=$2 status=0
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR="$work" "$@" \
        "$program" </dev/null >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qx -- "$pattern" "$work/err"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name: exit status $status, printed: $(cat "$work/out" "$work/err")" >&2
        failed=$((failed + 1))
    fi
}

check "no display" "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
check "an X display no server serves" "no display: .*:$unserved.*" DISPLAY=":$unserved"
check "a Wayland display no compositor serves" "no display: .\+" WAYLAND_DISPLAY=wayland-unserved
check "GNOME, an X display no server serves" "no display: .*:$unserved.*" DISPLAY=":$unserved" \
    WAYLAND_DISPLAY=wayland-unserved XDG_CURRENT_DESKTOP=GNOME
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
