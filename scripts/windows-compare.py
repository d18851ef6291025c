#!/usr/bin/env python3
"""Linux vnto against vnto.exe under Wine on the same trees: every folder command (each language
and all of them), a project file, csv and json. Every file must get the same counts.

    windows-compare.py LINUX_VNTO VNTO_EXE WORKDIR

With VNTO_EXE "-" the Linux binary stands on both sides (a check of this script itself)."""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys

COUNTS = ("total", "normal", "mixed", "comment", "empty")


def run(argv, windows):
    if windows:
        argv = ["wine"] + argv
    done = subprocess.run(argv, capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def relative(path, roots):
    """The path below its tree, in one form: both programs' spellings of the root taken off."""
    p = path.replace("\\", "/")
    for root in roots:
        r = root.replace("\\", "/").rstrip("/") + "/"
        if p.lower().startswith(r.lower()):
            return p[len(r):]
    return p


def records(fmt, text, roots):
    if fmt == "json":
        data = json.loads(text)
        return {relative(d["path"], roots): tuple(d[k] for k in COUNTS) for d in data["documents"]}
    # The export's own form: ";" between fields, paths below the counted folder.
    rows = list(csv.reader(io.StringIO(text), delimiter=";"))
    header = [h.lower() for h in rows[0]]
    out = {}
    for row in rows[1:]:
        rec = dict(zip(header, row))
        # A project's export names its units alone.
        out[relative(rec.get("path") or rec["filename"], roots)] = tuple(rec[k] for k in COUNTS)
    return out


def make_trees(vnto, work):
    """The repository's sample tree and sources, and one file per known extension with each
    language's comment markers, in 8-bit, UTF-8 with a mark and UTF-16."""
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    trees = []
    sample = os.path.join(work, "sample")
    shutil.copytree(os.path.join(repo, "tools", "screenshots", "sample"), sample)
    trees.append(sample)
    sources = os.path.join(work, "sources")
    for part in ("engine", "platform", "cli"):
        shutil.copytree(os.path.join(repo, part), os.path.join(sources, part))
    trees.append(sources)
    languages = json.loads(subprocess.run([vnto, "--format", "json", "languages"], capture_output=True,
                                          text=True, check=True).stdout)
    every = os.path.join(work, "every-language")
    os.makedirs(every)
    for n, lang in enumerate(languages):
        line = lang["lineComments"][0] if lang["lineComments"] else None
        block = lang["blockComments"][0] if lang["blockComments"] else None
        body = "code one\n\n"
        if line:
            body += f"{line} a comment\ncode {line} mixed\n"
        if block:
            body += f"{block[0]} a block\n still comment {block[1]}\ncode {block[0]} x {block[1]}\n"
        body += "caf\u00e9 \u00fcber\n"
        for ext in lang["extensions"][:2]:
            with open(os.path.join(every, f"ansi{n}.{ext}"), "wb") as f:
                f.write(body.encode("cp1252"))
            with open(os.path.join(every, f"utf8{n}.{ext}"), "wb") as f:
                f.write(b"\xef\xbb\xbf" + body.replace("\n", "\r\n").encode("utf-8"))
            with open(os.path.join(every, f"utf16{n}.{ext}"), "wb") as f:
                f.write(b"\xff\xfe" + body.encode("utf-16-le"))
        for name in lang["fileNames"][:1]:
            with open(os.path.join(every, name), "wb") as f:
                f.write(body.encode("cp1252"))
    trees.append(every)
    return trees


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    vnto, exe, work = sys.argv[1:]
    self_check = exe == "-"
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    trees = make_trees(vnto, work)
    help_text = run([vnto, "--help"], False)[1]
    keys = ["all"] + re.search(r"--lang all\|([^\]]+)\]", help_text).group(1).split("|")
    runs = []
    for tree in trees:
        for key in keys:
            runs.append((tree, ["count", "--lang", key], tree))
    project = os.path.join(trees[0], "Invoicer.dpr")
    runs.append((trees[0], ["project"], project))

    failures = 0
    compared = 0
    for tree, command, target in runs:
        for fmt in ("json", "csv"):
            argv = ["--format", fmt, "-j", "1"] + command
            code, out, err = run([vnto] + argv + [target], False)
            wtarget = target if self_check else windows_path(target)
            wcode, wout, werr = run(([vnto] if self_check else [exe]) + argv + [wtarget], not self_check)
            label = f"{' '.join(command)} {os.path.relpath(target, work)} ({fmt})"
            if code != wcode:
                print(f"DIFFERENT exit status for {label}: {code} / {wcode}\n{err}{werr}")
                failures += 1
                continue
            if code != 0:
                continue
            roots = [tree, windows_path(tree) if not self_check else tree]
            a, b = records(fmt, out, roots), records(fmt, wout, roots)
            # Agreeing on nothing shows nothing: a tree inside an ignored folder counts no file.
            if command[-1] == "all" and not a:
                print(f"NOTHING counted for {label}: is the tree inside a git work tree's ignored folder?")
                failures += 1
                continue
            compared += len(a)
            if a != b:
                failures += 1
                print(f"DIFFERENT counts for {label}:")
                for path in sorted(set(a) | set(b)):
                    if a.get(path) != b.get(path):
                        print(f"  {path}: linux {a.get(path)} windows {b.get(path)}")
    print(f"windows-compare: {len(runs) * 2} runs, {compared} file records compared, {failures} different")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
