"""Run state and run control of a cell: predicates, pause, resume, abort,
done, the check points and their thread rules, sleep, the wrappers."""
import threading
import time

import pytest

import oxu_ats
from oxu_ats import Cell

from cell_engine_helpers import (begin_run, cell, on_test_thread, pump,  # noqa: F401
                                 station, wait_until)

DONE_TEXT = ('"done" method must be call in Cell testing thread, not it\'s sub thread or any '
             'others.')


def held(thread, marker, for_s=0.2):
    """The thread stays before `marker` for `for_s` seconds."""
    time.sleep(for_s)
    return thread.is_alive() and not marker.is_set()


def test_predicates_follow_the_state(cell):
    def preds():
        return (cell.is_ready(), cell.is_running(), cell.is_busy(), cell.is_paused())

    assert preds() == (True, False, False, False)
    begin_run(cell)
    assert preds() == (False, True, True, False)
    cell.pause()
    assert preds() == (False, True, False, True)
    cell.resume()  # only the event: the flag waits for a check point
    assert preds() == (False, True, False, True) and cell._pause_event.is_set()
    cell._state = Cell.CellStateStop
    assert preds() == (True, False, False, True)


def test_reset_state_writes_in_order_and_empties_in_place(station):
    frame = station()
    writes = []

    class Recording(Cell):
        def __setattr__(self, name, value):
            writes.append(name)
            super().__setattr__(name, value)

    cell = Recording(frame.ui_cell_panel, frame, 1, frame._cells[0].cell_config)
    ng, category, event, queue = cell._ng_items, cell._assertion_category, cell._pause_event, cell._assertion_queue
    ng.append(1)
    category["x"] = [1]
    category["all"].append(1)
    cell._abort_flag = cell._pause_flag = cell._Cell__done_flag = True
    cell._result_description, cell._start_time = "d", 5.0
    del writes[:]
    cell._reset_state()
    assert writes == ["_state", "_start_time", "_elapse_begin_time", "_pause_flag", "_abort_flag",
                      "_Cell__done_flag", "_result_description", "_exception_object"]
    assert cell._ng_items is ng and ng == []
    assert cell._assertion_category is category and category == {"all": []}
    assert cell._pause_event is event and cell._assertion_queue is queue
    assert (cell._abort_flag, cell._pause_flag, cell.has_done(), cell._result_description,
            cell._start_time) == (False, False, False, "", None)


def test_pause_and_resume_before_the_check_point(cell):
    begin_run(cell)
    go, passed = threading.Event(), threading.Event()
    t = on_test_thread(cell, lambda c: (go.wait(), c.check_pause(), passed.set()))
    cell.pause()
    cell.resume()
    assert cell.is_paused()
    go.set()
    assert passed.wait(2) and not cell.is_paused()
    t.join()


def test_pause_holds_at_the_check_point_until_resumed(cell):
    begin_run(cell)
    cell.pause()
    passed = threading.Event()
    t = on_test_thread(cell, lambda c: (c.check_pause(), passed.set()))
    assert held(t, passed)
    assert cell.is_paused() and cell.is_running() and not cell.is_busy()
    cell.resume()
    assert passed.wait(2)
    assert not cell.is_paused() and cell.is_busy()
    t.join()


def test_abort_while_paused_ends_at_check_abort(cell):
    begin_run(cell)
    cell.pause()
    t = on_test_thread(cell, lambda c: c.check_abort())
    assert held(t, t.ended)
    cell.abort("stop it")
    assert t.ended.wait(2)
    assert isinstance(t.error, oxu_ats._UserAbortException)
    assert cell._result_description == "stop it" and cell._pause_event.is_set()


def test_check_pause_only_waits_out_a_pause_under_abort(cell):
    begin_run(cell)
    cell.abort()
    t = on_test_thread(cell, lambda c: (c.check_pause(), "went on")[1])
    t.join(2)
    assert t.result == "went on" and t.error is None


def test_pause_on_the_test_thread_waits_and_then_sees_an_abort(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.pause())
    assert wait_until(cell.is_paused)
    assert held(t, t.ended)
    cell.abort()
    assert t.ended.wait(2) and isinstance(t.error, oxu_ats._UserAbortException)

    begin_run(cell)
    t = on_test_thread(cell, lambda c: (c.pause(), "resumed")[1])
    assert wait_until(cell.is_paused) and held(t, t.ended)
    cell.resume()
    t.join(2)
    assert t.result == "resumed" and t.error is None


def test_abort_on_the_test_thread_raises_at_once(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.abort("self"))
    t.join(2)
    assert isinstance(t.error, oxu_ats._UserAbortException) and cell._result_description == "self"


def test_abort_after_the_last_check_point_reads_as_aborted(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: (c.append(oxu_ats.Assertion("v", result=True)), "returned")[1],
                       finish=True)
    t.join(2)
    assert t.result == "returned" and cell.uut.done
    assert not cell.is_aborted()
    cell.abort("late")
    assert cell.is_aborted()  # the run has finished and an abort was requested
    cell._Cell__done_flag = False
    assert not cell.is_aborted()  # not finished: not aborted on this thread yet


def test_is_aborted_on_the_test_thread_is_the_flag(cell):
    begin_run(cell)
    cell._abort_flag = True
    t = on_test_thread(cell, lambda c: c.is_aborted())
    t.join(2)
    assert t.result is True


def test_abort_on_a_ready_cell_is_cleared_by_the_next_start(cell):
    cell.abort("early")
    assert (cell._abort_flag, cell._result_description) == (True, "early")
    assert not cell.is_aborted()
    begin_run(cell)
    assert (cell._abort_flag, cell._result_description) == (False, "")


@pytest.mark.parametrize("where", ["gui", "script thread"])
def test_thread_rules(cell, where):
    begin_run(cell)
    outcome = {}

    def attempt():
        for name, call in (("done", cell.done), ("check_abort", cell.check_abort),
                           ("abortable", cell.abortable(lambda: outcome.setdefault("ran", 1)))):
            try:
                call()
            except Exception as e:  # noqa: BLE001
                outcome[name] = e
        outcome["in_thread"] = cell.is_in_cell_test_thread()

    if where == "gui":
        attempt()
    else:
        inner = threading.Thread(target=attempt)
        t = on_test_thread(cell, lambda c: (inner.start(), inner.join()))
        t.join(2)
    assert type(outcome["done"]) is RuntimeError and str(outcome["done"]) == DONE_TEXT
    assert type(outcome["check_abort"]) is AttributeError
    assert str(outcome["check_abort"]) == "Not in cell test thread."
    assert type(outcome["abortable"]) is AttributeError and "ran" not in outcome
    assert outcome["in_thread"] is False


def test_done_and_pausable_on_the_test_thread(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.done())
    t.join(2)
    assert type(t.error) is oxu_ats._DoneException

    ran = []
    inner = threading.Thread(target=lambda: ran.append(cell.pausable(lambda x: x * 2)(21)))
    inner.start()
    inner.join(2)
    assert ran == [42]  # pausable runs on any thread


def test_debug_pause_follows_the_window(station):
    frame = station()
    cell = frame._cells[0]
    begin_run(cell)
    cell.debug_pause()
    assert not cell.is_paused()
    frame._in_debug_mode = True
    cell.debug_pause()
    assert cell.is_paused() and not cell._pause_event.is_set()


def test_a_pause_dropped_at_the_check_point_still_holds(cell):
    """A pause requested while the test thread leaves its wait, before it
    clears the flag, is not lost: the thread holds again."""
    begin_run(cell)
    real = cell._pause_event
    repaused = []

    class RacingEvent:
        def wait(self, timeout=None):
            real.wait(timeout)
            if not repaused:
                # Another thread pauses just as this thread returns from its wait.
                other = threading.Thread(target=cell.pause)
                other.start()
                other.join()
                repaused.append(True)
            return True

        def __getattr__(self, name):
            return getattr(real, name)

    cell._pause_event = RacingEvent()
    cell.pause()
    passed = threading.Event()
    t = on_test_thread(cell, lambda c: (c.check_pause(), passed.set()))
    assert held(t, passed, 0.1)
    cell.resume()
    assert wait_until(lambda: repaused)
    assert held(t, passed) and cell.is_paused() and not real.is_set()
    cell.resume()
    assert passed.wait(2) and not cell.is_paused()


# ---- sleep ---------------------------------------------------------------------

class FakeClock:
    """Stands in for the module's time: sleeping advances a virtual clock
    (by `overshoot` more than asked, as a loaded machine does)."""

    def __init__(self, overshoot=0.0):
        self.now = 0.0
        self.overshoot = overshoot
        self.events = []

    def time(self):
        return self.now

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self.events.append(("wait", round(seconds, 9)))
        self.now += seconds + self.overshoot


def sleep_trace(cell, monkeypatch, args, overshoot=0.0):
    clock = FakeClock(overshoot)
    monkeypatch.setattr(oxu_ats, "_time", clock)
    begin_run(cell)
    real = Cell.check_abort

    def checking():
        clock.events.append("check")
        real(cell)

    cell.check_abort = checking
    t = on_test_thread(cell, lambda c: c.sleep(*args))
    t.join(5)
    if t.error:
        raise t.error
    return clock.events


W, C = "wait", "check"


@pytest.mark.parametrize("args, overshoot, trace", [
    ((0,), 0, [(W, 0), C]),
    ((0.05,), 0, [(W, 0.05), C]),
    ((0.1, 0.1), 0, [(W, 0.1), C]),
    ((1.0, 0.3), 0, [(W, 0.3), C, (W, 0.3), C, (W, 0.3), C, (W, 0.1), C]),
    # Slices follow the clock: past the end after the slices, no remainder and no last check.
    ((1.0, 0.3), 0.05, [(W, 0.3), C, (W, 0.3), C, (W, 0.3), C]),
    ((0.25, 0.1), 0.02, [(W, 0.1), C, (W, 0.1), C, (W, 0.01), C]),
    ((0.5, -0.1), 0, [(W, 0.5), C]),
])
def test_sleep_slices(cell, monkeypatch, args, overshoot, trace):
    events = sleep_trace(cell, monkeypatch, args, overshoot)
    assert [e if e == C else (e[0], pytest.approx(e[1], abs=1e-6)) for e in events] == trace


def test_sleep_waits_on_the_wall_clock(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.sleep(0.5, 0.2))
    t0 = time.monotonic()
    t.join(3)
    assert t.error is None and 0.49 <= time.monotonic() - t0 < 0.75


def test_sleep_errors(cell, monkeypatch):
    with pytest.raises(ZeroDivisionError, match="^float division$"):
        sleep_trace(cell, monkeypatch, (1, 0))
    with pytest.raises(ValueError):
        sleep_trace(cell, monkeypatch, (-1.0,))
    monkeypatch.undo()
    with pytest.raises(TypeError):
        cell.sleep("1")
    t0 = time.monotonic()
    with pytest.raises(AttributeError, match="Not in cell test thread."):
        cell.sleep(0.05)  # off the test thread: after the first wait
    assert time.monotonic() - t0 >= 0.045


def test_a_pause_during_sleep_counts_towards_it(cell):
    begin_run(cell)
    box = {}

    def body(c):
        t0 = time.monotonic()
        c.sleep(0.6)
        box["took"] = time.monotonic() - t0

    t = on_test_thread(cell, body)
    time.sleep(0.15)
    cell.pause()
    time.sleep(1.0)
    resumed = time.monotonic()
    cell.resume()
    t.join(3)
    assert time.monotonic() - resumed < 0.25  # no further waiting after the resume
    assert 1.1 <= box["took"] < 1.45


def test_abort_reaches_a_sleep_within_one_interval(cell):
    begin_run(cell)
    t = on_test_thread(cell, lambda c: c.sleep(5))
    time.sleep(0.2)
    t0 = time.monotonic()
    cell.abort()
    assert t.ended.wait(1)
    assert time.monotonic() - t0 < 0.2 and isinstance(t.error, oxu_ats._UserAbortException)


# ---- wrappers ------------------------------------------------------------------

def test_wrapper_call_orders(cell):
    calls = []
    cell.check_pause = lambda: calls.append("pause")
    cell.check_abort = lambda: calls.append("abort")

    def func(a, b):
        calls.append(("func", a, b))
        return a + b

    assert cell.pausable(func)(1, 2) == 3
    assert calls == ["pause", ("func", 1, 2), "pause"]
    del calls[:]
    wrapped = cell.abortable(func)
    assert wrapped(3, 4) == 7
    assert calls == ["pause", "abort", ("func", 3, 4), "abort", "pause"]
    assert wrapped.__name__ == "wrapper" and cell.pausable(func).__name__ == "wrapper"
    with pytest.raises(TypeError):
        wrapped(3, b=4)
    with pytest.raises(TypeError):
        cell.pausable(func)(a=1, b=2)


def test_abortable_ends_the_run_at_its_checks(cell):
    begin_run(cell)
    cell.pause()
    ran = []
    t = on_test_thread(cell, lambda c: c.abortable(lambda: ran.append(1))())
    assert held(t, t.ended)
    cell.abort()
    assert t.ended.wait(2)
    assert isinstance(t.error, oxu_ats._UserAbortException) and ran == []


# ---- forwarders ----------------------------------------------------------------

def test_forwarders(station):
    frame = station()
    cell = frame._cells[0]
    calls = []
    frame.block_ticker = lambda timeout: calls.append(("block", timeout))
    frame.unblock_ticker = lambda: calls.append("unblock")
    assert cell.block_ticker() is None and cell.block_ticker(2) is None and cell.unblock_ticker() is None
    assert calls == [("block", -1.0), ("block", 2.0), "unblock"]
    assert type(calls[1][1]) is float

    before = time.time()
    cell.update_elapse_begin_time()
    assert before <= cell._elapse_begin_time <= time.time()
    cell._elapse_begin_time = None
    cell.update_elapse_begin_time(None)
    assert before <= cell._elapse_begin_time <= time.time()
    # A given value is stored as it is, not converted.
    for given in (5, "soon"):
        cell.update_elapse_begin_time(given)
        assert cell._elapse_begin_time is given
    with pytest.raises(TypeError, match="takes exactly one argument"):
        cell.pause(1)
