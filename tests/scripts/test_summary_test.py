#!/usr/bin/env python3
"""scripts/test-summary.py: what a preset's JUnit file says comes out counted
and named, the GoogleTest cases that skipped included, and a preset that did
not build is told in the total."""

import os
import subprocess
import sys
import tempfile
import unittest

SUMMARY = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "test-summary.py")

# A CTest JUnit file, as `ctest --output-junit` writes it, reduced to what is read.
JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite tests="6">
  <testcase name="fixtures_test" status="run"><system-out>[ RUN      ] Peer.Archives
[  SKIPPED ] Peer.Archives (0 ms)
[ RUN      ] Peer.Streams
[  SKIPPED ] Peer.Streams (1 ms)
[ RUN      ] Own.Cases
[       OK ] Own.Cases (0 ms)
[  PASSED  ] 1 test.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Peer.Archives
[  SKIPPED ] Peer.Streams
</system-out></testcase>
  <testcase name="crc_test" status="run"><system-out>[  PASSED  ] 3 tests.</system-out></testcase>
  <testcase name="broken_test" status="fail"><system-out>[ RUN      ] Crc.Table
[       OK ] Crc.Table (0 ms)
[ RUN      ] Crc.Fold
/work/tests/unit/crc32_test.cpp:41: Failure
Expected equality of these values:
  Crc32(data)
    Which is: 1
  0u
/work/tests/unit/crc32_test.cpp:44: Failure
Value of: later
[  FAILED  ] Crc.Fold (2 ms)
[ RUN      ] Crc.Empty
C:\\work\\tests\\unit\\crc32_test.cpp:50: error: Value of: empty
  Actual: false
Expected: true
Google Test trace:
[  FAILED  ] Crc.Empty (0 ms)
[  FAILED  ] 2 tests, listed below:
[  FAILED  ] Crc.Fold
[  FAILED  ] Crc.Empty
</system-out></testcase>
  <testcase name="script_test" status="fail"><system-out>..F
======================================================================
FAIL: test_names (__main__.Names.test_names)
----------------------------------------------------------------------
Traceback (most recent call last):
AssertionError: 2 != 1
</system-out></testcase>
  <testcase name="silent_test" status="fail"/>
  <testcase name="late_test" status="notrun"/>
</testsuite>
"""


class TestSummary(unittest.TestCase):
    def test_lines_per_preset_and_in_total(self):
        with tempfile.TemporaryDirectory() as t:
            junit = os.path.join(t, "results.xml")
            with open(junit, "w") as f:
                f.write(JUNIT)
            run = subprocess.run([sys.executable, SUMMARY, f"native={junit}", "win32=build-failed"],
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            "=== summary native: 6 tests, 2 passed, 3 failed (broken_test, script_test, "
            "silent_test), 1 not run (late_test (notrun)), 2 test cases skipped (fixtures_test: "
            "Peer.Archives, Peer.Streams)",
            "=== summary win32: build failed, no tests run",
            "=== summary total: 6 tests, 2 passed, 3 failed (native/broken_test, "
            "native/script_test, native/silent_test), 1 not run (native/late_test (notrun)), "
            "2 test cases skipped; not tested: win32 (build failed)",
            # Each failed case with its first failed assertion, one line each.
            "    native/broken_test: Crc.Fold: crc32_test.cpp:41: Expected equality of these "
            "values: Crc32(data) Which is: 1 0u",
            "    native/broken_test: Crc.Empty: crc32_test.cpp:50: Value of: empty Actual: false "
            "Expected: true",
            "    native/script_test: FAIL: test_names (__main__.Names.test_names) "
            "AssertionError: 2 != 1",
            "    native/silent_test: no failure line in the output",
        ])


if __name__ == "__main__":
    unittest.main()
