#!/usr/bin/env bash
# The history targets on the repository of bench/make_history_repo.py: `vnto history --max 1000`
# (wall time and peak memory), and the same commits counted by one `vnto count --rev` each.
# Counting every commit that way takes many minutes, so SAMPLE commits spread over the range
# are timed and their mean stands for each commit's cost.
# Usage: bench/history.sh VNTO_BINARY REPOSITORY [SAMPLE]
set -euo pipefail

VNTO=$(realpath "$1")
REPO=$(realpath "$2")
SAMPLE=${3:-10}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export GIT_CONFIG_NOSYSTEM=1 HOME="$WORK"

commits=$(git -C "$REPO" rev-list --first-parent --max-count=1000 HEAD | wc -l)
files=$(git -C "$REPO" ls-tree -r HEAD | wc -l)
echo "history repository: $files files at HEAD, $commits commits walked"

# Wall seconds and peak resident kilobytes of one run, from GNU time.
measure() {
  /usr/bin/time -f '%e %M' -o "$WORK/time" "$@" >/dev/null
  cat "$WORK/time"
}

"$VNTO" history --max 1000 "$REPO" >/dev/null # warm the page cache
read -r history_s history_kb < <(measure "$VNTO" history --max 1000 --format csv "$REPO")
read -r history1_s _ < <(measure "$VNTO" history --max 1000 --format csv -j 1 "$REPO")

total=0
step=$(( commits / SAMPLE ))
for i in $(seq 0 $(( SAMPLE - 1 ))); do
  rev=$(git -C "$REPO" rev-parse "HEAD~$(( i * step ))")
  read -r s _ < <(measure "$VNTO" count --rev "$rev" --format csv "$REPO")
  total=$(python3 -c "print($total + $s)")
done

python3 - "$history_s" "$history_kb" "$history1_s" "$total" "$SAMPLE" "$commits" <<'PY'
import sys
history, kb, history1, sampled, sample, commits = map(float, sys.argv[1:7])
per_commit = sampled / sample
one_by_one = per_commit * commits
speedup = one_by_one / history
mb = kb / 1024
print()
print("vnto history --max 1000, all cores:  %8.2f s   (target: at most 15 s)      %s" % (history, "met" if history <= 15 else "MISSED"))
print("vnto history --max 1000, -j 1:       %8.2f s" % history1)
print("vnto count --rev, one per commit:    %8.2f s   (%.3f s per commit, mean of %d)" % (one_by_one, per_commit, sample))
print("history against count --rev each:    %8.1f x   (target: at least 20x)       %s" % (speedup, "met" if speedup >= 20 else "MISSED"))
print("history peak memory:                 %8.1f MB  (target: under 400 MB)       %s" % (mb, "met" if mb < 400 else "MISSED"))
PY
