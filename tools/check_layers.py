#!/usr/bin/env python3
"""Checks that every project include follows the layer table of docs/architecture.md.

The table sits between the markers "<!-- layers:begin -->" and "<!-- layers:end -->"; each row names
a folder and what it may include (folders or single files, comma-separated, `*` for anything). A file
belongs to the longest row that is a prefix of its path and may always include files of its own row.
An include is resolved the way the compiler resolves it (the including file's folder, then src/, the
root and tests/); includes that name no file of the tree (system and outside libraries) are not
checked. Prints file:line for each include the table does not allow, and each source file that no
row covers, and exits 1 if there was any.

Usage: check_layers.py [--root DIR]
"""

import argparse
import os
import re
import sys

SOURCE_DIRS = ("src", "server", "tools", "tests", "bench", "fuzz")
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|(.*)\|\s*$")


def read_table(doc_path):
    rows = {}
    inside = False
    with open(doc_path, encoding="utf-8") as doc:
        for number, line in enumerate(doc, 1):
            if "<!-- layers:begin -->" in line:
                inside = True
            elif "<!-- layers:end -->" in line:
                inside = False
            elif inside:
                match = ROW.match(line.strip())
                if not match:
                    continue
                folder = match.group(1).strip("/")
                allowed = [entry.strip().strip("`").strip("/") for entry in match.group(2).split(",")]
                if folder in rows:
                    raise SystemExit(f"{doc_path}:{number}: `{folder}` has two rows")
                rows[folder] = [entry for entry in allowed if entry and entry != "—"]
    if not rows:
        raise SystemExit(f"{doc_path}: no layer table between the layers:begin/end markers")
    return rows


def covers(prefix, path):
    return prefix == "*" or path == prefix or path.startswith(prefix + "/")


def row_of(rows, path):
    best = None
    for folder in rows:
        if covers(folder, path) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(root, including, quote, name):
    bases = ["src", "", "tests"]
    if quote == '"':
        bases.insert(0, os.path.dirname(including))
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def source_files(root):
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root, rows):
    faults = []
    for path in source_files(root):
        own = row_of(rows, path)
        if own is None:
            faults.append(f"{path}:1: no row of the layer table covers this folder")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1), match.group(2))
                if target is None or covers(own, target) and row_of(rows, target) == own:
                    continue
                if not any(covers(entry, target) for entry in rows[own]):
                    target_row = row_of(rows, target) or "a folder outside the table"
                    faults.append(f"{path}:{number}: includes {target} ({target_row}), which `{own}` "
                                  f"may not include")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    rows = read_table(os.path.join(root, "docs", "architecture.md"))
    faults = check(root, rows)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s) against the layer table of docs/architecture.md")
        return 1
    print("layering: every include follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
