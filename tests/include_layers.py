#!/usr/bin/env python3
"""Checks the include graph of the sources against the layers of the program.

Usage: include_layers.py ROOT        check the sources under ROOT
       include_layers.py --self-test check the checker on small made-up trees

A folder of a layer includes its own headers and those of lower layers only:
never a higher layer, never another folder of its own layer, never a program
or test built on the layers. No include cycle may join two folders.

Inside each folder of a layer, the files depend on each other without a cycle
either. There a unit is a header and the source of the same name (x.h and
x.cpp); a unit depends on another when one of its files includes the other's
header, or calls a function that a header of the folder declares and a source
of the other unit defines (a header it includes, at any depth, declares it).
Exits 1 and names each offending include or dependency when one of these does
not hold.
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

# Cycles between the units of a folder that are known and being removed: each
# is reported as known (not as a fault) while its units form exactly this
# group, and as a fault once the group grows. Drop an entry when its cycle is
# gone.
KNOWN_UNIT_CYCLES = []

HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".inc")
CODE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc")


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
    findings.extend(unit_cycles(root))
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

# ---------------------------------------------------------------------------
# Units inside a folder

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\S")
SCOPE_WORDS = {"namespace", "class", "struct", "union", "enum"}
NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype",
                 "static_assert", "catch", "defined", "noexcept", "alignas", "operator",
                 "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast"}


def code_tokens(text):
    """The tokens of C++ text without comments, literals and preprocessor lines,
    each as (token, line number)."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", "0", text)
    tokens = []
    continued = False
    for number, line in enumerate(text.split("\n"), 1):
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.rstrip().endswith("\\")
        if directive:
            continue
        tokens.extend((token, number) for token in TOKEN.findall(line))
    return tokens


def function_names(text):
    """(declared, defined, called) of one file: the functions it declares
    without a body, those it defines with one, and those its bodies call, each
    a dict of name -> first line. Names are the last part of a qualified name."""
    declared, defined, called = {}, {}, {}
    tokens = code_tokens(text)
    braces = []  # True for a scope (namespace, class, enum, extern block), False for a body
    head = []    # tokens of the statement that has begun at the current scope
    for i, (token, line) in enumerate(tokens):
        in_body = False in braces
        following = tokens[i + 1][0] if i + 1 < len(tokens) else ""
        previous = tokens[i - 1][0] if i else ""
        if in_body:
            if token == "{":
                braces.append(False)
            elif token == "}":
                braces.pop()
            elif following == "(" and re.match(r"[A-Za-z_]", token) and token not in NOT_FUNCTIONS:
                called.setdefault(token, line)  # a free function, or a member after . or ->
            continue
        if token == "{":
            words = [t for t, _ in head]
            name = head_function(words)
            scope = (name is None and (SCOPE_WORDS & set(words) or words[:1] == ["extern"]))
            if name is not None and "=" not in words[:words.index("(")]:
                defined.setdefault(name, head[words.index(name)][1])
            braces.append(bool(scope))
            head = []
        elif token == "}":
            if braces:
                braces.pop()
            head = []
        elif token == ";":
            words = [t for t, _ in head]
            name = head_function(words)
            if name is not None and "=" not in words[:words.index("(")]:
                declared.setdefault(name, head[words.index(name)][1])
            head = []
        elif token == ":" and previous in ("public", "private", "protected"):
            head = []
        else:
            head.append((token, line))
    return declared, defined, called


def head_function(words):
    """The function that a statement head names (the identifier before its
    first parenthesis), or None when the head declares no function."""
    if "(" not in words or "operator" in words:
        return None
    at = words.index("(")
    if at == 0 or not re.match(r"[A-Za-z_]\w*$", words[at - 1]):
        return None
    name = words[at - 1]
    if name in NOT_FUNCTIONS or words[0] in ("using", "typedef", "return", "friend"):
        return None
    return name


def unit_of(path):
    """The unit of a root-relative file: its path without the suffix."""
    return os.path.splitext(path)[0]


def unit_cycles(root):
    """Findings for the cycles between the units of each layer folder: a
    ("cycle", text) pair for each, or ("known", text) for one of
    KNOWN_UNIT_CYCLES; ("stale", text) for an entry of KNOWN_UNIT_CYCLES whose
    units are all there but in no cycle any more."""
    by_folder = {}
    for source in sources(root):
        folder = layer_folder(os.path.dirname(source))
        if folder is not None and source.endswith(CODE_SUFFIXES):
            by_folder.setdefault(folder, []).append(source)
    findings, cyclic = [], []  # cyclic: (folder, units) of each cycle's group
    for folder, files in sorted(by_folder.items()):
        edges = folder_unit_edges(root, folder, files)
        for cycle in cycles(edges):
            short = [unit[len(folder) + 1:] for unit in cycle]
            steps = " -> ".join(short + [short[0]])
            detail = "; ".join(edges[(a, b)] for a, b in zip(cycle, cycle[1:] + cycle[:1]))
            group = set(short)
            members = strongly_connected(edges, cycle[0])
            known = any(f == folder and group == units and members == set(cycle)
                        for f, units in KNOWN_UNIT_CYCLES)
            cyclic.append((folder, {unit[len(folder) + 1:] for unit in members}))
            if known:
                findings.append(("known", f"known cycle inside {folder}/: {steps} ({detail})"))
            else:
                findings.append(("cycle", f"cycle inside {folder}/: {steps} ({detail})"))
    for folder, units in KNOWN_UNIT_CYCLES:
        present = {unit_of(f)[len(folder) + 1:] for f in by_folder.get(folder, [])}
        if units <= present and not any(f == folder and units <= group for f, group in cyclic):
            findings.append(("stale", f"the known cycle {' <-> '.join(sorted(units))} inside "
                             f"{folder}/ is gone: drop it from KNOWN_UNIT_CYCLES"))
    return findings


def strongly_connected(edges, start):
    """The units that can both be reached from `start` and reach it."""
    def reach(forward):
        seen, todo = {start}, [start]
        while todo:
            node = todo.pop()
            for a, b in edges:
                if (a if forward else b) == node and (b if forward else a) not in seen:
                    seen.add(b if forward else a)
                    todo.append(b if forward else a)
        return seen
    return reach(True) & reach(False)


def folder_unit_edges(root, folder, files):
    """(from unit, to unit) -> the first "file:line: what" that makes it, for
    the units of one folder."""
    in_folder = {f: f for f in files}
    includes = {}  # file -> [(line, included file of the folder)]
    names = {}
    for source in files:
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            content = text.read()
        includes[source] = []
        for number, line in enumerate(content.split("\n"), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            here = os.path.dirname(source)
            for candidate in ([os.path.join(here, match.group(2))] if match.group(1) == '"' else []) + \
                    [match.group(2)]:
                candidate = os.path.normpath(candidate).replace(os.sep, "/")
                if candidate in in_folder:
                    includes[source].append((number, candidate))
                    break
        names[source] = function_names(content)

    def headers_seen(source):
        """The headers of the folder that `source` includes, at any depth,
        with those of its own unit."""
        seen = {f for f in files if unit_of(f) == unit_of(source) and f.endswith(HEADER_SUFFIXES)}
        todo = [source] + list(seen)
        while todo:
            for _, included in includes.get(todo.pop(), []):
                if included not in seen:
                    seen.add(included)
                    todo.append(included)
        return seen

    definers = {}  # name -> sources that define it (not headers: their bodies are inline)
    for source in files:
        if not source.endswith(HEADER_SUFFIXES):
            for name in names[source][1]:
                definers.setdefault(name, []).append(source)
    edges = {}
    for source in files:
        unit = unit_of(source)
        for number, included in includes[source]:
            if unit_of(included) != unit:
                edges.setdefault((unit, unit_of(included)),
                                 f"{source}:{number} includes {os.path.basename(included)}")
        # A call through a header of the unit's own is no dependency on the
        # files that implement that header: they depend on it. One through
        # another unit's header goes to that unit where it defines the
        # function, else to every file that does (a header of declarations
        # only, such as a folder's internal one).
        declaring = {}  # name -> the other units whose headers declare it
        for header in headers_seen(source):
            if unit_of(header) != unit:
                for name in names[header][0]:
                    declaring.setdefault(name, set()).add(unit_of(header))
        own = {name for f in files if unit_of(f) == unit for name in names[f][1]}
        for name, number in sorted(names[source][2].items(), key=lambda item: item[1]):
            if name in own:
                continue  # the unit's own definition (each build has one)
            for declarer in sorted(declaring.get(name, ())):
                targets = [d for d in definers.get(name, []) if unit_of(d) == declarer] or \
                          [d for d in definers.get(name, []) if unit_of(d) != unit]
                for definer in targets:
                    edges.setdefault((unit, unit_of(definer)),
                                     f"{source}:{number} calls {name}, "
                                     f"defined in {os.path.basename(definer)}")
    return edges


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
        # Units inside a folder.
        ("units that depend one way", {
            "engine/bits.h": "int Fetch(int n);\nstruct TBits {\n  int Peek() { return Fetch(1); }\n};\n",
            "engine/bits.cpp": '#include "engine/bits.h"\nint Fetch(int n) { return n; }\n',
            "engine/decode.h": "int Decode(\n    int code);\n",
            "engine/decode.cpp": '#include "engine/decode.h"\n#include "engine/bits.h"\n'
                                 "namespace {\nint Twice(int x) { return 2 * Fetch(x); }\n}\n"
                                 "int Decode(int code) { TBits b; return Twice(code) + b.Peek(); }\n",
        }, []),
        ("a call back through a header of declarations", {
            "engine/internal.h": "bool CopyMatch(int length);\n",
            "engine/slow.cpp": '#include "engine/internal.h"\n#include "engine/fast.h"\n'
                               "bool CopyMatch(int length) { return length > 0; }\n"
                               "int Slow() { return Fast(); }\n",
            "engine/fast.h": "int Fast();\n",
            "engine/fast.cpp": '#include "engine/fast.h"\n#include "engine/internal.h"\n'
                               "int Fast() {\n  // Fast(2);\n  return CopyMatch(3) ? 1 : 0;\n}\n",
        }, ["cycle"]),
        ("two files that include each other's headers", {
            "app/toolkit/form.h": "class TForm { public: void Attach(); };\n",
            "app/toolkit/form.cpp": '#include "app/toolkit/form.h"\n#include "app/toolkit/timer.h"\n',
            "app/toolkit/timer.h": "class TTimer {};\n",
            "app/toolkit/timer.cpp": '#include "app/toolkit/timer.h"\n#include "app/toolkit/form.h"\n'
                                     "void Start(TForm& f) { f.Attach(); }\n",
        }, ["cycle"]),
        ("a box that asks the application back for its title", {
            "app/toolkit/application.h": "class TApp { public: void Fail(); };\nTApp& App();\n",
            "app/toolkit/application.cpp": '#include "app/toolkit/application.h"\n'
                                           '#include "app/toolkit/box.h"\n'
                                           'TApp& App() { static TApp a; return a; }\n'
                                           'void TApp::Fail() { ShowBox("!"); }\n',
            "app/toolkit/box.h": "void ShowBox(const char* message);\n",
            "app/toolkit/box.cpp": '#include "app/toolkit/box.h"\n#include "app/toolkit/application.h"\n'
                                   "void ShowBox(const char* message) { App(); }\n",
        }, ["cycle"]),
        ("one header, a source per build, each calling its own", {
            "platform/p.h": "struct File {\n  ~File() { Close(); }\n  int Close();\n};\n",
            "platform/p_posix.cpp": '#include "platform/p.h"\nint File::Close() { return 0; }\n'
                                    "int Use() { File f; return f.Close(); }\n",
            "platform/p_win32.cpp": '#include "platform/p.h"\nint File::Close() { return 1; }\n'
                                    "int Use() { File f; return f.Close(); }\n",
        }, []),
        ("an override that calls the base's version", {
            "app/toolkit/window.h": "class TWindow { public: virtual int Handle(int m); };\n",
            "app/toolkit/window.cpp": '#include "app/toolkit/window.h"\n'
                                      "int TWindow::Handle(int m) { return m; }\n",
            "app/toolkit/image.h": '#include "app/toolkit/window.h"\n'
                                   "class TImage : public TWindow { public: int Handle(int m) override; };\n",
            "app/toolkit/image.cpp": '#include "app/toolkit/image.h"\n'
                                     "int TImage::Handle(int m) { return TWindow::Handle(m); }\n",
        }, []),
    ]
    for folder, units in KNOWN_UNIT_CYCLES:
        a, b = sorted(units)
        pair = {
            f"{folder}/{a}.h": "int A();\n",
            f"{folder}/{a}.cpp": f'#include "{folder}/{a}.h"\n#include "{folder}/{b}.h"\n'
                                 "int A() { return B(); }\n",
            f"{folder}/{b}.h": "int B();\n",
            f"{folder}/{b}.cpp": f'#include "{folder}/{b}.h"\n#include "{folder}/{a}.h"\n'
                                 "int B() { return A(); }\n",
        }
        cases.append((f"the known cycle {a} <-> {b}", pair, ["known"]))
        grown = dict(pair)
        grown[f"{folder}/{a}.cpp"] = grown[f"{folder}/{a}.cpp"].replace("#include", '#include "third.h"\n#include', 1)
        grown[f"{folder}/third.h"] = f'#include "{folder}/{b}.h"\n'
        cases.append((f"the known cycle {a} <-> {b} grown by a third unit", grown, ["cycle"]))
    cases.append(("known cycles that are gone", {
        f"{folder}/{unit}.cpp": "" for folder, units in KNOWN_UNIT_CYCLES for unit in units
    }, ["stale"] * len(KNOWN_UNIT_CYCLES)))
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
    faults = [text for kind, text in findings if kind != "known"]
    if faults:
        print(f"{len(faults)} include(s) or dependencies break the layers", file=sys.stderr)
        return 1
    for rank, folders in enumerate(LAYERS):
        print(f"layer {rank}: " + ", ".join(f"{f}/" for f in folders))
    known = any(kind == "known" for kind, _ in findings)
    print(f"{len(edges)} dependencies between folders, all downward, no cycle; "
          "no cycle between the units of a folder" + (" but the known ones above" if known else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
