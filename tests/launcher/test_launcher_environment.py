"""What the launcher takes from its environment: the toolkit's settings kept
in memory when no session bus can store them, and the build it loads."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

import pytest

import oxu_ats

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(ROOT, "launcher")

import build_demo  # noqa: E402  (the launcher's folder is on the path: conftest.py)
import oxu_launcher  # noqa: E402


# Runs the launcher (the arguments after the first as its own) and, once its
# window is built, prints the module it loaded and the station it opened,
# then opens a save dialog as Save UUT Report does, closes it and ends.
WITH_SAVE_DIALOG = r"""
import os
import sys
sys.path.insert(0, sys.argv[1])
import oxu_launcher

built = oxu_launcher.open_station
def open_station(station_dir):
    import wx
    import oxu_ats
    frame = built(station_dir)
    print("MODULE:" + oxu_ats.__file__)
    print("STATION:" + os.getcwd())
    def save():
        dlg = wx.FileDialog(frame, "Save", wildcard="Excel File(*.xlsx)|*.xlsx",
                            style=wx.FD_SAVE | wx.FD_OVERWRITE_PROMPT)
        wx.CallLater(500, dlg.EndModal, wx.ID_CANCEL)
        print("DIALOG:%d" % dlg.ShowModal(), flush=True)
        dlg.Destroy()
        os._exit(0)
    wx.CallLater(200, save)
    return frame
oxu_launcher.open_station = open_station
sys.exit(oxu_launcher.main(["oxu_launcher.py"] + sys.argv[2:]))
"""


def run_launcher(env, *args):
    """The launcher's output lines by marker, and its error output."""
    done = subprocess.run([sys.executable, "-c", WITH_SAVE_DIALOG, LAUNCHER, *args],
                          env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-3000:]
    lines = dict(line.partition(":")[::2] for line in done.stdout.splitlines() if ":" in line)
    import wx
    assert lines.get("DIALOG") == str(wx.ID_CANCEL), done.stdout  # the dialog was shown
    return lines, done.stderr


def without_session_bus(runtime_dir):
    """The test's environment as on a line PC started straight into an X
    server: no bus address, no bus socket, no dbus-launch to start one."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND")}
    env["XDG_RUNTIME_DIR"] = runtime_dir
    env["PATH"] = os.pathsep.join(
        d for d in env.get("PATH", os.defpath).split(os.pathsep)
        if not os.access(os.path.join(d, "dbus-launch"), os.X_OK))
    return env


def test_file_dialog_without_session_bus_prints_no_dconf_warning(demo, tmp_path):
    runtime = tmp_path / "runtime"
    runtime.mkdir()
    _, stderr = run_launcher(without_session_bus(str(runtime)), demo)
    assert [line for line in stderr.splitlines() if "dconf" in line] == [], stderr


@pytest.fixture
def buses():
    """Listening, stale and abstract sockets in a short folder (a socket's
    path has at most 107 bytes), and a folder with a dbus-launch in it."""
    folder = tempfile.mkdtemp(prefix="bus")
    listening = []

    def listen(address):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(address)
        s.listen()
        listening.append(s)
        return s

    live = os.path.join(folder, "live bus")
    listen(live)
    stale = os.path.join(folder, "stale")
    listen(stale).close()  # the file stays, nobody accepts
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime)
    listen(os.path.join(runtime, "bus"))
    empty = os.path.join(folder, "empty")
    os.makedirs(empty)
    abstract = "oxu-test-bus-%d" % os.getpid()
    listen("\0" + abstract)
    tools = os.path.join(folder, "bin")
    os.makedirs(tools)
    launch = os.path.join(tools, "dbus-launch")
    with open(launch, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(launch, 0o755)
    yield {"live": live.replace(" ", "%20"), "stale": stale, "missing": os.path.join(folder, "none"),
           "runtime": runtime, "empty": empty, "abstract": abstract, "tools": tools}
    for s in listening:
        s.close()
    shutil.rmtree(folder)


# Environment (besides PATH, which holds no dbus-launch unless named) and
# whether the toolkit's settings go to memory.
BUS_CASES = {
    "address of a listening socket": ({"DBUS_SESSION_BUS_ADDRESS": "unix:path={live},guid=01"}, False),
    "address of a socket nobody accepts on": ({"DBUS_SESSION_BUS_ADDRESS": "unix:path={stale}"}, True),
    "address of a missing socket": ({"DBUS_SESSION_BUS_ADDRESS": "unix:path={missing}"}, True),
    "a dead address, then a live one": (
        {"DBUS_SESSION_BUS_ADDRESS": "unix:path={missing};unix:path={live}"}, False),
    "abstract address, listening": ({"DBUS_SESSION_BUS_ADDRESS": "unix:abstract={abstract}"}, False),
    "abstract address, nobody there": ({"DBUS_SESSION_BUS_ADDRESS": "unix:abstract={abstract}-x"}, True),
    "a transport not checked": ({"DBUS_SESSION_BUS_ADDRESS": "tcp:host=localhost,port=1"}, False),
    "a dead socket and a transport not checked": (
        {"DBUS_SESSION_BUS_ADDRESS": "unix:path={missing};tcp:host=localhost,port=1"}, False),
    "backend chosen already": (
        {"DBUS_SESSION_BUS_ADDRESS": "unix:path={missing}", "GSETTINGS_BACKEND": "dconf"}, False),
    "no address, the runtime folder's bus": ({"XDG_RUNTIME_DIR": "{runtime}"}, False),
    "no address, no bus in the runtime folder": ({"XDG_RUNTIME_DIR": "{empty}"}, True),
    "no address, no runtime folder": ({}, True),
    "no address, dbus-launch starts one": ({"XDG_RUNTIME_DIR": "{empty}", "PATH": "{tools}"}, False),
}


@pytest.mark.parametrize("case", list(BUS_CASES))
def test_settings_go_to_memory_only_without_a_reachable_session_bus(buses, case):
    values, to_memory = BUS_CASES[case]
    env = {"PATH": buses["empty"]}
    env.update({k: v.format(**buses) for k, v in values.items()})
    before = dict(env)
    oxu_launcher.keep_settings_in_memory_without_session_bus(env)
    assert env == (dict(before, GSETTINGS_BACKEND="memory") if to_memory else before)


def test_launcher_loads_the_build_named_by_the_environment(tmp_path):
    # A build folder of its own: the module this test loaded, and a demo
    # station that the launcher opens when given none.
    build = tmp_path / "build-other"
    build.mkdir()
    module = os.path.basename(oxu_ats.__file__)
    os.symlink(oxu_ats.__file__, build / module)
    station = build_demo.build(str(build / "demo_station"))
    lines, _ = run_launcher(dict(os.environ, OXU_ATS_BUILD_DIR=str(build)))
    assert lines["MODULE"] == str(build / module)
    assert lines["STATION"] == station
