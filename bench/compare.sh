#!/usr/bin/env bash
# Whole-program comparison with hyperfine (warm cache): vnto against cloc and cat on the
# C++ tree, and against ripgrep (one thread) on the tree of small files, per file on one thread
# each. Then vnto on every core against ripgrep with its own default threads and with one.
# Prints the ratios.
# Then the all-languages run: against the sum of the one-language runs, and what honouring
# ignore files costs on the trees of bench/make_ignore_trees.py (in IGNORE_TREES, if given).
# Usage: bench/compare.sh VNTO_BINARY CORPUS_DIR [IGNORE_TREES]
set -euo pipefail

VNTO=$(realpath "$1")
CORPUS=$(realpath "$2")
IGNORE_TREES=${3:+$(realpath "$3")}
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

# Mean wall and CPU (user + system) seconds of one command from hyperfine's JSON export; on a
# shared machine the CPU figures are the steadier ones.
mean() {
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%s,%s" % (r["mean"], r["user"] + r["system"]))' "$1"
}

run() { # name, runs, command
  hyperfine --style basic --warmup 1 --runs "$2" --export-json "$WORK/$1.json" --command-name "$1" "$3" >&2
  mean "$WORK/$1.json"
}

vnto_tree=$(run vnto 5 "'$VNTO' count -j 1 --lang vcpp --format csv '$TREE' >/dev/null")
cat_tree=$(run cat 5 "xargs -0 cat <'$WORK/cpp.list' >/dev/null")
cloc_tree=$(run cloc 2 "cloc --quiet --by-file --csv --include-ext=cpp '$TREE' >/dev/null")
vnto_small=$(run vnto-small 5 "'$VNTO' count -j 1 --lang vcpp --format csv '$SMALL' >/dev/null")
rg_small=$(run rg-small 5 "rg -j1 -c --no-ignore '' '$SMALL' >/dev/null")

python3 - "$vnto_tree" "$cat_tree" "$cloc_tree" "$vnto_small" "$rg_small" "$mb" "$smallfiles" <<'PY'
import sys
runs = [tuple(map(float, a.split(","))) for a in sys.argv[1:6]]
(vnto, cat, cloc, vsmall, rg), mb, n = runs, float(sys.argv[6]), float(sys.argv[7])
names = ["vnto count -j 1, C++ tree", "cat of the same files", "cloc --by-file --csv",
         "vnto count -j 1, small-file tree", "rg -j1 -c '', small-file tree"]
print()
print("%-34s %10s %10s" % ("", "wall s", "cpu s"))
for name, (wall, cpu) in zip(names, runs):
    print("%-34s %10.3f %10.3f" % (name, wall, cpu))
print()
print("%-34s %10s %10s" % ("", "wall", "cpu"))
print("%-34s %10.0f %10.0f   MB/s" % ("vnto whole program", mb / vnto[0], mb / vnto[1]))
print("%-34s %9.1fx %9.1fx   (target >= 30x)" % ("cloc / vnto", cloc[0] / vnto[0], cloc[1] / vnto[1]))
print("%-34s %9.2fx %9.2fx   (target <= 1.5x)" % ("vnto / cat", vnto[0] / cat[0], vnto[1] / cat[1]))
print("%-34s %10.1f %10.1f   us" % ("vnto per file", vsmall[0] / n * 1e6, vsmall[1] / n * 1e6))
print("%-34s %10.1f %10.1f   us" % ("rg -j1 per file", rg[0] / n * 1e6, rg[1] / n * 1e6))
print("%-34s %9.2fx %9.2fx   (target <= 1.25x)" % ("vnto -j1 / rg -j1 per file", vsmall[0] / rg[0], vsmall[1] / rg[1]))
PY

# Every core: vnto's default threads against ripgrep's. The C++ tree is given to rg with the
# mask vnto uses ("*.cpp" without regard to case). Wall time is the target; the CPU columns show
# what the threads cost, and on a machine shared with other work the wall figures are noisy.
cores=$(nproc)
vnto_small_mt=$(run vnto-small-threads 10 "'$VNTO' count --lang vcpp --format csv '$SMALL' >/dev/null")
rg_small_mt=$(run rg-small-threads 10 "rg -c --no-ignore '' '$SMALL' >/dev/null")
vnto_tree_mt=$(run vnto-tree-threads 10 "'$VNTO' count --lang vcpp --format csv '$TREE' >/dev/null")
rg_tree_mt=$(run rg-tree-threads 10 "rg -c --no-ignore --iglob '*.cpp' '' '$TREE' >/dev/null")
python3 - "$vnto_small_mt" "$rg_small_mt" "$rg_small" "$vnto_tree_mt" "$rg_tree_mt" "$vnto_small" "$cores" <<'PY'
import sys
(vs, rs, rs1, vt, rt, vs1) = [tuple(map(float, a.split(","))) for a in sys.argv[1:7]]
cores = sys.argv[7]
print()
print("On %s cores (vnto and rg with their default threads)" % cores)
print("%-34s %10s %10s" % ("", "wall s", "cpu s"))
for name, (wall, cpu) in [("vnto count, small-file tree", vs), ("rg -c '', small-file tree", rs),
                          ("vnto count, C++ tree", vt), ("rg -c '', C++ tree", rt)]:
    print("%-34s %10.3f %10.3f" % (name, wall, cpu))
print()
print("%-34s %10s %10s" % ("", "wall", "cpu"))
# The targets are on wall time.
def target(name, ours, theirs, at_most):
    ratio = ours[0] / theirs[0]
    print("%-34s %9.2fx %9.2fx   (target <= %sx: %s)" % (name, ratio, ours[1] / theirs[1], at_most,
                                                        "met" if ratio <= at_most else "NOT met"))
target("vnto / rg, small files", vs, rs, 0.9)
target("vnto / rg -j1, small files", vs, rs1, 0.65)
target("vnto / rg, C++ tree", vt, rt, 0.9)
print("%-34s %9.2fx %9.2fx" % ("vnto speed-up over -j 1, small", vs1[0] / vs[0], vs1[1] / vs[1]))
PY

# The corpus lies in an ignored build folder: its all-languages runs pass --no-ignore.
all_tree=$(run all-languages 5 "'$VNTO' count --no-ignore --rules marker --format csv '$TREE' >/dev/null")
one_tree=$(run one-language-each 5 "for l in delphi vcpp vcsharp vbnet; do '$VNTO' count --lang \$l --format csv '$TREE' >/dev/null; done")
pas_tree=$(run delphi 5 "'$VNTO' count --lang delphi --format csv '$TREE' >/dev/null")
python3 - "$all_tree" "$one_tree" "$vnto_tree" "$pas_tree" <<'PY'
import sys
(alll, one, cpp, pas) = [tuple(map(float, a.split(","))) for a in sys.argv[1:5]]
print()
print("%-34s %10.3f %10.3f   s" % ("vnto count --lang vcpp, tree", cpp[0], cpp[1]))
print("%-34s %10.3f %10.3f   s" % ("vnto count --lang delphi, tree", pas[0], pas[1]))
print("%-34s %10.3f %10.3f   s" % ("all languages, tree", alll[0], alll[1]))
print("%-34s %10.3f %10.3f   s" % ("the four one-language runs", one[0], one[1]))
print("%-34s %9.2fx %9.2fx   (target <= 1.2x)" % ("all languages / their sum", alll[0] / one[0], alll[1] / one[1]))
PY

# The lexical rules against the marker rules over the same C++ files, and against ripgrep.
lex_tree=$(run lexical-cpp 5 "'$VNTO' count --no-ignore --lang c++ --format csv '$TREE' >/dev/null")
mark_tree=$(run marker-cpp 5 "'$VNTO' count --no-ignore --lang c++ --rules marker --format csv '$TREE' >/dev/null")
rg_cpp=$(run rg-cpp 5 "rg -c --no-ignore --type-add 'cxx:*.{cpp,cc,cxx,c++,hpp,hh,hxx,h++,inl,ipp,tpp,ixx,cppm,inc}' -t cxx '' '$TREE' >/dev/null")
python3 - "$lex_tree" "$mark_tree" "$rg_cpp" <<'PY'
import sys
(lex, mark, rg) = [tuple(map(float, a.split(","))) for a in sys.argv[1:4]]
print()
print("%-34s %10.3f %10.3f   s" % ("C++ files, lexical rules", lex[0], lex[1]))
print("%-34s %10.3f %10.3f   s" % ("C++ files, marker rules", mark[0], mark[1]))
print("%-34s %9.2fx %9.2fx   (target <= 1.3x: %s)" % ("lexical / marker", lex[0] / mark[0], lex[1] / mark[1],
                                                       "met" if lex[0] / mark[0] <= 1.3 else "NOT met"))
print("%-34s %9.2fx %9.2fx   (target <= 1.0x: %s)" % ("lexical / rg -c ''", lex[0] / rg[0], lex[1] / rg[1],
                                                       "met" if lex[0] / rg[0] <= 1.0 else "NOT met"))
PY

if [ -n "$IGNORE_TREES" ]; then
  rules=$(run ignore-rules 5 "'$VNTO' count --format csv '$IGNORE_TREES/rules' >/dev/null")
  norules=$(run no-ignore 5 "'$VNTO' count --no-ignore --format csv '$IGNORE_TREES/rules' >/dev/null")
  vendored=$(run vendored 5 "'$VNTO' count --format csv '$IGNORE_TREES/vendored' >/dev/null")
  python3 - "$rules" "$norules" "$vendored" <<'PY'
import sys
(rules, norules, vendored) = [tuple(map(float, a.split(","))) for a in sys.argv[1:4]]
print()
print("%-34s %10.3f %10.3f   s" % ("100,000 files, 1,000 .gitignore", rules[0], rules[1]))
print("%-34s %10.3f %10.3f   s" % ("the same, --no-ignore", norules[0], norules[1]))
print("%-34s %10.3f %10.3f   s" % ("plus ignored node_modules/", vendored[0], vendored[1]))
print("%-34s %9.2fx %9.2fx   (target <= 1.25x)" % ("ignore rules / --no-ignore", rules[0] / norules[0], rules[1] / norules[1]))
print("%-34s %9.2fx %9.2fx   (target <= 1.1x)" % ("with / without ignored folder", vendored[0] / rules[0], vendored[1] / rules[1]))
PY
fi
