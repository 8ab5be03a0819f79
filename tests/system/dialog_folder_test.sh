#!/usr/bin/env bash
# The real ComSetup.exe under Wine in Xvfb, in a folder named with letters outside the ANSI code page
# (1252 here) and in one whose path is longer than MAX_PATH, started from another current directory: the
# boxes read as the file says, OK saves the right bytes into that very file, and with the file read-only
# the error box names it with every character as it is. A probe program works the dialog from outside.
# (Wine sets no MAX_PATH limit, so the deep folder shows only that nothing else breaks there; the core's
# tests check that every path reaches Windows in the form that has no such limit.)
# Usage: dialog_folder_test.sh ComSetup.exe dialog_folder_probe.exe WINE
set -euo pipefail

program=$1 probe=$2
source "$(dirname "$0")/wine_desktop.sh" "$3" "$program"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# probe ARGUMENTS...: runs the probe against the dialog open now; its report goes to $work/probe.log.
probe() {
    local status=0
    "$wine" "$probe" "$@" </dev/null >"$work/probe.out" 2>&1 || status=$?
    tr -d '\r' <"$work/probe.out" >"$work/probe.log"
    cat "$work/probe.log"
    [ "$status" -eq 0 ] && ! grep -q '^FAIL' "$work/probe.log"
}

# start_in FOLDER: the program there, started from the root folder; its process id in $started.
start_in() {
    (cd / && exec "$wine" "$1/ComSetup.exe") </dev/null >"$work/program.log" 2>&1 &
    started=$!
}

check_folder() {
    local dir=$1
    local windows="Z:${dir//\//\\}\\Quarven.ini"
    echo "in $windows (${#windows} characters)"
    mkdir -p "$dir"
    cp "$program" "$dir/ComSetup.exe"
    printf '[Main]\r\na=1\r\n[Devices]\r\nDevice2=COM2\r\n' >"$dir/Quarven.ini"
    printf '[Main]\r\na=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice2=COM2\r\n' >"$work/saved"

    start_in "$dir"
    probe save 0100 || fail "the dialog did not save as it should"
    wait "$started" || fail "exit status $?"
    cmp -s "$dir/Quarven.ini" "$work/saved" || fail "the file holds $(od -c "$dir/Quarven.ini" | head -n 5)"

    chmod 444 "$dir/Quarven.ini" # read-only to Wine, whoever runs it
    start_in "$dir"
    probe refuse || fail "the refusal did not go as it should"
    wait "$started" || fail "exit status $?"
    local shown expected="Unable to write to $windows."
    shown=$(grep -v -e '^ok:' -e '^FAIL:' "$work/probe.log")
    [ "$shown" = "$expected" ] || fail "the error box says \"$shown\", not \"$expected\""
    cmp -s "$dir/Quarven.ini" "$work/saved" || fail "the read-only file changed"
}

check_folder "$work/Quarvén Łódź 東京"
deep=$work/deep
while [ ${#deep} -lt 300 ]; do deep="$deep/a folder some levels down"; done
check_folder "$deep"
echo "2 folders passed"
