#!/usr/bin/env python3
"""The closing lines of scripts/test: one per preset and one in total, from
the JUnit files that CTest wrote. Tests that did not run and the GoogleTest
cases that skipped (read from each test's output) are counted and named (in
the total line only counted). Under them, one line per failed GoogleTest
case (or, for a test of another kind, its first failure line) with its first
failed assertion, so that a failure is found without the whole log.

  test-summary.py PRESET=JUNIT.xml|PRESET=build-failed ...
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

SKIPPED_CASE = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$", re.MULTILINE)
RUN_CASE = re.compile(r"^\[ RUN      \] (\S+)$")
FAILED_CASE = re.compile(r"^\[  FAILED  \] (\S+) \(\d+ ms\)$")
ASSERTION = re.compile(r"^(?:.*[/\\])?([^/\\\s]+:\d+): (?:Failure|error:)\s*(.*)$")
# The first line that tells a failure, in the output of a test of another
# kind (a Python unittest, a shell scenario, CTest's own reasons).
OTHER_FAILURE = re.compile(r"^(?:FAIL|ERROR)\b.*|^\w*(?:Error|Exception)\b: .*")
LONGEST_DETAIL = 240


def one_line(texts):
    text = " ".join(t.strip() for t in texts if t.strip())
    return text if len(text) <= LONGEST_DETAIL else text[:LONGEST_DETAIL - 3] + "..."


def failed_cases(output):
    """(case, first failed assertion) of each GoogleTest case that failed in
    `output`; for output without GoogleTest cases, its first failure lines."""
    lines = output.splitlines()
    failures, current, first, seen_case = [], None, None, False
    for i, text in enumerate(lines):
        run = RUN_CASE.match(text)
        if run:
            current, first, seen_case = run.group(1), None, True
            continue
        assertion = ASSERTION.match(text)
        if assertion and current and first is None:
            detail = [assertion.group(2)]
            for following in lines[i + 1:i + 6]:
                if following.startswith("[") or ASSERTION.match(following) or \
                        following.startswith("Google Test trace"):
                    break
                detail.append(following)
            first = f"{assertion.group(1)}: {one_line(detail)}"
            continue
        failed = FAILED_CASE.match(text)
        if failed and failed.group(1) == current:
            failures.append((current, first or "no assertion line in the output"))
            current = None
    if seen_case:
        return failures
    other = [t for t in lines if OTHER_FAILURE.match(t)]
    return [(None, one_line(other[:2]))] if other else []


def read_results(path):
    """Counts of one preset's run and the names of what failed or skipped."""
    root = ElementTree.parse(path).getroot()
    result = {"tests": 0, "passed": [], "failed": [], "not run": [], "skipped cases": [],
              "failed cases": []}
    for case in root.iter("testcase"):
        name = case.get("name")
        result["tests"] += 1
        status = case.get("status")
        if status == "run":
            result["passed"].append(name)
        elif status == "fail":
            result["failed"].append(name)
            output = case.findtext("system-out") or ""
            result["failed cases"] += [(name, c, why) for c, why in failed_cases(output)] or \
                [(name, None, "no failure line in the output")]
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
    total = {"tests": 0, "passed": [], "failed": [], "not run": [], "skipped cases": [],
             "failed cases": []}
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
        total["failed cases"] += [(f"{preset}/{t}", c, why) for t, c, why in result["failed cases"]]
    print(line("total", total, build_failures, name_skipped=False))
    for test, case, why in total["failed cases"]:
        print(f"    {test}: {case + ': ' if case else ''}{why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
