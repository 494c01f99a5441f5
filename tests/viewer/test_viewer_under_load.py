"""The viewer with a long history and with scripts computing: its grid
answers as the toolkit's own for cells out of range, it draws and lists
without waiting on the interpreter lock call by call, and Clear gives a long
history back a slice at a time while the window idles."""
import contextlib
import gc
import os
import sys
import threading
import time
import weakref

import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, UUT


def finished_unit(i, items=5, cell=None):
    uut = UUT("SN%05d" % i, cell if cell is not None else i % 2 + 1)
    for k in range(items):
        uut.append_assertion(Assertion("item%d" % k, float(k + i % 7), 0, 9 if k != 3 else 4, "V"))
    uut.done = True
    return uut


def rows(grid):
    return [[grid.GetCellValue(r, c) for c in range(grid.GetNumberCols())] for r in range(grid.GetNumberRows())]


@contextlib.contextmanager
def computing(threads=1, interval=0.05):
    """Threads in a pure-Python loop, with a long switch interval so that
    each wait on the interpreter lock shows: a toolkit call through its
    Python layer then takes up to `interval` to win the lock back."""
    stop = []

    def spin():
        n = 0
        while not stop:
            n += 1

    old = sys.getswitchinterval()
    workers = [threading.Thread(target=spin, daemon=True) for _ in range(threads)]
    for t in workers:
        t.start()
    sys.setswitchinterval(interval)
    try:
        yield
    finally:
        sys.setswitchinterval(old)
        stop.append(True)
        for t in workers:
            t.join()


@pytest.fixture
def shown_viewer(wxapp):
    frame = oxu_ats.TestDataViewerFrame(None)
    frame.Show()
    for _ in range(3):
        wx.GetApp().Yield(True)
    yield frame
    frame.Destroy()
    for _ in range(3):
        wx.GetApp().Yield(True)


# ---- the history grid's answers -----------------------------------------------

@pytest.mark.parametrize("row, col", [(-1, 0), (3, 0), (0, -1), (0, 5), (-4, 2)])
@pytest.mark.parametrize("through", ["grid", "table"])
def test_cells_out_of_range_are_refused_as_the_toolkit_refuses_them(shown_viewer, row, col, through):
    panel = shown_viewer.test_data_viewer_panel
    for i in range(3):
        panel.append(finished_unit(i))
    plain = wx.grid.Grid(shown_viewer)
    plain.CreateGrid(3, 5)
    for grid, refused in ((plain, True), (panel.ui_history, True)):
        target = grid if through == "grid" else grid.GetTable()
        get = target.GetCellValue if through == "grid" else target.GetValue
        put = target.SetCellValue if through == "grid" else target.SetValue
        with pytest.raises(wx.wxAssertionError):
            get(row, col)
        with pytest.raises(wx.wxAssertionError):
            put(row, col, "x")
    assert rows(panel.ui_history)[0][2] == "SN00000" and panel.ui_history.GetNumberRows() == 3
    plain.Destroy()


# ---- scripts computing ----------------------------------------------------------

class NoPlot:
    """A plot panel that draws nothing: the plot library's own Python takes
    its turns with the computing threads, which is not measured here."""

    def clear(self):
        pass

    def draw(self):
        pass


def test_history_draws_and_lists_without_waiting_on_the_lock_call_by_call(shown_viewer, helpers):
    panel = shown_viewer.test_data_viewer_panel
    panel._TestDataViewerPanel__matplot_panel = NoPlot()
    units = [finished_unit(i) for i in range(2000)]
    units[4] = finished_unit(4, items=200)
    for u in units:
        panel.append(u)
    wx.GetApp().Yield(True)
    helpers.choose(panel, "1")
    helpers.choose(panel, "all")
    expected = rows(panel.ui_history)
    history = panel.ui_history
    # The toolkit's own grid of the same texts, in the same place.
    floor = wx.grid.Grid(history.GetParent())
    floor.CreateGrid(len(expected), 5)
    for r, texts in enumerate(expected):
        for c, value in enumerate(texts):
            floor.SetCellValue(r, c, value)
    floor.SetSize(history.GetRect())

    def repaint(grid):
        t0 = time.perf_counter()
        for _ in range(5):
            grid.ForceRefresh()
            grid.Update()
        return time.perf_counter() - t0

    with computing(threads=2, interval=sys.getswitchinterval()):
        time.sleep(0.05)
        floor.Show()
        floor_time = repaint(floor)
        floor.Hide()
        repaint_time = repaint(history)
        helpers.choose(panel, "1")
        t0 = time.perf_counter()
        helpers.choose(panel, "all")
        listing = time.perf_counter() - t0
        history.SelectRow(4)
        t0 = time.perf_counter()
        panel.on_view_uut_detail(None)
        detail = time.perf_counter() - t0
    floor.Destroy()
    # A table asked through the Python layer waits on the lock for each cell
    # drawn (seconds here); the toolkit's own grid waits only for its checks,
    # whose cost swings with the machine's load.
    assert repaint_time < max(3 * floor_time + 0.2, 2.0), (repaint_time, floor_time)
    assert max(listing, detail) < 1.0, (listing, detail)
    assert rows(history) == expected
    colours = [history.GetCellBackgroundColour(r, 3) for r in range(len(units))]
    assert colours == [wx.Colour({"OK": "green", "NG": "red"}[u.summer]) for u in units]
    listed = rows(panel.ui_assertions)
    assert len(listed) == 200 and listed[3] == ["item3", "7.0", "0", "4", "V", "NG"]
    assert listed[150] == ["item150", "154.0", "0", "9", "V", "NG"]


def test_a_derived_grid_still_has_its_own_calls_made(wxapp, helpers):
    calls = []

    class CountingGrid(wx.grid.Grid):
        def SetCellValue(self, row, col, value):
            calls.append(("SetCellValue", row, col, value))
            super().SetCellValue(row, col, value)

        def SetCellBackgroundColour(self, row, col, colour):
            calls.append(("SetCellBackgroundColour", row, col, colour))
            super().SetCellBackgroundColour(row, col, colour)

    frame = oxu_ats.TestDataViewerFrame(None)
    panel = frame.test_data_viewer_panel
    for name, cols in (("ui_history", 5), ("ui_assertions", 6)):
        grid = CountingGrid(getattr(panel, name).GetParent())
        grid.CreateGrid(0, cols)
        grid.SetSelectionMode(wx.grid.Grid.GridSelectRows)
        setattr(panel, name, grid)
    panel.append(finished_unit(3, cell=1))
    helpers.choose(panel, "1")
    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    summary = [c for c in calls if c[1:3] == (0, 2) and c[0] == "SetCellValue" and c[3] != "0"]
    assert summary == [("SetCellValue", 0, 2, "SN00003")] * 3   # appended, listed by the filter, selected
    assert calls.count(("SetCellBackgroundColour", 0, 3, "red")) == 3
    assert ("SetCellValue", 4, 0, "item4") in calls and ("SetCellBackgroundColour", 3, 5, "red") in calls
    frame.Destroy()
    wx.GetApp().ProcessPendingEvents()


# ---- Clear --------------------------------------------------------------------

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_clear_gives_a_long_history_back_while_the_window_idles(shown_viewer):
    panel = shown_viewer.test_data_viewer_panel
    app = wx.GetApp()

    def fill():
        for i in range(5000):
            panel.append(finished_unit(i, items=60))
        app.Yield(True)
        gc.collect()

    fill()
    listed = panel.get_uut_list()
    watch = [weakref.ref(u) for u in listed[::50]]
    held = listed[-1]
    resting = held.assertions[0]
    assert not gc.is_tracked(resting)
    before = rss()
    t0 = time.perf_counter()
    panel.clear()
    took = time.perf_counter() - t0
    assert listed == [] and panel.ui_history.GetNumberRows() == 0
    assert any(w() is not None for w in watch)   # not all at once
    deadline = time.monotonic() + 20
    # The held unit may be among the last slices: wait for it too.
    while (any(w() is not None for w in watch) or not gc.is_tracked(resting)) and time.monotonic() < deadline:
        app.ProcessPendingEvents()
        app.Yield(True)
    assert all(w() is None for w in watch)
    assert gc.is_tracked(resting) and held.assertions[0] is resting
    del held, resting
    # The memory comes back for the history that follows (but under the
    # address sanitizer, which holds freed memory back on purpose).
    fill()
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert rss() < before * 1.1
    assert took < 1.0


@pytest.mark.parametrize("serial", ["测试数据", "a\x00b", "\U0001F600 x", "\ud800z", ""])
def test_texts_read_back_as_from_the_toolkits_own_calls(shown_viewer, serial, helpers):
    panel = shown_viewer.test_data_viewer_panel
    unit = UUT(serial, 1)
    unit.append_assertion(Assertion(serial or "x", 1, 0, 2))
    unit.done = True
    panel.append(unit)
    helpers.choose(panel, "1")
    helpers.choose(panel, "all")
    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    plain = wx.grid.Grid(shown_viewer)
    plain.CreateGrid(1, 1)
    plain.SetCellValue(0, 0, serial)
    field = wx.TextCtrl(shown_viewer)
    field.SetValue(serial)
    assert panel.ui_history.GetCellValue(0, 2) == plain.GetCellValue(0, 0)
    assert panel.ui_assertions.GetCellValue(0, 0) == (plain.GetCellValue(0, 0) if serial else "x")
    panel.ui_single_item_max.SetValue("")
    panel.ui_assertions.SelectRow(0)
    panel._TestDataViewerPanel__on_select_test_item(None)
    assert panel.ui_single_item_max.GetValue() == "1"
    plain.Destroy()
    field.Destroy()
