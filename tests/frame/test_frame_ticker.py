"""The ticker on real timers: once per start by default, every period when
overridden, held by blocks from the GUI thread, test threads and cells, the
exception dialog and the shots that arrive while it is open, real-number
periods, and the argument rules of starting and blocking."""
import os
import threading
import time

import pytest
import wx

import oxu_ats
from frame_kit import TickingFrame, answer_next_modal, end_runs
from wxpump import pump

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "frame")

BAD_INTERVAL_TEXT = ("Set a applicable ticker interval in file \"ats_config.xlsx\".\n"
                     "\t\t\tIt must be greater than 0.\n"
                     "\t\t\tAfter setting the interval parameter, you must restart this "
                     "application to apply it.")


@pytest.fixture
def ticking(station):
    """Builds TickingFrame windows; `work` and `default_ticker` as in the class."""
    frames = []

    def build(main=(), work=None, default_ticker=False, cells=None):
        station.workbook(main, cells)
        cls = type("Ticking", (TickingFrame,),
                   {"work": staticmethod(work) if work else None, "default_ticker": default_ticker})
        frame = cls()
        frames.append(frame)
        return frame

    yield build
    for frame in frames:
        end_runs(frame)


def in_thread(fn):
    """Runs fn on a new thread; the returned dict gets "result" or "error" and "at"."""
    out = {}

    def body():
        try:
            out["result"] = fn()
        except BaseException as e:  # reported by the test
            out["error"] = e
        out["at"] = time.monotonic()

    t = threading.Thread(target=body)
    t.start()
    out["thread"] = t
    return out


def finished(out):
    return "at" in out


def gaps(moments):
    return [b - a for a, b in zip(moments, moments[1:])]


# ---- on and off ------------------------------------------------------------------

@pytest.mark.parametrize("how", ["config", "start_ticker", "start command"])
def test_default_ticker_runs_once_per_start(ticking, how):
    main = [("run_ticker", True), ("ticker_interval", 20)] if how == "config" else [("ticker_interval", 20)]
    frame = ticking(main, default_ticker=True)
    if how == "start_ticker":
        frame.start_ticker(20)
    elif how == "start command":
        frame.on_start_ticker(None)
    assert pump(lambda: len(frame.shots) == 2, timeout=3)
    pump(timeout=0.2)
    assert len(frame.runs) == 1 and len(frame.shots) == 2
    assert frame._run_ticker is False and not frame.ui_ticker_timer.IsRunning()
    frame.on_start_ticker(None)
    assert pump(lambda: len(frame.shots) == 4, timeout=3)
    pump(timeout=0.1)
    assert len(frame.runs) == 2 and not frame.ui_ticker_timer.IsRunning()


def test_override_runs_every_period_and_blocks_hold_it(ticking):
    frame = ticking()
    frame.start_ticker(30)
    assert pump(lambda: len(frame.runs) >= 4, timeout=3)
    assert min(gaps(frame.runs)) >= 0.025

    t0 = time.monotonic()
    frame.block_ticker()
    assert time.monotonic() - t0 < 0.04, "a block with no run going waits for nothing"
    runs, shots = len(frame.runs), len(frame.shots)
    pump(timeout=0.3)
    assert len(frame.runs) == runs, "the ticker ran while blocked"
    assert len(frame.shots) >= shots + 4, "a held ticker keeps looking once per period"
    assert frame.ui_ticker_timer.IsRunning()

    frame.block_ticker()
    frame.unblock_ticker()
    shots = len(frame.shots)
    pump(timeout=0.2)
    assert len(frame.runs) == runs and len(frame.shots) > shots
    assert frame.is_ticker_blocked() is True and frame._ticker_lock_count == 1

    frame.unblock_ticker()
    assert frame.is_ticker_blocked() is False
    assert pump(lambda: len(frame.runs) >= runs + 2, timeout=3)


def test_stop_then_start_command(ticking):
    frame = ticking()
    frame.start_ticker(20)
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)
    frame.stop_ticker()
    assert pump(lambda: not frame.ui_ticker_timer.IsRunning(), timeout=3)
    runs = len(frame.runs)
    pump(timeout=0.2)
    assert len(frame.runs) == runs and frame._run_ticker is False
    frame.on_start_ticker(None)
    assert frame._run_ticker is True
    assert pump(lambda: len(frame.runs) >= runs + 2, timeout=3)


@pytest.mark.parametrize("from_thread", [False, True])
def test_start_ticker_while_on_gives_one_chain(ticking, from_thread):
    frame = ticking()
    frame.start_ticker(40)
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)
    if from_thread:
        in_thread(lambda: frame.start_ticker(500))["thread"].join()
    else:
        frame.start_ticker(500)
    assert frame._ticker_interval == 500
    t0 = time.monotonic()
    pump(timeout=1.3)
    later = [t for t in frame.shots if t > t0 + 0.1]
    assert 1 <= len(later) <= 3
    assert min(gaps(later), default=1) >= 0.45, "two chains of shots"


@pytest.mark.parametrize("interval, error", [(0, AssertionError), (-1, AssertionError),
                                             ("100", TypeError), (None, TypeError)])
def test_start_ticker_refuses_an_interval_not_above_0(ticking, interval, error):
    frame = ticking([("ticker_interval", 25)])
    with pytest.raises(error) as info:
        frame.start_ticker(interval)
    if error is AssertionError:
        assert str(info.value) == ("start_ticker(): the interval cannot be used (%r). It must be a number of "
                                   "milliseconds up to 2147483647 (one that rounds to 0 ms or less starts "
                                   "no ticker)." % interval)
    pump(timeout=0.1)
    assert (frame._run_ticker, frame._ticker_interval) == (False, 25)
    assert not frame.ui_ticker_timer.IsRunning() and frame.runs == []


def record_armings(frame):
    """The milliseconds of every arming of the ticker timer, in order."""
    armed, timer = [], frame.ui_ticker_timer
    start_once = timer.StartOnce
    timer.StartOnce = lambda ms: (armed.append(ms), start_once(ms))[1]
    return armed


@pytest.mark.parametrize("interval, whole", [(0.05 * 600, 30), (24.6, 25), (25.4, 25)])
def test_start_ticker_with_a_real_number_arms_whole_milliseconds(ticking, interval, whole):
    frame = ticking()
    armed = record_armings(frame)
    frame.start_ticker(interval)
    assert frame._ticker_interval == interval
    assert pump(lambda: len(frame.runs) >= 3, timeout=3), "the ticker never ran"
    assert armed[:3] == [whole] * 3 and all(type(ms) is int for ms in armed)
    assert min(gaps(frame.runs)) >= whole / 1000 - 0.005


def test_start_ticker_with_an_interval_that_has_no_whole_number(ticking):
    frame = ticking([("ticker_interval", 25)])
    with pytest.raises(OverflowError):
        frame.start_ticker(float("inf"))
    pump(timeout=0.1)
    assert (frame._run_ticker, frame._ticker_interval) == (False, 25)
    assert not frame.ui_ticker_timer.IsRunning() and frame.runs == []


def test_start_command_whose_arming_fails_shows_the_error(ticking, error_boxes):
    frame = ticking()
    frame._ticker_interval = float("inf")
    frame.on_start_ticker(None)
    assert error_boxes == ["The ticker cannot be started with an interval of inf ms:\n"
                           "OverflowError: cannot convert float infinity to integer"]
    assert not frame.ui_ticker_timer.IsRunning() and frame.runs == []
    frame._ticker_interval = 20.0
    frame.on_start_ticker(None)
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)
    assert len(error_boxes) == 1


def test_interval_0_arms_nothing_and_the_start_command_shows_the_box(ticking, error_boxes):
    frame = ticking([("run_ticker", True), ("ticker_interval", 0)])
    assert not frame.ui_ticker_timer.IsRunning() and frame._run_ticker is True
    frame.stop_ticker()
    frame.on_start_ticker(None)
    assert error_boxes == [BAD_INTERVAL_TEXT]
    assert frame._run_ticker is False and not frame.ui_ticker_timer.IsRunning()


# ---- the exception dialog ----------------------------------------------------------

def fail_first_run(frame, run):
    if run == 1:
        raise ValueError("tick failed")


@pytest.mark.parametrize("answer, goes_on", [(wx.ID_OK, True), (wx.ID_CANCEL, False)])
def test_raising_ticker_function_shows_its_trace(ticking, answer, goes_on):
    frame = ticking(work=fail_first_run)
    seen = {}

    def operator(dlg):
        seen["trace"] = dlg.ui_exception_trace.GetValue()
        seen["in_ticker"] = (frame._in_ticker, frame.is_running(0))
        seen["parent"] = dlg.GetParent()
        dlg.EndModal(answer)

    dialogs = answer_next_modal(oxu_ats.TickerExceptionDialog, operator)
    frame.start_ticker(20)
    assert pump(lambda: dialogs and not dialogs[0], timeout=5), "the dialog never closed"
    assert seen["trace"].startswith("Traceback (most recent call last):\n")
    assert 'raise ValueError("tick failed")' in seen["trace"]
    assert seen["trace"].endswith("ValueError: tick failed\n")
    assert seen["in_ticker"] == (True, True) and seen["parent"] is frame
    if goes_on:
        assert pump(lambda: len(frame.runs) >= 3, timeout=3)
    else:
        pump(timeout=0.2)
        assert len(frame.runs) == 1 and not frame.ui_ticker_timer.IsRunning()
        assert frame._run_ticker is True
        frame.start_ticker(20)
        assert pump(lambda: len(frame.runs) >= 3, timeout=3)
    assert frame._in_ticker is False and frame.is_running(0) is False


def test_shot_during_the_exception_dialog_does_nothing(ticking):
    frame = ticking(work=fail_first_run)
    seen = {}

    def operator(dlg):
        # A start while the dialog is open: its shot arrives in the dialog's loop.
        frame.start_ticker(20)

        def look():
            seen["runs"] = len(frame.runs)
            seen["running"] = (frame._in_ticker, frame.is_running(0))
            out = in_thread(lambda: frame.block_ticker(0.05))
            out["thread"].join()
            seen["block"] = type(out.get("error"))
            dlg.EndModal(wx.ID_CANCEL)  # Stop Ticker

        wx.CallLater(200, look)

    dialogs = answer_next_modal(oxu_ats.TickerExceptionDialog, operator)
    frame.start_ticker(20)
    assert pump(lambda: dialogs and not dialogs[0], timeout=5), "the dialog never closed"
    assert seen == {"runs": 1, "running": (True, True), "block": TimeoutError}
    pump(timeout=0.2)
    assert len(frame.runs) == 1, "Stop Ticker did not stop the ticker"
    assert not frame.ui_ticker_timer.IsRunning() and frame._in_ticker is False
    assert frame._ticker_lock_count == 0


def test_error_not_derived_from_exception_leaves_the_ticker_stopped(ticking):
    def escape(frame, run):
        raise KeyboardInterrupt

    frame = ticking(work=escape)
    escaped = []
    # Handled here first, so the error does not reach the test's event loop.
    frame.Bind(wx.EVT_TIMER, lambda e: _record_escape(frame, e, escaped), frame.ui_ticker_timer)
    frame.start_ticker(20)
    assert pump(lambda: escaped, timeout=3)
    assert escaped == [KeyboardInterrupt] and frame._in_ticker is False
    pump(timeout=0.1)
    assert len(frame.runs) == 1 and not frame.ui_ticker_timer.IsRunning()


def _record_escape(frame, event, escaped):
    try:
        frame.on_ticker_timer_event(event)
    except BaseException as e:
        escaped.append(type(e))


# ---- blocks ------------------------------------------------------------------------

def slow_first_run(seconds):
    started = threading.Event()

    def work(frame, run):
        if run == 1:
            frame.seen_in_run = frame.is_running(0)
            started.set()
            time.sleep(seconds)
            frame.first_run_ended = time.monotonic()

    return started, work


@pytest.mark.parametrize("args", [(), (0,), (-5,), (5,), (True,)])
def test_block_from_a_thread_waits_for_the_running_ticker_function(ticking, args):
    started, work = slow_first_run(0.3)
    frame = ticking(work=work)
    out = in_thread(lambda: (started.wait(5), frame.is_running(0), frame.block_ticker(*args)))
    frame.start_ticker(20)
    assert pump(lambda: finished(out), timeout=5)
    assert "error" not in out, out.get("error")
    assert out["result"] == (True, True, None) and frame.seen_in_run is True
    assert frame.is_running(0) is False
    assert out["at"] >= frame.first_run_ended, "the block returned while the ticker function ran"
    assert out["at"] - frame.first_run_ended < 0.2
    assert frame._ticker_lock_count == 1
    pump(timeout=0.2)
    assert len(frame.runs) == 1
    frame.unblock_ticker()
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)


def test_block_times_out_during_a_long_run(ticking):
    started, work = slow_first_run(1.0)
    frame = ticking(work=work)
    entered = []

    def blocks():
        started.wait(5)
        results = []
        for how in ("call", "with"):
            t0 = time.monotonic()
            try:
                if how == "call":
                    frame.block_ticker(0.01)
                else:
                    with frame.ticker_blocker(0.01):
                        entered.append(True)
            except TimeoutError as e:
                results.append((how, str(e), time.monotonic() - t0, frame.is_ticker_blocked()))
        return results

    out = in_thread(blocks)
    frame.start_ticker(20)
    assert pump(lambda: finished(out), timeout=5)
    assert out["at"] < frame.first_run_ended
    results = out["result"]
    assert [r[:2] for r in results] == [("call", "Wait for ticker ending timeout."),
                                        ("with", "Wait for ticker ending timeout.")]
    assert all(0.04 <= r[2] < 0.5 for r in results), results
    assert [r[3] for r in results] == [False, False] and entered == []
    assert frame._ticker_lock_count == 0


@pytest.mark.parametrize("outstanding", [0, 1])
@pytest.mark.parametrize("timeout", ["1", None, [1]])
def test_block_refuses_a_timeout_that_is_not_a_number(ticking, outstanding, timeout):
    frame = ticking()
    for _ in range(outstanding):
        frame.block_ticker()
    with pytest.raises(TypeError):
        frame.block_ticker(timeout)
    with pytest.raises(TypeError):
        frame._cells[0].block_ticker(timeout)
    body = []
    with pytest.raises(TypeError):
        with frame.ticker_blocker(timeout):
            body.append(True)
    assert body == [] and frame._ticker_lock_count == outstanding


def test_unblock_without_a_block(ticking):
    frame = ticking()
    with pytest.raises(AssertionError) as info:
        frame.unblock_ticker()
    assert info.value.args == () and frame._ticker_lock_count == 0
    assert frame.is_ticker_blocked() is False


def test_with_guard_holds_one_block_for_its_body(ticking):
    frame = ticking()
    inside = []
    with pytest.raises(ValueError, match="body failed"):
        with frame.ticker_blocker() as target:
            inside.append((target, frame._ticker_lock_count, frame.is_ticker_blocked()))
            with frame.ticker_blocker(2):
                inside.append(frame._ticker_lock_count)
            raise ValueError("body failed")
    assert inside == [(None, 1, True), 2]
    assert frame._ticker_lock_count == 0 and frame.is_ticker_blocked() is False


def test_ticker_blocker_is_the_nested_class_with_the_timeout_as_given(ticking):
    frame = ticking()
    blocker = frame.ticker_blocker("5")
    assert type(blocker) is oxu_ats.ATSFrame.TickerBlocker
    assert (blocker._frame, blocker._timeout) == (frame, "5")
    default = oxu_ats.ATSFrame.TickerBlocker(frame)
    assert type(default._timeout) is int and default._timeout == -1
    assert frame.ticker_blocker()._timeout == -1
    assert blocker.__exit__.__func__ is oxu_ats.ATSFrame.TickerBlocker.__exit__
    frame.block_ticker()
    assert blocker.__exit__(ValueError, ValueError("x"), None) is None
    assert frame._ticker_lock_count == 0


def block_inside(how):
    def work(frame, run):
        if run != 1:
            return
        outcome = frame.refusal = []

        def attempt():
            try:
                frame.block_ticker(1)
                outcome.append("blocked")
            except RuntimeError as e:
                outcome.append(str(e))

        if how == "direct":
            attempt()
        else:
            wx.CallAfter(attempt)
            pump(lambda: outcome, timeout=2)
    return work


@pytest.mark.parametrize("how", ["direct", "nested event loop"])
def test_block_on_the_gui_thread_during_a_run_is_refused(ticking, how):
    frame = ticking(work=block_inside(how))
    t0 = time.monotonic()
    frame.start_ticker(20)
    assert pump(lambda: len(frame.runs) >= 3, timeout=3), "the window hung"
    assert time.monotonic() - t0 < 1.5
    assert len(frame.refusal) == 1 and frame.refusal[0] != "blocked"
    assert "GUI thread" in frame.refusal[0]
    assert frame._ticker_lock_count == 0


def test_a_script_holds_the_ticker_through_its_cell(ticking):
    cells = {1: [("script", os.path.join(FIXTURES, "fr_ticker_block.py")), ("show_debug_shell", False)]}
    frame = ticking(cells=cells)
    cell = frame._cells[0]
    frame.start_ticker(20)
    assert pump(lambda: len(frame.runs) >= 2, timeout=3)
    cell.start("SN")
    assert pump(lambda: cell.has_done() and cell.is_ready(), timeout=10)
    before, after, blocked, still = frame.get_shared_obj("held")
    assert before == after and blocked is True and still is False
    assert cell.uut.is_ok
    runs = len(frame.runs)
    assert pump(lambda: len(frame.runs) >= runs + 2, timeout=3)


# ---- one rule for a period, at start-up and through start_ticker -------------------

RULE = "It must be a number of milliseconds up to 2147483647 (one that rounds to 0 ms or less starts no ticker)"


@pytest.mark.parametrize("interval, error", [
    (0.4, AssertionError),  # rounds to 0 ms: the timer would run back to back
    (0, AssertionError),
    (2 ** 31, OverflowError),  # the timer would wrap it
    (2 ** 32 + 5, OverflowError),
    (10 ** 12, OverflowError),
])
def test_start_ticker_refuses_a_period_the_timer_cannot_take_at_once(ticking, interval, error):
    frame = ticking([("ticker_interval", 25)])
    with pytest.raises(error) as info:
        frame.start_ticker(interval)
    assert str(info.value) == "start_ticker(): the interval cannot be used (%r). %s." % (interval, RULE)
    pump(timeout=0.1)
    assert (frame._run_ticker, frame._ticker_interval) == (False, 25)
    assert not frame.ui_ticker_timer.IsRunning() and frame.runs == []


def test_start_ticker_off_the_gui_thread_is_refused_on_that_thread(ticking):
    frame = ticking([("ticker_interval", 25)])
    out = in_thread(lambda: frame.start_ticker(2 ** 31))
    out["thread"].join()
    pump(timeout=0.1)
    assert isinstance(out.get("error"), OverflowError), out
    assert not frame.ui_ticker_timer.IsRunning() and frame.runs == []


@pytest.mark.parametrize("interval, refused", [(0.4, False), (-0.4, False), (2 ** 31, True), (10 ** 12, True)])
def test_ticker_interval_at_start_up_takes_the_same_rule(station, error_boxes, interval, refused):
    station.workbook(main=[("run_ticker", True), {"name": "ticker_interval", "value": interval, "type": None}])
    if refused:
        with pytest.raises(ValueError) as info:
            oxu_ats.ATSFrame()
        assert str(info.value).endswith("%s, with Type int." % RULE[len("It must be "):]), str(info.value)
        return
    frame = oxu_ats.ATSFrame()
    assert not frame.ui_ticker_timer.IsRunning()
    frame.stop_ticker()
    frame.on_start_ticker(None)
    assert error_boxes == [BAD_INTERVAL_TEXT]
    assert not frame.ui_ticker_timer.IsRunning()
