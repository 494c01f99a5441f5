"""Window services seen through real runs of real cells: starting by number,
a running cell ignoring a start, the viewer's order of started units, the
verdict texts, shared objects and the GUI-thread test inside a script."""

import pytest
import wx

import oxu_ats
from frame_kit import ended
from oxu_ats import Assertion
from wxpump import pump


@pytest.fixture
def texts():
    saved = (Assertion.OK_STR, Assertion.NG_STR)
    yield
    Assertion.OK_STR, Assertion.NG_STR = saved


def run_to_end(frame, number, serial_number=None):
    cell = frame._cells[number - 1]
    frame.start_cell(number, serial_number)
    assert pump(lambda: cell.is_running(), timeout=3) or ended(cell)
    assert pump(lambda: ended(cell), timeout=10), "the run never ended"
    # The viewer rewrites a finished unit's row through a posted call of its own.
    assert pump(lambda: rows_settled(frame)), "the viewer never showed the verdict"
    return cell


def rows_settled(frame):
    units = viewer_panel(frame).get_uut_list()
    rows = viewer_rows(frame)
    return len(rows) == len(units) and all(
        row[3] != Assertion.TBD_STR for row, u in zip(rows, units) if u.done)


def viewer_panel(frame):
    return frame._ATSFrame__test_data_viewer.test_data_viewer_panel


def viewer_rows(frame):
    grid = viewer_panel(frame).ui_history
    return [[grid.GetCellValue(r, c) for c in range(5)] for r in range(grid.GetNumberRows())]


def test_start_cell_starts_the_last_cell(runs):
    frame = runs("fr_probe.py", "fr_probe.py", "fr_probe.py")
    cell = run_to_end(frame, 3, "SN-3")
    assert cell.uut.serial_number == "SN-3" and cell.uut.is_ok
    assert all(c.uut is None for c in frame._cells[:2])
    assert pump(lambda: len(viewer_rows(frame)) == 1)
    assert viewer_panel(frame).get_uut_list() == [cell.uut]
    assert viewer_rows(frame)[0][2:4] == ["SN-3", "OK"]


def test_start_cell_of_a_running_cell_changes_nothing(runs):
    frame = runs("fr_probe.py", "fr_wait.py")
    cell = frame._cells[1]
    frame.set_shared_obj("stop", False)
    frame.start_cell(2, "FIRST")
    assert pump(lambda: _shared(frame, "running"), timeout=5)
    unit = cell.uut
    frame.start_cell(2, "SECOND")
    frame.start_cell(2)
    pump(timeout=0.3)
    assert cell.uut is unit and unit.serial_number == "FIRST"
    assert cell.is_running() and not cell.is_paused()
    assert len(viewer_panel(frame).get_uut_list()) == 1
    frame.set_shared_obj("stop", True)
    assert pump(lambda: ended(cell), timeout=10)
    assert cell.uut is unit


def test_cells_reach_the_viewer_in_start_order(runs):
    frame = runs("fr_probe.py", "fr_probe.py", "fr_probe.py")
    frame.start_cell(3, "C")
    frame.start_cell(1, "A")
    assert pump(lambda: all(ended(c) for c in (frame._cells[0], frame._cells[2])), timeout=10)
    assert pump(lambda: rows_settled(frame))
    run_to_end(frame, 3, "C2")
    assert pump(lambda: len(viewer_rows(frame)) == 3)
    units = viewer_panel(frame).get_uut_list()
    assert [(u.cell_number, u.serial_number) for u in units] == [(3, "C"), (1, "A"), (3, "C2")]
    assert units[2] is frame._cells[2].uut
    assert [r[2] for r in viewer_rows(frame)] == ["C", "A", "C2"]
    assert viewer_panel(frame).ui_cell_filter.GetItems() == ["all", "3", "1"]


def test_counted_runs_show_in_the_window_and_clear(runs):
    frame = runs("fr_probe.py", "fr_probe.py")
    frame.set_shared_obj("verdict2", False)
    run_to_end(frame, 1)
    run_to_end(frame, 2)
    run_to_end(frame, 2)
    fields = (frame.ui_ok_count, frame.ui_ng_count, frame.ui_ok_percent)
    assert [f.GetValue() for f in fields] == ["1", "2", "33.33%"]
    assert [c.ui_history_grid.GetNumberRows() for c in frame._cells] == [1, 2]
    assert pump(lambda: len(viewer_rows(frame)) == 3)
    frame.clear_statistics()
    assert [f.GetValue() for f in fields] == ["0", "0", "0.00%"]
    assert [c.ui_history_grid.GetNumberRows() for c in frame._cells] == [0, 0]
    assert viewer_rows(frame) == [] and viewer_panel(frame).get_uut_list() == []


def test_clear_during_a_run_keeps_the_units_under_way_in_the_viewer(runs, monkeypatch):
    frame = runs("fr_probe.py", "fr_wait.py", "fr_wait.py")
    run_to_end(frame, 1, "DONE-1")
    one, two, three = frame._cells
    for cell, serial in ((two, "RUN-2"), (three, "PAUSED-3")):
        cell.start(serial)
        assert pump(lambda: cell.is_running() and cell.uut in viewer_panel(frame).get_uut_list())
    three.pause()
    assert pump(lambda: three.is_paused())
    panel = viewer_panel(frame)
    panel.ui_cell_filter.SetStringSelection("2")
    event = wx.CommandEvent(wx.wxEVT_CHOICE, panel.ui_cell_filter.GetId())
    event.SetString("2")
    panel.on_cell_filter_changed(event)

    monkeypatch.setattr(oxu_ats.MB, "Confirm", lambda *a, **k: wx.YES)
    frame.GetEventHandler().ProcessEvent(
        wx.CommandEvent(wx.wxEVT_MENU, frame.command_ids["on_clear_statistics"]))
    assert panel.get_uut_list() == [two.uut, three.uut]
    assert [r[2] for r in viewer_rows(frame)] == ["RUN-2"]
    assert [c.ui_history_grid.GetNumberRows() for c in frame._cells] == [0, 0, 0]
    assert frame.ui_ok_count.GetValue() == "0"

    frame.set_shared_obj("stop", True)
    three.resume()
    assert pump(lambda: ended(two) and ended(three), timeout=10)
    # Every unit the counts now hold is listed, with its verdict.
    assert frame.ui_ok_count.GetValue() == "2"
    assert panel.get_uut_list() == [two.uut, three.uut]
    assert pump(lambda: [r[2:4] for r in viewer_rows(frame)] == [["RUN-2", "OK"]])
    panel.ui_cell_filter.SetStringSelection("all")
    event.SetString("all")
    panel.on_cell_filter_changed(event)
    assert [r[2:4] for r in viewer_rows(frame)] == [["RUN-2", "OK"], ["PAUSED-3", "OK"]]


def test_clears_during_a_run_leave_the_unit_one_subscription(runs):
    frame = runs("fr_wait.py")
    cell = frame._cells[0]
    panel = viewer_panel(frame)
    notified = []

    def handler(uut):
        # Called by the unit's notification on the test thread, once per
        # subscription; the handler then hands itself to the GUI thread.
        if not wx.IsMainThread():
            notified.append(uut)
        type(panel)._uut_done_event_handler(panel, uut)

    panel._uut_done_event_handler = handler
    cell.start("SN-1")
    assert pump(lambda: cell.is_running() and cell.uut in panel.get_uut_list())
    for _ in range(1000):
        frame.clear_statistics()
    assert panel.get_uut_list() == [cell.uut]
    frame.set_shared_obj("stop", True)
    assert pump(lambda: ended(cell), timeout=10)
    assert pump(lambda: [r[2:4] for r in viewer_rows(frame)] == [["SN-1", "OK"]])
    pump(timeout=0.1)
    assert notified == [cell.uut]


def test_new_ok_text_reaches_later_verdicts_only(runs, texts):
    frame = runs("fr_probe.py")
    cell = run_to_end(frame, 1, "OLD")
    assert pump(lambda: len(viewer_rows(frame)) == 1)
    frame.ok_str = "PASS"
    assert frame.ui_ok_count_label.GetLabel() == "PASS"
    assert cell.ui_history_grid.GetCellValue(0, 3) == "OK"
    assert viewer_rows(frame)[0][3] == "OK"
    new = run_to_end(frame, 1, "NEW")
    assert new.uut.summer == "PASS"
    assert pump(lambda: len(viewer_rows(frame)) == 2)
    assert [r[3] for r in viewer_rows(frame)] == ["OK", "PASS"]
    assert viewer_panel(frame).ui_history.GetCellBackgroundColour(1, 3) == wx.Colour("green")
    assert [cell.ui_history_grid.GetCellValue(r, 3) for r in range(2)] == ["OK", "PASS"]


def test_scripts_share_objects_and_run_off_the_gui_thread(runs):
    frame = runs("fr_probe.py", "fr_probe.py")
    run_to_end(frame, 1)
    assert isinstance(frame.get_shared_obj("x1"), KeyError)
    frame.set_shared_obj("x", 1)
    frame.set_shared_obj("x", 2)
    run_to_end(frame, 1)
    run_to_end(frame, 2)
    assert (frame.get_shared_obj("x1"), frame.get_shared_obj("x2")) == (2, 2)
    assert (frame.get_shared_obj("ui1"), frame.get_shared_obj("ui2")) == (False, False)


def test_is_in_ui_thread_in_a_window_handler(runs):
    frame = runs("fr_probe.py")
    seen = []
    frame.Bind(wx.EVT_MENU, lambda e: seen.append(frame.is_in_ui_thread()), id=4711)
    wx.PostEvent(frame, wx.CommandEvent(wx.wxEVT_MENU, 4711))
    assert pump(lambda: seen) and seen == [True]


def _shared(frame, name):
    try:
        return frame.get_shared_obj(name)
    except KeyError:
        return None
