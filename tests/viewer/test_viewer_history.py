"""Viewer window and history list: the shown list under the cell filter, the
summary row, the done notification, clearing and the panel's commands."""
import datetime
import threading

import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, UUT


def local(t):
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


@pytest.fixture
def texts():
    saved = (Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR)
    yield
    Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR = saved


class FakeMB:
    def __init__(self, answer=None):
        self.answer, self.calls = answer, []

    def Confirm(self, *args):
        self.calls.append(("Confirm",) + args)
        return self.answer

    def Notice(self, *args):
        self.calls.append(("Notice",) + args)


def test_frame_construction(viewer, panel):
    assert viewer.GetTitle() == "测试数据历史纪录"
    assert isinstance(panel, oxu_ats.TestDataViewerPanel) and panel.GetParent() is viewer
    assert viewer.ui_root_sizer.GetItem(panel) is not None
    assert panel.get_uut_list() == [] and panel.ui_history.GetNumberRows() == 0
    assert panel.ui_cell_filter.GetItems() == ["all"]
    assert panel.ui_history.GetSelectionMode() == wx.grid.Grid.GridSelectRows
    assert panel.ui_assertions.GetSelectionMode() == wx.grid.Grid.GridSelectRows
    assert not viewer.IsShown()


def test_frame_builds_the_given_panel_class(wxapp):
    class Mine(oxu_ats.TestDataViewerPanel):
        pass

    frame = oxu_ats.TestDataViewerFrame(None, "History", Mine)
    try:
        assert frame.GetTitle() == "History"
        assert type(frame.test_data_viewer_panel) is Mine
    finally:
        frame.Destroy()


def test_units_of_cells_1_2_1_under_all(panel, helpers):
    units = [helpers.make_unit(1, serial="a"), helpers.make_unit(2, serial="b"),
             helpers.make_unit(1, serial="c")]
    for u in units:
        panel.append(u)
    assert [r[2] for r in helpers.rows(panel)] == ["a", "b", "c"]
    assert panel.ui_cell_filter.GetItems() == ["all", "1", "2"]
    assert panel.ui_cell_filter.GetStringSelection() == "all"
    assert panel.get_uut_list() == units


def test_cell_filter_lists_the_units_of_one_cell(panel, helpers):
    units = [helpers.make_unit(1, serial="a"), helpers.make_unit(2, serial="b"),
             helpers.make_unit(1, serial="c")]
    panel.extend(units)
    panel.ui_assertions.AppendRows(2)
    panel.ui_single_item_max.SetValue("9")
    helpers.choose(panel, "1")
    assert [r[2] for r in helpers.rows(panel)] == ["a", "c"]
    assert panel.ui_assertions.GetNumberRows() == 0
    assert panel.ui_single_item_max.GetValue() == ""
    panel.ui_history.SelectRow(1)
    uut, row = panel._TestDataViewerPanel__get_selected_uut()
    assert uut is units[2] and row == 1
    helpers.choose(panel, "all")
    assert [r[2] for r in helpers.rows(panel)] == ["a", "b", "c"]


def test_unit_of_another_cell_enters_the_history_without_a_row(panel, helpers):
    panel.append(helpers.make_unit(2, serial="b"))
    helpers.choose(panel, "2")
    other = helpers.make_unit(1, serial="a")
    panel.append(other)
    assert [r[2] for r in helpers.rows(panel)] == ["b"]
    assert panel.get_uut_list()[-1] is other
    assert panel.ui_cell_filter.GetItems() == ["all", "2", "1"]
    assert panel.ui_cell_filter.GetStringSelection() == "2"
    other.append_assertion(Assertion("v", 1, 0, 2))
    other.done = True
    assert [r[2] for r in helpers.rows(panel)] == ["b"]
    helpers.choose(panel, "all")
    assert [r[2] for r in helpers.rows(panel)] == ["b", "a"]
    assert helpers.rows(panel)[1][3] == "OK"


def test_selected_unit_without_selection(panel, helpers):
    panel.append(helpers.make_unit(1))
    assert panel._TestDataViewerPanel__get_selected_uut() == (None, -1)


@pytest.mark.parametrize("verdict, text, colour", [
    (None, "TBD", "white"),
    (True, "OK", "green"),
    (False, "NG", "red"),
])
def test_summary_row(panel, helpers, verdict, text, colour):
    uut = helpers.make_unit(3, verdict, serial="S-1", name="Vout")
    panel.append(uut)
    begin, end, serial, result, first_ng = helpers.rows(panel)[0]
    assert begin == local(uut.begin_time)
    assert serial == "S-1" and result == text
    assert first_ng == ("Vout" if verdict is False else "")
    if verdict is not None:
        assert end == local(uut.end_time)
    assert panel.ui_history.GetCellBackgroundColour(0, 3) == wx.Colour(colour)


def test_summary_colours_follow_the_current_verdict_texts(panel, helpers, texts):
    Assertion.OK_STR = "PASS"
    panel.append(helpers.make_unit(1, True))
    assert helpers.rows(panel)[0][3] == "PASS"
    assert panel.ui_history.GetCellBackgroundColour(0, 3) == wx.Colour("green")


def test_unit_without_serial_number_shows_an_empty_cell(panel, helpers):
    panel.append(UUT(None, 1))
    assert helpers.rows(panel)[0][2] == ""


def test_done_on_another_thread_rewrites_the_row_on_the_gui_thread(panel, helpers, pumper):
    panel.append(helpers.make_unit(1, serial="first"))
    uut = helpers.make_unit(2, serial="running")
    panel.append(uut)
    helpers.choose(panel, "2")
    assert helpers.rows(panel)[0][3] == "TBD"

    def finish():
        uut.append_assertion(Assertion("v", 1, 0, 2))
        uut.done = True

    worker = threading.Thread(target=finish)
    worker.start()
    worker.join()
    assert helpers.rows(panel)[0][3] == "TBD"
    assert pumper(lambda: helpers.rows(panel)[0][3] == "OK")
    assert helpers.rows(panel)[0][1] == local(uut.end_time)
    assert panel.ui_history.GetCellBackgroundColour(0, 3) == wx.Colour("green")
    assert len(helpers.rows(panel)) == 1


def test_clear_keeps_filter_and_fields(panel, helpers, pumper):
    units = [helpers.make_unit(1), helpers.make_unit(2)]
    panel.extend(units)
    live = panel.get_uut_list()
    helpers.choose(panel, "2")
    panel.ui_assertions.AppendRows(1)
    panel.ui_single_item_yield.SetValue("50.00%")
    panel.clear()
    assert panel.ui_history.GetNumberRows() == 0 and panel.ui_assertions.GetNumberRows() == 0
    assert live == [] and panel.get_uut_list() is live
    assert panel.ui_single_item_yield.GetValue() == "50.00%"
    assert panel.ui_cell_filter.GetItems() == ["all", "1", "2"]
    assert panel.ui_cell_filter.GetStringSelection() == "2"
    # A unit started before the clear that finishes afterwards changes nothing.
    late = units[1]
    worker = threading.Thread(target=lambda: (late.append_assertion(Assertion("v", 1, 0, 2)),
                                              setattr(late, "done", True)))
    worker.start()
    worker.join()
    pumper(timeout=0.3)
    helpers.choose(panel, "all")
    late.done_event(late)
    assert panel.ui_history.GetNumberRows() == 0
    fresh = helpers.make_unit(1)
    panel.append(fresh)
    assert live == [fresh]


def test_get_uut_list_is_live(viewer, panel, helpers):
    seen = viewer.get_uut_list()
    uut = helpers.make_unit(1)
    viewer.append(uut)
    assert seen == [uut] and seen is panel.get_uut_list()
    viewer.extend([helpers.make_unit(2)])
    viewer.clear()
    assert seen == []


@pytest.mark.parametrize("answer, cleared", [("yes", True), ("no", False), (None, False)])
def test_clear_command_asks_first(panel, helpers, monkeypatch, answer, cleared):
    mb = FakeMB({"yes": wx.YES, "no": wx.NO, None: wx.CANCEL}[answer])
    monkeypatch.setattr(oxu_ats, "MB", mb)
    panel.append(helpers.make_unit(1))
    panel.on_clear_data(None)
    assert mb.calls == [("Confirm", "Are you sure to clear all datas?")]
    assert (panel.get_uut_list() == []) is cleared
    assert (panel.ui_history.GetNumberRows() == 0) is cleared


@pytest.mark.parametrize("command", ["on_import_data", "on_export_data"])
def test_import_and_export_give_a_notice(panel, helpers, monkeypatch, command):
    mb = FakeMB()
    monkeypatch.setattr(oxu_ats, "MB", mb)
    panel.append(helpers.make_unit(1))
    getattr(panel, command)(None)
    assert mb.calls == [("Notice", "This function has not been implemented yet.", "Sorry")]
    assert len(panel.get_uut_list()) == 1


def test_closing_only_hides(viewer, panel, helpers):
    panel.append(helpers.make_unit(1))
    viewer.Show()
    viewer.Close()
    assert not viewer.IsShown()
    viewer.Show()
    assert len(helpers.rows(panel)) == 1


@pytest.mark.parametrize("call", [
    lambda p: p.append(),
    lambda p: p.clear(1),
    lambda p: p._update_uut_summer(UUT()),
])
def test_operations_take_exactly_their_arguments(panel, call):
    with pytest.raises(TypeError, match="takes exactly"):
        call(panel)
