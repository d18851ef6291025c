#!/usr/bin/env bash
# One large marker-dense C++ file counted by markers (`vnto count --rules marker` and the C++
# Builder folder command), against `wc -l` on the same file. The file is made once in WORKDIR and
# kept for later runs. Times are the median of RUNS runs after one that warms the page cache.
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

# Median wall seconds of RUNS runs, after one that warms the page cache.
median() {
  "$@" >/dev/null
  local times=()
  for _ in $(seq "$RUNS"); do
    times+=("$( { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -n 1)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

wc_s=$(median wc -l "$FILE")
marker_s=$(median "$VNTO" count --rules marker --no-ignore --format csv "$FOLDER")
command_s=$(median "$VNTO" count --lang cbuilder --format csv "$FOLDER")
one_s=$(median "$VNTO" count --rules marker --no-ignore --format csv -j 1 "$FOLDER")

python3 - "$MIB" "$wc_s" "$marker_s" "$command_s" "$one_s" "$(nproc)" <<'PY'
import sys
mib = int(sys.argv[1])
wc, marker, command, one = map(float, sys.argv[2:6])
cores = sys.argv[6]
def ratio(s):
    return s / wc if wc > 0 else float("inf")
print()
print("one %d MiB marker-dense C++ file, %s cores" % (mib, cores))
print("wc -l:                               %8.2f s" % wc)
for name, s in (("vnto count --rules marker:", marker), ("vnto count --lang cbuilder:", command)):
    print("%-36s %8.2f s   %.2fx wc -l (target: at most 4x)   %s"
          % (name, s, ratio(s), "met" if ratio(s) <= 4 else "MISSED"))
print("vnto count --rules marker -j 1:      %8.2f s   %.2fx wc -l (one thread)" % (one, ratio(one)))
PY
