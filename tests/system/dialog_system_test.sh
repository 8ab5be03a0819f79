#!/usr/bin/env bash
# The real ComSetup in a real X server with a window manager (Xvfb + Openbox), driven from outside with
# the keyboard: save with Tab, Space and Return; Return on a check box and Escape leave the dialog open,
# Alt+F4 writes nothing; a read-only file shows the error box and the dialog stays; the Qt program saves in
# a folder whose name is not UTF-8, and at 144 and 192 dpi (Xft.dpi) shows the 96-dpi layout scaled by
# dpi/96, also with Qt's scaling switched off.
# Usage: dialog_system_test.sh PATH_TO_ComSetup          the Qt program
#        dialog_system_test.sh PATH_TO_ComSetup.exe WINE the Win32 program, under Wine (wine, wine64 or
#                                                        cmake/wine32-emulated.sh)
set -euo pipefail

program=$1
runner=${2:-}
tools=(Xvfb openbox xdotool xprop xwininfo xrdb setpriv $runner)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped (scripts/test.sh installs it)"; exit 77; }
done
[ -n "$runner" ] && source "$(dirname "$0")/wine_loader.sh" "$runner" "$program"

title='^COM Setup for Quarven / V1\.0$'
source "$(dirname "$0")/x_desktop.sh"
chmod 755 "$work"
export QT_QPA_PLATFORM=xcb

if [ -n "$runner" ]; then
    pids+=("wineserver")
    make_wine_prefix "$work/wineprefix"
    name=ComSetup.exe
else
    name=ComSetup
fi

# start_dialog DIR [as-nobody]: runs a copy of the program in DIR and waits until its window has the focus.
start_dialog() {
    local dir=$1
    cp "$program" "$dir/$name"
    if [ "${2:-}" = as-nobody ] && [ "$(id -u)" -eq 0 ] && [ -z "$runner" ]; then
        # Root writes read-only files on POSIX; the refusal a user sees needs an ordinary user. (Windows
        # refuses by the read-only attribute, whoever asks.)
        (cd / && exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp "$dir/$name") \
            </dev/null >"$dir/out.log" 2>&1 &
    else
        (cd / && exec $runner "$dir/$name") </dev/null >"$dir/out.log" 2>&1 &
    fi
    dialog_pid=$!
    pids+=($dialog_pid)
    window=$(find_window "$title") || fail "no dialog window"
    expect_focus "$window"
}

expect_focus() {
    wait_for_focus "$1" ||
        fail "window $1 never got the focus (it has $(xdotool getwindowfocus 2>&1); windows of that title:" \
            "$(xdotool search --name "$title" 2>&1 | tr '\n' ' '); the program said: $(cat "$work"/*/out.log 2>&1))"
}

keys() { xdotool key --delay 80 "$@"; }

# expect_exit: the dialog's process ends, with status 0.
expect_exit() {
    wait_for_exit "$dialog_pid" || fail "the program did not end in two minutes"
    wait "$dialog_pid" || fail "exit status $?"
}

# expect_box_and_dismiss: the error box comes and Return closes it; the dialog is then given the focus again
# (what gives it back, the program or the window manager, is not told apart here).
expect_box_and_dismiss() {
    local box deadline
    box=$(find_window '^Comsetup$') || fail "no error box"
    expect_focus "$box"
    keys Return
    deadline=$((SECONDS + 120))
    while xdotool search --onlyvisible --name '^Comsetup$' >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the error box stayed two minutes after Return"
        sleep 0.1
    done
    expect_focus "$window"
}

expect_file() { # expect_file PATH BYTES (printf format)
    printf "$2" >"$work/expected"
    cmp -s "$1" "$work/expected" || fail "$1 holds $(od -c "$1" | head -n 5)"
}

echo "Tab, Space and Return save the boxes; the rest of the file stays"
case1="$work/save"
mkdir "$case1"
printf '[Main]\r\na=1\r\n[Devices]\r\ndevice2=com2\r\nDevice3=COM3\r\n' >"$case1/Quarven.ini"
start_dialog "$case1"
# From OK: Cancel, COM1 (check), COM2 (uncheck), COM4 (check), COM3, OK.
keys Tab Tab space Tab space Tab space Tab Tab Return
expect_exit
expect_file "$case1/Quarven.ini" '[Main]\r\na=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\nDevice4=COM4\r\n'

echo "Return on a check box and Escape do nothing: the dialog still takes the next keys and saves them"
case2="$work/keys"
mkdir "$case2"
printf '[Devices]\nDevice1=COM1\n' >"$case2/Quarven.ini"
start_dialog "$case2"
# COM1 (uncheck), Return, Escape; then COM2 (check), COM4, COM3, OK. Only a dialog still open after Return
# and Escape, its boxes as they were, saves COM2 alone: a program reads its keys in order.
keys Tab Tab space Return Escape Tab space Tab Tab Tab Return
expect_exit
expect_file "$case2/Quarven.ini" '[Devices]\nDevice2=COM2\n'

echo "Alt+F4 closes and writes nothing"
case3="$work/close"
mkdir "$case3"
printf '[Devices]\nDevice1=COM1\n' >"$case3/Quarven.ini"
cp "$case3/Quarven.ini" "$work/before"
start_dialog "$case3"
keys Tab Tab space Tab space
keys alt+F4
expect_exit
cmp -s "$case3/Quarven.ini" "$work/before" || fail "closing changed the file"

echo "With no file, a close creates none"
case4="$work/nofile"
mkdir "$case4"
start_dialog "$case4"
keys Tab Tab space Tab space
keys alt+F4
expect_exit
[ ! -e "$case4/Quarven.ini" ] || fail "a file was created"

echo "A read-only file: the error box, then the dialog stays, OK shows the box again, and Cancel closes it"
case5="$work/readonly"
mkdir "$case5"
printf '[Devices]\nDevice2=COM2\n' >"$case5/Quarven.ini"
chmod 444 "$case5/Quarven.ini"
cp "$case5/Quarven.ini" "$work/before"
start_dialog "$case5" as-nobody
keys Tab Tab space Tab Tab Tab Tab Return
expect_box_and_dismiss
# Only a dialog still open, with OK focused again, shows the box a second time.
keys Return
expect_box_and_dismiss
keys Tab Return
expect_exit
cmp -s "$case5/Quarven.ini" "$work/before" || fail "the read-only file changed"

passed=5
if [ -z "$runner" ]; then
    echo "In a folder named in Latin-1 bytes, not UTF-8: the file is read and saved there all the same"
    case6="$work/Quarv"$'\xe9'"n"
    mkdir "$case6"
    printf '[Main]\na=1\n[devices]\ndevice3=com3\n' >"$case6/Quarven.ini"
    start_dialog "$case6"
    keys Return
    expect_exit
    expect_file "$case6/Quarven.ini" '[Main]\na=1\n[Devices]\nDevice3=COM3\n'

    echo "At 144 and 192 dpi the client area is 343x169 scaled by dpi/96, Qt's scaling on or off"
    case7="$work/dpi"
    mkdir "$case7"
    for setting in 144:515x254 192:686x338 192:686x338:off; do
        IFS=: read -r dpi expected scaling <<<"$setting"
        echo "Xft.dpi: $dpi" | xrdb -merge
        if [ "$scaling" = off ]; then export QT_ENABLE_HIGHDPI_SCALING=0; else unset QT_ENABLE_HIGHDPI_SCALING; fi
        start_dialog "$case7"
        size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
        # Give or take a pixel of rounding either way.
        read -r want_w want_h <<<"${expected/x/ }"
        read -r w h <<<"${size/x/ }"
        [ $((w - want_w)) -le 1 ] && [ $((want_w - w)) -le 1 ] && [ $((h - want_h)) -le 1 ] &&
            [ $((want_h - h)) -le 1 ] || fail "client area $size at $dpi dpi${scaling:+, scaling $scaling}, not $expected"
        keys alt+F4
        expect_exit
    done
    unset QT_ENABLE_HIGHDPI_SCALING
    xrdb -remove
    passed=7
fi
echo "$passed passed, 0 failed"
