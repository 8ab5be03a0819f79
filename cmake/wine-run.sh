#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. Its output goes through a file: Wine's service processes
# inherit the pipes they are started with and can hold CTest's open long after the program has ended.
# Debian's `wine` starts the 32-bit loader first, which a kernel without 32-bit support cannot run: a
# 64-bit program (PE32+, optional-header magic 0x20b) goes to wine64 directly.
wine=wine
header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
if [ -n "$header" ] && [ "$(od -An -tx2 -j$((header + 24)) -N2 "$1" | tr -d ' ')" = 020b ]; then
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
output=$(mktemp)
"$wine" "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit $status
