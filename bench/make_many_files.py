#!/usr/bin/env python3
"""Writes COUNT small source files into FOLDER, 1,000 to a subfolder, for the memory benchmark.

Usage: make_many_files.py FOLDER COUNT
"""
import os
import sys

TEXTS = [
    b"// a line comment\nint f() { return 1; }\n\n",
    b"/* block\n   comment */\nint g(int a) { return a; } // mixed\n",
    b"#include <x.h>\n\nint h;\n",
]


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    per_folder = 1000
    for start in range(0, count, per_folder):
        sub = os.path.join(folder, "d%04d" % (start // per_folder))
        os.mkdir(sub)
        for i in range(start, min(count, start + per_folder)):
            fd = os.open(os.path.join(sub, "f%07d.cpp" % i), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            os.write(fd, TEXTS[i % len(TEXTS)])
            os.close(fd)


if __name__ == "__main__":
    main()
