#!/usr/bin/env bash
# Checks ComSetup.exe's PE headers for what Windows' protections need, and its bytes for paths of the
# machine that built it: loaded at a random address (DYNAMIC_BASE, with its relocations kept), data never
# run (NX_COMPAT), no terminal-server compatibility shims (TERMINAL_SERVER_AWARE), a 32-bit program free
# to use memory above 2 GB (LARGE_ADDRESS_AWARE), no link time stamp; and, where the program has symbols,
# the stack protector linked in.
# Usage: exe_image_flags.sh NM PROGRAM.exe SOURCE_DIR BUILD_DIR
set -euo pipefail
nm=$1 program=$2 source_dir=$3 build_dir=$4
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# number OFFSET SIZE: the little-endian number of SIZE bytes at OFFSET in the program.
number() { od -An -t "u$2" -j "$1" -N "$2" --endian=little "$program" | tr -d ' '; }
pe=$(number 60 4) # the PE signature's offset, from the DOS header
[ "$(od -An -c -j "$pe" -N 4 "$program" | tr -d ' ')" = 'PE\0\0' ] || { echo "FAIL: no PE signature"; exit 1; }
characteristics=$(number $((pe + 22)) 2)
magic=$(number $((pe + 24)) 2)                   # 0x10b: 32-bit, 0x20b: 64-bit
dll_characteristics=$(number $((pe + 24 + 70)) 2) # the same offset in both optional headers
echo "time stamp $(number $((pe + 8)) 4), characteristics $(printf '%#x' "$characteristics")," \
    "DLL characteristics $(printf '%#x' "$dll_characteristics")"

[ "$(number $((pe + 8)) 4)" = 0 ] || fail "the link time stamp is set"
((characteristics & 0x1)) && fail "the relocations are stripped (RELOCS_STRIPPED): no random address"
((dll_characteristics & 0x40)) || fail "no DYNAMIC_BASE"
((dll_characteristics & 0x100)) || fail "no NX_COMPAT"
((dll_characteristics & 0x8000)) || fail "no TERMINAL_SERVER_AWARE"
case "$magic" in
$((0x10b))) ((characteristics & 0x20)) || fail "no LARGE_ADDRESS_AWARE" ;;
$((0x20b))) ((dll_characteristics & 0x20)) || fail "no HIGH_ENTROPY_VA" ;;
*) fail "unknown optional header $magic" ;;
esac

# A release build carries no symbols; a build with them shows the stack protector's failure handler.
symbols=$("$nm" "$program" 2>/dev/null || true)
if [ -n "$symbols" ]; then
    grep -q ' T _*__stack_chk_fail$' <<<"$symbols" || fail "no stack protector (__stack_chk_fail)"
else
    echo "no symbols: the stack protector is not checked"
fi

for dir in "$source_dir" "$build_dir"; do
    grep -qaF "$dir" "$program" && fail "the program holds the path $dir"
done

[ "$failures" -eq 0 ] || exit 1
echo "PE image flags as expected, no build path inside"
