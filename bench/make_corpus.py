#!/usr/bin/env python3
"""Deterministic benchmark corpus: source trees of every language, large single files in
8-bit, UTF-8 and UTF-16, and a tree of many small files. Same seed, same bytes."""

import argparse
import os
import random
import sys

VERSION = "1"  # bump when the output changes, so a stale corpus is rebuilt

IDENTS = ["value", "count", "index", "buffer", "result", "node", "item", "left", "right",
          "total", "width", "height", "offset", "length", "source", "target", "parent",
          "child", "state", "config", "stream", "token", "cursor", "entry", "limit"]
TYPES = ["int", "double", "std::string", "auto", "size_t", "bool", "QString", "Widget *"]
WORDS = ["the", "returns", "when", "every", "value", "is", "kept", "for", "caller", "cache",
         "before", "after", "list", "order", "thread", "error", "path", "file", "line", "count"]
NON_ASCII = ["é", "ß", "ü", "Ω", "λ", "→", "中", "文", "😀", "ñ"]


def sentence(rng, words=WORDS, n=(3, 10)):
    return " ".join(rng.choice(words) for _ in range(rng.randint(*n)))


def c_chunk(rng, fancy):
    """One realistic piece of C-family source: a function, a block comment, declarations."""
    lines = []
    kind = rng.random()
    text = (lambda: sentence(rng) + " " + rng.choice(NON_ASCII)) if fancy else (lambda: sentence(rng))
    if kind < 0.25:
        lines.append("/*")
        for _ in range(rng.randint(1, 6)):
            lines.append(" * " + text())
        lines.append(" */")
    elif kind < 0.35:
        for _ in range(rng.randint(1, 4)):
            lines.append("// " + text())
    elif kind < 0.45:
        lines.append("/* " + text() + " */")
    name = rng.choice(IDENTS) + rng.choice(IDENTS).capitalize()
    lines.append("%s %s(%s %s, %s %s)" % (rng.choice(TYPES), name, rng.choice(TYPES),
                                          rng.choice(IDENTS), rng.choice(TYPES), rng.choice(IDENTS)))
    lines.append("{")
    for _ in range(rng.randint(2, 18)):
        r = rng.random()
        a, b, c = rng.choice(IDENTS), rng.choice(IDENTS), rng.choice(IDENTS)
        if r < 0.55:
            lines.append("    %s = %s + %s * %d;" % (a, b, c, rng.randint(0, 999)))
        elif r < 0.65:
            lines.append("    %s(%s); // %s" % (a, b, text()))
        elif r < 0.75:
            lines.append("    if (%s > %s) {" % (a, b))
            lines.append("        return %s;" % c)
            lines.append("    }")
        elif r < 0.85:
            lines.append("")
        elif r < 0.92:
            lines.append("    // " + text())
        else:
            lines.append("\t%s.push_back(%s);" % (a, b))
    lines.append("    return %s;" % rng.choice(IDENTS))
    lines.append("}")
    lines.append("")
    return lines


def pascal_chunk(rng):
    lines = []
    if rng.random() < 0.3:
        lines.append("{ " + sentence(rng))
        for _ in range(rng.randint(0, 4)):
            lines.append("  " + sentence(rng))
        lines.append("}")
    if rng.random() < 0.2:
        lines.append("(* " + sentence(rng) + " *)")
    name = rng.choice(IDENTS).capitalize() + rng.choice(IDENTS).capitalize()
    lines.append("procedure T%s.%s(%s: Integer);" % (rng.choice(IDENTS).capitalize(), name, rng.choice(IDENTS)))
    lines.append("var")
    lines.append("  %s, %s: Integer;" % (rng.choice(IDENTS), rng.choice(IDENTS)))
    lines.append("begin")
    for _ in range(rng.randint(2, 14)):
        r = rng.random()
        a, b = rng.choice(IDENTS), rng.choice(IDENTS)
        if r < 0.6:
            lines.append("  %s := %s + %d;" % (a, b, rng.randint(0, 99)))
        elif r < 0.7:
            lines.append("  %s := %s; // %s" % (a, b, sentence(rng)))
        elif r < 0.8:
            lines.append("  // " + sentence(rng))
        elif r < 0.9:
            lines.append("")
        else:
            lines.append("  if %s > %s then Exit;" % (a, b))
    lines.append("end;")
    lines.append("")
    return lines


def vb_chunk(rng):
    lines = []
    for _ in range(rng.randint(0, 3)):
        lines.append("    ' " + sentence(rng))
    name = rng.choice(IDENTS).capitalize()
    lines.append("    Public Function %s(ByVal %s As Integer) As Integer" % (name, rng.choice(IDENTS)))
    for _ in range(rng.randint(2, 12)):
        r = rng.random()
        a, b = rng.choice(IDENTS), rng.choice(IDENTS)
        if r < 0.65:
            lines.append("        Dim %s As Integer = %s + %d" % (a, b, rng.randint(0, 99)))
        elif r < 0.75:
            lines.append("        %s = %s ' %s" % (a, b, sentence(rng)))
        elif r < 0.85:
            lines.append("' " + sentence(rng))
        else:
            lines.append("")
    lines.append("    End Function")
    lines.append("")
    return lines


class Pool:
    """Pre-built chunks, so files are joined from references instead of formatted line by line."""

    def __init__(self, rng, make, size=3000):
        self.chunks = []
        for _ in range(size):
            lines = make(rng)
            self.chunks.append(("\r\n" if rng.random() < 0.3 else "\n").join(lines) + "\n")
        self.mean = sum(len(c) for c in self.chunks) / len(self.chunks)

    def text(self, rng, approx_bytes):
        k = max(1, int(approx_bytes / self.mean))
        return "".join(rng.choices(self.chunks, k=k))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def file_sizes(rng, total, large_every=600, large=(2_000_000, 6_000_000)):
    """Mostly few-kilobyte files with a long tail and an occasional multi-megabyte one."""
    made = 0
    i = 0
    while made < total:
        i += 1
        if i % large_every == 0:
            size = rng.randint(*large)
        else:
            size = int(min(400_000, rng.lognormvariate(9.3, 1.0)))
        made += size
        yield size


def make_tree(root, rng, pools, cpp_bytes):
    folders = ["src", "lib", "tests", "tools", "third_party", "platform", "ui", "net"]
    made = 0
    for n, size in enumerate(file_sizes(rng, cpp_bytes)):
        depth = rng.randint(1, 4)
        parts = [rng.choice(folders)] + ["m%02d" % rng.randint(0, 24) for _ in range(depth - 1)]
        path = os.path.join(root, *parts, "f%05d.cpp" % n)
        data = pools["cpp"].text(rng, size).encode("utf-8")
        write(path, data)
        made += len(data)
    # The other languages, a smaller share each, in the same folders.
    for ext, pool, count in (("pas", "pas", 1500), ("cs", "cpp", 1500), ("vb", "vb", 1500)):
        for n in range(count):
            parts = [rng.choice(folders), "m%02d" % rng.randint(0, 24)]
            path = os.path.join(root, *parts, "%s%05d.%s" % (ext, n, ext))
            write(path, pools[pool].text(rng, int(rng.lognormvariate(8.5, 0.8))).encode("cp1252"))
    return made


def make_large(root, rng, size):
    cpp = Pool(rng, lambda r: c_chunk(r, False))
    fancy = Pool(rng, lambda r: c_chunk(r, True))
    write(os.path.join(root, "large_8bit.cpp"), cpp.text(rng, size).encode("cp1252"))
    write(os.path.join(root, "large_utf8.cpp"), b"\xef\xbb\xbf" + fancy.text(rng, size).encode("utf-8"))
    write(os.path.join(root, "large_utf16.cpp"),
          b"\xff\xfe" + fancy.text(rng, size // 2).encode("utf-16-le"))


def make_small(root, rng, count):
    lines_pool = []
    for _ in range(400):
        lines_pool.extend(c_chunk(rng, False))
    for n in range(count):
        k = rng.randint(20, 40)
        start = rng.randrange(0, len(lines_pool) - k)
        path = os.path.join(root, "d%03d" % (n // 100), "s%06d.cpp" % n)
        if n % 100 == 0:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(("\n".join(lines_pool[start:start + k]) + "\n").encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out", help="corpus folder (created)")
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--cpp-mb", type=int, default=130, help="C++ megabytes of the tree")
    parser.add_argument("--large-mb", type=int, default=64, help="size of each large file")
    parser.add_argument("--small-files", type=int, default=100_000)
    args = parser.parse_args()

    stamp = os.path.join(args.out, ".stamp")
    want = "%s %d %d %d %d\n" % (VERSION, args.seed, args.cpp_mb, args.large_mb, args.small_files)
    if os.path.exists(stamp) and open(stamp).read() == want:
        print("corpus: up to date in", args.out)
        return 0
    if os.path.exists(args.out) and os.listdir(args.out):
        import shutil
        shutil.rmtree(args.out)

    rng = random.Random(args.seed)
    pools = {"cpp": Pool(rng, lambda r: c_chunk(r, False)), "pas": Pool(rng, pascal_chunk),
             "vb": Pool(rng, vb_chunk)}
    print("corpus: tree", file=sys.stderr)
    made = make_tree(os.path.join(args.out, "tree"), rng, pools, args.cpp_mb * 1_000_000)
    print("corpus: large files", file=sys.stderr)
    make_large(os.path.join(args.out, "large"), rng, args.large_mb * 1_000_000)
    print("corpus: small files", file=sys.stderr)
    make_small(os.path.join(args.out, "small"), rng, args.small_files)
    with open(stamp, "w") as f:
        f.write(want)
    print("corpus: %d MB of C++ in tree, in %s" % (made // 1_000_000, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
