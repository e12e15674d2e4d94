#!/usr/bin/env python3
"""Every file the programs write goes through the one replacing writer, and every function that
writes one is a row of a writer-fault table.

The sources of both programs (everything but platform/, tests, benchmarks, fuzz targets,
samples and journeys) are scanned for the ways a file can be written. A construct that writes in
place (std::ofstream, fopen for writing, open(2) or File::Open for writing, a mapped file made
under its own name, QFile or std::filesystem copies) fails the check, unless its function is one
of KEPT below, each with its reason. A replacing writer (WriteReplacement, OpenSide,
ReplacementFile, SiblingFile, ReplaceFileContents, WriteCodePageTextFile, CopyFile, a mapped
image committed over its name) is a writer site; the function holding it must be named by a row
of a table in a test source whose name holds "writer_faults", as "folder/file.cpp:Function".
A function listed in UNTABLED is a writer no table reaches yet: the list must name exactly those,
so that it can only shrink.

Usage: writers_test.py <source root>
       writers_test.py --self-test   (the check itself, on a small tree with one flaw per case)
"""
import os
import re
import sys
import tempfile
from pathlib import Path

EXEMPT_TOP = ("platform", "bench", "samples", "journeys", "build", "build-ci", "build-fuzz")
EXEMPT_FILES = ()

# In-place writers kept on purpose: none of them writes a user's file whole. Each is an
# append-only log, private scratch or a history placeholder, a record store updated in place
# (the survey database, a cloud's mapped blocks), a primitive whose callers are scanned, or
# code no command reaches.
KEPT = {
    "instrument/scanner/scan_comm.cpp:PullDeviceLog":
        "the scanner's own device log, appended line by line",
    "instrument/scanner/scan_target.cpp:BatchTargetScan":
        "the target scan's own log, appended line by line",
    "instrument/total_station/ts_measure.cpp:AppendLog":
        "the total station job's own log, appended line by line",
    "instrument/scanner/scan_threads.cpp:RunScan":
        "the scan thread's own log, written as the scan runs",
    "instrument/scanner/scan_checks.cpp:CreateCheckLog":
        "the check's own log, written line by line as the check runs",
    "instrument/scanner/scan_range.cpp:CreateLog":
        "the range test's own log, written line by line as the test runs",
    "surface/ortho_generate.cpp:WriteFloats":
        "the ortho generation's tile scratch in its private work folder",
    "surface/ortho_generate.cpp:WriteTileBmp":
        "the ortho generation's tile scratch in its private work folder",
    "surface/ortho_colour.cpp:WriteMask":
        "the colour adjustment's mask scratch in its private work folder",
    "core/tin/xyz_search.cpp:OpenFile":
        "a search index in the private work folder, deleted after use",
    "surface/tin_edit_commands.cpp:CVertexStore":
        "an edit's point scratch in the private work folder",
    "model/data/model_undo.cpp:WriteTinSnapshot":
        "an undo snapshot in the history's private folder",
    "pointcloud/cloud_versions.cpp:MakeHeldEntryPath":
        "an empty file holding a history entry's name in the private folder",
    "model/data/model_folder.cpp:SaveThroughHistory":
        "an empty placeholder for a model file that does not exist yet, swapped with the entry",
    "lsq/least_squares.cpp:DumpNormals":
        "a diagnostic of the library that no command of either program calls; it writes "
        "beside the dump and renames (the library has no platform layer)",
    "calib/sheet/make_chart.cpp:main":
        "a build tool writing the chart beside its output and renaming",
    "exchange/survey_db/survey_db.cpp:CSDBLog":
        "the survey database's own append-only log",
    "exchange/survey_db/survey_db.cpp:TrimTornAppend":
        "cuts a torn last record off the survey database during its journaled repair, in "
        "place as the record file's format requires",
    "exchange/survey_db/survey_file.cpp:Open":
        "the survey database, updated record by record in place as its format requires",
    "image/raster/mapped_image_file.cpp:(file scope)":
        "the mapped file's own open flags: who makes a file through it is scanned",
    "image/raster/mapped_image_file.cpp:CreateFile":
        "the mapped file primitive: who makes a file through it is scanned (CreateFile)",
    "pointcloud/ij_file.cpp:Create":
        "a cloud's grid index, a mapped store filled as its import or scan runs, made new at "
        "its import or new version (no old file to keep)",
    "pointcloud/cl3_file.cpp:Create":
        "a cloud's point block, a mapped store grown point by point as its import or scan "
        "runs, made new at its import or new version (no old file to keep)",
    "pointcloud/ix_file.cpp:CreateMappedFile":
        "a cloud's sub-block index, a mapped store filled as its import or scan runs, made "
        "new at its import or new version (no old file to keep)",
}

# Writers no table reaches yet, each with what is missing; the check fails when one of them
# is tabled or writes nothing any more, so the list only shrinks.
UNTABLED = {}

IN_PLACE = [
    ("std::ofstream", re.compile(r"\bofstream\b|\bstd::fstream\b")),
    ("fopen for writing", re.compile(r"\bfopen\s*\([^;]*\"[^\"]*[wa+][^\"]*\"")),
    ("open(2) for writing", re.compile(r"(?<![\w.>])(::)?open\s*\([^;]*O_(WRONLY|RDWR|CREAT)")),
    ("a file opened for writing", re.compile(r"\bk(Write|ReadWrite|Create)\b")),
    ("QFile for writing", re.compile(r"\bQ(Save)?File\b[^;]*\b(WriteOnly|ReadWrite|Append)\b")),
    ("std::filesystem copy", re.compile(r"\bcopy_file\s*\(|\bfilesystem::copy\s*\(")),
    ("a system write", re.compile(r"(?<![\w.>])(::)?(p?write|creat)\s*\(\s*\w+\s*,")),
    ("a Qt file writer", re.compile(r"\b(QImageWriter|QPdfWriter|setOutputFileName)\b")),
    ("mapped file made in place", re.compile(r"[.>]CreateFile\s*\(")),
]

# A side file's path handed to a lower writer is the same replacing writer.
SIDE = re.compile(r"\b(side|sibling)\w*(\.|->)path\(\)")

WRITER = re.compile(
    r"\b(WriteReplacement|OpenSide|ReplaceFileContents|ReplaceFileContentsOrReport|"
    r"WriteCodePageTextFile|CopyFile|CommitMappedImage)\s*\(|"
    r"\b(ReplacementFile|SiblingFile)\s+\w+\s*[({;]|make_unique<platform::SiblingFile>")

# A member function's declaration names a writer without being one.
DECLARATION = re.compile(r"\s*(?:virtual\s+|static\s+)?[\w:<>]+\s+\w+\([^()]*\)\s*(?:const\s*)?;")

ROW = re.compile(r"\"([\w/]+\.(?:cpp|h)):([\w:~]+)\"")

DEFINITION = re.compile(r"^(?!namespace\b|using\b|static_assert\b|return\b|template\b)"
                        r"[A-Za-z_][^;=]*?\b([A-Za-z_]\w*)\s*\(")
TYPE = re.compile(r"^(?:class|struct)\s+(\w+)")


def exempt(relative):
    parts = relative.parts
    return (parts[0] in EXEMPT_TOP or relative.as_posix() in EXEMPT_FILES or "tests" in parts or "fuzz" in parts or
            any(p.startswith("build") for p in parts[:1]))


def sources(root):
    """The .cpp and .h files under root, build trees and hidden folders left unwalked."""
    found = []
    for folder, folders, files in os.walk(root):
        if Path(folder) == root:
            folders[:] = [f for f in folders if f not in EXEMPT_TOP and not f.startswith("build")]
        folders[:] = sorted(f for f in folders if not f.startswith("."))
        found += [Path(folder) / f for f in files if f.endswith((".cpp", ".h"))]
    return sorted(found)


def strip(text):
    """The text without comments, keeping its line breaks, so lines keep their numbers."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


# Lines that can start a construct of either kind; the others are not looked at further.
TRIGGER = re.compile(r"fstream|fopen|open|kWrite|kReadWrite|kCreate|QFile|QSaveFile|copy|write|"
                     r"creat|QImageWriter|QPdfWriter|setOutputFileName|CreateFile|Replace|"
                     r"Sibling|OpenSide|CopyFile|CommitMappedImage", re.I)


def statements(lines):
    """(line number, statement text) for each line that may hold a construct, the text running
    on to the next ';' or '{' so that a call spread over lines is seen whole."""
    out = []
    for i, line in enumerate(lines):
        if not TRIGGER.search(line):
            continue
        text = line
        j = i
        while not re.search(r"[;{]", text) and j + 1 < len(lines) and j - i < 6:
            j += 1
            text += " " + lines[j].strip()
        out.append((i, text))
    return out


def enclosing(lines, index):
    """The function (or, for a member, the class) at column 0 that holds the line."""
    for k in range(index, -1, -1):
        line = lines[k]
        if not line or line[0] in " \t}#":
            continue
        m = TYPE.match(line)
        if m:
            return m.group(1)
        m = DEFINITION.match(line)
        if m:
            return m.group(1)
    return "(file scope)"


def scan(root):
    """(violations, writer sites): violations as 'file:line: what', sites as a dict of
    'file:Function' -> first 'file:line'."""
    root = Path(root)
    violations, sites = [], {}
    for path in sources(root):
        relative = path.relative_to(root)
        if exempt(relative):
            continue
        lines = strip(path.read_text(errors="replace")).split("\n")
        for i, text in statements(lines):
            first = lines[i]
            site = f"{relative.as_posix()}:{enclosing(lines, i)}"
            where = f"{relative.as_posix()}:{i + 1}"
            for what, pattern in IN_PLACE:
                m = pattern.search(text)
                # Only the line where the construct starts counts, not the lines before it.
                if m and m.start() < len(first):
                    # The statement from its start, which may lie a few lines up.
                    before = " ".join(lines[max(0, i - 4):i])
                    before = re.split(r"[;{}]", before)[-1]
                    whole = before + " " + text
                    if SIDE.search(whole) or "OpenSide(" in whole:
                        sites.setdefault(site, where)
                    else:
                        violations.append((site, f"{where}: {what} in {site} writes in place"))
            m = WRITER.search(first)
            # A definition at column 0 is the writer's own head, not a call of one.
            if m and not DECLARATION.match(first) and not first[:1].isalpha():
                sites.setdefault(site, where)
    return violations, sites


def tabled(root):
    """Every 'file:Function' a writer-fault table names."""
    names = set()
    for path in sources(Path(root)):
        if "writer_faults" in path.name and path.suffix == ".cpp" and \
                "tests" in path.relative_to(root).parts:
            names.update(f"{a}:{b}" for a, b in ROW.findall(path.read_text(errors="replace")))
    return names


def check(root, kept=None, untabled=None):
    """(problems, writers in the tree, writers named by a table)."""
    kept = KEPT if kept is None else kept
    untabled = UNTABLED if untabled is None else untabled
    violations, sites = scan(root)
    named = tabled(root)
    problems = [text for site, text in violations if site not in kept]
    in_place = {site for site, _ in violations}
    for site in sorted(kept):
        if site not in in_place:
            problems.append(f"{site} is kept in place but writes nothing in place now")
    for site, where in sorted(sites.items()):
        if site not in named and site not in untabled and site not in kept:
            problems.append(f"{where}: the writer {site} is a row of no writer-fault table")
    for site in sorted(untabled, key=str):
        if site in named:
            problems.append(f"{site} is tabled now: take it off UNTABLED")
        elif site not in sites:
            problems.append(f"{site} writes nothing now: take it off UNTABLED")
    for row in sorted(named):
        if row not in sites:
            problems.append(f"a table row names {row}, which is no writer in the tree")
    every = set(sites) | in_place
    covered = len(every & named)
    return problems, len(every), covered


def self_test():
    cases = {
        "clean": ({"a/w.cpp": "bool Save() {\n    platform::ReplaceFileContents(p, t, true);\n}\n",
                   "a/tests/writer_faults_test.cpp": "Row r{\"a/w.cpp:Save\"};\n"}, 0),
        "ofstream": ({"a/w.cpp": "void Dump() {\n    std::ofstream out(\"x\");\n}\n"}, 1),
        "fopen": ({"a/w.cpp": "void Dump() {\n    FILE* f = fopen(p.c_str(), \"wb\");\n}\n"}, 1),
        "open": ({"a/w.cpp": "void Dump() {\n    int fd = ::open(p, O_WRONLY | O_CREAT);\n}\n"}, 1),
        "File::Open": ({"a/w.cpp": "void Dump() {\n    f.Open(p,\n           kCreate | kWrite);\n}\n"},
                       1),
        "system write": ({"a/w.cpp": "void Dump() {\n    ::write(fd, p, n);\n}\n"}, 1),
        "pdf writer": ({"a/w.cpp": "void Print() {\n    QPdfWriter pdf(path);\n}\n"}, 1),
        "copy_file": ({"a/w.cpp": "void Dump() {\n    std::filesystem::copy_file(a, b);\n}\n"}, 1),
        "mapped in place": ({"a/w.cpp": "void Make() {\n    m.CreateFile(path, 10);\n}\n"}, 1),
        "untabled writer": ({"a/w.cpp": "bool Save() {\n    ReplaceFileContents(p, t, true);\n}\n"},
                            1),
        "row of no writer": ({"a/tests/writer_faults_test.cpp": "Row r{\"a/w.cpp:Gone\"};\n"}, 1),
        "reading is no writer": ({"a/r.cpp": "void Load() {\n    f.Open(p, kRead | kText);\n"
                                  "    FILE* g = fopen(p, \"rb\");\n}\n"}, 0),
        "side file is a writer": ({"a/w.cpp": "bool Save() {\n    m.CreateFile(side.path(), 1);\n}\n",
                                   "a/tests/writer_faults_test.cpp": "Row r{\"a/w.cpp:Save\"};\n"},
                                  0),
        "comment is no writer": ({"a/w.cpp": "// std::ofstream out;\nvoid F() {}\n"}, 0),
        "platform is its own": ({"platform/base/f.cpp": "void W() {\n    std::ofstream o;\n}\n"}, 0),
        "kept log": ({"a/k.cpp": "void Log() {\n    f.Open(p, kWrite | kCreate | kNoTruncate);\n}\n"},
                     0),
        "kept but gone": ({"a/k.cpp": "void Log() {\n    f.Open(p, kRead);\n}\n"}, 1),
    }
    failed = 0
    for name, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                (Path(tmp) / rel).parent.mkdir(parents=True, exist_ok=True)
                (Path(tmp) / rel).write_text(text)
            problems, _, _ = check(tmp, kept={"a/k.cpp:Log": "a log"} if "kept" in name else {},
                                   untabled=set())
            if len(problems) != expected:
                failed += 1
                print(f"self-test {name}: expected {expected} problems, got {problems}")
    # An UNTABLED entry that is tabled is a problem, so the list only shrinks.
    with tempfile.TemporaryDirectory() as tmp:
        (Path(tmp) / "a/tests").mkdir(parents=True)
        (Path(tmp) / "a/w.cpp").write_text("bool Save() {\n    ReplaceFileContents(p, t, 1);\n}\n")
        (Path(tmp) / "a/tests/writer_faults_test.cpp").write_text("R{\"a/w.cpp:Save\"};\n")
        problems, _, _ = check(tmp, kept={}, untabled={"a/w.cpp:Save"})
        if len(problems) != 1:
            failed += 1
            print(f"self-test untabled but tabled: {problems}")
    print("self-test", "failed" if failed else "passed")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems, writers, covered = check(argv[1])
    for p in problems:
        print(p)
    kept = writers - covered - len(UNTABLED)
    print(f"{writers} writer functions in the tree: {covered} of the {writers - kept} that "
          f"write a user's file named by a writer-fault table, {len(UNTABLED)} not yet tabled, "
          f"{kept} kept in place, each with its reason (logs, scratch and history files, "
          f"record stores, primitives)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
