#!/usr/bin/env bash
# Builds ComSetup.exe a second time, from a copy of the sources in another folder into another build
# folder, as the first was built, and fails unless both have the same bytes: anyone can then check that an
# exe they were given is what this commit builds.
# Usage: rebuild_same_bytes.sh PROGRAM.exe SOURCE_DIR CMAKE_ARGUMENTS...   (those the first was built with)
set -euo pipefail
program=$1 source_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/another source"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/another source" -xf -
cmake -S "$work/another source" -B "$work/another build" "$@" -DCOMSETUP_BUILD_QT_PROGRAM=OFF -DCOMSETUP_BUILD_TESTS=OFF \
    >"$work/build.log" 2>&1 &&
    cmake --build "$work/another build" -j2 --target ComSetup >>"$work/build.log" 2>&1 ||
    { echo "FAIL: the second build failed:"; tail -n 20 "$work/build.log"; exit 1; }

rebuilt="$work/another build/dialog/win32/ComSetup.exe"
sha256sum "$program" "$rebuilt"
if ! cmp "$program" "$rebuilt"; then
    echo "FAIL: the second build differs; the first differing bytes:"
    cmp -l "$program" "$rebuilt" | head -n 10 || true
    exit 1
fi
echo "the same bytes from two folders"
