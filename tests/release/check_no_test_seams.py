#!/usr/bin/env python3
"""Checks from their linker maps that programs carry no test seam.

Usage: check_no_test_seams.py MAP...                  the programs hold none
       check_no_test_seams.py --expect-seams MAP...   each holds some (the
                                                      control: a test program)

A linker map names every object file that went into the program, with the
library it came from, and the symbols it brought. The test seams live only in
the test builds of the libraries (lib*_testing.a: the fault plan and hooks of
faults.cpp, the engine's changeable seams) and in the symbols of their state
(the fault plan, the hooks' and the engine's changeable instances, the fault
counter), demangled or not. The shipped build's stand-ins (CreateFault() and
the like, constant, which an unoptimised build keeps as functions; the
engine's read-only defaults) are no seam.
Prints each map line that shows one; exits 1 when a check fails, 2 on a
missing map.
"""
import re
import sys

SEAM = re.compile(r"lib\w+_testing\.a|faults\.cpp|FaultPlan|TakeFault|"
                  r"EngineTestSeams|TestSeams<Platform::Hooks>|TestSeamsIN8Platform5Hooks")


def seam_lines(path):
    with open(path, encoding="latin-1") as text:
        return [line.strip() for line in text if SEAM.search(line)]


def main(arguments):
    expect = arguments[:1] == ["--expect-seams"]
    maps = arguments[1:] if expect else arguments
    if not maps:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path in maps:
        try:
            found = seam_lines(path)
        except OSError as error:
            print(f"{path}: {error.strerror}", file=sys.stderr)
            return 2
        if expect and not found:
            print(f"{path}: no test seam found, though this program links them")
            failed = True
        elif expect:
            print(f"{path}: test seams found as expected ({found[0]}, ...)")
        elif found:
            for line in found[:20]:
                print(f"{path}: test seam: {line}")
            failed = True
        else:
            print(f"{path}: no test seam")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
