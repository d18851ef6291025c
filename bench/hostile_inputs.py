#!/usr/bin/env python3
"""Large inputs through `vnto`: a 4 GiB source file and a folder of 100,000 files.

usage: hostile_inputs.py VNTO WORKDIR [--gib N] [--files N]

Each input is generated once in WORKDIR (kept for later runs), counted with
`vnto count --format json`, and checked against counts known from how it was
generated. Reports wall time, throughput and the peak resident set size of the
vnto process; exits 1 if a count is wrong or the run fails.
"""
import argparse
import json
import os
import subprocess
import sys
import time

# One block of Pascal lines; the file is this block repeated. Every block comment opens before it
# closes inside the block, so the counts of the file are the block's counts times the repeats.
BLOCK_LINES = [
    b"unit Generated;",
    b"",
    b"{ a block comment",
    b"  over three lines }",
    b"procedure P; // mixed",
    b"// a comment line",
    b"begin",
    b"  x := 1;",
    b"(* one-line block *)",
    b"end;",
]


def block_counts(lines):
    """Counts of one block by the line rules: kinds, then the block accounting."""
    counts = dict(total=0, normal=0, empty=0, comment=0, mixed=0)
    start = 0
    for i, line in enumerate(lines):
        counts["total"] += 1
        if not line:
            counts["empty"] += 1
        elif b"(*" in line or b"{" in line:
            counts["comment"] += 1
            start = i
        elif b"*)" in line or b"}" in line:
            counts["comment"] += i - start
        elif line.find(b"//") > 0:
            counts["mixed"] += 1
        elif line.find(b"//") == 0:
            counts["comment"] += 1
        else:
            counts["normal"] += 1
    return counts


def make_big_file(path, size):
    block = b"\r\n".join(BLOCK_LINES) + b"\r\n"
    repeats = size // len(block)
    chunk_repeats = max(1, (8 << 20) // len(block))
    if os.path.exists(path) and os.path.getsize(path) == repeats * len(block):
        return block, repeats
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "wb") as out:
        left = repeats
        while left:
            n = min(left, chunk_repeats)
            out.write(block * n)
            left -= n
    os.replace(path + ".part", path)
    return block, repeats


def make_many_files(folder, count):
    marker = os.path.join(folder, ".complete")
    if os.path.exists(marker):
        return
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        sub = os.path.join(folder, "d%03d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "u%06d.pas" % i), "wb") as out:
            out.write(b"unit U;\r\n// one comment\r\nbegin end.\r\n")
    open(marker, "w").close()


def run_vnto(vnto, folder, workdir):
    """Runs vnto on a folder; returns (parsed json, seconds, peak RSS in MiB).

    GNU time measures the peak: a child forked from this script would report the script's own
    memory as its high-water mark.
    """
    peak_file = os.path.join(workdir, "peak-rss-kib")
    started = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file,
                                vnto, "count", "--lang", "delphi", "--format", "json", folder],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate()
    seconds = time.monotonic() - started
    if process.returncode != 0:
        sys.exit("vnto failed (%d): %s" % (process.returncode, err.decode(errors="replace")))
    with open(peak_file) as f:
        peak_mib = int(f.read().split()[-1]) / 1024.0
    return json.loads(out), seconds, peak_mib


def check(name, got, expected):
    wrong = {k: (got.get(k), v) for k, v in expected.items() if got.get(k) != v}
    if wrong:
        print("%s: WRONG COUNTS (got, expected): %s" % (name, wrong))
        return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vnto")
    parser.add_argument("workdir")
    parser.add_argument("--gib", type=float, default=4.0)
    parser.add_argument("--files", type=int, default=100000)
    args = parser.parse_args()
    ok = True

    many = os.path.join(args.workdir, "many")
    make_many_files(many, args.files)
    report, seconds, peak = run_vnto(args.vnto, many, args.workdir)
    ok &= check("many files", report["totals"],
                dict(documents=args.files, total=3 * args.files, normal=2 * args.files, comment=args.files))
    print("%d files: %.2f s, %.0f files/s, peak RSS %.1f MiB, %d documents, %d lines"
          % (args.files, seconds, args.files / seconds, peak, report["totals"]["documents"],
             report["totals"]["total"]))

    size = int(args.gib * (1 << 30))
    big = os.path.join(args.workdir, "big", "huge.pas")
    block, repeats = make_big_file(big, size)
    expected = {k: v * repeats for k, v in block_counts(BLOCK_LINES).items()}
    expected["documents"] = 1
    report, seconds, peak = run_vnto(args.vnto, os.path.dirname(big), args.workdir)
    ok &= check("big file", report["totals"], expected)
    file_mib = os.path.getsize(big) / float(1 << 20)
    print("%.2f GiB file: %.2f s, %.0f MiB/s, peak RSS %.1f MiB, %d lines (expected %d)"
          % (file_mib / 1024, seconds, file_mib / seconds, peak, report["totals"]["total"],
             expected["total"]))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
