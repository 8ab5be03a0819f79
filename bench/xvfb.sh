# Sourced by the benchmarks that show windows. start_xvfb DIR starts Xvfb without a window manager, leaves
# its process id in $xvfb (the caller ends it) and points X programs started from here at it, with DIR as
# their runtime folder.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$1/display")"
    export XDG_RUNTIME_DIR="$1" QT_QPA_PLATFORM=xcb # in X, not in a Wayland session it was started from
    unset WAYLAND_DISPLAY
}
