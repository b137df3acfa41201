#!/usr/bin/env python3
"""A test may set up only what the product sets up itself.

A set-up function is a function declared in a header of FlashPkg or
LibZ4KPkg whose name contains "Reset", "SetDefault" or "Init": that is how
the engine names what puts its state to defaults, starts a run over or
brings an interface up. A fixture that calls one the product never calls
does the product's work, and the tests then pass where a real run would
start from stale or missing state. This check fails for every set-up
function that test code (tests/, bench/, fuzz/) names but no product source
calls.

Guards against: a fixture that calls set-up the product never calls.

Usage: SetUpCalls.py SOURCE_ROOT
"""
import pathlib
import re
import sys

PRODUCT = ("FlashPkg", "LibZ4KPkg")
TEST_CODE = ("tests", "bench", "fuzz")
SET_UP = re.compile(r"\b(\w*(?:Reset|SetDefault|Init)\w*)\s*\(")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def code(path):
    return COMMENT.sub(" ", path.read_text(errors="replace"))


def files(root, folders, suffixes):
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in suffixes and path.is_file():
                yield path


def declared(root):
    names = set()
    for header in files(root, PRODUCT, {".h"}):
        names.update(SET_UP.findall(code(header)))
    return names


def called_by_product(root, names):
    """Names that a product source uses other than in its own definition."""
    called = set()
    for source in files(root, PRODUCT, {".c", ".cpp"}):
        for line in code(source).splitlines():
            for name in names:
                for use in re.finditer(r"\b" + re.escape(name) + r"\b", line):
                    # A definition starts at the first column with its result type.
                    definition = line[:1].strip() and not line.startswith(name) and line[use.end():].lstrip().startswith("(")
                    if not definition:
                        called.add(name)
    return called


def named_by_tests(root, names):
    uses = {}
    for path in files(root, TEST_CODE, {".c", ".cpp", ".h"}):
        text = code(path)
        for name in names:
            if re.search(r"\b" + re.escape(name) + r"\b", text):
                uses.setdefault(name, []).append(str(path.relative_to(root)))
    return uses


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    names = declared(root)
    if not names:
        print("no set-up functions found under", root)
        return 1
    product = called_by_product(root, names)
    failures = 0
    for name, paths in sorted(named_by_tests(root, names).items()):
        if name not in product:
            failures += 1
            print(f"{name}: called by test code ({', '.join(paths)}) but by no product code")
    print(f"{len(names)} set-up functions, {failures} set up by tests alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
