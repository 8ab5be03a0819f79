#!/usr/bin/env bash
# Fails if the Windows executable imports a DLL that Windows does not ship itself (a compiler runtime such
# as libstdc++-6.dll or libwinpthread-1.dll would have to be installed beside it).
# Usage: imports_only_system_dlls.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 program=$2
imports=$("$objdump" -p "$program" | awk '/DLL Name:/ { print $3 }')
echo "$program imports: $(echo $imports)"
status=0
for dll in $imports; do
    case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | msvcrt.dll | shell32.dll | comctl32.dll | \
        ole32.dll | oleaut32.dll | ws2_32.dll | bcrypt.dll | api-ms-win-*.dll) ;;
    *)
        echo "not a Windows system DLL: $dll"
        status=1
        ;;
    esac
done
exit $status
