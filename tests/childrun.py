"""Runs a piece of code in a fresh interpreter with the module and the sibling
modules on its path: for cases that may crash the process, or that need the
module's first use to come after a change made by the code; and a display
of its own with a window manager, for what only a managed desktop shows."""
import contextlib
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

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


@contextlib.contextmanager
def display_with_window_manager(tools=(), screen="1600x1000x24"):
    """The environment of an X server of its own (of `screen`) managed by
    openbox (windows stacked, raised and iconized as on a desktop), or a skip
    when the server, the window manager or one of `tools` is not installed."""
    for tool in ("Xvfb", "openbox") + tuple(tools):
        if shutil.which(tool) is None:
            pytest.skip("%s is not installed" % tool)
    read, write = os.pipe()
    # -noreset: the window manager and the station are separate clients.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-noreset"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    env = dict(os.environ, DISPLAY=":" + number)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield env
    finally:
        wm.terminate()
        xvfb.terminate()
        wm.wait(5)
        xvfb.wait(5)
