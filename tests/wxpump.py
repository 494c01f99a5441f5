"""Pumping the wx event loop from tests."""
import time


def pump(until=None, timeout=5.0, step=0.01):
    """Yield to the wx event loop until `until()` is true (or for `timeout`
    seconds when no condition is given). Returns the last condition value."""
    import wx
    app = wx.GetApp()
    deadline = time.monotonic() + timeout
    while True:
        if app is not None:
            app.ProcessPendingEvents()
            wx.SafeYield(None, True)
        if until is not None and until():
            return True
        if time.monotonic() >= deadline:
            return until() if until is not None else True
        time.sleep(step)
