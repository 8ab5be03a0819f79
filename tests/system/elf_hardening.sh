#!/usr/bin/env bash
# Checks the Linux program for the hardening a distribution gives a packaged one: position-independent
# (PIE), relocations read-only once resolved, and all resolved at start (RELRO with BIND_NOW), a stack that
# is never executable, and the stack protector's failure handler linked.
# Usage: elf_hardening.sh READELF PROGRAM
set -euo pipefail
readelf=$1 program=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

headers=$("$readelf" -hlW "$program")
dynamic=$("$readelf" -dW "$program")
grep -q 'Type: *DYN' <<<"$headers" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "not PIE"
grep -q 'GNU_RELRO' <<<"$headers" || fail "no RELRO segment"
grep -qE '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)|\(FLAGS_1\).* NOW' <<<"$dynamic" || fail "no BIND_NOW"
stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$headers")
[ "$stack" = RW ] || fail "the stack is '${stack:-not declared}', not RW"
symbols=$("$readelf" --dyn-syms -W "$program")
grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "no stack protector (__stack_chk_fail)"

[ "$failures" -eq 0 ] || exit 1
echo "PIE, RELRO, BIND_NOW, a stack never executable, the stack protector"
