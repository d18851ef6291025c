#!/usr/bin/env python3
"""Two git work trees for the cost of ignore rules: `rules` holds 100,000 small C files in
1,000 folders, each folder with a .gitignore of its own that leaves out a few of them;
`vendored` is the same tree plus an ignored node_modules folder of 100,000 files."""

import os
import subprocess
import sys

VERSION = "1"
FOLDERS, PER_FOLDER, VENDORED = 1000, 100, 100_000
SOURCE = b"".join(b"int f%d(int x) { return x + %d; } // line %d\n" % (i, i, i) for i in range(20))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make(root, vendored):
    os.makedirs(root)
    write(os.path.join(root, ".gitignore"), b"node_modules/\n*.o\n")
    for d in range(FOLDERS):
        folder = os.path.join(root, "m%02d" % (d // 100), "d%03d" % d)
        os.makedirs(folder)
        write(os.path.join(folder, ".gitignore"), b"*.gen.c\n/scratch/\n!keep.gen.c\n")
        for n in range(PER_FOLDER):
            name = "g%03d.gen.c" % n if n % 20 == 0 else "s%03d.c" % n
            write(os.path.join(folder, name), SOURCE)
    if vendored:
        for n in range(VENDORED):
            folder = os.path.join(root, "node_modules", "p%03d" % (n // 100))
            if n % 100 == 0:
                os.makedirs(folder)
            write(os.path.join(folder, "i%03d.js" % (n % 100)), SOURCE)
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=root)
    subprocess.run(["git", "init", "-q", root], check=True, env=env)


def main():
    out = sys.argv[1]
    stamp = os.path.join(out, ".stamp")
    if os.path.exists(stamp) and open(stamp).read() == VERSION:
        print("ignore trees: up to date in", out)
        return 0
    if os.path.exists(out):
        import shutil
        shutil.rmtree(out)
    os.makedirs(out)
    make(os.path.join(out, "rules"), False)
    make(os.path.join(out, "vendored"), True)
    write(stamp, VERSION.encode())
    print("ignore trees: made in", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
