"""Pumping the wx event loop from tests."""
import time


def pump(until=None, timeout=5.0, step=0.005, keep_focus=False):
    """Yield to the wx event loop until `until()` is true (or for `timeout`
    seconds when no condition is given). Returns the last condition value.
    With `keep_focus` the loop is yielded to without disabling the windows
    (a safe yield does, and that takes the keyboard focus away)."""
    import wx
    app = wx.GetApp()
    deadline = time.monotonic() + timeout
    while True:
        if app is not None:
            app.ProcessPendingEvents()
            if keep_focus:
                app.Yield(True)
            else:
                wx.SafeYield(None, True)
        if until is not None and until():
            return True
        if time.monotonic() >= deadline:
            return until() if until is not None else True
        time.sleep(step)


def destroy_station(frame):
    """Stops every timer and run of a station window, then destroys it.
    (Closing it would end the process, as the window's close does.)"""
    for cell in frame._cells:
        cell.ui_refresh_timer.Stop()
        cell.ui_blink_timer.Stop()
        t = cell._test_thread
        if t is not None and t.is_alive():
            cell.abort("teardown")
            frame.set_shared_obj("stop", True)
            t.join(5)
    frame.ui_initializer_trigger.Stop()
    frame.ui_ticker_timer.Stop()
    frame.Destroy()
    pump(timeout=0.05)
