#!/usr/bin/env bash
# Ends the Wine server of each prefix given and removes the folder it kept its socket and lock in, which
# outlives the prefix: without TMPDIR (which Wine 10's wineserver cannot have set) Debian's wineserver keeps
# it in /tmp/wine-XXXXXX/server-DEVICE-INODE, the prefix's device and inode in hex.
# Usage: wine-end.sh PREFIX...
for prefix in "$@"; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix timeout 30 wineserver -w 2>/dev/null || true
    read -r device inode < <(stat -c '%D %i' "$prefix")
    for folder in /tmp/wine-*/"$(printf 'server-%s-%x' "$device" "$inode")" \
        "/tmp/.wine-$(id -u)/$(printf 'server-%s-%x' "$device" "$inode")"; do
        [ -d "$folder" ] || continue
        rm -rf "$folder"
        rmdir "${folder%/*}" 2>/dev/null || true # its parent too, once no other server's folder is in it
    done
done
