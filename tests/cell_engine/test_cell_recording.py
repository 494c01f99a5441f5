"""Result recording: limits from the limits workbook, the verdict operations,
units, filing by category, the NG stop, the questions about the run, and
the cell's statistics reaching the window."""
import time

import pytest

import oxu_ats
from oxu_ats import Assertion

from cell_engine_helpers import begin_run, cell, on_test_thread, station, write_limits  # noqa: F401


@pytest.fixture
def limited(station, tmp_path):
    """A running cell whose limits workbook sets V1 to 6..8 and V2 to none..3."""
    write_limits(tmp_path / "limits.xlsx", [("V1", 6, 8), ("V2", None, 3)])
    c = station(cells=({"assertion_config_file": "limits.xlsx"},))._cells[0]
    begin_run(c)
    return c


def limits(a):
    return (a.lower, a.upper)


def test_the_limits_workbook_replaces_the_call_limits(limited):
    a = limited.assert_with_limits("V1", 7, 0, 10)
    assert limits(a) == (6, 8) and a.is_ok()
    b = limited.assert_with_result("V2", 2, None)
    assert limits(b) == (None, 3) and b.is_ok()
    c = limited.assert_with_limits("other", 7, 0, 10)
    assert limits(c) == (0, 10)
    d = limited.try_limits("V1", 9, 0, 10)
    assert limits(d) == (6, 8) and d.is_ng()
    assert limited.uut.assertions == [a, b, c]
    assert limited.no_ng_item()
    e = limited.assert_with_percent_limits("V1", 7.5, 100, 50)
    assert limits(e) == (6, 8)
    limited.set_assertion_config_file(None)
    assert limits(limited.assert_with_limits("V1", 7, 0, 10)) == (0, 10)


@pytest.mark.parametrize("value, mean, percent, lower, upper", [
    (9.5, 10, 5, 9.5, 10.5),
    (10, 10, 5, 9.5, 10.5),
    (3, 4, 0, 4.0, 4.0),
    # A band below zero, or a negative percent: the smaller end is the lower
    # limit, so the nominal value passes.
    (-10, -10, 5, -10.5, -9.5),
    (-5.0, -5.0, 2, -5.1, -4.9),
    (10, 10, -5, 9.5, 10.5),
])
def test_percent_limits(cell, value, mean, percent, lower, upper):
    begin_run(cell)
    a = cell.assert_with_percent_limits("P", value, mean, percent, stop_if_ng=False)
    assert limits(a) == (lower, upper)
    assert a.is_ok() == (lower <= value <= upper)
    assert type(a.value) is float and a.value == value
    assert a.unit == "N/A"
    with pytest.raises(TypeError):
        cell.assert_with_percent_limits("P", "9.5", 10, 5)


@pytest.mark.parametrize("none_unit, expect", [(None, ""), ("V", "V")])
def test_unit_defaults(station, none_unit, expect):
    c = station(cells=({"none_unit": none_unit},))._cells[0]
    begin_run(c)
    assert c.assert_with_result("r", 1, True).unit == expect
    assert c.assert_with_limits("l", 1, 0, 2).unit == "N/A"
    assert c.try_limits("t", 1, 0, 2).unit == ""
    assert c.assert_with_limits("own", 1, 0, 2, "mV").unit == "mV"
    explicit = Assertion("a", 1, unit=None)
    c.append(explicit)
    assert explicit.unit == expect


def test_filing_by_category(cell):
    begin_run(cell)
    later = cell.get_assertions("power")
    assert later == [] and cell.get_assertions("power") is later
    a = cell.assert_with_limits("a", 1, 0, 2)
    b = cell.assert_with_limits("b", 1, 0, 2, category="power")
    n = cell.assert_with_result("n", 1, True, category=None)
    assert cell.get_assertions() == [a, b] and later == [b]
    assert cell.get_assertions("all") is cell._assertion_category["all"]
    assert cell.uut.assertions == [a, b, n]
    queued = [cell._assertion_queue.get_nowait() for _ in range(3)]
    assert queued == [a, b, n]
    with pytest.raises(TypeError):
        cell.assert_with_limits("x", 1, 0, 2, category=["power"])


@pytest.mark.parametrize("call, setting, stops", [
    (False, True, False),
    (True, False, True),
    (None, False, False),
    (None, None, True),
    (0, True, False),
    ("yes", False, True),
])
def test_ng_stop(station, call, setting, stops):
    c = station(cells=({"stop_if_ng": setting},))._cells[0]
    begin_run(c)
    if stops:
        with pytest.raises(oxu_ats._NGException) as e:
            c.assert_with_limits("V9", 11, 0, 10, stop_if_ng=call)
        assert str(e.value) == "V9" and e.value.args == ("V9",)
    else:
        c.assert_with_limits("V9", 11, 0, 10, stop_if_ng=call)
    ng, = c._ng_items
    assert ng.name == "V9" and c.uut.assertions == [ng]
    assert not c.no_ng_item() and not c._assertion_queue.empty()


def test_tbd_and_try_limits_never_stop(cell):
    begin_run(cell)
    tbd = cell.assert_with_limits("tbd", None, 0, 1)
    assert tbd.is_tbd() and cell.no_ng_item()
    ng = cell.try_limits("try", 5, 0, 1)
    assert ng.is_ng() and cell.uut.assertions == [tbd] and cell.no_ng_item()


def test_recording_on_the_test_thread_stops_there(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: (c.assert_with_limits("ok", 1, 0, 2),
                                        c.assert_with_limits("bad", 3, 0, 2), "went on"))
    t.join(2)
    assert type(t.error) is oxu_ats._NGException and t.result is None
    assert [a.name for a in cell.uut.assertions] == ["ok", "bad"]


def test_recording_refused(cell):
    with pytest.raises(AttributeError):
        cell.assert_with_limits("early", 1, 0, 2)  # no unit before the first start
    with pytest.raises(AttributeError):
        cell.is_ok()
    begin_run(cell)
    cell.assert_with_limits("ok", 1, 0, 2)
    cell.uut.done = True
    with pytest.raises(ValueError, match="UUT has done"):
        cell.assert_with_limits("late", 5, 0, 2)
    assert cell._assertion_queue.qsize() == 1 and cell.no_ng_item()
    assert cell.get_assertions() == cell.uut.assertions
    with pytest.raises(TypeError):
        cell.assert_with_limits("x", "text", 0, 2)  # judging fails before recording
    assert len(cell.uut.assertions) == 1


def test_is_ok_and_elapsed_time(cell):
    assert cell.get_elapse_time() == 0 and type(cell.get_elapse_time()) is int
    begin_run(cell)
    cell._start_time = time.time() - 2
    assert cell.get_elapse_time() == pytest.approx(2, abs=0.05)
    cell.assert_with_limits("ok", 1, 0, 2)
    assert not cell.is_ok()
    cell.uut.done = True
    cell._Cell__done_flag = True
    assert cell.is_ok()
    fixed = cell.get_elapse_time()
    time.sleep(0.05)
    assert cell.get_elapse_time() == fixed == cell.uut.end_time - cell._start_time


def test_statistics_reach_the_window_at_once(station):
    frame = station(cells=({}, {}))
    c1, c2 = frame._cells
    for ok in (True, False, True):
        c1._update_statistics(ok)
    assert (c1.ui_ok_count.GetValue(), c1.ui_ng_count.GetValue(), c1.ui_ok_percent.GetValue()) == (
        "2", "1", "66.67%")
    # The window counted every event before the calls returned.
    assert (frame._statistics.get_ok(), frame._statistics.get_ng()) == (2, 1)
    c2._update_statistics(False)
    assert frame.ui_ng_count.GetValue() == "2" and frame.ui_ok_percent.GetValue() == "50.00%"

    c1.ui_history_grid.AppendRows(2)
    c1.clear_statistics()
    assert (c1.ui_ok_count.GetValue(), c1.ui_ng_count.GetValue(), c1.ui_ok_percent.GetValue()) == (
        "0", "0", "0.00%")
    assert c1.ui_history_grid.GetNumberRows() == 0
    c2.clear_statistics()  # no history rows
    assert c2.ui_ok_percent.GetValue() == "0.00%"
