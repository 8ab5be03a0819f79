#!/usr/bin/env bash
# Checks what ComSetup.exe carries besides its code: the application manifest (resource 1 of type 24) and
# the version resource that Explorer's Properties show. windres turns the exe's resources back into a
# resource script; the manifest is rebuilt from it and queried with XPath, element and namespace alike,
# since Windows ignores an element in the wrong namespace.
# Usage: exe_resources.sh WINDRES PROGRAM.exe ARCHITECTURE (x86 or amd64, the manifest's)
set -euo pipefail
windres=$1 program=$2 architecture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$windres" -i "$program" -O rc >"$work/resources.rc"

# The manifest: the string pieces of the block after "1 24" joined (windres cuts long lines), with its
# doubled quotes and backslash escapes undone.
[ "$(grep -c '^1 24 ' "$work/resources.rc")" = 1 ] || fail "no single manifest resource 1 of type 24"
pieces=$(awk '/^1 24 / { inside = 1; next } inside && /^END/ { exit } inside && /^ *"/ {
    sub(/^ *"/, ""); sub(/"$/, ""); gsub(/""/, "\""); printf "%s", $0 }' "$work/resources.rc")
printf '%b' "$pieces" >"$work/manifest.xml"
xmllint --noout "$work/manifest.xml" || fail "the manifest is not well-formed XML"

value() { xmllint --xpath "string($1)" "$work/manifest.xml" 2>/dev/null || true; }
expect() { # expect WHAT XPATH VALUE
    local got
    got=$(value "$2")
    [ "$got" = "$3" ] || fail "$1: '$got', expected '$3'"
}
asm1='namespace-uri()="urn:schemas-microsoft-com:asm.v1"'
asm3='namespace-uri()="urn:schemas-microsoft-com:asm.v3"'
level="//*[local-name()='requestedExecutionLevel' and $asm3]"
expect "execution level" "$level/@level" highestAvailable
expect "uiAccess" "$level/@uiAccess" false
controls="//*[local-name()='dependentAssembly' and $asm1]/*[local-name()='assemblyIdentity' and $asm1]"
expect "common controls" "$controls/@name" Microsoft.Windows.Common-Controls
expect "common controls version" "$controls/@version" 6.0.0.0
expect "common controls architecture" "$controls/@processorArchitecture" "$architecture"
expect "common controls key" "$controls/@publicKeyToken" 6595b64144ccf1df
settings="//*[local-name()='windowsSettings' and $asm3]"
expect "dpiAwareness" "$settings/*[local-name()='dpiAwareness' and namespace-uri()='http://schemas.microsoft.com/SMI/2016/WindowsSettings']" 'PerMonitorV2, PerMonitor'
expect "dpiAware" "$settings/*[local-name()='dpiAware' and namespace-uri()='http://schemas.microsoft.com/SMI/2005/WindowsSettings']" true/pm
expect "active code page" "count(//*[local-name()='activeCodePage'])" 0
# Vista, 7, 8, 8.1, 10 and 11.
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "supportedOS $os" \
        "count(//*[local-name()='supportedOS' and namespace-uri()='urn:schemas-microsoft-com:compatibility.v1' and @Id='{$os}'])" 1
done

# The version resource, as windres writes it back.
version=$(awk '/^1 VERSIONINFO/ { inside = 1 } inside { print } inside && /^END/ { exit }' "$work/resources.rc")
for line in 'FILEVERSION 1, 0, 0, 0' 'PRODUCTVERSION 1, 0, 0, 0' 'FILETYPE 0x1' \
    'VALUE "FileDescription", "COM Setup for Quarven"' 'VALUE "ProductName", "COM Setup for Quarven"' \
    'VALUE "FileVersion", "1.0.0.0"' 'VALUE "ProductVersion", "1.0.0.0"' \
    'VALUE "OriginalFilename", "ComSetup.exe"' 'VALUE "InternalName", "ComSetup.exe"' \
    'VALUE "Translation", 0x409, 1252'; do
    grep -qxF "$line" <<<"$(sed 's/^ *//' <<<"$version")" || fail "version resource lacks: $line"
done

[ "$failures" -eq 0 ] || exit 1
echo "manifest and version resource as expected"
