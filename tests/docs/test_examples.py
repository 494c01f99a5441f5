"""The worked examples of the docs run as written: the host program of one's
own opens its station with the unit class of one's own and a script that
reads it, and reports a station that cannot be opened as the launcher does.
Each example is the Python block after a line `<!-- example: FILE -->`."""
import json
import os
import re
import subprocess
import sys

import pytest

import oxu_ats
from oxu_testparameters import write_sheet

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = [os.path.join(ROOT, "README.md")] + [
    os.path.join(ROOT, "docs", name) for name in sorted(os.listdir(os.path.join(ROOT, "docs")))]
EXAMPLE = re.compile(r"^<!-- example: (\S+) -->\n```python\n(.*?)^```", re.S | re.M)

# Runs the host program as `python3 HOST STATION` would, with the operator
# replaced: once the event loop runs, cell 1 tests one unit, what the station
# shows is printed, and the window is closed. Boxes are printed, not shown.
DRIVER = r"""
import json, os, runpy, sys, time
host, station, siblings = sys.argv[1:4]
sys.path.insert(0, siblings)
import wx
import oxu_wxtools

oxu_wxtools.MB.Error = staticmethod(lambda *args: print(json.dumps({"box": args}), flush=True))
event_loop = wx.App.MainLoop


def operator():
    import oxu_ats
    frame = next(w for w in wx.GetTopLevelWindows() if isinstance(w, oxu_ats.ATSFrame))
    cell = frame._cells[0]
    frame.start_cell(1, "WO17/0005")
    deadline = time.monotonic() + 20
    while not (cell.has_done() and cell.is_ready()) and time.monotonic() < deadline:
        wx.GetApp().Yield(True)
        time.sleep(0.01)
    uut = cell.uut
    print(json.dumps({"title": frame.GetTitle(), "cwd": os.getcwd(), "unit": type(uut).__name__,
                      "work_order": uut.work_order, "result": uut.summer,
                      "items": [a.name for a in uut.assertions]}), flush=True)
    frame.Close()


def main_loop(app):
    wx.CallLater(50, operator)
    return event_loop(app)


wx.App.MainLoop = main_loop
sys.argv = [host, station]
sys.path.insert(0, os.path.dirname(host))
runpy.run_path(host, run_name="__main__")
"""


def examples():
    found = {}
    for path in SOURCES:
        with open(path, encoding="utf-8") as f:
            for name, code in EXAMPLE.findall(f.read()):
                assert name not in found, "two examples named %s" % name
                found[name] = code
    return found


@pytest.fixture
def run_host(tmp_path):
    """Writes the examples into a folder of their own and runs the host
    program on a station directory; gives the finished process."""
    code = examples()
    assert set(code) == {"line3.py", "line_units.py", "line_script.py"}
    host = tmp_path / "host"
    host.mkdir()
    for name in ("line3.py", "line_units.py"):
        (host / name).write_text(code[name])
    env = dict(os.environ, OXU_ATS=ROOT, OXU_ATS_BUILD_DIR=os.path.dirname(oxu_ats.__file__))

    def run(station):
        return subprocess.run([sys.executable, "-c", DRIVER, str(host / "line3.py"), str(station),
                               os.path.join(ROOT, "siblings")],
                              env=env, cwd=str(tmp_path), capture_output=True, text=True, timeout=60)

    run.script = code["line_script.py"]
    return run


def test_host_program_opens_its_station_with_its_unit_class(run_host, tmp_path):
    station = tmp_path / "line3"
    (station / "scripts").mkdir(parents=True)
    (station / "scripts" / "line_script.py").write_text(run_host.script)
    write_sheet(str(station / "ats_config.xlsx"), "main", [])
    write_sheet(str(station / "ats_config.xlsx"), "cell1",
                [("script", "scripts/line_script.py"), ("show_debug_shell", False)], append=True)
    done = run_host(station)
    assert done.returncode == 0, done.stdout + done.stderr[-3000:]
    assert [json.loads(line) for line in done.stdout.splitlines()] == [{
        "title": "Tavrin自动化测试系统 - Line 3", "cwd": str(station), "unit": "LineUUT",
        "work_order": "WO17", "result": "OK", "items": ["Work order given"]}]


def test_host_program_reports_a_station_that_cannot_be_opened(run_host, tmp_path):
    station = tmp_path / "empty"
    station.mkdir()
    done = run_host(station)
    assert done.returncode == 1, done.stdout + done.stderr[-3000:]
    ((message, title),) = [json.loads(line)["box"] for line in done.stdout.splitlines()]
    assert title == "Test station"
    assert message.startswith("The test station in %s cannot be opened:\n\n" % station)
    assert message + "\n" in done.stderr
