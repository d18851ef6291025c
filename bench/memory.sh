#!/usr/bin/env bash
# Peak memory of `vnto count` over a generated tree of many small files (1,000,000 unless
# given), against the target, and what each counted file costs the parser's results beyond its
# path (RECORDS_BENCH, the vnto_bench_records program, when given). With WINDOW_BENCH (the
# vnto_bench_window_memory program), the window's peak over the same tree for one folder command
# to a sorted Detailed View, against its own target, and how soon a Stop ends such a run. The
# tree lives in a temporary folder under /var/tmp and is deleted afterwards.
# Usage: bench/memory.sh VNTO_BINARY [RECORDS_BENCH] [FILES] [WINDOW_BENCH]
set -euo pipefail

VNTO=$(realpath "$1")
RECORDS=${2:+$(realpath "$2")}
FILES=${3:-1000000}
WINDOW=${4:+$(realpath "$4")}
TARGET_MB=300
WINDOW_TARGET_MB=700
HERE=$(dirname "$(realpath "$0")")
TREE=$(mktemp -d /var/tmp/vnto-memory.XXXXXX)
trap 'rm -rf "$TREE"' EXIT

echo "writing $FILES small files into $TREE"
python3 "$HERE/make_many_files.py" "$TREE" "$FILES"

# Peak resident set of one run, in kB, from GNU time's verbose report.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# The same, for a run whose own report is wanted too: it goes to stdout, the peak to PEAK_KB.
run_with_peak() {
  local report
  report=$(mktemp)
  /usr/bin/time -v -o "$report" "$@"
  PEAK_KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
  rm -f "$report"
}

"$VNTO" count "$TREE" >/dev/null # warm the cache
for format in table csv json; do
  kb=$(peak_kb "$VNTO" count --format "$format" "$TREE")
  awk -v kb="$kb" -v f="$format" -v n="$FILES" -v t="$TARGET_MB" 'BEGIN {
    mb = kb / 1024
    printf "vnto count --format %-5s over %d files: peak %.0f MB (target under %d MB: %s)\n", f, n, mb, t, mb < t ? "met" : "NOT met"
  }'
done
# A folder command keeps the plain search's list of paths beside the records.
kb=$(peak_kb "$VNTO" count --lang vcpp "$TREE")
awk -v kb="$kb" -v n="$FILES" 'BEGIN { printf "vnto count --lang vcpp over %d files: peak %.0f MB\n", n, kb / 1024 }'

if [ -n "$RECORDS" ]; then
  "$RECORDS" "$TREE"
fi

if [ -n "$WINDOW" ]; then
  run_with_peak "$WINDOW" "$TREE"
  awk -v kb="$PEAK_KB" -v n="$FILES" -v t="$WINDOW_TARGET_MB" 'BEGIN {
    mb = kb / 1024
    printf "window, one folder command over %d files to a sorted Detailed View: peak %.0f MB (target under %d MB: %s)\n", n, mb, t, mb < t ? "met" : "NOT met"
  }'
  "$WINDOW" "$TREE" --stop search
  "$WINDOW" "$TREE" --stop count
fi
