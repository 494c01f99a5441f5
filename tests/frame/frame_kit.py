"""Helpers of the window tests: a window class derived from ATSFrame that
records its ticker, answering the next modal dialog, typing on the real
keyboard, and ending a window's runs before it is destroyed."""
import time

import wx

import oxu_ats
from wxpump import pump


class TickingFrame(oxu_ats.ATSFrame):
    """Records the moment of every timer shot and of every run of its ticker
    function; `work(frame, run_number)` is what a run does besides (None:
    nothing); `default_ticker` makes the run the base class's own."""

    shots = runs = ()
    work = None
    default_ticker = False

    def __init__(self, *args, **kwargs):
        self.shots, self.runs = [], []
        super().__init__(*args, **kwargs)

    def on_ticker_timer_event(self, event):
        self.shots.append(time.monotonic())
        super().on_ticker_timer_event(event)

    def ticker_function(self):
        self.runs.append(time.monotonic())
        if self.work is not None:
            self.work(self, len(self.runs))
        if self.default_ticker:
            super().ticker_function()


def find_modal(cls=wx.Dialog):
    for win in wx.GetTopLevelWindows():
        if isinstance(win, cls) and win.IsModal():
            return win
    return None


def answer_next_modal(cls, action, timeout=5.0):
    """Runs `action(dialog)` on the next modal dialog of class `cls` (from a
    timer of the nested loop). A dialog still open after `timeout` is ended
    with wx.ID_CANCEL, so a fault fails the test instead of hanging it."""
    deadline = time.monotonic() + timeout
    seen = []

    def poll():
        dlg = find_modal(cls)
        if dlg is None:
            if time.monotonic() < deadline:
                wx.CallLater(20, poll)
            return
        seen.append(dlg)
        action(dlg)
        wx.CallLater(int(timeout * 1000), lambda: dlg and dlg.IsModal() and dlg.EndModal(wx.ID_CANCEL))

    wx.CallLater(20, poll)
    return seen


def settle_ticker(frame):
    """Runs posted calls (a pending arming), then stops the ticker timer, so
    a window can be destroyed without a shot to come."""
    pump(timeout=0.05)
    frame.stop_ticker()
    frame.ui_ticker_timer.Stop()
    pump(timeout=0.02)


def end_runs(frame, release=()):
    """Releases the window's scripts (the shared objects in `release` set to
    their values, paused cells resumed), joins every test thread, lets the
    last refresh ticks run and stops every timer, so the window can be
    destroyed with nothing left to fire into it."""
    for name, value in release:
        frame.set_shared_obj(name, value)
    for cell in frame._cells:
        if cell.is_paused():
            cell.resume()
        if cell._test_thread is not None:
            cell._test_thread.join(5)
    pump(timeout=0.2)
    for cell in frame._cells:
        cell.ui_refresh_timer.Stop()
        cell.ui_blink_timer.Stop()
    frame.ui_initializer_trigger.Stop()
    settle_ticker(frame)


def ended(cell):
    """The cell's run is over and wound up: ready, done, thread joined."""
    return cell.is_ready() and cell.has_done() and cell._test_thread is None


def focus():
    return wx.Window.FindFocus()


def type_into(field, text):
    """Real key presses: the focus into `field`, then `text` typed."""
    field.SetFocus()
    assert pump(lambda: focus() is field, timeout=3, keep_focus=True)
    wx.UIActionSimulator().Text(text.encode())
    assert pump(lambda: field.GetValue() == text, timeout=3, keep_focus=True), field.GetValue()
