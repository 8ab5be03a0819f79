#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. Its output goes through a file: Wine's service processes
# inherit the pipes they are started with and can hold CTest's open long after the program has ended.
# Usage: wine-run.sh WINE PROGRAM.exe ARGUMENTS...   (WINE: the loader, wine or wine64)
output=$(mktemp)
loader=$1
shift
# Wine 10's wineserver aborts wherever TMPDIR is set ("free(): invalid pointer").
unset TMPDIR
"$loader" "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit $status
