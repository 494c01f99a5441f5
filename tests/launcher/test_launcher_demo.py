"""The demo station that build_demo.py writes and the launcher that opens it."""
import os
import re
import shutil
import subprocess
import sys
import time

import pytest

import oxu_ats
from oxu_paratree import ParameterDirectory
from oxu_testparameters import BookParameters, write_sheet

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(ROOT, "launcher")

import build_demo  # noqa: E402  (the launcher's folder is on the path: conftest.py)
import oxu_launcher  # noqa: E402


def test_demo_configuration(demo):
    book = BookParameters(os.path.join(demo, "ats_config.xlsx"))
    book.load_sheet("main")
    assert (book.get("cell_count"), book.get("column_count")) == (4, 2)
    with_limits = []
    for n in range(1, 5):
        sheet = book.load_sheet("cell%d" % n)
        script = os.path.join(demo, sheet.get("script"))
        assert os.path.isfile(script), script
        if sheet.get("assertion_config_file") is not None:
            with_limits.append(n)
            columns = sheet.get("column_info")
            # Every column names something an assertion can show.
            for entry in columns:
                attr = (entry[2] if len(entry) > 2 else entry[0]).lower()
                assert hasattr(oxu_ats.Assertion, attr) or hasattr(oxu_ats.Assertion, "get_" + attr)
    assert with_limits == [2]
    assert ParameterDirectory.load(os.path.join(demo, "app_config")).get("station.line")


def test_open_station_builds_the_window(wxapp, demo, monkeypatch):
    monkeypatch.chdir(ROOT)
    frame = oxu_launcher.open_station(demo)
    try:
        assert os.getcwd() == demo
        assert frame.get_cell_count() == 4
        assert frame.ui_cell_panel.GetSizer().GetCols() == 2
        assert frame.GetTitle() == "Tavrin自动化测试系统"
        cell2 = frame._cells[1]
        assert set(cell2._assertion_configs) == {"TX power", "RX sensitivity", "Frequency error"}
        columns = [cell2.ui_assertions.GetColLabelValue(i)
                   for i in range(cell2.ui_assertions.GetNumberCols())]
        assert columns == [c[0] for c in build_demo.RF_COLUMNS]
        assert all(c._assertion_configs is None for i, c in enumerate(frame._cells) if i != 1)
        assert frame._ATSFrame__app_config is not None
    finally:
        frame.Destroy()


def test_demo_shows_every_column_of_both_grids_on_a_full_hd_screen(wxapp, demo, monkeypatch, pumper):
    import wx
    if wx.Display(0).GetClientArea().width < 1920:
        pytest.skip("the display is narrower than 1920 pixels")
    monkeypatch.chdir(ROOT)
    frame = oxu_launcher.open_station(demo)
    try:
        frame.Show()
        widths = {}
        for cell in frame._cells:
            for page, grid in ((0, cell.ui_assertions), (2, cell.ui_history_grid)):
                cell.ui_view_notebook.SetSelection(page)
                assert pumper(lambda: grid.IsShownOnScreen(), timeout=3)
                pumper(timeout=0.05)
                columns = sum(grid.GetColSize(i) for i in range(grid.GetNumberCols()))
                widths[cell._number, page] = (columns, grid.GetGridWindow().GetClientSize().width)
        # The last column (the verdict, the description) ends within the visible part.
        assert all(columns <= visible for columns, visible in widths.values()), widths
    finally:
        frame.Destroy()


def test_demo_scripts_run_to_a_verdict(wxapp, demo, monkeypatch, pumper):
    monkeypatch.chdir(ROOT)
    frame = oxu_launcher.open_station(demo)
    try:
        for n in range(1, 5):
            frame.start_cell(n, "DEMO-%d" % n)
        cells = frame._cells
        assert pumper(lambda: all(c.uut is not None and c.is_ready() for c in cells), timeout=20)
        for cell in cells:
            assert cell._exception_object is None, cell.ui_test_output.GetValue()
            assert cell.uut.done and cell.uut.serial_number == "DEMO-%d" % cell._number
        assert len(frame._ATSFrame__test_data_viewer.get_uut_list()) == 4
    finally:
        frame.Destroy()


def test_launcher_opens_the_station_and_runs_the_loop(demo):
    proc = subprocess.Popen([sys.executable, os.path.join(LAUNCHER, "oxu_launcher.py"), demo],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.1)
        assert proc.poll() is None, proc.communicate()[1]
    finally:
        proc.kill()
        proc.communicate()


# Runs the launcher with a hand on the error box: it reads the box's text,
# prints it after a marker and closes the box.
WITH_BOX_READER = r"""
import sys
import wx
sys.path.insert(0, sys.argv[1])
import oxu_launcher
from oxu_wxtools import MB, MessageBoxDialog

def read_box():
    for w in wx.GetTopLevelWindows():
        if isinstance(w, MessageBoxDialog) and w.IsModal():
            print("BOX:" + w.GetTitle() + "|" + " ".join(w.message.GetLabel().split()))
            w.EndModal(wx.ID_OK)
            return
    wx.CallLater(50, read_box)

shown = MB.Error
def error(*args, **kwargs):
    wx.CallLater(50, read_box)
    return shown(*args, **kwargs)
MB.Error = staticmethod(error)
sys.exit(oxu_launcher.main(["oxu_launcher.py", sys.argv[2]]))
"""


CALC = os.path.join(ROOT, "tests", "fixtures", "calc")


def broken_station(path, kind):
    os.makedirs(path)
    config = os.path.join(path, "ats_config.xlsx")
    if kind == "missing workbook":
        return "No such file"
    if kind in CALC_SAVED:
        fixture, expected = CALC_SAVED[kind]
        shutil.copyfile(os.path.join(CALC, fixture), config)
        return expected
    write_sheet(config, "main", [])
    if kind == "no script":
        write_sheet(config, "cell1", [("runner_class_name", "X")], append=True)
        return "TypeError: Workbook %r, sheet 'cell1' (the sheet of cell 1) has no value for the " \
               "key 'script'" % "ats_config.xlsx"
    if kind == "no cell1":
        write_sheet(config, "cell2", [("script", "a.py")], append=True)
        return 'not a "BookParameters".\nWorkbook \'ats_config.xlsx\' has no sheet \'cell1\''
    write_sheet(config, "cell1",
                [("script", "a.py"), {"name": "stop_if_ng", "value": "sometimes", "type": "bool"}],
                append=True)
    return "ParameterError: Workbook"


# Workbooks as Calc saved them: the error names what to fix.
CALC_SAVED = {
    "renamed sheet": ("config_Cell2.xlsx", "has no sheet 'cell2' but a sheet 'Cell2': rename it 'cell2'"),
    "ods as xlsx": ("config.ods", "ParameterError: Workbook 'ats_config.xlsx' cannot be read as an "
                                  ".xlsx workbook"),
}


@pytest.mark.parametrize("kind", ["missing directory", "missing workbook", "no script", "bad value",
                                  "no cell1"] + list(CALC_SAVED))
def test_launcher_reports_a_station_it_cannot_open(tmp_path, kind):
    station = str(tmp_path / "line3")
    if kind == "missing directory":
        expected = "does not exist"
    else:
        expected = broken_station(station, kind)
    done = subprocess.run([sys.executable, "-c", WITH_BOX_READER, LAUNCHER, station],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 1, done.stderr
    assert "Traceback" not in done.stderr
    # The toolkit may log a line of its own meanwhile ("21:43:26: Debug:
    # ClientToScreen cannot work ..."), as a slow machine's timing has it.
    message = "\n".join(line for line in done.stderr.splitlines()
                        if not re.match(r"\d\d:\d\d:\d\d: Debug: ", line)).strip()
    assert message.startswith("The test station in %s cannot be opened:" % station)
    assert expected in message
    box, = [line for line in done.stdout.splitlines() if line.startswith("BOX:")]
    title, _, text = box[len("BOX:"):].partition("|")
    assert title == "Test station"
    assert text == " ".join(message.split())  # the box wraps long lines
