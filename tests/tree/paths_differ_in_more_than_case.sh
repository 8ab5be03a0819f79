#!/usr/bin/env bash
# Fails when two paths of the source tree differ only in letter case: a checkout on a case-insensitive
# file system (Windows, macOS) keeps one of them and loses the other. A git checkout is judged by what
# git tracks (folders included, through the paths of their files); a tree without git by what is on disk.
# Usage: paths_differ_in_more_than_case.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files)
else
    files=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
# Every file and every folder above it, once each.
paths=$(echo "$files" | awk -F/ '{ path = $1; print path; for (i = 2; i <= NF; i++) { path = path "/" $i; print path } }' |
    sort -u)
clashes=$(echo "$paths" | awk '{ key = tolower($0); if (key in seen) print seen[key] " and " $0; else seen[key] = $0 }')
if [ -n "$clashes" ]; then
    echo "paths that differ only in letter case:"
    echo "$clashes"
    exit 1
fi
echo "$(echo "$paths" | wc -l) paths, none differ only in letter case"
