"""Windows sized to their content, the Start button's label legible on its
background, and a station started under a window manager without a toolkit
warning."""
import os
import subprocess
import sys

import pytest
import wx

import oxu_atsui
import oxu_touch
from oxu_atsui import StateButton
from childrun import display_with_window_manager
from oxu_wxtools import MessageBoxDialog, TrueOrFalseDialog
from wxpump import pump

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


DIALOGS = {
    "yes/no box": lambda p: MessageBoxDialog(p, "Cells are running. Close the station?", "Confirm",
                                             wx.ART_QUESTION, [(wx.ID_YES, "Yes"), (wx.ID_NO, "No")]),
    "short box": lambda p: MessageBoxDialog(p, "OK", "", wx.ART_INFORMATION, [(wx.ID_OK, "OK")]),
    "long box": lambda p: MessageBoxDialog(p, "加载测试项目参数设置文件失败：\n" + "word " * 200,
                                           "Error", wx.ART_ERROR, [(wx.ID_OK, "OK")]),
    "question": lambda p: TrueOrFalseDialog(p, "Cell 1", "Is the LED on?", "Yes", "No"),
    "two-line question": lambda p: TrueOrFalseDialog(
        p, "Cell 2", "Connect the fixture cable to port 2.\nIs the green LED of the unit on now?",
        "Pass", "Fail"),
    "number": lambda p: oxu_touch.IntegerInputDialog(p, 1, 4, "请输入测试工位号（Cell Number）:"),
    "about": lambda p: oxu_atsui.AboutDialog(p),
}


@pytest.mark.parametrize("kind", sorted(DIALOGS))
def test_dialog_shows_all_of_its_content(host, kind):
    dlg = DIALOGS[kind](host)
    try:
        dlg.Show()
        pump(lambda: dlg.IsShownOnScreen(), timeout=2)
        pump(timeout=0.2)
        need = dlg.GetSizer().GetMinSize()
        have = dlg.GetClientSize()
        assert have.width >= need.width and have.height >= need.height, (have, need)
        client = wx.Rect(wx.Point(0, 0), have)
        for child in dlg.GetChildren():
            if isinstance(child, wx.Button):
                assert client.Contains(child.GetRect()), (child.GetLabel(), child.GetRect(), have)
    finally:
        dlg.Destroy()


@pytest.mark.parametrize("background, label_colour", [
    ("green", wx.WHITE),
    ("yellow", wx.BLACK),
    ("white", wx.BLACK),
    ("red", wx.WHITE),
])
def test_state_button_label_contrasts_with_its_background(host, background, label_colour):
    button = StateButton(host, label="Start")
    button.SetBackgroundColour("gray")
    button.SetBackgroundColour(background)
    assert button.GetBackgroundColour() == wx.Colour(background)
    assert button.GetForegroundColour() == label_colour


STATION_SCRIPT = r"""
import os, sys
sys.path[:0] = [os.path.join(sys.argv[1], "siblings"), sys.argv[2], os.path.join(sys.argv[1], "launcher")]
import wx
import oxu_launcher
app = wx.App(False)
frame = oxu_launcher.open_station(sys.argv[3])
frame.Show()
def end_modal():
    for w in wx.GetTopLevelWindows():
        if isinstance(w, wx.Dialog) and w.IsModal():
            w.EndModal(wx.ID_CANCEL)
            return
    wx.CallLater(100, end_modal)
def dialogs():
    from oxu_wxtools import MB, TrueOrFalseDialog
    wx.CallLater(600, end_modal)
    MB.Confirm("Close?")
    d = TrueOrFalseDialog(frame._cells[0], "Cell 1", "LED on?")
    wx.CallLater(600, end_modal)
    d.ShowModal()
    d.Destroy()
    frame._ATSFrame__test_data_viewer.Show()
    wx.CallLater(800, lambda: os._exit(0))
wx.CallLater(1200, dialogs)
wx.CallLater(20000, lambda: os._exit(3))
app.MainLoop()
"""


def test_station_under_a_window_manager_prints_no_toolkit_warning(tmp_path):
    build = os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build"))
    station = os.path.join(build, "demo_station")
    if not os.path.isdir(station):
        pytest.skip("no demo station built")
    with display_with_window_manager() as env:
        pump(timeout=0.5)  # let the window manager take the screen
        run = subprocess.run([sys.executable, "-c", STATION_SCRIPT, ROOT, build, station],
                             env=env, capture_output=True, text=True, timeout=40)
    assert run.returncode == 0, run.stderr
    assert "Gtk-" not in run.stderr and "GLib" not in run.stderr, run.stderr
