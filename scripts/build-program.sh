# Sourced by the scripts that build: run_build LOG BUILD_DIR COMMAND... runs a build with its output going to
# LOG. A build that fails, or whose log cannot be written, ends the calling script with "The build failed"
# and what to do: so nothing built before is ever taken for this build.
run_build() {
    local log=$1 build=$2 status=0 blocker owner
    shift 2
    mkdir -p "$(dirname "$log")" 2>/dev/null || true
    (
        exec >"$log" 2>&1 || exit 1
        "$@"
    ) || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "The build failed." >&2
    # Another user's build: the log, or the build folder or anything in it, cannot be written by this user.
    blocker=$(find "$log" "$build" ! -writable ! -user "$(id -u)" -print -quit 2>/dev/null || true)
    if [ -n "$blocker" ]; then
        owner=$(stat -c %U -- "$blocker")
        echo "$blocker is $owner's and cannot be written by you: this clone was built as another user" \
            "($owner). Remove build/ as $owner (rm -rf build), or run this as $owner." >&2
    elif [ -s "$log" ]; then
        echo "The end of $log:" >&2
        tail -n 20 "$log" >&2
    else
        echo "$log cannot be written here." >&2
    fi
    exit 1
}

# build_program builds the Linux program (Qt 6, Release) and puts it into build/app/bin/, the build's output
# going to build/run.log. Sets `program` to the program's path.
build_program() {
    echo "Building the program (the build's output goes to build/run.log)"
    run_build build/run.log build/run build_release_program
    program="$PWD/build/app/bin/ComSetup"
}

build_release_program() {
    cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DCOMSETUP_BUILD_TESTS=OFF -DCOMSETUP_BUILD_BENCH=OFF &&
        cmake --build build/run -j2 && cmake --install build/run --prefix build/app
}
