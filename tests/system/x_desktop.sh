# Sourced by the tests that drive a program in X: a temporary folder "$work", a virtual X server with a
# window manager (Xvfb + Openbox) on DISPLAY, and `fail`, all gone when the script exits. A test adds
# the processes it starts to `pids`; "wineserver" there ends Wine's server for the current prefix.

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done

# Under the test command, in the folder whose Wine servers it ends afterwards.
work=$(mktemp -d ${COMSETUP_WINE_TESTS_DIR:+-p "$COMSETUP_WINE_TESTS_DIR"})
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        if [ "$pid" = wineserver ]; then
            bash "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-end.sh" "$WINEPREFIX"
        else
            kill "$pid" 2>/dev/null || true
        fi
    done
    for pid in "${pids[@]}"; do # gone before the next test starts
        [ "$pid" = wineserver ] || wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# find_window TITLE [SECONDS]: a visible window of that title (a regular expression), waited for up to
# SECONDS (two minutes: emulated, the 32-bit Wine takes many seconds to start a program). Asked again and
# again, since xdotool's own --sync gives up when a window goes away while it looks, as Wine's passing
# windows do.
find_window() {
    local found deadline=$((SECONDS + ${2:-120}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
# In X, not in the Wayland session a developer may be running the tests from.
unset WAYLAND_DISPLAY
openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
