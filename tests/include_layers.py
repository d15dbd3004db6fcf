#!/usr/bin/env python3
"""Checks the include graph of the sources against the layers of the program.

Usage: include_layers.py ROOT        check the sources under ROOT
       include_layers.py --self-test check the checker on small made-up trees

A folder of a layer includes its own headers and those of lower layers only:
never a higher layer, never another folder of its own layer, never a program
or test built on the layers. No include cycle may join two folders. Exits 1
and names each offending include when one of these does not hold.
"""

import os
import re
import sys
import tempfile

# The layers, lowest first. The folders of one layer are independent of each
# other; a subfolder belongs to the nearest folder named here.
LAYERS = [
    ["platform"],                          # the operating-system seam
    ["engine"],                            # the decompression engine
    ["archive"],                           # ZIP archive access
    ["errors", "app/gif"],                 # the raised error; the logo's GIF decoder
    ["shell", "app/toolkit", "resources"],  # shortcuts; window toolkit; resource ids
    ["app"],                               # the installer program
]

# Programs and tests built on the layers: they may include any layer and each
# other (without cycles), and no layer includes them. Each of their folders is
# a node of its own.
CONSUMERS = ["tools", "tests", "fuzz", "bench"]

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}


def layer_folder(path):
    """The folder of LAYERS that holds `path` (a root-relative path with "/"),
    or None."""
    best = None
    for folder in RANK:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def node_of(directory):
    """The node of the include graph for a root-relative folder: its layer
    folder, or for a consumer the folder itself; None outside both."""
    folder = layer_folder(directory)
    if folder is not None:
        return folder
    top = directory.split("/")[0]
    return directory if top in CONSUMERS else None


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top.startswith("build") or not os.path.isdir(os.path.join(root, top)):
            continue
        for directory, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def target_folder(root, source, quote, included):
    """The root-relative folder of the file that `included` names, or None for
    a header from outside the project. A name that is no file of the project
    (a generated header) counts for the folder that its path names."""
    here = os.path.dirname(source)
    candidates = [os.path.join(here, included)] if quote == '"' else []
    candidates.append(included)
    for candidate in candidates:
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.dirname(os.path.normpath(candidate)).replace(os.sep, "/")
    folder = os.path.dirname(os.path.normpath(included)).replace(os.sep, "/")
    if quote == '"' and folder and node_of(folder) is not None:
        return folder
    return None


def check(root):
    """Returns (findings, edges): each finding a (kind, text) pair."""
    findings = []
    edges = {}  # (from node, to node) -> first "file:line: include" that makes it
    unplaced = set()
    for source in sources(root):
        node = node_of(os.path.dirname(source))
        if node is None:
            unplaced.add(source.split("/")[0])
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                folder = target_folder(root, source, match.group(1), match.group(2))
                if folder is None:
                    continue
                to = node_of(folder)
                close = '"' if match.group(1) == '"' else ">"
                where = f"{source}:{number}: #include {match.group(1)}{match.group(2)}{close}"
                if to is None:
                    findings.append(("outside", f"{where}: {folder}/ is in no layer"))
                    continue
                if to == node:
                    continue
                edges.setdefault((node, to), where)
                if node in RANK:
                    if to not in RANK:
                        findings.append(("consumer", f"{where}: the layer {node}/ includes {to}/, "
                                         "which is built on the layers"))
                    elif RANK[to] == RANK[node]:
                        findings.append(("sideways", f"{where}: {node}/ and {to}/ are of one layer"))
                    elif RANK[to] > RANK[node]:
                        findings.append(("upward", f"{where}: {to}/ is a higher layer than {node}/"))
    for top in sorted(unplaced):
        findings.append(("unplaced", f"{top}/ holds sources but is in no layer and no consumer"))
    for cycle in cycles(edges):
        steps = " -> ".join(cycle + [cycle[0]])
        detail = "; ".join(edges[(a, b)] for a, b in zip(cycle, cycle[1:] + cycle[:1]))
        findings.append(("cycle", f"include cycle {steps} ({detail})"))
    return findings, edges


def cycles(edges):
    """One cycle through each strongly connected group of two or more nodes
    (Tarjan's algorithm), as a list of nodes."""
    graph = {}
    for a, b in sorted(edges):
        graph.setdefault(a, []).append(b)
        graph.setdefault(b, [])
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for after in graph[node]:
            if after not in index:
                visit(after)
                low[node] = min(low[node], low[after])
            elif after in on_stack:
                low[node] = min(low[node], index[after])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(set(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    found = []
    for group in groups:
        # Walk inside the group from its first node until a node repeats.
        path, node = [], min(group)
        while node not in path:
            path.append(node)
            node = next(after for after in graph[node] if after in group)
        found.append(path[path.index(node):])
    return found


def self_test():
    """Each case is a made-up tree and the kinds of finding it must give."""
    cases = [
        ("layers used downward only", {
            "platform/p.h": "",
            "engine/e.cpp": '#include "platform/p.h"\n#include <vector>\n',
            "app/gif/g.h": "",
            "app/toolkit/t.cpp": '#include "app/gif/g.h"\n#include "errors/x.h"\n',
            "errors/x.h": "",
            "resources/r.rc": '#include "resource.h"\n',
            "resources/resource.h": "",
            "app/a.cpp": '#include "app/toolkit/t.h"\n#include "app/generated.h"\n'
                         '#include "resources/resource.h"\n#include "shell/s.h"\n',
            "tests/unit/u.cpp": '#include "app/a.h"\n#include "tests/support/s.h"\n',
            "tests/support/s.h": '#include "engine/e.h"\n',
        }, []),
        ("a toolkit that includes the program", {
            "app/format.h": "",
            "app/toolkit/t.cpp": '#include "app/format.h"\n',
        }, ["upward"]),
        ("a generated header of a higher layer", {
            "engine/e.cpp": '#include "app/scrambled_texts.h"\n',
        }, ["upward"]),
        ("an angle-bracket include of a higher layer", {
            "archive/z.h": "",
            "platform/p.cpp": '# include <archive/z.h>\n',
        }, ["upward"]),
        ("two folders of one layer", {
            "shell/s.h": "",
            "app/toolkit/t.cpp": '#include "shell/s.h"\n',
        }, ["sideways"]),
        ("a layer that includes a test helper", {
            "tests/support/h.h": "",
            "engine/e.cpp": '#include "tests/support/h.h"\n',
        }, ["consumer"]),
        ("tests that include each other's folders", {
            "tests/a/x.h": '#include "tests/b/y.h"\n',
            "tests/b/y.h": '#include "tests/a/x.h"\n',
        }, ["cycle"]),
        ("a folder placed nowhere", {
            "widgets/w.h": "",
            "app/a.cpp": '#include "widgets/w.h"\n',
        }, ["unplaced", "outside"]),
    ]
    failed = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, content in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write(content)
            findings, _ = check(root)
        kinds = sorted(kind for kind, _ in findings)
        if kinds != sorted(expected):
            failed += 1
            print(f"FAIL {title}: expected {sorted(expected)}, got {findings}")
        else:
            print(f"ok   {title}")
    return 1 if failed else 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    findings, edges = check(arguments[0])
    for _, text in findings:
        print(text)
    if findings:
        print(f"{len(findings)} include(s) break the layers", file=sys.stderr)
        return 1
    for rank, folders in enumerate(LAYERS):
        print(f"layer {rank}: " + ", ".join(f"{f}/" for f in folders))
    print(f"{len(edges)} dependencies between folders, all downward, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
