"""Cell display and end of run: the refresh tick's batches and end-of-run
steps, the Start button, the elapsed time, the grid rows, the blink tick,
and a failing tick that still ends the run."""
import datetime
import time

import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, Cell

from cell_engine_helpers import (begin_run, cell, on_test_thread, pump, run_to_end,  # noqa: F401
                                 station)


def colour(name):
    return wx.Colour(name)


def history(cell, row=-1):
    g = cell.ui_history_grid
    row = row % g.GetNumberRows()
    return [g.GetCellValue(row, c) for c in range(5)], g.GetCellBackgroundColour(row, 3)


def local(t):
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


def tick(cell):
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()


def test_batches_of_at_most_100(cell):
    begin_run(cell)
    for i in range(250):
        cell._assertion_queue.put(Assertion("a%d" % i, i, result=True))
    shown = []
    for _ in range(3):
        tick(cell)
        shown.append(cell.ui_assertions.GetNumberRows())
    assert shown == [100, 200, 250] and cell.is_running()
    assert cell.ui_assertions.GetCellValue(249, 0) == "a249"


def test_a_finished_run_shows_the_rest_at_once(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: [c.assert_with_limits("a%d" % i, i, 0, 1000) for i in range(250)],
                       finish=True)
    t.join(5)
    cell.on_refresh_timer_event(None)
    assert cell.ui_assertions.GetNumberRows() == 250
    assert cell.is_ready() and cell._test_thread is None and not t.is_alive()
    assert not cell.ui_refresh_timer.IsRunning()


def ok_run(c):
    c.assert_with_limits("V0", 1, 0, 2)


def ng_stop(c):
    c.assert_with_limits("V0", 1, 0, 2)
    c.assert_with_limits("V1", 5, 0, 2)
    c.assert_with_limits("never", 1, 0, 2)


def ng_kept_going(c):
    c.assert_with_limits("V1", 5, 0, 2, stop_if_ng=False)


def button_abort(c):
    c.assert_with_limits("V0", 1, 0, 2)
    wx.CallAfter(c.on_abort_cell_test, None)  # the Abort button
    c.sleep(5)


def error(c):
    c.assert_with_limits("V0", 1, 0, 2)
    raise RuntimeError("broken")


@pytest.mark.parametrize("body, prompt, result, desc, bg, counted", [
    (ok_run, "OK", "OK", "", "green", "ok"),
    (ng_stop, "V1", "NG", "V1", "red", "ng"),
    (ng_kept_going, "NG", "NG", "", "red", "ng"),
    (button_abort, "Passitive Abort", "Aborted", "Passitive Abort", "cyan", None),
    (error, "Exception Aborted", "Exception Aborted", "", "cyan", None),
])
def test_end_of_run_outcomes(station, body, prompt, result, desc, bg, counted):
    frame = station()
    cell = frame._cells[0]
    cell.ui_gauge.SetValue(37)
    cell.ui_serial_number.SetValue("  SN-7 ")
    cell.ui_serial_number.Disable()
    begun = time.time()
    t = run_to_end(cell, body)
    assert not t.is_alive() and cell._test_thread is None
    assert cell.ui_prompt.GetLabel() == prompt
    assert cell.ui_prompt.GetBackgroundColour() == colour(bg)
    texts, result_bg = history(cell)
    assert texts[:1] + texts[2:] == [local(cell._start_time), "SN-7", result, desc]
    if cell.uut.done:
        assert texts[1] == local(cell.uut.end_time)
    else:
        # A unit that never ended reads the clock as its end: the row took
        # it at the end of the run, some moment since the test began.
        assert local(begun) <= texts[1] <= local(time.time())
    assert result_bg == colour(bg)
    assert cell.ui_serial_number.GetValue() == "" and cell.ui_serial_number.IsEnabled()
    ok, ng = {"ok": (1, 0), "ng": (0, 1), None: (0, 0)}[counted]
    assert (cell._statistics.get_ok(), cell._statistics.get_ng()) == (ok, ng)
    assert (frame._statistics.get_ok(), frame._statistics.get_ng()) == (ok, ng)
    assert cell.ui_gauge.GetValue() == (100 if counted else 37)
    assert (cell.ui_start.GetLabel(), cell.ui_start.GetBackgroundColour()) == ("Start", colour("green"))
    assert not cell.ui_refresh_timer.IsRunning()


def test_an_abort_after_the_last_check_point_is_not_counted(cell):
    begin_run(cell)
    t = on_test_thread(cell, ok_run, finish=True)
    t.join(2)
    assert cell.uut.done and cell.uut.is_ok
    cell.abort()
    cell.on_refresh_timer_event(None)
    assert history(cell)[0][3] == "Aborted" and cell._statistics.get_total() == 0


def test_button_follows_the_run(cell):
    begin_run(cell)
    on_test_thread(cell, lambda c: c.check_pause(), start=False)

    def button():
        tick(cell)
        return cell.ui_start.GetLabel(), cell.ui_start.GetBackgroundColour()

    assert button() == ("Pause", colour("yellow"))
    cell.pause()
    assert button() == ("Resume", colour("yellow"))
    cell._pause_flag = False
    assert button() == ("Pause", colour("yellow"))


@pytest.mark.parametrize("elapsed, shown", [(0.4, "00:00:00"), (3725.9, "01:02:05"),
                                            (360000, "100:00:00"), (359999.9, "99:59:59")])
def test_elapsed_time(cell, elapsed, shown):
    begin_run(cell)
    cell._start_time = time.time() - elapsed
    tick(cell)
    assert cell.ui_elapse_time.GetValue() == shown


def test_assertion_rows(station):
    frame = station(cells=({}, {"column_info": [("Item", 250)]}))
    default, custom = frame._cells
    for a in (Assertion("V1", 1.5, None, 2, "V"), Assertion("flag"), Assertion("bad", 3, 0, 2)):
        default._show_an_assertion(a)
    g = default.ui_assertions
    assert [[g.GetCellValue(r, c) for c in range(6)] for r in range(3)] == [
        ["V1", "1.5", "None", "2", "V", "OK"],
        ["flag", "", "None", "None", "", "TBD"],
        ["bad", "3", "0", "2", "", "NG"]]
    assert [g.GetCellBackgroundColour(2, c) for c in range(6)] == [colour("red")] * 6
    assert [g.GetCellBackgroundColour(0, c) for c in range(6)] == [colour("white")] * 6
    # "item" is neither an attribute of an assertion nor reached by a get_item method.
    with pytest.raises(AttributeError, match="get_item"):
        custom._show_an_assertion(Assertion("V1", 1))


def test_assertion_rows_with_attributes_and_get_methods(station):
    custom = station(cells=({"column_info": [("Name", 100), ("Measured", 120, "value"),
                                             ("Bool", 50, "Result_As_Bool"), ("UNIT", 40)]},))._cells[0]
    custom._show_an_assertion(Assertion("V1", 1.5, None, 2, "V"))
    custom._show_an_assertion(Assertion("flag"))
    g = custom.ui_assertions
    assert [[g.GetCellValue(r, c) for c in range(4)] for r in range(2)] == [
        ["V1", "1.5", "True", "V"], ["flag", "", "None", ""]]


def test_blink(cell):
    begin_run(cell)
    seen = []
    for paused in (False, False, False, True, True, False):
        cell._pause_flag = paused
        cell.on_blink_timer_event(None)
        seen.append((cell._blink_color, cell.ui_prompt.GetBackgroundColour() == colour(cell._blink_color)))
    assert seen == [("gray", True), ("yellow", True), ("gray", True), ("yellow", True),
                    ("yellow", True), ("gray", True)]
    assert cell.ui_blink_timer.IsRunning()
    cell.ui_blink_timer.Stop()
    cell._update_prompt("kept")
    cell._Cell__done_flag = True
    cell.on_blink_timer_event(None)
    assert cell._blink_color == "gray" and not cell.ui_blink_timer.IsRunning()
    assert cell.ui_prompt.GetLabel() == "kept"


def test_update_prompt(cell):
    cell._update_prompt("Hello", "cyan")
    cell._update_prompt()
    cell._update_prompt(bg_color="red")
    assert cell.ui_prompt.GetLabel() == "Hello" and cell.ui_prompt.GetBackgroundColour() == colour("red")
    with pytest.raises(TypeError):
        cell._update_prompt(5)


def test_a_failing_column_still_ends_the_run(station):
    cell = station(cells=({"column_info": [("Name", 100), ("Bogus", 100)]},))._cells[0]
    t = run_to_end(cell, lambda c: [c.assert_with_limits("a%d" % i, 1, 0, 2) for i in range(3)])
    assert not t.is_alive() and cell._test_thread is None and cell.is_ready()
    assert cell.ui_prompt.GetLabel() == "OK" and cell._statistics.get_ok() == 1
    assert cell.ui_assertions.GetNumberRows() == 3
    assert [cell.ui_assertions.GetCellValue(r, 0) for r in range(3)] == ["a0", "a1", "a2"]
    assert pump(lambda: "AttributeError" in cell.ui_test_output.GetValue(), 2)
    out = cell.ui_test_output.GetValue()
    assert out.count("get_bogus") == 1  # once per run, not once per row


def test_a_failing_end_of_run_still_makes_the_cell_ready(cell):
    # A description that is not text is refused by the prompt.
    t = run_to_end(cell, lambda c: (c.abort(5), c.check_abort()))
    assert cell.is_ready() and cell._test_thread is None and not t.is_alive()
    assert cell.ui_serial_number.IsEnabled()
    assert pump(lambda: "TypeError" in cell.ui_test_output.GetValue(), 2)
    assert not cell.ui_refresh_timer.IsRunning()


def test_a_run_started_by_code_ends_on_the_refresh_tick(station):
    frame = station()
    cell = frame._cells[0]
    cell.start("SN-1")
    assert pump(lambda: cell._start_time is not None and cell.is_ready(), 5)
    texts, bg = history(cell)
    assert texts[2:] == ["SN-1", "OK", ""] and bg == colour("green")
    assert cell.ui_prompt.GetLabel() == "OK" and frame._statistics.get_ok() == 1
    assert cell.ui_gauge.GetValue() == 100 and cell._test_thread is None
