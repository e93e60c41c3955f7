#!/usr/bin/env python3
"""Fails when a source file includes a header of a module it may not use.

The modules under src/ form layers; a module may include its own headers and those of the
modules below it, never one beside or above it:

    base
    encoding, platform, zip             (each on base only)
    office                              (on base and zip)
    documents, terminal                 (on the layer below)
    app                                 (on everything below)
    desktop, src/main.cpp               (on everything below)

tools/ may use app and everything below it. Tests, benchmarks and fuzzers are not checked:
each links the libraries it tests.

Usage: check-layering.py [ROOT]   (ROOT defaults to the repository holding this script)
"""

import os
import re
import sys

LOWEST = {"base"}
FOUNDATION = LOWEST | {"encoding", "office", "platform", "zip"}
SERVICES = FOUNDATION | {"documents", "terminal"}
APPLICATION = SERVICES | {"app"}
EVERYTHING = APPLICATION | {"desktop"}

# The modules each folder may include, besides its own.
ALLOWED = {
    "base": set(),
    "encoding": LOWEST,
    "office": LOWEST | {"zip"},
    "platform": LOWEST,
    "zip": LOWEST,
    "documents": FOUNDATION,
    "terminal": FOUNDATION,
    "app": SERVICES,
    "desktop": APPLICATION,
}
# Which folders are checked, and against which rule when they are no module of src/.
OUTSIDE = {
    "src": EVERYTHING,  # src/main.cpp, the executable
    "tools": APPLICATION,
}

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def module_of(root, path):
    """The src/ module holding `path`, or None."""
    relative = os.path.relpath(path, os.path.join(root, "src"))
    if relative.startswith(".."):
        return None
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def included_module(root, including_file, target):
    """The src/ module a quoted include names: looked up beside the including file first
    (as the compiler does), then from the src/ include root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), target))
    if os.path.exists(beside):
        return module_of(root, beside)
    first = target.split("/")[0]
    if "/" in target and first in EVERYTHING:
        return first
    return None


def rule_for(root, path):
    """(name, allowed modules) for a file, or None when it is not checked."""
    module = module_of(root, path)
    if module is not None:
        if module not in ALLOWED:
            return module, None
        return module, ALLOWED[module] | {module}
    top = os.path.relpath(path, root).split(os.sep)[0]
    if top in OUTSIDE:
        return top, OUTSIDE[top]
    return None


def source_files(root):
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "node_modules" in folder.split(os.sep):
                continue
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    for path in source_files(root):
        rule = rule_for(root, path)
        if rule is None:
            continue
        name, allowed = rule
        shown = os.path.relpath(path, root)
        if allowed is None:
            problems.append(f"{shown}: the folder src/{name} is no known module; "
                            "give it a place in tools/check-layering.py")
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            used = included_module(root, path, target)
            if used is not None and used not in allowed:
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"{shown}:{line}: {name} may not include \"{target}\" "
                                f"({used} is not below {name})")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
