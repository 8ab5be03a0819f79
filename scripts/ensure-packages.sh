# Sourced by the other scripts: ensure_packages PKG... installs whichever Debian packages are missing.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Ends the calling script where it is not root and has no sudo, saying what to run as root instead.
need_root_or_sudo() { # need_root_or_sudo COMMAND_LINE
    [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null && return 0
    echo "This needs root, and there is no sudo. As root, run:" >&2
    echo "  $1" >&2
    echo "then run this again." >&2
    exit 1
}

# apt-get ARGUMENTS..., waiting up to ten minutes for a lock another program holds: unattended upgrades
# hold apt's and dpkg's locks for minutes on a freshly booted machine. DPkg::Lock::Timeout waits for
# dpkg's lock only; the package lists' and the archives' locks are waited for here.
apt_get() {
    local errors waited=0 status
    errors=$(mktemp)
    while :; do
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$errors" ||
            status=$?
        if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors" || [ "$waited" -ge 600 ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        [ "$waited" -eq 0 ] && echo "Waiting for another program's package lock"
        sleep 5
        waited=$((waited + 5))
    done
}

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    need_root_or_sudo "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The dialog with Qt 6, and Qt's Wayland platform plugin, so that it runs natively in a Wayland session
# (and in X where there is none); libacl and libattr, with which a save carries the file's ACL and
# extended attributes over.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev qt6-wayland libacl1-dev libattr1-dev)
# The second Qt (with its Wayland plugin), the test and benchmark frameworks, a real X server with a window
# manager (xrdb sets its DPI) and a headless Wayland compositor with a virtual keyboard for the system tests,
# a session bus with the accessibility bus and a reader of it (pyatspi) for the screen reader's view, and
# clang with its libFuzzer runtime; xmllint reads the Windows program's manifest; mkfs.btrfs makes the
# image a test fills, and getfacl, getfattr and lsattr show what a save kept.
TEST_PACKAGES=(qtbase5-dev qtwayland5 libgtest-dev libbenchmark-dev libx11-dev xvfb xauth openbox xdotool
    x11-utils x11-xserver-utils sway wtype dbus at-spi2-core python3-pyatspi clang libclang-rt-dev
    libxml2-utils acl attr e2fsprogs btrfs-progs)
# The Windows build: mingw-w64 for 32-bit Windows, and Wine (32-bit) to run what it builds.
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386)
# Where 32-bit programs cannot run: the same for 64-bit Windows, under 64-bit Wine, and qemu's emulator of
# i386 Linux programs to run the 32-bit Wine with all the same (cmake/wine32-emulated.sh).
WINDOWS64_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 qemu-user-static)

# Wine for 32-bit programs needs Debian's i386 packages.
ensure_i386_architecture() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    need_root_or_sudo "dpkg --add-architecture i386 && apt-get update"
    as_root dpkg --add-architecture i386
    apt_get update -qq
}

# Xwayland, for the dialog in a GNOME session on Wayland, which it shows through X.
TEST_PACKAGES+=(xwayland)
# ensure_packages_if_released PKG...: installs those of the packages the release has. Whether it has one is
# known from the package lists only, so empty lists (a fresh machine) are fetched first.
ensure_packages_if_released() {
    local package released=()
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        need_root_or_sudo "apt-get update"
        apt_get update -qq
    fi
    for package in "$@"; do
        apt-cache show "$package" >/dev/null 2>&1 && released+=("$package")
    done
    ensure_packages "${released[@]}"
}
# Adwaita for Qt 6 and Qt 5, a style that draws check box indicators larger than the dialog's rows, for the
# form's layout tests (they skip it where the release has no such package).
OPTIONAL_TEST_PACKAGES=(adwaita-qt6 adwaita-qt)
