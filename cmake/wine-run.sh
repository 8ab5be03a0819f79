#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. Its output goes through a file: Wine's service processes
# inherit the pipes they are started with and can hold CTest's open long after the program has ended.
output=$(mktemp)
wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit $status
