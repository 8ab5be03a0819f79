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

# wait_for_focus WINDOW: activates WINDOW until it has the input focus, for up to two minutes, as
# find_window. A window manager may decline to activate a window (so Openbox once did on a loaded machine):
# after twenty tries the input focus is set directly.
wait_for_focus() {
    local tries=0 deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        xdotool windowactivate "$1" 2>/dev/null || true
        tries=$((tries + 1))
        [ "$tries" -gt 20 ] && { xdotool windowfocus "$1" 2>/dev/null || true; }
        sleep 0.1
    done
    return 1
}

# wait_for_exit PID: waits up to two minutes for the process to end; returns 1 where it still runs.
wait_for_exit() {
    local deadline=$((SECONDS + 120))
    while kill -0 "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# wait_for_start PID WHAT LOG COMMAND...: waits until COMMAND succeeds, the sign that the server PID is
# ready; fails, naming WHAT and showing its LOG, where the server ends first or two minutes pass.
wait_for_start() {
    local pid=$1 what=$2 log=$3 deadline=$((SECONDS + 120))
    shift 3
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "$what ended as it started: $(cat "$log")"
        [ "$SECONDS" -lt "$deadline" ] || fail "$what did not start in two minutes: $(cat "$log")"
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for_start $! Xvfb "$work/xvfb.log" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
# In X, not in the Wayland session a developer may be running the tests from.
unset WAYLAND_DISPLAY
openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
# Without a window manager the tests' activation and Alt+F4 would not do what they do on a desktop. Before
# one runs, xprop says "no such atom on any window" (or "not found"); then it names the manager's window.
window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; }
wait_for_start $! Openbox "$work/openbox.log" window_manager_runs
