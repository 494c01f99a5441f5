"""Cell engine: declared signatures of the members, the settings read at
each use, and edge cases of run control, recording and display on real
test threads."""
import threading
import time

import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, Cell, UUT
from oxu_testparameters import Parameter, SheetParameters

from cell_engine_helpers import (SCRIPT, begin_run, cell, on_test_thread, pump,  # noqa: F401
                                 station, wait_until)


# ---- declared signatures -------------------------------------------------------

@pytest.mark.parametrize("name, annotations, defaults", [
    ("is_ready", {}, None),
    ("is_running", {}, None),
    ("is_busy", {}, None),
    ("is_paused", {}, None),
    ("is_in_cell_test_thread", {}, None),
    ("has_done", {}, None),
    ("is_aborted", {}, None),
    ("no_ng_item", {}, None),
    ("is_ok", {}, None),
    ("get_elapse_time", {}, None),
    ("abort", {}, ("",)),
    ("sleep", {"seconds": float, "check_interval": float}, (0.1,)),
    ("block_ticker", {"timeout": float}, (-1.0,)),
    ("update_elapse_begin_time", {"time": float}, (None,)),
    ("_update_statistics", {"is_ok": bool}, None),
    ("get_assertions", {"category": str}, ("all",)),
    ("append", {"assertion": Assertion, "stop_if_ng": bool, "category": str}, (None, "all")),
    ("assert_with_limits", {"name": str, "unit": str, "category": str}, ("N/A", None, None, "all")),
    ("assert_with_result", {"name": str, "unit": str, "stop_if_ng": bool, "category": str},
     (None, None, None, None, "all")),
    ("assert_with_percent_limits", {"name": str, "value": float, "mean": float, "percent": float,
                                    "unit": str, "stop_if_ng": bool, "category": str},
     ("N/A", None, None, "all")),
    ("try_limits", {"name": str, "unit": str}, ("", None)),
    ("_update_prompt", {"prompt": str}, (None, None)),
    ("_append_to_history", {"sn": str}, None),
    ("set_assertion_config_file", {"filename": str}, None),
    ("load_assertion_configs", {"filename": str}, None),
    ("__init__", {}, (1, None)),
])
def test_declared_signatures(name, annotations, defaults):
    f = Cell.__dict__[name]
    f = getattr(f, "__func__", f)
    assert f.__annotations__ == annotations
    assert f.__defaults__ == defaults


def test_declared_properties():
    props = {n: v for n, v in Cell.__dict__.items() if isinstance(v, property)}
    assert sorted(props) == sorted(["cell_config", "runner_class_name", "script", "uut_type", "uut",
                                    "main_frame", "cell_number"])
    assert props["uut"].fget.__annotations__ == {"return": UUT}
    assert props["script"].fget.__annotations__ == {"return": str}
    assert props["script"].fset.__annotations__ == {"script_path": str}
    assert props["runner_class_name"].fset.__annotations__ == {"value": str}
    assert [n for n, p in props.items() if p.fset] == ["runner_class_name", "script", "uut_type"]


def test_real_number_refused_before_text(cell):
    begin_run(cell)
    with pytest.raises(TypeError) as e:
        cell.assert_with_percent_limits(5, "x", 10, 5)
    assert "has incorrect type" not in str(e.value)
    assert cell.uut.assertions == []


# ---- settings read at each use, others once ------------------------------------

def test_settings_read_at_each_use(station):
    frame = station()
    sheet = SheetParameters("cell1", [Parameter(k, k, v) for k, v in (
        ("script", SCRIPT), ("show_debug_shell", False), ("none_unit", "V"), ("stop_if_ng", False))])
    c = Cell(frame.ui_cell_panel, frame, 1, sheet)
    begin_run(c)
    assert c.assert_with_result("a", 1, True).unit == "V"
    sheet.get_parameter("none_unit").value = "mA"
    assert c.assert_with_result("b", 1, True).unit == "mA"
    c.assert_with_limits("c", 5, 0, 1)  # no stop
    sheet.get_parameter("stop_if_ng").value = True
    with pytest.raises(oxu_ats._NGException):
        c.assert_with_limits("d", 5, 0, 1)
    # Columns are laid out once, their texts read anew for every row.
    sheet._parameters["column_info"] = Parameter("column_info", "", [("Unit", 10), ("Name", 10)])
    c._show_an_assertion(Assertion("row", 1, unit="V"))
    g = c.ui_assertions
    assert g.GetNumberCols() == len(Cell.DefaultColumnInfo)
    assert (g.GetCellValue(0, 0), g.GetCellValue(0, 1)) == ("V", "row")
    # The script path is read once.
    sheet.get_parameter("script").value = "elsewhere.py"
    assert c.script == SCRIPT


# ---- run control ---------------------------------------------------------------

@pytest.mark.parametrize("running", [False, True])
def test_resume_on_a_cell_not_paused_changes_nothing(cell, running):
    if running:
        begin_run(cell)
    before = (cell._state, cell._pause_flag, cell._abort_flag, cell.is_busy(), cell.is_ready())
    cell.resume()
    assert cell._pause_event.is_set()
    assert (cell._state, cell._pause_flag, cell._abort_flag, cell.is_busy(), cell.is_ready()) == before


def test_abort_on_a_ready_cell_after_a_run(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.assert_with_limits("v", 1, 0, 2), finish=True)
    t.join(2)
    cell.on_refresh_timer_event(None)
    assert cell.is_ready() and cell.has_done() and not cell.is_aborted()
    cell.pause()
    cell.abort("late")
    # Nothing stops; the finished run now reads as aborted on this thread.
    assert cell.is_ready() and cell.is_aborted()
    assert (cell._abort_flag, cell._result_description, cell._pause_event.is_set()) == (True, "late", True)
    begin_run(cell)
    assert not cell.is_aborted() and (cell._abort_flag, cell._result_description) == (False, "")


def test_pausable_on_a_script_thread_waits_out_a_pause(cell):
    begin_run(cell)
    cell.pause()
    ran = []
    inner = threading.Thread(target=lambda: ran.append(cell.pausable(lambda x: x + 1)(1)))
    inner.start()
    time.sleep(0.2)
    assert inner.is_alive() and ran == []
    cell.resume()
    inner.join(2)
    assert ran == [2] and not cell.is_paused()


def test_elapse_begin_time_from_a_script(cell):
    """The script facade forwards its default None: the cell takes the time."""

    class Runner(oxu_ats.CellRunnerBase):
        def run(self):
            pass

        def cleanup(self):
            pass

    def body(c):
        before = time.time()
        Runner().update_elapse_begin_time()
        return before

    begin_run(cell)
    t = on_test_thread(cell, body)
    t.join(2)
    assert t.error is None
    assert t.result <= cell._elapse_begin_time <= time.time()


@pytest.mark.parametrize("seconds, interval, error", [
    (float("inf"), 0.1, OverflowError),
    (float("nan"), 0.1, ValueError),
])
def test_sleep_without_a_whole_slice_count(cell, seconds, interval, error):
    t0 = time.monotonic()
    with pytest.raises(error):
        cell.sleep(seconds, interval)
    assert time.monotonic() - t0 < 0.05  # refused before any wait


# ---- recording -----------------------------------------------------------------

def test_elapsed_time_of_a_run_that_left_its_unit_not_done(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: (c.assert_with_limits("v", 1, 0, 2), c.abort("stop")),
                       finish=True)
    t.join(2)
    assert cell.has_done() and not cell.uut.done
    first = cell.get_elapse_time()
    time.sleep(0.05)
    assert cell.get_elapse_time() >= first + 0.04


# ---- display -------------------------------------------------------------------

def test_a_run_finished_before_the_tick_shows_100_then_the_rest(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: [c.assert_with_limits("a%d" % i, i, 0, 1000) for i in range(250)],
                       finish=True)
    t.join(5)
    events = []
    real_show, real_done = cell._show_an_assertion, cell.has_done

    def show(a):
        events.append("row")
        real_show(a)

    def has_done():
        events.append("done?")
        return real_done()

    cell._show_an_assertion, cell.has_done = show, has_done
    cell.on_refresh_timer_event(None)
    first = events.index("done?")
    assert first == 100 and events[first + 1:].count("row") == 150
    assert cell.ui_assertions.GetNumberRows() == 250 and cell.is_ready()


def test_a_paused_run_on_its_thread(cell):
    begin_run(cell)
    go, passed = threading.Event(), threading.Event()

    def body(c):
        go.wait()
        c.check_pause()
        passed.set()
        go.clear()
        go.wait()

    t = on_test_thread(cell, body)

    def tick():
        cell.on_refresh_timer_event(None)
        cell.ui_refresh_timer.Stop()
        return cell.ui_start.GetLabel(), cell.ui_start.GetBackgroundColour()

    def blinks(n):
        seen = []
        for _ in range(n):
            cell.on_blink_timer_event(None)
            seen.append(cell.ui_prompt.GetBackgroundColour())
        cell.ui_blink_timer.Stop()
        return seen

    assert tick() == ("Pause", wx.Colour("yellow"))
    cell.pause()
    go.set()
    time.sleep(0.1)
    assert not passed.is_set()
    assert tick() == ("Resume", wx.Colour("yellow"))
    assert blinks(3) == [wx.Colour("yellow")] * 3
    cell.resume()
    assert passed.wait(2)
    assert tick() == ("Pause", wx.Colour("yellow"))
    assert blinks(2) == [wx.Colour("gray"), wx.Colour("yellow")]
    go.set()
    t.join(2)
