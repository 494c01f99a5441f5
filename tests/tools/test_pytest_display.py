"""The test command runs the whole suite unless a test path is given as a
path argument: an option's value that happens to name a file does not count."""
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "pytest-display.sh")


@pytest.fixture
def pytest_args(tmp_path):
    """The arguments the script gives pytest, from a stand-in for xvfb-run
    that prints what it would run."""
    fake = tmp_path / "xvfb-run"
    fake.write_text('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done\n')
    fake.chmod(0o755)
    env = dict(os.environ, PATH="%s%s%s" % (tmp_path, os.pathsep, os.environ["PATH"]))

    def run(*args):
        done = subprocess.run([SCRIPT, *args], env=env, capture_output=True, text=True, timeout=30,
                              cwd=str(tmp_path))
        assert done.returncode == 0, done.stderr
        words = done.stdout.splitlines()
        return words[words.index("pytest") + 1:]

    return run


# "tools" and "launcher" are folders at the top of the clone, where the
# script looks for the paths it is given.
@pytest.mark.parametrize("args", [
    (),
    ("-x",),
    ("-k", "tools"),
    ("-p", "tools"),
    ("-o", "tools"),
    ("-m", "launcher"),
    ("--rootdir", "tools"),
    ("--rootdir=tools",),
    ("--ignore", "tools", "-x"),
    ("--deselect", "tools", "--tb", "short"),
    ("-xk", "tools"),
    ("-ktools",),
    ("-k", "tools", "-x", "-p", "launcher"),
])
def test_option_values_keep_the_whole_suite(pytest_args, args):
    assert pytest_args(*args) == ["tests", "-q", "-p", "no:cacheprovider", *args]


@pytest.mark.parametrize("args", [
    ("tests/frame",),
    ("tests/frame/test_frame_hooks.py::test_startup_handler_documentation",),
    ("-x", "tests/frame"),
    ("-k", "tools", "tests/docs"),
    ("-v", "tools"),
    ("--tb", "short", "tools"),
    ("--tb=short", "tools"),
    ("-k", "tools", "--", "launcher"),
])
def test_a_test_path_runs_alone(pytest_args, args):
    assert pytest_args(*args) == ["-q", "-p", "no:cacheprovider", *args]


def test_every_option_of_pytest_that_takes_a_value_is_known():
    """The script's table of options against the installed pytest's own."""
    import re
    config_module = pytest.importorskip("_pytest.config")
    parser = config_module.get_config()._parser._getparser()
    taking = {s for action in parser._actions if action.option_strings and action.nargs != 0
              for s in action.option_strings}
    with open(SCRIPT, encoding="utf-8") as f:
        text = f.read()
    listed = set(re.search(r'value_options="([^"]*)"', text).group(1).split())
    short = set("-" + c for c in re.search(r"short_with_value=(\w+)", text).group(1))
    assert taking - listed == set()
    assert {s for s in taking if len(s) == 2} == short
