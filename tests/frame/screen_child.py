"""A shown station under a window manager, for the operator-screen tests:

    screen_child.py ROOT BUILD STATION_DIR keys KEY...
    screen_child.py ROOT BUILD STATION_DIR layout CELLS COLUMNS

"keys" clicks into cell 1's serial-number field and presses each KEY with
xdotool (real XTEST key presses), printing after each one whether the cell
runs and which dialogs opened. "layout" starts a unit in every cell (each
records 8 items) and prints, per cell, whether it lies whole in the cell
area and how many item rows its Test Items grid shows, and the heights of
the three pages."""
import json
import os
import subprocess
import sys
import time

root, build, station_dir, what = sys.argv[1:5]
sys.path[:0] = [build, os.path.join(root, "siblings")]
import wx  # noqa: E402

import oxu_ats  # noqa: E402
from oxu_testparameters import write_sheet  # noqa: E402

os.chdir(station_dir)
cells, columns = (int(sys.argv[5]), int(sys.argv[6])) if what == "layout" else (2, 2)
script = os.path.join(root, "tests", "fixtures", "frame", "fr_items.py")
write_sheet("ats_config.xlsx", "main", [("cell_count", cells), ("column_count", columns)])
write_sheet("ats_config.xlsx", "cell1", [("script", script), ("show_debug_shell", False)], append=True)
app = wx.App()
frame = oxu_ats.ATSFrame()
for n in range(1, cells + 1):
    frame.set_shared_obj("items%d" % n, [("assert_limits", ("Voltage %d" % i, 12.0, 11.8, 12.2, "V"))
                                         for i in range(8)])
    frame.set_shared_obj("hold%d" % n, what == "keys")


def say(*what):
    print(json.dumps(what), flush=True)


def run_loop(seconds, until=lambda: False):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        app.Yield(True)
        time.sleep(0.01)


def press(key):
    field = frame._cells[0].ui_serial_number
    x, y = field.GetScreenPosition()
    w, h = field.GetSize()
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
    run_loop(2, lambda: wx.Window.FindFocus() is field)
    opened = []

    def close_dialogs():
        for dlg in wx.GetTopLevelWindows():
            if isinstance(dlg, wx.Dialog) and dlg.IsModal():
                opened.append(type(dlg).__name__)
                dlg.EndModal(wx.ID_CANCEL)

    timer = wx.CallLater(600, close_dialogs)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
    run_loop(1.0, lambda: opened)
    timer.Stop()
    cell = frame._cells[0]
    say(key, cell.is_running(), opened)
    frame.set_shared_obj("hold1", False)
    run_loop(5, lambda: cell.is_ready() and cell._test_thread is None)
    frame.set_shared_obj("hold1", True)


def drive():
    try:
        steps()
    finally:
        os._exit(0)


def steps():
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", frame.GetTitle(), "windowactivate"])
    run_loop(0.5)
    if what == "keys":
        for key in sys.argv[5:]:
            press(key)
    else:
        frame.on_start_all(None)
        run_loop(8, lambda: all(c.has_done() and c.is_ready() for c in frame._cells))
        area = wx.Rect(wx.Point(0, 0), frame.ui_cell_panel.GetClientSize())
        for c in frame._cells:
            rows = c.ui_assertions.GetGridWindow().GetClientSize().height / c.ui_assertions.GetDefaultRowSize()
            pages = [c.ui_view_notebook.GetPage(i).GetSize().height for i in range(3)]
            say(c.cell_number, area.Contains(c.GetRect()), rows, pages, c.uut.is_ok)


frame.Show()
wx.CallLater(800, drive)
wx.CallLater(60000, lambda: os._exit(3))
app.MainLoop()
