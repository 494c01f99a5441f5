"""ATSFrame services: starting a cell, window statistics through real events,
debug mode, thread test, verdict texts, shared objects, the viewer hand-over."""
import json
import os
import subprocess
import sys
import threading
import types
from unittest.mock import ANY

import pytest
import wx

import oxu_ats
from childrun import PATHS, display_with_window_manager
from oxu_ats import Assertion, UUT
from oxu_testparameters import write_sheet


@pytest.fixture
def texts():
    saved = (Assertion.OK_STR, Assertion.NG_STR)
    yield
    Assertion.OK_STR, Assertion.NG_STR = saved


def send_result(cell, ok):
    event = oxu_ats.StatisticsUpdateEvent(oxu_ats._EVT_STATISTICS_UPDATE_EVENT, cell.GetId(), ok)
    cell.GetEventHandler().ProcessEvent(event)


def shown_statistics(frame):
    return frame.ui_ok_count.GetValue(), frame.ui_ng_count.GetValue(), frame.ui_ok_percent.GetValue()


def test_statistics_events_from_every_cell_are_counted_once(station):
    frame = station.frame(main=[("cell_count", 3)])
    one, two, three = frame._cells
    send_result(one, True)
    assert shown_statistics(frame) == ("1", "0", "100.00%")
    send_result(two, False)
    send_result(three, 0)
    assert shown_statistics(frame) == ("1", "2", "33.33%")
    assert (frame._statistics.get_ok(), frame._statistics.get_ng()) == (1, 2)


def test_statistics_handler_without_event_only_shows(station):
    frame = station.frame()
    frame._statistics.increase(True)
    frame._statistics.increase(True)
    frame._statistics.increase(False)
    frame._update_statistics_event_handler(None)
    assert shown_statistics(frame) == ("2", "1", "66.67%")


def test_clear_statistics_clears_cells_window_and_viewer(station):
    frame = station.frame(main=[("cell_count", 2)])
    send_result(frame._cells[0], True)
    send_result(frame._cells[1], False)
    for cell in frame._cells:
        cell.ui_history_grid.AppendRows(2)
    viewer = frame._ATSFrame__test_data_viewer
    viewer.append(UUT("A", 1))
    frame.clear_statistics()
    assert shown_statistics(frame) == ("0", "0", "0.00%")
    assert frame._statistics.get_total() == 0
    assert all(c.ui_history_grid.GetNumberRows() == 0 for c in frame._cells)
    assert all(c._statistics.get_total() == 0 for c in frame._cells)
    assert viewer.get_uut_list() == []
    assert viewer.test_data_viewer_panel.ui_history.GetNumberRows() == 0


def test_debug_mode_follows_the_menu_item(station):
    frame = station.frame()
    item = frame.ui_in_debug_mode
    for checked in (True, False):
        item.Check(checked)
        frame.GetEventHandler().ProcessEvent(wx.CommandEvent(wx.wxEVT_MENU, item.GetId()))
        assert frame.is_in_debug_mode() is checked


def test_is_in_ui_thread(station):
    frame = station.frame()
    seen = []
    worker = threading.Thread(target=lambda: seen.append(frame.is_in_ui_thread()))
    worker.start()
    worker.join()
    assert frame.is_in_ui_thread() is True and seen == [False]


def test_ok_and_ng_texts(station, texts):
    frame = station.frame()
    frame.ok_str = "PASS"
    frame.ng_str = "FAIL"
    assert (frame.ok_str, frame.ng_str) == ("PASS", "FAIL")
    assert (Assertion.OK_STR, Assertion.NG_STR) == ("PASS", "FAIL")
    assert frame.ui_ok_count_label.GetLabel() == "PASS"
    assert frame.ui_ng_count_label.GetLabel() == "FAIL"
    assert Assertion("v", 1, 0, 2).get_result() == "PASS"
    Assertion.OK_STR = "GOOD"
    assert frame.ok_str == "GOOD"


@pytest.mark.parametrize("name", ["ok_str", "ng_str"])
def test_verdict_text_setters_refuse_non_text(station, texts, name):
    frame = station.frame()
    with pytest.raises(TypeError, match="Argument '(ok|ng)' has incorrect type"):
        setattr(frame, name, 5)
    assert (Assertion.OK_STR, Assertion.NG_STR) == ("OK", "NG")


def test_shared_objects(station):
    frame = station.frame()
    with pytest.raises(KeyError, match="x"):
        frame.get_shared_obj("x")
    frame.set_shared_obj("x", 1)
    frame.set_shared_obj("x", 2)
    assert frame.get_shared_obj("x") == 2
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type"):
        frame.set_shared_obj(5, 3)


@pytest.mark.parametrize("number", [0, 3, -1])
def test_start_cell_refuses_numbers_outside_the_cells(station, number):
    frame = station.frame(main=[("cell_count", 2)])
    calls = []
    for cell in frame._cells:
        cell.start = calls.append
    with pytest.raises(AssertionError) as info:
        frame.start_cell(number)
    assert info.value.args == ()
    assert calls == []


def test_start_cell_asks_that_cell(station):
    frame = station.frame(main=[("cell_count", 2)])
    calls = []
    frame._cells[0].start = lambda sn: calls.append((1, sn))
    frame._cells[1].start = lambda sn: calls.append((2, sn))
    frame.start_cell(2)
    frame.start_cell(1, "SN-9")
    frame.start_cell(cell_number=2, serial_number="")
    assert calls == [(2, None), (1, "SN-9"), (2, "")]
    with pytest.raises(TypeError, match="serial_number"):
        frame.start_cell(1, 7)
    assert len(calls) == 3


def test_viewer_shown_on_command(station):
    frame = station.frame()
    viewer = frame._ATSFrame__test_data_viewer
    assert not viewer.IsShown()
    frame.on_show_test_data_window(None)
    assert viewer.IsShown()


def test_viewer_comes_to_the_front_when_chosen_again(tmp_path):
    """On a managed desktop the viewer, covered by the main window or
    iconized, is in front again when Test Data is chosen once more."""
    write_sheet(str(tmp_path / "ats_config.xlsx"), "main", [])
    write_sheet(str(tmp_path / "ats_config.xlsx"), "cell1", [("script", "s.py"), ("show_debug_shell", False)],
                append=True)
    child = os.path.join(os.path.dirname(os.path.abspath(__file__)), "viewer_front_child.py")
    with display_with_window_manager(tools=("xprop",)) as env:
        env["PYTHONPATH"] = os.pathsep.join(PATHS)
        run = subprocess.run([sys.executable, child, str(tmp_path)], env=env,
                             capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr[-2000:]
    main, viewer = "Tavrin自动化测试系统", "测试数据历史纪录"
    assert [json.loads(line) for line in run.stdout.splitlines()] == [
        ["shown", viewer, False],
        ["covered", main, False],
        ["chosen again", viewer, False],
        ["iconized", ANY, True],  # where the window manager keeps it meanwhile is its own
        ["chosen again", viewer, False],
    ], run.stderr[-2000:]


def test_started_units_reach_the_viewer_after_the_current_event(station, pumper):
    frame = station.frame()
    viewer = frame._ATSFrame__test_data_viewer
    extra = []
    frame.cell_start_event.subscribe(extra.append)
    first = types.SimpleNamespace(uut=UUT("A", 2))
    second = types.SimpleNamespace(uut=UUT("B", 1))
    frame.cell_start_event(first)
    frame.cell_start_event(second)
    assert viewer.get_uut_list() == []
    assert extra == [first, second]
    assert pumper(lambda: len(viewer.get_uut_list()) == 2)
    assert viewer.get_uut_list() == [first.uut, second.uut]
