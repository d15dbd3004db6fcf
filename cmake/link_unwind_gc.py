#!/usr/bin/env python3
"""Links a MinGW program so that --gc-sections also drops the unwind
information of the functions it drops.

GNU ld's default script for PE keeps every .eh_frame input section, and
the unwind entry of a function refers to the function: every function that
has one is kept, used or not. A C++ runtime object (the string
instantiations, say) is thus linked whole as soon as one of its functions
is used. Each of those functions has its unwind entry in a section of its
own, .eh_frame$<name> beside .text$<name>, so this driver links with the
default script in which only the plain .eh_frame sections and those of the
kept functions are kept: it links, reads which .text$<name> sections the
map lists as kept, and links again keeping their .eh_frame$<name>, until a
link keeps no function whose unwind entry it left out (the entries refer to
the personality routine and can bring its code in).

Use: link_unwind_gc.py <compiler> <link arguments...> (a linker launcher:
the link command follows), or link_unwind_gc.py --check <map>, which checks
a map: no kept function without its unwind section, crtend.o's last. The script is written beside the output as
<output>.unwind.ld; the map is the one the command asks for (-Wl,-Map=...)
or <output>.unwind.map.
"""
import os
import re
import subprocess
import sys

KEEP_ALL_UNWIND = "KEEP(*(.eh_frame*))"
SECTION_NAME = re.compile(r"^[A-Za-z0-9_.$@?]+$")
MAX_LINKS = 6


def fail(message, output=None):
    """Ends the link with `message`; an image already linked goes, so that no
    installer is left whose unwind information is wrong."""
    if output is not None:
        try:
            os.remove(output)
        except FileNotFoundError:
            pass
    sys.exit(f"link_unwind_gc: {message}")


def default_script(compiler):
    ld = subprocess.run([compiler, "-print-prog-name=ld"], capture_output=True, text=True,
                        check=True).stdout.strip()
    verbose = subprocess.run([ld, "--verbose"], capture_output=True, text=True, check=True).stdout
    parts = verbose.split("=" * 50)
    if len(parts) < 3:
        fail(f"{ld} --verbose shows no default linker script")
    script = parts[1].split("\n", 1)[1]
    if script.count(KEEP_ALL_UNWIND) != 1:
        fail(f"the default linker script does not keep unwind sections with {KEEP_ALL_UNWIND}")
    return script


def output_and_map(args):
    output = map_file = None
    for i, arg in enumerate(args):
        if arg == "-o" and i + 1 < len(args):
            output = args[i + 1]
        elif arg.startswith("-Wl,-Map="):
            map_file = arg[len("-Wl,-Map="):]
    if output is None:
        fail("the link command names no output (-o)")
    return output, map_file


def read_map(map_file):
    """The discarded input sections and the placed ones, as parse_sections gives them."""
    with open(map_file, encoding="utf-8", errors="replace") as f:
        text = f.read()
    start = text.find("Linker script and memory map")
    if start < 0:
        fail(f"{map_file} holds no memory map")
    discarded = text.find("Discarded input sections")
    discarded = parse_sections(text[discarded:start]) if 0 <= discarded < start else []
    return discarded, parse_sections(text[start:])


def parse_sections(text):
    """(output section, input section, file) of each input section listed."""
    placed = []
    output_section = None
    pending = None  # a long input section name, its address on the next line
    for line in text.splitlines():
        if line and not line[0].isspace():
            output_section = line.split()[0]
            pending = None
            continue
        fields = line.split()
        if len(fields) == 1 and line.startswith(" ") and not line.startswith("  "):
            pending = fields[0]
            continue
        if len(fields) >= 3 and fields[1].startswith("0x") and fields[0].startswith("."):
            placed.append((output_section, fields[0], " ".join(fields[3:])))
        elif pending and len(fields) >= 3 and fields[0].startswith("0x") and fields[1].startswith("0x"):
            placed.append((output_section, pending, " ".join(fields[2:])))
        pending = None
    return placed


def kept_functions(placed):
    return {name[len(".text$"):] for out, name, _ in placed if name.startswith(".text$")}


def unwind_order_ends_with_terminator(placed):
    """The unwinder reads .eh_frame up to the zero word of crtend.o."""
    unwind = [path for out, name, path in placed if out == ".eh_frame" and name.startswith(".eh_frame")]
    return bool(unwind) and unwind[-1].endswith("crtend.o")


def unwind_left_out(discarded, placed):
    """The kept functions whose unwind section the link left out."""
    kept = {(path, name[len(".text$"):]) for _, name, path in placed if name.startswith(".text$")}
    return sorted(f"{path}: {name}" for _, name, path in discarded
                  if name.startswith(".eh_frame$") and (path, name[len(".eh_frame$"):]) in kept)


def check(map_file):
    discarded, placed = read_map(map_file)
    left_out = unwind_left_out(discarded, placed)
    for entry in left_out:
        print(f"kept without its unwind section: {entry}")
    if not unwind_order_ends_with_terminator(placed):
        print("crtend.o's unwind terminator is not last in .eh_frame")
        return 1
    if left_out:
        return 1
    print(f"ok: each of the {len(kept_functions(placed))} kept functions in sections of their own"
          " has its unwind section, if it has one")
    return 0


def write_script(script, path, functions):
    names = [".eh_frame"]
    for function in sorted(functions):
        name = ".eh_frame$" + function
        if not SECTION_NAME.match(name):
            fail(f"an unwind section that a linker script cannot name: {name}")
        names.append(name)
    # One statement, so that the sections keep the order of the input files
    # (crtend.o's terminator last); what it leaves out is garbage-collected.
    keep = "KEEP(*(" + "\n      ".join(names) + "))\n    *(.eh_frame*)"
    with open(path, "w", encoding="utf-8") as f:
        f.write(script.replace(KEEP_ALL_UNWIND, keep))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        return check(sys.argv[2])
    command = sys.argv[1:]
    if not command:
        fail("no link command")
    output, map_file = output_and_map(command)
    script_file = output + ".unwind.ld"
    link = list(command) + [f"-Wl,-T,{script_file}"]
    if map_file is None:
        map_file = output + ".unwind.map"
        link.append(f"-Wl,-Map={map_file}")
    script = default_script(command[0])
    kept = set()
    for _ in range(MAX_LINKS):
        write_script(script, script_file, kept)
        status = subprocess.run(link).returncode
        if status != 0:
            return status
        _, placed = read_map(map_file)
        now_kept = kept_functions(placed)
        if now_kept <= kept:
            if not unwind_order_ends_with_terminator(placed):
                fail(f"{output}: crtend.o's unwind terminator is not last in .eh_frame", output)
            return 0
        kept |= now_kept
    fail(f"{output}: the kept functions still grew after {MAX_LINKS} links", output)


if __name__ == "__main__":
    sys.exit(main())
