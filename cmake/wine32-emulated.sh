#!/usr/bin/env bash
# Runs Debian's 32-bit Wine where the kernel runs no 32-bit programs: in a private user and mount namespace
# (Linux 6.7 and later give it its own binfmt_misc), qemu's i386 emulator is registered for 32-bit Linux
# programs, so Wine's 32-bit loader and every 32-bit process it starts run emulated. Nothing outside the
# namespace changes: other programs still get "Exec format error". The wineserver stays the native 64-bit
# one. Same arguments as wine; on its own, `wine32-emulated.sh --version` tells whether it can work here.
# A failure to set this up exits with status 125 and says why on standard error.
set -euo pipefail

loader=/usr/lib/wine/wine
emulator=/usr/bin/qemu-i386-static

if [ "${1:-}" != --in-namespace ]; then
    for file in "$loader" "$emulator"; do
        [ -x "$file" ] || { echo "$file is not installed" >&2; exit 125; }
    done
    unshare --user --map-root-user --mount true 2>/dev/null ||
        { echo "no private user and mount namespace here (unshare)" >&2; exit 125; }
    # exec keeps the process id: a caller may wait for or kill the program by it.
    exec unshare --user --map-root-user --mount "$0" --in-namespace "$@"
fi
shift

binfmt=/proc/sys/fs/binfmt_misc
mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    { echo "binfmt_misc does not mount in a user namespace here (Linux $(uname -r); 6.7 or later needed)" >&2; exit 125; }
# ELF, 32-bit, little-endian, executable or shared object, machine i386 (3); qemu's own i386 pattern.
# Debian's amd64 qemu package ships no i386 line. F: the emulator is opened once, here.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":i386:M::$magic:$mask:$emulator:F" >"$binfmt/register" 2>/dev/null ||
    { echo "qemu's i386 emulator cannot be registered in binfmt_misc here" >&2; exit 125; }

# The emulated address space: by default Wine cannot map its shared user data, at 0x80000000 it asks for
# a 3G/1G split, and a larger space makes every start several times slower.
export QEMU_RESERVED_VA=0x81000000
exec "$loader" "$@"
