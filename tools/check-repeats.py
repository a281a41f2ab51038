#!/usr/bin/env python3
"""Fails when a run of more than N lines (default 10) stands twice in the sources.

Lines are compared with their leading and trailing blanks removed; blank lines, lone braces and
#include lines are left out of the count (a run of them says nothing). Every place where a run
of N+1 such lines repeats one elsewhere (in the same file or another) is printed once, as the
longest run found there.

    tools/check-repeats.py [--lines N] FOLDER...
"""
import argparse
import os
import sys

SUFFIXES = (".cpp", ".h")


def meaningful(path):
    """(line number, text) of the lines that count."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text in ("{", "}", "};", "});") or text.startswith("#include"):
                continue
            out.append((number, text))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=10)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    window = args.lines + 1

    files = {}
    for folder in args.folders:
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    path = os.path.join(root, name)
                    files[path] = meaningful(path)

    seen = {}
    repeats = []
    for path, lines in sorted(files.items()):
        for i in range(len(lines) - window + 1):
            key = tuple(text for _, text in lines[i:i + window])
            first = seen.setdefault(key, (path, i))
            if first != (path, i):
                repeats.append((first, (path, i)))

    # One report per repeated run: runs that continue the previous one are the same run.
    reported = 0
    last = None
    for (path_a, i_a), (path_b, i_b) in repeats:
        if last and last == (path_a, i_a - 1, path_b, i_b - 1):
            last = (path_a, i_a, path_b, i_b)
            continue
        last = (path_a, i_a, path_b, i_b)
        line_a = files[path_a][i_a][0]
        line_b = files[path_b][i_b][0]
        print(f"{path_b}:{line_b}: repeats {path_a}:{line_a} for more than {args.lines} lines")
        reported += 1
    if reported:
        print(f"{reported} repeated runs of more than {args.lines} lines", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
