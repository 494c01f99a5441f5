"""A station process for the close tests:

    close_child.py CASE STATION_DIR LOG_PATH

opens a window derived from ATSFrame in STATION_DIR, closes it as CASE says
and writes what happens to LOG_PATH, one JSON list a line. The operator's
answers to the close question come from CASE; the boxes return at once, but
in the ticking cases, where the ticker runs every 20 ms: there the exit
hook's error box (or the hook itself) runs the event loop for a while, as a
box waiting for the operator does."""
import atexit
import json
import os
import sys
import time

import wx

import oxu_ats

case, station_dir, log_path = sys.argv[1:4]
os.chdir(station_dir)
log = open(log_path, "w", buffering=1)


def note(*what):
    log.write(json.dumps(what) + "\n")
    log.flush()


answers = {"idle": [], "raising": [], "running": [wx.NO, wx.YES], "paused": [wx.NO, wx.YES],
           "ticking, hook raising": [], "ticking, hook running the loop": []}[case]
ticking = case.startswith("ticking")


def message_box(message, caption, style=0):
    note("question", message, caption, style == wx.YES_NO | wx.ICON_QUESTION)
    return answers.pop(0)


def run_loop_for(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        wx.GetApp().Yield(True)
        time.sleep(0.005)


def error_box(message, *args, **kwargs):
    note("error box", message)
    if ticking:
        run_loop_for(0.5)


wx.MessageBox = message_box
oxu_ats.MB.Error = staticmethod(error_box)
atexit.register(note, "orderly shutdown")


class Station(oxu_ats.ATSFrame):
    ticks = 0
    hook_began = False

    def ticker_function(self):
        self.ticks += 1
        if self.hook_began:
            note("tick after the exit hook began")

    def exit_finalizer(self):
        self.hook_began = True
        note("exit_finalizer", self.is_running())
        if case == "raising":
            raise ValueError("disk full")
        if case == "ticking, hook raising":
            raise ValueError("hardware closed")
        if case == "ticking, hook running the loop":
            run_loop_for(0.5)

    def Destroy(self):
        note("destroy")
        return super().Destroy()


def wait(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            note("timed out")
            os._exit(3)
        wx.SafeYield(None, True)
        time.sleep(0.01)


def shared(name):
    try:
        return frame.get_shared_obj(name)
    except KeyError:
        return None


def drive():
    if case in ("running", "paused"):
        cell = frame._cells[0]
        frame.set_shared_obj("stop", False)
        cell.start("SN-1")
        wait(lambda: shared("running"))
        if case == "paused":
            cell.pause()
            wait(lambda: cell.is_paused())
        note("closed", frame.Close())
        before = cell.uut.serial_number, cell._test_thread
        time.sleep(0.3)
        wait(lambda: True)
        note("cell after no", cell.is_running(), cell.is_paused(), cell._test_thread.is_alive(),
             (cell.uut.serial_number, cell._test_thread) == before, frame.IsShown())
    if ticking:
        frame.start_ticker(20)
        wait(lambda: frame.ticks >= 3)
        note("ticking")
    note("closed", frame.Close())


app = wx.App(False)
frame = Station()
frame.Show()
wx.CallAfter(drive)
wx.CallLater(20000, lambda: (note("watchdog"), os._exit(3)))
app.MainLoop()
note("main loop returned")
