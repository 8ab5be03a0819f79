#!/usr/bin/env bash
# The real ComSetup in a Wayland session with no X server: a headless compositor (sway's headless
# backend, with XWayland off) and a virtual keyboard (wtype). The dialog must appear as a native
# xdg-shell window with the focus, and Return (OK has the focus) must save the boxes as the file set them.
# sway refuses to run as root, so when started by root the compositor and the program run as "nobody".
# With "gnome", the session is GNOME's with Xwayland (sway standing in for GNOME's compositor, which has no
# headless way to send keys): the dialog must come through Xwayland, with its title whole.
# Usage: dialog_wayland_test.sh PATH_TO_ComSetup [gnome]
set -euo pipefail

program=$1
session=${2:-native}
tools=(sway swaymsg wtype setpriv)
[ "$session" = gnome ] && tools+=(Xwayland)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true # gone before the next test starts
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/sway.log" ] && tail -n 5 "$work/sway.log" >&2
    exit 1
}

# The logs stay root's; only the session's runtime folder and the program's folder are the user's.
export XDG_RUNTIME_DIR="$work/runtime" XDG_SESSION_TYPE=wayland
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -m 700 "$XDG_RUNTIME_DIR"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$XDG_RUNTIME_DIR"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$XDG_RUNTIME_DIR")
fi
shell=xdg_shell
if [ "$session" = gnome ]; then
    # sway tells the programs it starts its own Xwayland's display: another session's X server may have
    # started a moment ago, so a new socket in /tmp/.X11-unix is not necessarily ours.
    printf 'xwayland force\nexec echo $DISPLAY >%s/display\n' "$XDG_RUNTIME_DIR" >"$work/sway.conf"
    shell=xwayland
    export XDG_CURRENT_DESKTOP=GNOME
else
    printf 'xwayland disable\n' >"$work/sway.conf"
fi
"${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    socket=$(find "$XDG_RUNTIME_DIR" -name 'wayland-*' -type s | head -n 1)
    ipc=$(find "$XDG_RUNTIME_DIR" -name 'sway-ipc.*' -type s | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.1
done
[ -n "$socket" ] && [ -n "$ipc" ] || fail "the compositor did not start"
export WAYLAND_DISPLAY=${socket##*/} SWAYSOCK=$ipc
if [ "$session" = gnome ]; then
    for _ in $(seq 300); do
        display=$(cat "$XDG_RUNTIME_DIR/display" 2>/dev/null) || true
        [ -n "$display" ] && break
        sleep 0.1
    done
    [ -n "$display" ] || fail "Xwayland did not start"
    export DISPLAY=$display
fi
# The seat has no keyboard but while a virtual one is there: one is kept from before the program starts
# until the test ends (over half an hour, the longest sleep wtype takes, far past the test's bound), so that
# the program has its keyboard when the keys come, not a moment after.
wtype -s 2000000 &
pids+=($!)

echo "A window through $shell with the focus on OK; Return saves the boxes as the file set them"
dir="$work/save"
mkdir "$dir"
cp "$program" "$dir/ComSetup"
printf '[Main]\na=1\n[devices]\ndevice3=com3\n' >"$dir/Quarven.ini"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$dir"
(cd / && exec "${as_user[@]}" "$dir/ComSetup") </dev/null >"$work/program.log" 2>&1 &
dialog_pid=$!
pids+=($dialog_pid)

# The focused window, by its whole title, come through xdg-shell (a native Wayland client) or, in GNOME's
# session, through Xwayland.
dialog="[con_id=__focused__ title=\"^COM Setup for Quarven / V1\.0\$\" shell=\"$shell\"]"
for _ in $(seq 300); do
    swaymsg "$dialog nop" >/dev/null 2>&1 && break
    sleep 0.1
done
swaymsg "$dialog nop" >/dev/null 2>&1 || fail "no dialog window through $shell with the focus: $(cat "$work/program.log")"

# The compositor gives the keyboard's focus to the window before it reports it focused, and a client reads
# its events in order: the one Return reaches OK. Then the program must end, not just close its window.
wtype -k Return
for _ in $(seq 300); do
    kill -0 "$dialog_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$dialog_pid" 2>/dev/null; then
    swaymsg "[title=\"^COM Setup for Quarven / V1\\.0$\"] nop" >/dev/null 2>&1 && fail "Return did not close the dialog"
    fail "the dialog's window closed, but the program did not end"
fi
wait "$dialog_pid" || fail "exit status $?: $(cat "$work/program.log")"
printf '[Main]\na=1\n[Devices]\nDevice3=COM3\n' >"$work/expected"
cmp -s "$dir/Quarven.ini" "$work/expected" || fail "the file holds $(od -c "$dir/Quarven.ini" | head -n 5)"
echo "1 passed, 0 failed"
