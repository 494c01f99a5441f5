"""Runs a piece of code in a fresh interpreter with the module and the sibling
modules on its path: for cases that may crash the process, or that need the
module's first use to come after a change made by the code."""
import os
import subprocess
import sys
import textwrap

import oxu_ats
import oxu_handy

PATHS = [os.path.dirname(oxu_ats.__file__), os.path.dirname(oxu_handy.__file__)]


def spawn(code, timeout=300):
    """Runs `code` with the build this process loaded first on the path (the
    path may hold others); returns the finished process."""
    prologue = "import sys\nsys.path[:0] = %r\n" % (PATHS,)
    return subprocess.run([sys.executable, "-c", prologue + textwrap.dedent(code)],
                          capture_output=True, text=True, timeout=timeout)


def run_child(code, timeout=300):
    """The child's output lines; fails the test with its error output when it
    does not end normally (a crash included)."""
    done = spawn(code, timeout)
    assert done.returncode == 0, done.stderr[-3000:]
    return done.stdout.splitlines()
