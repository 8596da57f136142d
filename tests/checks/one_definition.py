#!/usr/bin/env python3
"""Fails when two source files define a type of the same name in the same namespace.

The linker keeps one copy of such types' inline members (constructors, destructors, copies) for the
whole program, so code built against the other definition reads its fields at the wrong places. That
goes unseen until a length read from the wrong field asks for terabytes. Types in anonymous namespaces
and nested types are private to their file or class and are left out.
"""
import pathlib
import re
import sys

OPEN = re.compile(r"^\s*(?:inline\s+)?namespace\s*([\w:]*)\s*\{")
CLOSE = re.compile(r"^\}\s*//\s*namespace")
TYPE = re.compile(r"^(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\b(?!::)(?!\s*;)[^;]*$")


def definitions(path):
    scope = []
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        opened = OPEN.match(line)
        if opened and "}" not in line:
            scope.append(opened.group(1) or None)
            continue
        if CLOSE.match(line) and scope:
            scope.pop()
            continue
        found = TYPE.match(line)
        if found and None not in scope:
            yield "::".join(scope + [found.group(1)])


def main(roots):
    seen = {}
    for root in roots:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix in (".h", ".cpp"):
                for name in set(definitions(path)):
                    seen.setdefault(name, []).append(str(path))
    clashes = {name: files for name, files in seen.items() if len(files) > 1}
    for name, files in sorted(clashes.items()):
        print(f"{name} is defined in {', '.join(files)}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
