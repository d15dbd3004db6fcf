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
<testsuite tests="4">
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
  <testcase name="broken_test" status="fail"><system-out>[  FAILED  ] 1 test</system-out></testcase>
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
            "=== summary native: 4 tests, 2 passed, 1 failed (broken_test), 1 not run "
            "(late_test (notrun)), 2 test cases skipped (fixtures_test: Peer.Archives, "
            "Peer.Streams)",
            "=== summary win32: build failed, no tests run",
            "=== summary total: 4 tests, 2 passed, 1 failed (native/broken_test), 1 not run "
            "(native/late_test (notrun)), 2 test cases skipped; not tested: win32 (build failed)",
        ])


if __name__ == "__main__":
    unittest.main()
