#!/usr/bin/env bash
# Whole-program comparison with hyperfine (warm cache): vnto against cloc and cat on the
# C++ tree, and against ripgrep (one thread) on the tree of small files. Prints the ratios.
# Usage: bench/compare.sh VNTO_BINARY CORPUS_DIR
set -euo pipefail

VNTO=$(realpath "$1")
CORPUS=$(realpath "$2")
TREE="$CORPUS/tree"
SMALL="$CORPUS/small"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The very files vnto counts for vcpp: "*.cpp" without regard to case.
find "$TREE" -type f -iname '*.cpp' -print0 >"$WORK/cpp.list"
find "$SMALL" -type f -iname '*.cpp' -print0 >"$WORK/small.list"
mb=$(xargs -0 cat <"$WORK/cpp.list" | wc -c | awk '{printf "%.1f", $1 / 1e6}')
files=$(tr -cd '\0' <"$WORK/cpp.list" | wc -c)
smallfiles=$(tr -cd '\0' <"$WORK/small.list" | wc -c)
echo "C++ tree: $files files, $mb MB; small-file tree: $smallfiles files"

# Mean seconds of one command from hyperfine's JSON export.
mean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"; }

run() { # name, runs, command
  hyperfine --style basic --warmup 1 --runs "$2" --export-json "$WORK/$1.json" --command-name "$1" "$3" >&2
  mean "$WORK/$1.json"
}

vnto_tree=$(run vnto 5 "'$VNTO' count --lang vcpp --format csv '$TREE' >/dev/null")
cat_tree=$(run cat 5 "xargs -0 cat <'$WORK/cpp.list' >/dev/null")
cloc_tree=$(run cloc 2 "cloc --quiet --by-file --csv --include-ext=cpp '$TREE' >/dev/null")
vnto_small=$(run vnto-small 5 "'$VNTO' count --lang vcpp --format csv '$SMALL' >/dev/null")
rg_small=$(run rg-small 5 "rg -j1 -c --no-ignore '' '$SMALL' >/dev/null")

python3 - "$vnto_tree" "$cat_tree" "$cloc_tree" "$vnto_small" "$rg_small" "$mb" "$smallfiles" <<'PY'
import sys
vnto, cat, cloc, vsmall, rg, mb, n = map(float, sys.argv[1:])
print()
print("%-34s %10s %14s" % ("", "seconds", "target"))
print("%-34s %10.3f" % ("vnto count, C++ tree", vnto))
print("%-34s %10.3f" % ("cat of the same files", cat))
print("%-34s %10.3f" % ("cloc --by-file --csv", cloc))
print("%-34s %10.3f" % ("vnto count, small-file tree", vsmall))
print("%-34s %10.3f" % ("rg -j1 -c '', small-file tree", rg))
print()
print("vnto throughput, whole program    %8.0f MB/s" % (mb / vnto))
print("cloc time / vnto time             %8.1fx   (target >= 30x)" % (cloc / vnto))
print("vnto time / cat time              %8.2fx   (target <= 1.5x)" % (vnto / cat))
print("vnto per file                     %8.1f us" % (vsmall / n * 1e6))
print("rg -j1 per file                   %8.1f us" % (rg / n * 1e6))
print("vnto / rg -j1 per file            %8.2fx   (target <= 1.25x)" % (vsmall / rg))
PY
