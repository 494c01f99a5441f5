"""The start-up hook and the close path. Closing ends the process, so the
close tests run a station in a child process on the same display."""
import json
import os
import subprocess
import sys

import pytest
import wx

import oxu_ats
import oxu_wxtools
from frame_kit import TickingFrame, answer_next_modal, settle_ticker
from wxpump import pump

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT_SCRIPT = os.path.join(os.path.dirname(HERE), "fixtures", "frame", "fr_wait.py")


class Starting(TickingFrame):
    starts = 0
    fail = False

    def startup_initializer(self):
        type(self).starts += 1
        if self.fail:
            raise ValueError("no scanner")


@pytest.mark.parametrize("fail", [False, True])
def test_startup_hook_runs_once_and_its_error_is_shown_once(station, error_boxes, fail):
    station.workbook()
    cls = type("S", (Starting,), {"fail": fail, "starts": 0})
    frame = cls()
    assert cls.starts == 0, "the hook runs from the event loop, not the constructor"
    assert pump(lambda: cls.starts == 1, timeout=3)
    pump(timeout=0.2)
    assert cls.starts == 1
    if fail:
        assert len(error_boxes) == 1
        assert error_boxes[0].startswith("Traceback (most recent call last):\n")
        assert 'raise ValueError("no scanner")' in error_boxes[0]
        assert error_boxes[0].endswith("ValueError: no scanner\n")
    else:
        assert error_boxes == []
    # The window goes on working.
    frame.start_ticker(20)
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)
    frame.stop_ticker()
    pump(timeout=0.1)
    frame.ui_ticker_timer.Stop()


class FailingTicker(TickingFrame):
    def ticker_function(self):
        super().ticker_function()
        raise ValueError("tick failed")


@pytest.mark.parametrize("where", ["startup hook", "ticker function"])
def test_window_handlers_ask_for_the_trace_with_the_level_by_position(station, error_boxes,
                                                                      monkeypatch, where):
    """A trace formatter that takes its level only by position still serves
    the window's handlers, and the pieces it gives are shown joined."""
    asked = []

    def format_exception(level, /):
        asked.append(level)
        return ["piece one\n", "piece two"]

    monkeypatch.setattr(oxu_ats, "_format_exception", format_exception)
    station.workbook()
    if where == "startup hook":
        cls = type("S", (Starting,), {"fail": True, "starts": 0})
        cls()
        assert pump(lambda: error_boxes, timeout=3)
        shown = error_boxes
    else:
        frame = FailingTicker()
        traces = []
        dialogs = answer_next_modal(
            oxu_ats.TickerExceptionDialog,
            lambda dlg: (traces.append(dlg.ui_exception_trace.GetValue()), dlg.EndModal(wx.ID_CANCEL)))
        frame.start_ticker(20)
        assert pump(lambda: dialogs and not dialogs[0], timeout=5), "the dialog never closed"
        settle_ticker(frame)
        shown = traces
    assert shown == ["piece one\npiece two"]
    assert asked == [1]


def test_startup_handler_documentation():
    assert oxu_ats.ATSFrame.on_trigger_initializer.__doc__ == "ATS 启动，执行初始化函数 “startup_initializer”。"


QUESTION = ["question", "Test is still running...\nAre you sure to exit?", "Info", True]

CLOSE_CASES = {
    "idle": [["exit_finalizer", False], ["destroy"]],
    "raising": [["exit_finalizer", False],
                ["error box", "Exit finalizer function raise exception: disk full. Exit anyway."],
                ["destroy"]],
    "running": [QUESTION, ["closed", False], ["cell after no", True, False, True, True, True],
                QUESTION, ["exit_finalizer", True], ["destroy"]],
    "paused": [QUESTION, ["closed", False], ["cell after no", True, True, True, True, True],
               QUESTION, ["exit_finalizer", True], ["destroy"]],
    # The ticker stops before the exit hook: no run of the ticker function
    # reaches what the hook has closed, however long its box waits.
    "ticking, hook raising": [["ticking"], ["exit_finalizer", False],
                              ["error box", "Exit finalizer function raise exception: hardware closed. "
                                            "Exit anyway."],
                              ["destroy"]],
    "ticking, hook running the loop": [["ticking"], ["exit_finalizer", False], ["destroy"]],
}


@pytest.fixture(scope="module")
def close_runs(tmp_path_factory):
    """Starts one station process per close case, all at once; each test
    waits for its own."""
    from oxu_testparameters import write_sheet
    # The children find the module and its siblings where this process did.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        os.path.dirname(m.__file__) for m in (oxu_wxtools, oxu_ats)))
    runs = {}
    for case in CLOSE_CASES:
        where = tmp_path_factory.mktemp("close_" + case.replace(" ", "_").replace(",", ""))
        config = str(where / "ats_config.xlsx")
        write_sheet(config, "main", [])
        write_sheet(config, "cell1", [("script", WAIT_SCRIPT), ("show_debug_shell", False)], append=True)
        log_path = where / "close.log"
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "close_child.py"), case,
                                 str(where), str(log_path)],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        runs[case] = (proc, log_path)
    yield runs
    for proc, _ in runs.values():
        if proc.poll() is None:
            proc.kill()
        proc.communicate()


@pytest.mark.parametrize("case", sorted(CLOSE_CASES))
def test_close_path_in_a_station_process(close_runs, case):
    proc, log_path = close_runs[case]
    _, stderr = proc.communicate(timeout=60)
    log = [json.loads(line) for line in log_path.read_text().splitlines()]
    assert proc.returncode == 0, (proc.returncode, log, stderr[-2000:])
    assert log == CLOSE_CASES[case], stderr[-2000:]
    # The box names no type, file or line: standard error gets them too.
    boxes = [entry[1] for entry in log if entry[0] == "error box"]
    for box in boxes:
        assert box + "\nTraceback (most recent call last):\n" in stderr, stderr[-2000:]
        assert "in exit_finalizer\n" in stderr and "ValueError: " + box.split(": ", 1)[1][:-len(". Exit anyway.")] in stderr
