# Sourced by the other scripts: ensure_packages PKG... installs whichever Debian packages are missing.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(cmake make g++ qt6-base-dev)
# The second Qt, the test and benchmark frameworks, a real X server with a window manager for the system tests, and
# clang with its libFuzzer runtime; xmllint reads the Windows program's manifest.
# The Windows build: mingw-w64 for 32-bit Windows, and Wine (32-bit) to run what it builds.
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386)
# Where 32-bit programs cannot run: the same for 64-bit Windows, under 64-bit Wine.
WINDOWS64_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)

# Wine for 32-bit programs needs Debian's i386 packages.
ensure_i386_architecture() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
}

TEST_PACKAGES=(qtbase5-dev libgtest-dev libbenchmark-dev libx11-dev xvfb xauth openbox xdotool x11-utils clang libclang-rt-14-dev libxml2-utils)
