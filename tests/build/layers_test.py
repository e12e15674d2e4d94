#!/usr/bin/env python3
"""The README's layer table against the build: every library of the tree has a row, rows run
from the bottom up, each row's "may depend on" names exactly the tree libraries its libraries
link, and no source includes a header of a library its library does not reach by its links.

Usage: layers_test.py <README.md> <layers.txt written by CMake> <source root>
       layers_test.py --self-test   (the check itself, on a small tree with one flaw per case)
"""
import re
import sys
import tempfile
from pathlib import Path

# Test and tool libraries stay out of the table: they are no layer of the programs.
EXEMPT_FOLDERS = ("journeys", "bench", "fuzz")


def exempt(folder):
    parts = folder.split("/")
    return parts[0] in EXEMPT_FOLDERS or "tests" in parts[1:]


def read_graph(path):
    graph = {}
    for line in Path(path).read_text().splitlines():
        name, folder, deps, sources = line.split(" ", 3)
        deps = [d for d in deps[len("deps="):].split(",") if d]
        sources = [s for s in sources[len("sources="):].split(",") if s]
        graph[name] = {"folder": folder, "deps": deps, "sources": sources}
    return graph


def read_table(path):
    """Rows of the Layers section: (libraries of the row, tree libraries it may depend on)."""
    text = Path(path).read_text()
    section = text.split("\n## Layers", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or cells[0] in ("folder", "---"):
            continue
        libraries = re.findall(r"`(sw_[a-z0-9_]+)`", cells[1])
        allowed = re.findall(r"`(sw_[a-z0-9_]+)`", cells[3])
        rows.append((libraries, allowed, line))
    return rows


def closure(graph, name):
    seen, todo = set(), [name]
    while todo:
        lib = todo.pop()
        for dep in graph.get(lib, {}).get("deps", []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def header_owners(graph, root):
    """A header belongs to the library that compiles the source of its name; a header without
    one belongs to every library of its folder."""
    owners = {}
    by_folder = {}
    for name, lib in graph.items():
        by_folder.setdefault(lib["folder"], []).append(name)
        for source in lib["sources"]:
            stem = re.sub(r"\.(cpp|cc|c)$", "", source)
            owners.setdefault(stem + ".h", set()).add(name)
    for folder, names in by_folder.items():
        for header in (root / folder).glob("*.h"):
            rel = header.relative_to(root).as_posix()
            if rel not in owners:
                owners[rel] = set(names)
    return owners


def check(readme, layers, root):
    graph = read_graph(layers)
    rows = read_table(readme)
    problems = []
    tabled = {}
    for index, (libraries, _, line) in enumerate(rows):
        for lib in libraries:
            tabled.setdefault(lib, index)
    for name, lib in sorted(graph.items()):
        if exempt(lib["folder"]):
            continue
        if name not in tabled:
            problems.append(f"{name} ({lib['folder']}/) has no row in the layer table")
    for name in tabled:
        if name not in graph:
            problems.append(f"the layer table names {name}, which the build does not make")
    for index, (libraries, allowed, line) in enumerate(rows):
        own = set(libraries)
        linked = set()
        for lib in libraries:
            linked |= set(graph.get(lib, {}).get("deps", []))
        linked -= own
        for dep in sorted(linked - set(allowed)):
            problems.append(f"row {', '.join(libraries)}: links {dep}, not in its 'may depend on'")
        for dep in sorted(set(allowed) - linked):
            problems.append(f"row {', '.join(libraries)}: 'may depend on' names {dep}, "
                            "which it does not link")
        for dep in sorted(linked):
            if dep in tabled and tabled[dep] > index:
                problems.append(f"row {', '.join(libraries)} stands above {dep}, a layer it "
                                "links (the table runs from the bottom up)")
    owners = header_owners(graph, root)
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for name, lib in sorted(graph.items()):
        reach = closure(graph, name) | {name}
        files = set(lib["sources"])
        for source in lib["sources"]:
            header = re.sub(r"\.(cpp|cc|c)$", "", source) + ".h"
            if (root / header).exists():
                files.add(header)
        for source in sorted(files):
            path = root / source
            if not path.exists() or path.suffix not in (".cpp", ".h", ".cc", ".c"):
                continue
            for target in include.findall(path.read_text(errors="replace")):
                candidates = owners.get(target)
                if not candidates or candidates & reach:
                    continue
                problems.append(f"{source} ({name}) includes {target} of "
                                f"{', '.join(sorted(candidates))}, which {name} does not link")
    return graph, rows, problems


# A tree of two layers, sw_a_base below sw_b_top; each case breaks one rule.
SELF_TEST_README = """# T
## Layers
| folder | library | purpose | may depend on |
|---|---|---|---|
| `a/` | `sw_a_base` | base | |
| `b/` | `sw_b_top` | top | `sw_a_base` |
## Folders
"""
SELF_TEST_CASES = [
    ("sound", SELF_TEST_README, "sw_a_base", '#include "a/base.h"', None),
    ("include of an unlinked library", SELF_TEST_README, "", '#include "a/base.h"',
     "includes a/base.h"),
    ("row above its layer", SELF_TEST_README.replace(
        "| `a/` | `sw_a_base` | base | |\n| `b/` | `sw_b_top` | top | `sw_a_base` |",
        "| `b/` | `sw_b_top` | top | `sw_a_base` |\n| `a/` | `sw_a_base` | base | |"),
     "sw_a_base", "", "the table runs from the bottom up"),
    ("link the row does not name", SELF_TEST_README.replace(" `sw_a_base` |\n## Folders",
                                                             " |\n## Folders"),
     "sw_a_base", "", "not in its 'may depend on'"),
    ("named but not linked", SELF_TEST_README, "", "", "which it does not link"),
    ("library without a row", SELF_TEST_README.replace("| `b/` | `sw_b_top` | top | `sw_a_base` |\n", ""),
     "sw_a_base", "", "has no row"),
]


def self_test():
    failures = 0
    for name, readme, deps, include, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for sub, text in (("a/base", ""), ("b/top", include)):
                (root / sub).parent.mkdir(exist_ok=True)
                (root / (sub + ".h")).write_text("")
                (root / (sub + ".cpp")).write_text(text + "\n")
            (root / "README.md").write_text(readme)
            (root / "layers.txt").write_text(
                "sw_a_base a deps= sources=a/base.cpp\n"
                f"sw_b_top b deps={deps} sources=b/top.cpp\n")
            _, _, problems = check(root / "README.md", root / "layers.txt", root)
        found = any(expected in p for p in problems) if expected else not problems
        print(f"{'ok  ' if found else 'FAIL'} {name}: {problems}")
        failures += not found
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    graph, rows, problems = check(sys.argv[1], sys.argv[2], Path(sys.argv[3]))
    for problem in problems:
        print(problem)
    print(f"{len(graph)} libraries, {len(rows)} rows, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
