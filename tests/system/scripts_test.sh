#!/usr/bin/env bash
# The run, install and Windows build commands, in a copy of the source tree: a clone built by root and then
# run by a user stops with "The build failed", says why and starts or prints nothing built before; a real
# build error shows the log's end, even beside a folder of root's; a user without sudo who lacks a package
# gets the line to run as root and exit status 1; install.sh puts the program, a regular file, beside a
# Quarven.ini it leaves as it was, names the packages it needs at run time, refuses a folder in the
# program's place and leaves nothing behind where the program cannot be replaced.
# Usage: scripts_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
[ "$(id -u)" -eq 0 ] || { echo "not root: cannot act as root and as another user: skipped"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0 passed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
as_user() { (cd "$work/clone" && setpriv --reuid=65534 --regid=65534 --clear-groups env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" "$@"); }
mkdir -m 777 "$work/home"

clone=$work/clone
mkdir "$clone"
(cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$clone")
# The user's own clone, at a commit of its own.
git -C "$clone" init -q && git -C "$clone" add -A &&
    git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -qm clone
chown -R 65534:65534 "$clone"

echo "A clone built by root, then run by a user: the build fails, says so, and the old program never starts"
mkdir -p "$clone/build/app/bin"
printf '#!/bin/sh\necho the old program started\n' >"$clone/build/app/bin/ComSetup"
chmod 755 "$clone/build/app/bin/ComSetup"
echo "root's build" >"$clone/build/run.log"
status=0
as_user bash scripts/run.sh >"$work/run.out" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "The build failed" "$work/run.out" ||
    ! grep -q "built as another user (root)" "$work/run.out" ||
    grep -q -e "old program" -e "^Program:" -e "CMake Error" "$work/run.out"; then
    fail "exit status $status: $(cat "$work/run.out")"
else
    passed=$((passed + 1))
fi
rm -rf "$clone/build"

echo "The same for the Windows program: the build fails, and no sum of the exe built before is printed"
if ! dpkg-query -W -f='${Status}' g++-mingw-w64-i686-posix 2>/dev/null | grep -q "install ok installed"; then
    echo "  skipped: mingw-w64 for 32-bit Windows is not installed (scripts/test.sh installs it)"
else
    mkdir -p "$clone/build/release-win32/dialog/win32"
    echo "root's exe" >"$clone/build/release-win32/dialog/win32/ComSetup.exe"
    echo "root's build" >"$clone/build/release-win32.log"
    status=0
    as_user bash scripts/windows-exe.sh >"$work/exe.out" 2>&1 || status=$?
    if [ "$status" -ne 1 ] || ! grep -q "The build failed" "$work/exe.out" ||
        ! grep -q "built as another user (root)" "$work/exe.out" || grep -q -e "ComSetup.exe" -e "^Commit" "$work/exe.out"; then
        fail "windows-exe.sh: exit status $status: $(cat "$work/exe.out")"
    else
        passed=$((passed + 1))
    fi
    rm -rf "$clone/build"
fi

echo "A build error beside a folder of root's under build/: the end of the log, not another user's build"
mkdir -p -m 700 "$clone/build/root-only"
chown 65534:65534 "$clone/build"
cp "$clone/CMakeLists.txt" "$work/CMakeLists.txt"
echo 'message(FATAL_ERROR "a broken build")' >>"$clone/CMakeLists.txt"
status=0
as_user bash scripts/run.sh >"$work/run.out" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "The build failed" "$work/run.out" || ! grep -q "a broken build" "$work/run.out" ||
    grep -q -e "another user" -e "^Program:" "$work/run.out"; then
    fail "a broken build: exit status $status: $(cat "$work/run.out")"
else
    passed=$((passed + 1))
fi
cp "$work/CMakeLists.txt" "$clone/CMakeLists.txt"
rm -rf "$clone/build"

echo "A user without sudo who lacks a package: the line to run as root, exit status 1"
if as_user bash -c 'command -v sudo' >/dev/null; then
    echo "  skipped: sudo is installed here"
else
    status=0
    as_user bash -c 'source scripts/ensure-packages.sh; ensure_packages bash comsetup-not-a-package' \
        >"$work/ensure.out" 2>&1 || status=$?
    if [ "$status" -eq 1 ] &&
        grep -qx "  apt-get update && apt-get install -y --no-install-recommends comsetup-not-a-package" "$work/ensure.out"; then
        passed=$((passed + 1))
    else
        fail "exit status $status: $(cat "$work/ensure.out")"
    fi
fi

echo "install.sh into Quarven's folder: the program beside Quarven.ini, which is left as it was"
quarven=$work/Quarven
mkdir "$quarven"
printf '[Main]\r\na=1\r\n[Devices]\r\nDevice4=COM4\r\n' >"$quarven/Quarven.ini"
cp "$quarven/Quarven.ini" "$work/Quarven.ini.before"
ln -s /bin/true "$quarven/ComSetup" # an old link, replaced by the program itself
true_before=$(sha256sum </bin/true)
status=0
(cd "$clone" && bash scripts/install.sh "$quarven") >"$work/install.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    fail "install.sh: exit status $status: $(cat "$work/install.out")"
elif [ -L "$quarven/ComSetup" ] || [ ! -f "$quarven/ComSetup" ] || [ ! -x "$quarven/ComSetup" ] ||
    ! cmp -s "$quarven/ComSetup" "$clone/build/app/bin/ComSetup"; then
    fail "$quarven/ComSetup is not the program just built: $(ls -l "$quarven")"
elif [ "$(ls -A "$quarven" | tr '\n' ' ')" != "ComSetup Quarven.ini " ]; then
    fail "the folder holds: $(ls -A "$quarven" | tr '\n' ' ')"
elif ! cmp -s "$quarven/Quarven.ini" "$work/Quarven.ini.before" || [ "$(sha256sum </bin/true)" != "$true_before" ]; then
    fail "a file was changed"
elif ! grep -q "^At run time it needs these Debian packages: .*libqt6widgets6.*qt6-qpa-plugins" "$work/install.out"; then
    fail "no list of packages: $(cat "$work/install.out")"
else
    passed=$((passed + 1))
fi

echo "install.sh where a folder, or a link to one, is in the program's place: refused, the folder untouched"
for place in folder link; do
    rm -rf "$work/Other" && mkdir -p "$work/Other/Folder"
    if [ "$place" = folder ]; then mkdir "$work/Other/ComSetup"; else ln -s Folder "$work/Other/ComSetup"; fi
    status=0
    (cd "$clone" && bash scripts/install.sh "$work/Other") >"$work/install.out" 2>&1 || status=$?
    if [ "$status" -ne 1 ] || grep -q "^Installed" "$work/install.out" ||
        ! grep -q "ComSetup is a folder" "$work/install.out" || [ -n "$(ls -A "$work/Other/Folder")" ]; then
        fail "a $place: exit status $status: $(cat "$work/install.out"), Folder holds: $(ls -A "$work/Other/Folder")"
    else
        passed=$((passed + 1))
    fi
done

echo "install.sh where the program cannot be replaced (immutable): it fails, and leaves no temporary file"
if ! chattr +i "$quarven/ComSetup" 2>/dev/null; then
    echo "  skipped: chattr +i does not work here"
else
    status=0
    (cd "$clone" && bash scripts/install.sh "$quarven") >"$work/install.out" 2>&1 || status=$?
    chattr -i "$quarven/ComSetup"
    if [ "$status" -eq 0 ] || grep -q "^Installed" "$work/install.out" ||
        [ "$(ls -A "$quarven" | tr '\n' ' ')" != "ComSetup Quarven.ini " ]; then
        fail "exit status $status: $(cat "$work/install.out"), the folder holds: $(ls -A "$quarven" | tr '\n' ' ')"
    else
        passed=$((passed + 1))
    fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
