#!/usr/bin/env python3
"""The closing lines of scripts/test: one per preset and one in total, from
the JUnit files that CTest wrote. Tests that did not run and the GoogleTest
cases that skipped (read from each test's output) are counted and named (in
the total line only counted).

  test-summary.py PRESET=JUNIT.xml|PRESET=build-failed ...
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

SKIPPED_CASE = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$", re.MULTILINE)


def read_results(path):
    """Counts of one preset's run and the names of what failed or skipped."""
    root = ElementTree.parse(path).getroot()
    result = {"tests": 0, "passed": [], "failed": [], "not run": [], "skipped cases": []}
    for case in root.iter("testcase"):
        name = case.get("name")
        result["tests"] += 1
        status = case.get("status")
        if status == "run":
            result["passed"].append(name)
        elif status == "fail":
            result["failed"].append(name)
        else:  # notrun, disabled, skipped
            result["not run"].append(f"{name} ({status})")
        output = case.findtext("system-out") or ""
        result["skipped cases"] += [(name, c) for c in SKIPPED_CASE.findall(output)]
    return result


def line(label, r, build_failures=(), name_skipped=True):
    parts = [f"{r['tests']} tests", f"{len(r['passed'])} passed", f"{len(r['failed'])} failed"]
    text = f"=== summary {label}: " + ", ".join(parts)
    if r["failed"]:
        text += " (" + ", ".join(r["failed"]) + ")"
    text += f", {len(r['not run'])} not run"
    if r["not run"]:
        text += " (" + ", ".join(r["not run"]) + ")"
    text += f", {len(r['skipped cases'])} test cases skipped"
    if r["skipped cases"] and name_skipped:
        by_test = {}
        for test, case in r["skipped cases"]:
            by_test.setdefault(test, []).append(case)
        text += " (" + "; ".join(f"{t}: {', '.join(c)}" for t, c in by_test.items()) + ")"
    if build_failures:
        text += "; not tested: " + ", ".join(build_failures)
    return text


def main(argv):
    total = {"tests": 0, "passed": [], "failed": [], "not run": [], "skipped cases": []}
    build_failures = []
    for argument in argv:
        preset, _, path = argument.partition("=")
        if path == "build-failed":
            build_failures.append(f"{preset} (build failed)")
            print(f"=== summary {preset}: build failed, no tests run")
            continue
        try:
            result = read_results(path)
        except (OSError, ElementTree.ParseError) as error:
            build_failures.append(f"{preset} (no test results)")
            print(f"=== summary {preset}: no test results ({error})")
            continue
        print(line(preset, result))
        total["tests"] += result["tests"]
        for key in ("passed", "failed", "not run"):
            total[key] += [f"{preset}/{n}" for n in result[key]]
        total["skipped cases"] += result["skipped cases"]
    print(line("total", total, build_failures, name_skipped=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
