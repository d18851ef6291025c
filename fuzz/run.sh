#!/bin/sh
# fuzz/run.sh BUILD SECONDS [TARGET...]: runs each fuzz target (all that BUILD holds by default)
# for SECONDS over its committed seeds. New inputs collect in BUILD/fuzz/corpus/<name>; a finding
# is written to BUILD/fuzz/findings/ and fails the run.
set -eu
build=$(cd "$1" && pwd) # absolute: a target may change its current directory
seconds=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    # Only the executables: CMake leaves fuzz_*_autogen folders and logs beside them.
    for candidate in "$build"/fuzz/fuzz_*; do
        if [ -f "$candidate" ] && [ -x "$candidate" ]; then
            set -- "$@" "${candidate##*/}"
        fi
    done
    if [ $# -eq 0 ]; then
        echo "fuzz/run.sh: no fuzz targets in $build/fuzz (make fuzz-build builds them)" >&2
        exit 2
    fi
fi
# The targets write a scratch file per input: keep that in memory where possible.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
status=0
for target in "$@"; do
    if [ ! -f "$build/fuzz/$target" ] || [ ! -x "$build/fuzz/$target" ]; then
        echo "fuzz/run.sh: $target is not a fuzz target in $build/fuzz" >&2
        exit 2
    fi
done
for target in "$@"; do
    name=${target#fuzz_}
    work="$build/fuzz/corpus/$name"
    findings="$build/fuzz/findings/$name"
    mkdir -p "$work" "$findings"
    echo "== $target: ${seconds}s"
    if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
       LSAN_OPTIONS="suppressions=$src/../tests/lsan.supp:print_suppressions=0" \
       "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
           -artifact_prefix="$findings/" "$work" "$src/corpus/$name" 2>"$build/fuzz/$target.log"; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz/$target.log" || true
    else
        status=1
        tail -n 40 "$build/fuzz/$target.log"
        echo "== $target: FINDING (see $findings and $build/fuzz/$target.log)"
    fi
done
exit $status
