#!/usr/bin/env bash
# The comparison targets: `vnto diff HEAD~100 HEAD` on the repository of bench/make_history_repo.py,
# and `vnto diff` of two copies of a tree of many files, one copy with 1 % of its files changed,
# against one `vnto count` of a copy. Times are the mean of RUNS runs after a warm-up.
# Usage: bench/diff.sh VNTO_BINARY HISTORY_REPOSITORY TREE [RUNS]
set -euo pipefail

VNTO=$(realpath "$1")
REPO=$(realpath "$2")
TREE=$(realpath "$3")
RUNS=${4:-5}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export GIT_CONFIG_NOSYSTEM=1 HOME="$WORK"

# Mean wall and processor seconds (user and system) of RUNS runs of a command, after one run
# that warms the page cache. On a busy machine the processor time is the steadier figure.
mean() {
  "$@" >/dev/null
  local total=0 cpu=0 s u k
  for _ in $(seq "$RUNS"); do
    read -r s u k < <( { /usr/bin/time -f '%e %U %S' "$@" >/dev/null; } 2>&1 | tail -n 1)
    total=$(python3 -c "print($total + $s)")
    cpu=$(python3 -c "print($cpu + $u + $k)")
  done
  python3 -c "print($total / $RUNS, $cpu / $RUNS)"
}

# Other work on the machine stretches the wall times: the load is printed with them.
load_before=$(cut -d' ' -f1 /proc/loadavg)
read -r history_s history_cpu < <(mean "$VNTO" diff --format csv HEAD~100 HEAD "$REPO")
changed=$(git -C "$REPO" diff --name-only HEAD~100 HEAD | wc -l)

# Two copies; every hundredth file of the second gets a line changed and one added.
cp -r "$TREE" "$WORK/old"
cp -r "$TREE" "$WORK/new"
files=$(find "$WORK/new" -type f | wc -l)
edited=0
while IFS= read -r -d '' file; do
  sed -i '1s/^/x/' "$file"
  printf '// added\n' >>"$file"
  edited=$((edited + 1))
done < <(find "$WORK/new" -type f -print0 | sort -z | awk 'BEGIN { RS = "\0"; ORS = "\0" } NR % 100 == 0')
read -r count_s count_cpu < <(mean "$VNTO" count --format csv "$WORK/old")
read -r trees_s trees_cpu < <(mean "$VNTO" diff --format csv "$WORK/old" "$WORK/new")

load_after=$(cut -d' ' -f1 /proc/loadavg)

python3 - "$history_s" "$changed" "$count_s" "$trees_s" "$files" "$edited" "$history_cpu" "$count_cpu" "$trees_cpu" \
  "$load_before" "$load_after" "$(nproc)" <<'PY'
import sys
history, changed, count, trees = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
files, edited = int(sys.argv[5]), int(sys.argv[6])
history_cpu, count_cpu, trees_cpu = map(float, sys.argv[7:10])
load_before, load_after, cores = float(sys.argv[10]), float(sys.argv[11]), int(sys.argv[12])
ratio = trees / count if count > 0 else float("inf")
print()
print("vnto diff HEAD~100 HEAD (%d files changed):   %8.2f s   (target: at most 2 s)    %s"
      % (changed, history, "met" if history <= 2 else "MISSED"))
print("vnto count of a %d-file tree:              %8.2f s" % (files, count))
print("vnto diff of two copies, %d files changed:   %8.2f s   %.2fx count (target: at most 2x)   %s"
      % (edited, trees, ratio, "met" if ratio <= 2 else "MISSED"))
print("processor seconds (user + system): diff HEAD~100 HEAD %.2f, count %.2f, diff of the copies %.2f (%.2fx)"
      % (history_cpu, count_cpu, trees_cpu, trees_cpu / count_cpu if count_cpu > 0 else float("inf")))
print("load average (1 minute) before and after: %.2f, %.2f on %d cores" % (load_before, load_after, cores))
PY
