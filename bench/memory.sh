#!/usr/bin/env bash
# Peak memory of `vnto count` over a generated tree of many small files (1,000,000 unless
# given), against the target, and what each counted file costs the parser's results beyond its
# path (RECORDS_BENCH, the vnto_bench_records program, when given). The tree lives in a temporary
# folder under /var/tmp and is deleted afterwards.
# Usage: bench/memory.sh VNTO_BINARY [RECORDS_BENCH] [FILES]
set -euo pipefail

VNTO=$(realpath "$1")
RECORDS=${2:+$(realpath "$2")}
FILES=${3:-1000000}
TARGET_MB=300
HERE=$(dirname "$(realpath "$0")")
TREE=$(mktemp -d /var/tmp/vnto-memory.XXXXXX)
trap 'rm -rf "$TREE"' EXIT

echo "writing $FILES small files into $TREE"
python3 "$HERE/make_many_files.py" "$TREE" "$FILES"

# Peak resident set of one run, in kB, from GNU time's verbose report.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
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
