"""Viewer: where the plot and the panel sit, the grid events, the row a done
unit maps to under each filter, and what clearing and filtering blank."""
import datetime
import threading
import time

import pytest
import wx
import wx.grid

import oxu_ats
from oxu_ats import Assertion, UUT

FIELDS = ["ui_single_item_" + s for s in ("max", "min", "average", "middle", "variance",
                                           "std_deviation", "ok_count", "ng_count", "yield")]


def local(t):
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


def plot_of(panel):
    return panel._TestDataViewerPanel__matplot_panel


def finish_on_thread(uut, ok):
    def finish():
        uut.append_assertion(Assertion("v", 1, 0, 2 if ok else 0))
        uut.done = True
    worker = threading.Thread(target=finish)
    worker.start()
    worker.join()


def test_panel_and_plot_placement(viewer, panel):
    item = viewer.ui_root_sizer.GetItem(panel)
    assert (item.GetProportion(), item.GetBorder()) == (1, 0)
    assert item.GetFlag() & (wx.EXPAND | wx.ALL) == wx.EXPAND | wx.ALL
    plot = plot_of(panel)
    assert type(plot) is oxu_ats._MatplotPanel
    assert plot.GetParent() is panel.ui_statistics_and_analyze_panel
    item = panel.ui_statistics_and_analyze_sizer.GetItem(plot)
    assert (item.GetProportion(), item.GetBorder()) == (1, 5)
    assert item.GetFlag() & (wx.EXPAND | wx.ALL) == wx.EXPAND | wx.ALL


def test_grid_select_events_reach_the_panels_handlers(wxapp):
    seen = []

    class Mine(oxu_ats.TestDataViewerPanel):
        def on_view_uut_detail(self, event):
            seen.append(("detail", event.GetRow()))

        def _TestDataViewerPanel__on_select_test_item(self, event):
            seen.append(("item", event.GetRow()))

    frame = oxu_ats.TestDataViewerFrame(None, viewer_class=Mine)
    try:
        panel = frame.test_data_viewer_panel
        for grid in (panel.ui_history, panel.ui_assertions):
            event = wx.grid.GridEvent(grid.GetId(), wx.grid.wxEVT_GRID_SELECT_CELL, grid, 3, 0)
            grid.GetEventHandler().ProcessEvent(event)
        assert seen == [("detail", 3), ("item", 3)]
    finally:
        frame.Destroy()


@pytest.mark.parametrize("shown, finished, row", [
    ("all", 2, 2),
    ("1", 2, 1),
    ("1", 0, 0),
    ("2", 1, 0),
])
def test_done_rewrites_the_row_of_the_unit_under_the_filter(panel, helpers, pumper,
                                                             shown, finished, row):
    units = [helpers.make_unit(1, serial="a"), helpers.make_unit(2, serial="b"),
             helpers.make_unit(1, serial="c")]
    panel.extend(units)
    helpers.choose(panel, shown)
    before = helpers.rows(panel)
    finish_on_thread(units[finished], False)
    assert pumper(lambda: helpers.rows(panel)[row][3] == "NG")
    after = helpers.rows(panel)
    assert after[row][2] == units[finished].serial_number
    assert after[row][4] == "v"
    assert panel.ui_history.GetCellBackgroundColour(row, 3) == wx.Colour("red")
    # The other shown rows keep what they showed.
    assert [r[2:] for i, r in enumerate(after) if i != row] == \
           [r[2:] for i, r in enumerate(before) if i != row]


def test_done_handler_on_the_gui_thread_writes_at_once(panel, helpers):
    units = [helpers.make_unit(2), helpers.make_unit(1)]
    panel.extend(units)
    units[1].append_assertion(Assertion("v", 1, 0, 2))
    units[1].done = True
    assert helpers.rows(panel)[1][3] == "OK"


def test_open_unit_shows_the_moment_its_row_was_written(panel, helpers):
    uut = helpers.make_unit(1)
    time.sleep(1.05)
    before = time.time()
    panel.append(uut)
    after = time.time()
    begin, end = helpers.rows(panel)[0][:2]
    assert begin == local(uut.begin_time) != end
    assert end in {local(before), local(after)}


def test_selected_unit_under_all_is_the_row_of_the_whole_history(panel, helpers):
    units = [helpers.make_unit(1), helpers.make_unit(2), helpers.make_unit(1)]
    panel.extend(units)
    panel.ui_history.SelectRow(1)
    uut, row = panel._TestDataViewerPanel__get_selected_uut()
    assert uut is units[1] and row == 1


def test_filter_change_blanks_fields_and_plot(panel, helpers):
    panel.extend([helpers.make_unit(1), helpers.make_unit(2)])
    for name in FIELDS:
        getattr(panel, name).SetValue("7")
    plot = plot_of(panel)
    plot.subplots()
    drawn = []
    plot.draw = lambda: drawn.append(len(plot.figure.axes))
    helpers.choose(panel, "2")
    assert [getattr(panel, n).GetValue() for n in FIELDS] == [""] * 9
    assert plot.figure.axes == [] and drawn == [0]


def test_clear_blanks_the_plot_but_keeps_the_fields(panel, helpers):
    panel.append(helpers.make_unit(1))
    for name in FIELDS:
        getattr(panel, name).SetValue("7")
    plot = plot_of(panel)
    plot.subplots()
    drawn = []
    plot.draw = lambda: drawn.append(len(plot.figure.axes))
    panel.clear()
    assert plot.figure.axes == [] and drawn == [0]
    assert [getattr(panel, n).GetValue() for n in FIELDS] == ["7"] * 9


def test_reopened_viewer_keeps_history_and_filter(viewer, panel, helpers):
    panel.extend([helpers.make_unit(1, serial="a"), helpers.make_unit(2, serial="b")])
    helpers.choose(panel, "2")
    viewer.Show()
    viewer.Close()
    viewer.Show()
    assert panel.ui_cell_filter.GetStringSelection() == "2"
    assert panel.ui_cell_filter.GetItems() == ["all", "1", "2"]
    assert [r[2] for r in helpers.rows(panel)] == ["b"]
    assert len(viewer.get_uut_list()) == 2


def test_viewer_panel_default_is_the_class_made_at_load(wxapp, monkeypatch):
    original = oxu_ats.TestDataViewerPanel
    monkeypatch.setattr(oxu_ats, "TestDataViewerPanel",
                        type("Other", (original,), {}))
    frame = oxu_ats.TestDataViewerFrame(None)
    try:
        assert type(frame.test_data_viewer_panel) is original
    finally:
        frame.Destroy()


@pytest.mark.parametrize("shown", ["all", "2"])
def test_unit_cleared_away_does_not_touch_the_new_history(panel, helpers, pumper, shown):
    late = helpers.make_unit(2, serial="late")
    panel.append(late)
    helpers.choose(panel, shown)
    panel.clear()
    fresh = helpers.make_unit(2, serial="fresh")
    panel.append(fresh)
    finish_on_thread(late, False)
    pumper(timeout=0.3)
    assert helpers.rows(panel)[0][2:4] == ["fresh", "TBD"]
    assert len(helpers.rows(panel)) == 1
    assert panel.get_uut_list() == [fresh]


def test_unit_done_between_its_row_and_the_subscription(panel, helpers):
    # The test thread may mark the unit done right after append has read its
    # verdict and before append has subscribed: the row must still catch up.
    class Racing(UUT):
        raced = False

        @property
        def summer(self):
            verdict = super().summer
            if not self.raced:
                self.raced = True
                self.done = True
            return verdict

    uut = Racing("SN", 1)
    uut.append_assertion(Assertion("item", 1, 0, 2))
    panel.append(uut)
    wx.GetApp().ProcessPendingEvents()
    assert helpers.rows(panel)[0][3] == Assertion.OK_STR
