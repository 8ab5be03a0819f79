# Sourced by the run and install commands: build_program builds the Linux program (Qt 6, Release) and puts
# it into build/app/bin/, the build's output going to build/run.log. A build that fails, or whose log cannot
# be written, ends the calling script with "The build failed" and what to do: so nothing built before is
# ever taken for this build. Sets `program` to the program's path.
build_program() {
    local log=build/run.log status=0 stranger
    echo "Building the program (the build's output goes to $log)"
    mkdir -p build 2>/dev/null || true
    (
        exec >"$log" 2>&1 || exit 1
        cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DCOMSETUP_BUILD_TESTS=OFF -DCOMSETUP_BUILD_BENCH=OFF &&
            cmake --build build/run -j2 && cmake --install build/run --prefix build/app
    ) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "The build failed." >&2
        stranger=$(find build -maxdepth 3 ! -user "$(id -u)" -printf '%u\n' 2>/dev/null | head -n 1)
        if [ -n "$stranger" ]; then
            echo "build/ holds files of $stranger's (this clone was built as $stranger): remove build/ as" \
                "$stranger (rm -rf build), or run this as $stranger." >&2
        elif [ -r "$log" ]; then
            echo "The end of $log:" >&2
            tail -n 20 "$log" >&2
        else
            echo "$log cannot be written here." >&2
        fi
        exit 1
    fi
    program="$PWD/build/app/bin/ComSetup"
}
