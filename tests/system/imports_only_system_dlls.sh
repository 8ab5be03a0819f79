#!/usr/bin/env bash
# Fails if the Windows executable imports a DLL that is not among Windows' KnownDLLs. Windows loads those
# (and what they import) from the system folder only, before the program runs, whatever lies beside it; any
# other DLL, such as a compiler runtime (libstdc++-6.dll, libssp-0.dll) but also comctl32.dll or
# bcrypt.dll, is looked for in the program's folder first, where anyone might have put one. The list holds
# KnownDLLs of every Windows from 7 to 11.
# Usage: imports_only_system_dlls.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 program=$2
imports=$("$objdump" -p "$program" | awk '/DLL Name:/ { print $3 }')
echo "$program imports: $(echo $imports)"
status=0
for dll in $imports; do
    case "${dll,,}" in
    advapi32.dll | comdlg32.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | ole32.dll | \
        oleaut32.dll | rpcrt4.dll | shell32.dll | shlwapi.dll | user32.dll | ws2_32.dll) ;;
    *)
        echo "not among Windows' KnownDLLs: $dll"
        status=1
        ;;
    esac
done
exit $status
