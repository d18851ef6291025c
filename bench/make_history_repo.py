#!/usr/bin/env python3
"""Deterministic git repository for the history benchmark: FILES source files in nested folders,
then COMMITS commits on one branch, each changing, adding or removing about CHANGES files.
Written through `git fast-import`, so making it takes seconds. Same seed, same repository."""

import argparse
import os
import random
import shutil
import subprocess
import sys

VERSION = "1"  # bump when the output changes, so a stale repository is rebuilt

WORDS = ["the", "returns", "when", "every", "value", "is", "kept", "for", "caller", "cache",
         "before", "after", "list", "order", "thread", "error", "path", "file", "line", "count"]
KINDS = [(".cpp", "//", "/*", "*/"), (".h", "//", "/*", "*/"), (".py", "#", '"""', '"""'),
         (".pas", "//", "{", "}"), (".js", "//", "/*", "*/"), (".rs", "//", "/*", "*/"),
         (".sql", "--", "/*", "*/"), (".lua", "--", "--[[", "]]")]


def source(rng, kind, lines):
    ext, line, open_, close = kind
    out = []
    while len(out) < lines:
        r = rng.random()
        if r < 0.15:
            out.append(open_ + " " + " ".join(rng.choices(WORDS, k=6)))
            out += ["  " + " ".join(rng.choices(WORDS, k=5)) for _ in range(rng.randint(0, 4))]
            out.append(close)
        elif r < 0.3:
            out.append(line + " " + " ".join(rng.choices(WORDS, k=7)))
        elif r < 0.4:
            out.append("")
        elif r < 0.5:
            out.append("x = %d %s %s" % (rng.randint(0, 999), line, rng.choice(WORDS)))
        else:
            out.append("value_%d = call(%s, %d);" % (rng.randint(0, 99), rng.choice(WORDS), rng.randint(0, 99)))
    return ("\n".join(out) + "\n").encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--commits", type=int, default=1000)
    parser.add_argument("--changes", type=int, default=20)
    args = parser.parse_args()
    stamp = os.path.join(args.out, ".history-bench")
    wanted = "%s %d %d %d\n" % (VERSION, args.files, args.commits, args.changes)
    if os.path.exists(stamp) and open(stamp).read() == wanted:
        return
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=args.out)
    subprocess.run(["git", "init", "-q", "-b", "main", args.out], check=True, env=env)

    rng = random.Random(20240101)
    # Three levels of folders, about 25 files in each leaf.
    paths = []
    for i in range(args.files):
        kind = KINDS[i % len(KINDS)]
        folder = "m%02d/p%02d/f%02d" % (i // 2000 % 10, i // 200 % 10, i // 25 % 8)
        paths.append("%s/file%05d%s" % (folder, i, kind[0]))
    live = set()
    next_file = args.files
    time = 1704067200  # 2024-01-01
    with subprocess.Popen(["git", "fast-import", "--quiet"], cwd=args.out, stdin=subprocess.PIPE, env=env) as fi:
        w = fi.stdin.write

        def modify(path):
            kind = next(k for k in KINDS if path.endswith(k[0]))
            data = source(rng, kind, rng.randint(20, 200))
            w(b"M 100644 inline %s\ndata %d\n%s\n" % (path.encode(), len(data), data))

        for c in range(args.commits):
            message = ("commit %d: %s" % (c, " ".join(rng.choices(WORDS, k=5)))).encode()
            w(b"commit refs/heads/main\ncommitter Bench <bench@example.invalid> %d +0000\n" % time)
            w(b"data %d\n%s\n" % (len(message), message))
            if c == 0:
                for path in paths:
                    modify(path)
                    live.add(path)
            else:
                ordered = sorted(live)
                for _ in range(args.changes):
                    r = rng.random()
                    if r < 0.8:
                        modify(rng.choice(ordered))
                    elif r < 0.9:
                        kind = rng.choice(KINDS)
                        path = "m%02d/new/file%05d%s" % (rng.randrange(10), next_file, kind[0])
                        next_file += 1
                        modify(path)
                        live.add(path)
                    else:
                        gone = rng.choice(ordered)
                        if gone in live:
                            live.discard(gone)
                            w(b"D %s\n" % gone.encode())
            w(b"\n")
            time += 3600 * 7
        fi.stdin.close()
        if fi.wait() != 0:
            sys.exit("git fast-import failed")
    open(stamp, "w").write(wanted)


if __name__ == "__main__":
    main()
