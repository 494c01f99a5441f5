"""The refresh and end-of-run ticks while other threads compute: the same
rows, texts and colours as with the threads idle, in a time the toolkit's
Python layer alone cannot keep under that load (each of its calls waits for
the interpreter lock); and a derived layout's controls whose own methods
override the drawing calls still have them called, in the same order."""
import contextlib
import datetime
import threading
import time

import pytest
import wx
import wx.grid

import oxu_ats
from oxu_ats import Assertion

from cell_engine_helpers import begin_run, station  # noqa: F401


@contextlib.contextmanager
def computing(n):
    """n threads running a pure-Python loop meanwhile."""
    stop = []
    passes = [0] * n

    def loop(i):
        while not stop:
            k = 0
            while k < 1000:
                k += 1
            passes[i] += 1

    threads = [threading.Thread(target=loop, args=(i,), daemon=True) for i in range(n)]
    for t in threads:
        t.start()
    time.sleep(0.05 if n else 0)
    try:
        yield passes
    finally:
        stop.append(True)
        for t in threads:
            t.join()


def records(n):
    """Items of every kind a row shows: within and outside their limits, a
    missing limit, a text value, no value."""
    out = []
    for i in range(n):
        kind = i % 5
        if kind == 0:
            out.append(Assertion("V%d" % i, 1.0 + i / 8, 0.5, 50.0, "V"))
        elif kind == 1:
            out.append(Assertion("I%d" % i, 99.5, None, 10, "mA"))
        elif kind == 2:
            out.append(Assertion("rev%d" % i, "r-%d" % i, result="pass"))
        elif kind == 3:
            out.append(Assertion("open%d" % i))
        else:
            out.append(Assertion("温度%d" % i, -3, 0, 5, "℃"))
    return out


def expected_row(a):
    value = "" if a.value is None else str(a.value)
    return [a.name, value, str(a.lower), str(a.upper), a.unit, a.result], \
        "red" if a.is_ng() else "white"


def queue(cell, items):
    """Queues the items as a run records them; an item left undecided is
    shown but kept off the unit, so that the unit can end."""
    for a in items:
        if a.result != "TBD":
            cell.uut.append_assertion(a)
        cell._assertion_queue.put(a)


def local(t):
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


def rows(grid, columns):
    return [([grid.GetCellValue(r, c) for c in range(columns)],
             [grid.GetCellBackgroundColour(r, c) for c in range(columns)])
            for r in range(grid.GetNumberRows())]


@pytest.mark.parametrize("threads", [0, 2])
def test_ticks_draw_the_same_with_computing_threads(station, threads):
    frame = station()
    cell = frame._cells[0]
    cell.ui_serial_number.SetValue("  SN-9 ")
    items = records(225)
    begin_run(cell)
    cell._start_time = time.time() - 3725.5
    queue(cell, items[:100])

    with computing(threads) as passes:
        t0 = time.perf_counter()
        cell.on_refresh_timer_event(None)
        refresh = time.perf_counter() - t0
        cell.ui_refresh_timer.Stop()
        tick_texts = (cell.ui_start.GetLabel(), cell.ui_start.GetBackgroundColour(),
                      cell.ui_elapse_time.GetValue(), cell.ui_assertions.GetNumberRows())
        queue(cell, items[100:])
        cell.uut.done = True
        cell._Cell__done_flag = True
        t0 = time.perf_counter()
        cell.on_refresh_timer_event(None)
        end = time.perf_counter() - t0
        progress = sum(passes)

    assert tick_texts == ("Pause", wx.Colour("yellow"), "01:02:05", 100)
    drawn = rows(cell.ui_assertions, 6)
    assert [texts for texts, _ in drawn] == [expected_row(a)[0] for a in items]
    assert [bgs for _, bgs in drawn] == [[wx.Colour(expected_row(a)[1])] * 6 for a in items]
    history = cell.ui_history_grid
    assert history.GetNumberRows() == 1
    assert [history.GetCellValue(0, c) for c in range(5)] == [
        local(cell._start_time), local(cell.uut.end_time), "SN-9", "NG", ""]
    assert history.GetCellBackgroundColour(0, 3) == wx.Colour("red")
    assert (cell.ui_prompt.GetLabel(), cell.ui_prompt.GetBackgroundColour()) == ("NG", wx.Colour("red"))
    assert (cell.ui_start.GetLabel(), cell.ui_start.GetBackgroundColour()) == ("Start", wx.Colour("green"))
    assert cell.ui_gauge.GetValue() == 100
    assert (cell.ui_ok_count.GetValue(), cell.ui_ng_count.GetValue(), cell.ui_ok_percent.GetValue()) == \
        ("0", "1", "0.00%")
    assert (frame.ui_ok_count.GetValue(), frame.ui_ng_count.GetValue(), frame.ui_ok_percent.GetValue()) == \
        ("0", "1", "0.00%")
    assert cell.ui_serial_number.GetValue() == "" and cell.ui_serial_number.IsEnabled()
    assert cell.is_ready() and not cell.ui_refresh_timer.IsRunning()
    if threads:
        # Through the Python layer each tick takes seconds here; loaded CI
        # machines stretch even a tick that keeps the lock.
        assert refresh < 0.6 and end < 0.6, (refresh, end)
        assert progress > 0


def recording(base, names):
    def method(name):
        def call(self, *a):
            self.calls.append((name,) + a)
            return getattr(base, name)(self, *a)
        return call
    ns = {n: method(n) for n in names}
    ns["calls"] = None
    return type("Recording" + base.__name__, (base,), ns)


GRID_CALLS = ("AppendRows", "SetCellValue", "SetCellBackgroundColour")


def test_overrides_of_a_derived_layout_are_called(station):
    frame = station()
    cell = frame._cells[0]
    book = cell.ui_view_notebook
    made = {}
    for attr, columns in (("ui_assertions", 6), ("ui_history_grid", 5)):
        grid = recording(wx.grid.Grid, GRID_CALLS)(book)
        grid.CreateGrid(0, columns)
        grid.calls = []
        setattr(cell, attr, made.setdefault(attr, grid))
    gauge = recording(wx.Gauge, ("SetValue",))(cell, range=100)
    gauge.calls = []
    cell.ui_gauge = gauge
    timer = recording(wx.Timer, ("StartOnce",))(cell)
    timer.calls = []
    cell.ui_refresh_timer = timer
    button = recording(type(cell.ui_start), ("SetLabel",))(cell, label="Start")
    button.calls = []
    cell.ui_start = button
    cell.ui_serial_number.SetValue("SN-1")
    shadowed = []
    serial, elapse = cell.ui_serial_number, cell.ui_elapse_time
    serial.SetValue = lambda v: (shadowed.append(("serial", v)), wx.TextCtrl.SetValue(serial, v))
    elapse.SetValue = lambda v: (shadowed.append(("elapse", v)), wx.TextCtrl.SetValue(elapse, v))

    items = records(3)
    begin_run(cell, "SN-1")
    queue(cell, items)
    cell.on_refresh_timer_event(None)
    timer.Stop()
    cell.uut.done = True
    cell._Cell__done_flag = True
    cell.on_refresh_timer_event(None)

    expected = []
    for r, a in enumerate(items):
        texts, bg = expected_row(a)
        expected.append(("AppendRows", 1))
        for c, t in enumerate(texts):
            expected += [("SetCellValue", r, c, t), ("SetCellBackgroundColour", r, c, bg)]
    assert made["ui_assertions"].calls == expected
    assert rows(made["ui_assertions"], 6)[2][0] == expected_row(items[2])[0]
    begin, end = local(cell._start_time), local(cell.uut.end_time)
    assert made["ui_history_grid"].calls == [("AppendRows", 1)] + [
        ("SetCellValue", 0, c, t) for c, t in enumerate([begin, end, "SN-1", "NG", ""])] + [
        ("SetCellBackgroundColour", 0, 3, "red")]
    assert gauge.calls == [("SetValue", 100)] and gauge.GetValue() == 100
    assert timer.calls == [("StartOnce", 100)]
    assert button.calls == [("SetLabel", "Pause"), ("SetLabel", "Start")]
    assert shadowed == [("elapse", "00:00:00"), ("serial", ""), ("elapse", "00:00:00")]


def test_a_handler_pushed_on_the_cell_sees_the_count_of_a_run(station):
    frame = station()
    cell = frame._cells[0]
    seen = []

    class Spy(wx.EvtHandler):
        def __init__(self):
            super().__init__()
            self.Bind(oxu_ats.EVT_STATISTICS_UPDATE_EVENT, self.on_count)

        def on_count(self, event):
            seen.append(event.get_result())
            event.Skip()

    spy = Spy()
    cell.PushEventHandler(spy)
    try:
        begin_run(cell)
        queue(cell, [Assertion("V1", 1, 0, 2)])
        cell.uut.done = True
        cell._Cell__done_flag = True
        cell.on_refresh_timer_event(None)
    finally:
        cell.PopEventHandler()
    assert seen == [True]
    assert (frame._statistics.get_ok(), frame.ui_ok_count.GetValue()) == (1, "1")
