#!/usr/bin/env bash
# One large marker-dense C++ file counted by markers (`vnto count --rules marker` and the C++
# Builder folder command), against `wc -l` on the same file. The file is made once in WORKDIR and
# kept for later runs. Times are medians of RUNS rounds, after one that warms the page cache.
# Usage: bench/large_file.sh VNTO_BINARY WORKDIR [MIB] [RUNS]
set -euo pipefail

VNTO=$(realpath "$1")
WORKDIR=$2
MIB=${3:-1024}
RUNS=${4:-5}
FOLDER="$WORKDIR/large-file"
FILE="$FOLDER/huge.cpp"
mkdir -p "$FOLDER"

# Short lines, most holding a marker; block comments open and close every few lines, and
# some lines end in CR LF, so each part of the file holds every kind of line.
python3 - "$FILE" "$MIB" <<'PY'
import os, sys
path, mib = sys.argv[1], int(sys.argv[2])
block = (b"a; /* b\n"
         b"  c\n"
         b"*/ d; // e\n"
         b"\n"
         b"// f\r\n"
         b"x; // g\n"
         b"/**/ y;\n"
         b"  // h\n")
size = mib << 20
repeats = size // len(block)
if os.path.exists(path) and os.path.getsize(path) == repeats * len(block):
    sys.exit(0)
chunk = block * max(1, (8 << 20) // len(block))
with open(path + ".part", "wb") as out:
    left = repeats * len(block)
    while left:
        piece = chunk[:left - left % len(block)] if left < len(chunk) else chunk
        out.write(piece)
        left -= len(piece)
os.replace(path + ".part", path)
PY

# Each round times every command once, so that all see the machine alike; the medians are taken
# over the rounds.
wall() {
  { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -n 1
}
commands=(
  "wc -l $FILE"
  "$VNTO count --rules marker --no-ignore --format csv $FOLDER"
  "$VNTO count --lang cbuilder --format csv $FOLDER"
  "$VNTO count --rules marker --no-ignore --format csv -j 1 $FOLDER"
)
for command in "${commands[@]}"; do
  # shellcheck disable=SC2086 # a command is its words
  $command >/dev/null
done
rounds=()
for _ in $(seq "$RUNS"); do
  round=""
  for command in "${commands[@]}"; do
    # shellcheck disable=SC2086
    round="$round $(wall $command)"
  done
  rounds+=("$round")
done

python3 - "$MIB" "$(nproc)" "${rounds[@]}" <<'PY'
import statistics, sys
mib, cores = int(sys.argv[1]), sys.argv[2]
rounds = [list(map(float, r.split())) for r in sys.argv[3:]]
def median(i):
    return statistics.median(r[i] for r in rounds)
def ratio(i):
    # Per round, so that a busier round weighs on both sides.
    return statistics.median(r[i] / r[0] if r[0] > 0 else float("inf") for r in rounds)
print()
print("one %d MiB marker-dense C++ file, %s cores, medians of %d rounds" % (mib, cores, len(rounds)))
print("wc -l:                                %8.2f s" % median(0))
for i, name in ((1, "vnto count --rules marker:"), (2, "vnto count --lang cbuilder:")):
    print("%-37s %8.2f s   %.2fx wc -l (target: at most 4x)   %s"
          % (name, median(i), ratio(i), "met" if ratio(i) <= 4 else "MISSED"))
print("vnto count --rules marker -j 1:       %8.2f s   %.2fx wc -l (one thread)" % (median(3), ratio(3)))
PY
