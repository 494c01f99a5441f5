"""A station process for the viewer command under a window manager:

    viewer_front_child.py STATION_DIR

opens the main window in STATION_DIR, chooses Test Data, covers the viewer
with the main window, iconizes it, choosing Test Data again after each, and
prints what the desktop shows after each step as one JSON list a line: the
title of the topmost window and whether the viewer is iconized."""
import json
import os
import subprocess
import sys
import time

import wx

import oxu_ats

os.chdir(sys.argv[1])
app = wx.App(False)
frame = oxu_ats.ATSFrame()
viewer = frame._ATSFrame__test_data_viewer
frame.Show()


def titles_bottom_to_top():
    """The managed windows' titles in their stacking order, as the window
    manager publishes it."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"],
                         capture_output=True, text=True).stdout
    if "#" not in out:
        return []
    titles = []
    for xid in out.split("#", 1)[1].split(","):
        name = subprocess.run(["xprop", "-id", xid.strip(), "-notype", "_NET_WM_NAME"],
                              capture_output=True, text=True).stdout
        titles.append(name.partition("=")[2].strip().strip('"'))
    return titles


def top():
    titles = titles_bottom_to_top()
    return titles[-1] if titles else None


def settle(condition, timeout=3.0):
    """Runs the event loop until `condition()` holds or `timeout` ends."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        app.Yield(True)
        time.sleep(0.02)


def show_state(step):
    print(json.dumps([step, top(), viewer.IsIconized()]), flush=True)


def drive():
    main_title, viewer_title = frame.GetTitle(), viewer.GetTitle()
    settle(lambda: top() == main_title)
    frame.on_show_test_data_window(None)
    settle(lambda: top() == viewer_title)
    show_state("shown")
    frame.Raise()
    settle(lambda: top() == main_title)
    show_state("covered")
    frame.on_show_test_data_window(None)
    settle(lambda: top() == viewer_title)
    show_state("chosen again")
    viewer.Iconize(True)
    settle(lambda: viewer.IsIconized())
    show_state("iconized")
    frame.on_show_test_data_window(None)
    settle(lambda: not viewer.IsIconized() and top() == viewer_title)
    show_state("chosen again")
    os._exit(0)


wx.CallLater(100, drive)
wx.CallLater(30000, lambda: (print("watchdog", flush=True), os._exit(3)))
app.MainLoop()
