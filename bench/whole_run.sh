#!/usr/bin/env bash
# Whole runs of the dialog as a user meets them, under Xvfb: exec ComSetup beside its settings file, wait
# for its window, press Return (OK is the default button: the selection is saved and the program ends) and
# wait for its exit. Median time from the exec to the exit beside generated settings files of 1, 5, 16 and
# 64 MB and beside a tiny one; the difference is what the file costs the run. Its floor is one read of the
# file plus one atomic replace (read, write a temporary beside it, fsync, rename over, fsync the folder) in
# a warm process. Target: a whole OK within 1.3 times that floor on 5 and 64 MB. Then, from strace of one
# whole run on the 5 MB file, where the time of its reads and of the save goes.
# Usage: whole_run.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1 runs=${2:-31}
comsetup=$build/dialog/ComSetup timer=$build/bench/map_timer
writer=$build/bench/write_settings_file floor=$build/bench/floor_replace_once
source "$(dirname "$0")/xvfb.sh"

work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"

sizes=(1 5 16 64) # MB
for name in tiny "${sizes[@]}"; do
    mkdir "$work/$name"
    cp "$comsetup" "$work/$name/ComSetup"
done
bytes() { if [ "$1" = tiny ]; then echo 1; else echo $(($1 * 1048576)); fi; }

# Each run starts from a freshly written and synced file, warm in the page cache as after Quarven wrote it,
# whose Devices section holds a third key, Device5=COM5: the save keeps the two boxes' keys and drops it,
# so that every OK really rewrites the file.
fresh_file() { "$writer" "$work/$1/Quarven.ini" "$(bytes "$1")" 3; }
whole_run() { # NAME [PROGRAM ARGUMENTS...] to run the dialog under, e.g. strace
    local name=$1 file=$work/$1/Quarven.ini written
    shift
    fresh_file "$name"
    written=$(stat -c %s "$file")
    "$timer" --return "$@" "$work/$name/ComSetup"
    if [ "$(stat -c %s "$file")" -ge "$written" ] || grep -aq '^Device5=COM5' "$file"; then
        echo "whole_run: OK did not save $file" >&2
        exit 1
    fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One round unmeasured warms the caches; the first Qt program on the display also starts the session bus
# that the later ones find, as a user's session has one. Then the sizes take turns, so that drift hits
# all alike. A run beside the tiny file goes before each other: the start-up of Qt, which both pay, varies
# by tens of milliseconds under load, and its median is taken from four times as many runs.
whole_run tiny >/dev/null
for size in "${sizes[@]}"; do whole_run "$size" >/dev/null; done
for _ in $(seq "$runs"); do
    for size in "${sizes[@]}"; do
        whole_run tiny >>"$work/tiny.ms"
        whole_run "$size" >>"$work/$size.ms"
        "$floor" "$work/$size/Quarven.ini" >>"$work/$size.floor.ms"
    done
done

tiny=$(median <"$work/tiny.ms")
echo "whole run of ComSetup, exec to exit after Return on OK, median of $runs runs (load:$(uptime | sed 's/.*average://')):"
printf '  %-26s %9.1f ms (median of %d runs)\n' "beside a tiny settings file" "$tiny" $((runs * ${#sizes[@]}))
printf '  %-7s %12s %12s %18s %9s\n' size "whole run" "- tiny run" "floor (read+replace)" ratio
for size in "${sizes[@]}"; do
    run=$(median <"$work/$size.ms")
    floor_ms=$(median <"$work/$size.floor.ms")
    awk -v size="$size MB" -v run="$run" -v tiny="$tiny" -v floor="$floor_ms" 'BEGIN {
        printf "  %-7s %9.1f ms %9.1f ms %15.1f ms %9.2f\n", size, run, run - tiny, floor, (run - tiny) / floor }'
done
echo "  (target: ratio at most 1.30 on 5 and 64 MB)"

# Where the time of one OK on the 5 MB file goes, from the system calls of one whole run: for each read of
# the file, the gap from its open to its first read (the buffer made ready: allocated, and zero-filled where
# a program does that) and the time from the first read to the end of the file (the copies and the page
# faults of the buffer, wherever they fall); then the save's write of the temporary, its fsyncs and the
# rename.
strace=$(command -v strace)
whole_run 5 "$strace" -f -tt -T -o "$work/strace.log" \
    -e trace=openat,read,write,fsync,fdatasync,rename,mmap,munmap >/dev/null
echo "one whole run beside the 5 MB file, from strace -f -tt -T (times include strace's own overhead):"
awk -v file="$work/5/Quarven.ini" '
    function seconds(clock, parts) { split(clock, parts, ":"); return parts[1] * 3600 + parts[2] * 60 + parts[3] }
    function ms(s) { return sprintf("%.2f ms", s * 1000) }
    # A call another thread interrupted is put back together from its "unfinished" and "resumed" lines.
    /<unfinished \.\.\.>$/ { pending[$1] = $0; sub(/ <unfinished \.\.\.>$/, "", pending[$1]); next }
    /<\.\.\. [a-z0-9]+ resumed>/ {
        if (!($1 in pending)) next
        rest = $0; sub(/.*resumed>/, "", rest); $0 = pending[$1] rest; delete pending[$1]
    }
    {
        start = seconds($2); duration = $NF; gsub(/[<>]/, "", duration)
        result = $0; sub(/ <[0-9.]+>$/, "", result); sub(/.* = /, "", result)
        call = $3; sub(/\(.*/, "", call); fd = $3; sub(/^[a-z0-9]+\(/, "", fd); sub(/,.*/, "", fd)
    }
    call == "openat" && index($0, "\"" file "\"") { opened[result] = start + duration; reads++; first[result] = 1; readTime[reads] = 0; next }
    call == "openat" && index($0, "O_CREAT") && index($0, "Quarven.ini") { temporary = result; next }
    call == "read" && (fd in opened) {
        if (first[fd]) { gap[reads] = start - opened[fd]; firstRead[reads] = start; first[fd] = 0 }
        if (result == 0) { readTime[reads] = start + duration - firstRead[reads]; delete opened[fd] }
        next
    }
    call == "write" && fd == temporary { writeTime += duration; next }
    call == "fsync" || call == "fdatasync" { fsyncs = fsyncs sep ms(duration); sep = ", "; next }
    call == "rename" && index($0, file) { renameTime = duration }
    END {
        for (i = 1; i <= reads; i++)
            printf "  read %d of the file: open to first read %s (the buffer made ready), first read to end of file %s\n", i, ms(gap[i]), ms(readTime[i])
        printf "  write of the temporary %s; fsyncs %s; rename %s\n", ms(writeTime), fsyncs, ms(renameTime)
    }' "$work/strace.log"
