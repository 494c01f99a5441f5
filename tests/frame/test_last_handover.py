"""The verdict is the last thing a run shows: a hand-over that the test
thread posted as its last act is drawn before the end of the run, never
over it, also when the refresh tick comes due together with it."""
import time

import pytest
import wx

from frame_kit import ended, type_into
from wxpump import pump

RUNS = 3


def let_go_while_busy(frame, seconds=0.2):
    """From a timer of the event loop: lets the script make its last act and
    keeps the GUI thread busy meanwhile, so that the refresh tick and the
    posted hand-over are both due when the loop runs again."""
    def hold():
        frame.set_shared_obj("go", True)
        time.sleep(seconds)
    wx.CallLater(1, hold)


def end_display(cell):
    return {"prompt": (cell.ui_prompt.GetLabel(), cell.ui_prompt.GetBackgroundColour()),
            "gauge": cell.ui_gauge.GetValue(), "field": cell.ui_serial_number.GetValue(),
            "history serial": cell.ui_history_grid.GetCellValue(cell.ui_history_grid.GetNumberRows() - 1, 2),
            "last output": cell.ui_test_output.GetValue().endswith("last words\n")}


@pytest.mark.parametrize("last", ["prompt", "percentage", "increase", "serial number", "print",
                                  "prompt, NG"])
def test_the_end_of_a_run_is_drawn_after_its_last_hand_over(shown, last):
    frame = shown(1, "fr_last_act.py")
    frame.set_shared_obj("last", last)
    cell = frame._cells[0]
    verdict = ("V1", wx.Colour("red")) if last == "prompt, NG" else ("OK", wx.Colour("green"))
    expected = {"prompt": verdict, "gauge": 100, "field": "",
                "history serial": "LATE-7" if last == "serial number" else "",
                "last output": last == "print"}
    for run in range(RUNS):
        serial = "SN-%d" % run
        if last != "serial number":
            expected["history serial"] = serial
        frame.set_shared_obj("go", False)
        type_into(cell.ui_serial_number, serial)
        wx.UIActionSimulator().Char(wx.WXK_RETURN)
        assert pump(lambda: cell.is_running(), timeout=3, keep_focus=True), "Enter did not start the cell"
        let_go_while_busy(frame)
        assert pump(lambda: ended(cell), timeout=10, keep_focus=True)
        assert end_display(cell) == expected, "run %d, as the end was drawn" % run
        pump(timeout=0.1, keep_focus=True)
        assert end_display(cell) == expected, "run %d, a moment later" % run
    assert cell.ui_history_grid.GetNumberRows() == RUNS and frame._statistics.get_total() == RUNS
