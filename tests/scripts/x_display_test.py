#!/usr/bin/env python3
"""scripts/x-display.sh: a DISPLAY with no X server behind it is told in one
sentence and fails, by the scripts that run programs under Wine too; with no
DISPLAY a private virtual display is started and answers."""

import os
import subprocess
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
X_DISPLAY = os.path.join(ROOT, "scripts", "x-display.sh")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")


def dead_display():
    """A display number that no X server serves here."""
    for number in range(199, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise unittest.SkipTest("every display number from 199 on is taken")


def choose(display):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    if display is not None:
        env["DISPLAY"] = display
    script = f'. "{X_DISPLAY}"; x_display_choose || exit 1; x_display_answers; status=$?; ' \
             'echo "$DISPLAY"; x_display_stop; exit $status'
    return subprocess.run(["bash", "-c", script], capture_output=True, text=True, env=env,
                          timeout=60)


class XDisplay(unittest.TestCase):
    def test_a_display_without_a_server_is_told_in_one_sentence(self):
        display = dead_display()
        run = choose(display)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr, f"x-display: no X server answers on DISPLAY={display}; "
                         "start one there, or unset DISPLAY to run on a private virtual "
                         "display\n")

    def test_wine_run_stops_there_too(self):
        display = dead_display()
        run = subprocess.run([WINE_RUN, "nothing.exe"], capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=display), timeout=60)
        self.assertEqual(run.returncode, 1)
        self.assertIn(f"no X server answers on DISPLAY={display}", run.stderr)

    def test_without_a_display_a_private_one_answers(self):
        run = choose(None)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stdout, r"^:\d+\n$")


if __name__ == "__main__":
    unittest.main()
