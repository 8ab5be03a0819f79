#!/usr/bin/env bash
# The real ComSetup as a screen reader meets it: in Xvfb, on a private session bus with the accessibility
# bus (at-spi2-core), read through AT-SPI (pyatspi). The window and OK, where the focus starts, must carry
# the warning as their description, and the memo a name.
# Usage: dialog_accessibility_test.sh PATH_TO_ComSetup
set -euo pipefail

program=$1
for tool in Xvfb openbox xprop xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "pyatspi is not installed: skipped (scripts/test.sh installs it)"; exit 77; }

# Everything below runs on a session bus of its own, gone with it.
if [ -z "${COMSETUP_OWN_SESSION_BUS:-}" ]; then
    COMSETUP_OWN_SESSION_BUS=1 exec timeout 480 dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "$0")/x_desktop.sh"
export QT_QPA_PLATFORM=xcb
# Qt speaks AT-SPI only where the desktop says a screen reader runs; here none says so.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

cp "$program" "$work/ComSetup"
(cd / && exec "$work/ComSetup") </dev/null >"$work/out.log" 2>&1 &
pids+=($!)
# The bounds only catch a program that never gets there: on a loaded machine Qt's first calls to a
# starting accessibility bus can each wait many seconds.
window=$(find_window '^COM Setup for Quarven / V1\.0$') || fail "no dialog window"
# The focus, as a user's click or the desktop gives it.
wait_for_focus "$window" || fail "the dialog never got the focus: $(cat "$work/out.log")"

# What a screen reader reads: the application's window and each object in it that has a name or a
# description, with its role and whether it has the focus; read once OK has it (or after a minute).
# Roles by their meaning: libatspi names a button's role "push button" in at-spi2-core 2.46, "button" in 2.56.
/usr/bin/python3 - >"$work/seen" 2>"$work/reader.log" <<'PYTHON' || fail "no window read through AT-SPI: $(tail -n 3 "$work/reader.log")"
import time
import pyatspi

def window():
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "ComSetup" and app.childCount > 0:
                return app[0]
        time.sleep(0.1)
    raise SystemExit("ComSetup never appeared on the accessibility bus")

def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)

def role(node):
    roles = {pyatspi.ROLE_PUSH_BUTTON: "button", pyatspi.ROLE_TEXT: "text"}
    return roles.get(node.getRole(), node.getRoleName())

top = window()
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    if any(node.getState().contains(pyatspi.STATE_FOCUSED) for node in walk(top)):
        break
    time.sleep(0.1)
for node in walk(top):
    if node.name or node.description:
        focused = node.getState().contains(pyatspi.STATE_FOCUSED)
        print(f"{role(node)}|{node.name}|{node.description}|{'focused' if focused else ''}")
PYTHON

warning="Warning: All selected COM ports will be allocated by Quarven on program start!"
expect() { # expect WHAT LINE: a line of the reader's output that matches LINE (a regular expression)
    grep -qx "$2" "$work/seen" || fail "AT-SPI shows no $1; it shows:"$'\n'"$(cat "$work/seen")"
}
expect "window described by the warning" "[a-z ]*|COM Setup for Quarven / V1\.0|$warning|"
expect "focused OK described by the warning" "button|OK|$warning|focused"
expect "memo named Warning" "text|Warning||"
expect "Cancel without a description" "button|Cancel||"
echo "1 passed, 0 failed"
