"""The cell's recording and drawing do the same with the standard queue and
records as with derived ones: each case runs on the standard objects and on
trivially derived (or rebound) ones, comparing results, errors, state and
the grid."""
import queue
import threading

import pytest

import oxu_ats
from oxu_ats import Assertion

from cell_engine_helpers import begin_run, cell, station  # noqa: F401


class PlainQueue(queue.Queue):
    pass


class PlainAssertion(Assertion):
    pass


def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:  # the error is part of what is compared
        return ("error", type(e).__name__, str(e))


def queue_state(q):
    return list(q.queue), q.unfinished_tasks, {k: v for k, v in vars(q).items()
                                                if k not in ("mutex", "not_empty", "not_full", "all_tasks_done", "queue")}


RECORDINGS = [
    ("a", None, True, None),        # no unit: none_unit, OK
    ("b", "V", False, False),       # NG, no stop
    ("c", "V", False, None),        # NG, the cell's stop
    ("d", 5, True, None),           # a unit the setter refuses
]


def record(c, assertion_cls, name, unit, result, stop):
    a = assertion_cls(name, 1, result=result, assert_time=1.0)
    a._Assertion__unit = unit
    got = outcome(lambda: c.append(a, stop, "cat"))
    return got, vars(a), [x.name for x in c.uut.assertions], [x.name for x in c._ng_items]


@pytest.mark.parametrize("case", RECORDINGS)
def test_recording_alike_on_standard_and_derived_objects(cell, case):
    seen = []
    for queue_cls, assertion_cls in ((queue.Queue, Assertion), (PlainQueue, PlainAssertion)):
        begin_run(cell)
        cell._assertion_queue = queue_cls()
        got = record(cell, assertion_cls, *case)
        seen.append((got[0][:2], got[1:], queue_state(cell._assertion_queue)[1:],
                     [x.name for x in cell._assertion_queue.queue]))
    assert seen[0] == seen[1]


def test_a_consumer_waiting_on_the_queue_is_woken(cell):
    begin_run(cell)
    q = cell._assertion_queue
    got = []
    t = threading.Thread(target=lambda: got.append(q.get(timeout=5)))
    t.start()
    for _ in range(200):  # until the consumer waits on the condition
        if q.not_empty._waiters:
            break
        threading.Event().wait(0.005)
    a = cell.assert_with_limits("v", 1, 0, 2)
    t.join(5)
    assert got == [a] and q.unfinished_tasks == 1


@pytest.mark.parametrize("patch", ["class", "instance", "bounded"])
def test_queue_members_replaced_take_effect(cell, monkeypatch, patch):
    begin_run(cell)
    q = cell._assertion_queue
    calls = []
    if patch == "class":
        monkeypatch.setattr(queue.Queue, "_put", lambda self, item: calls.append(item) or self.queue.append(item))
    elif patch == "instance":
        q.put = lambda item: calls.append(item)
    else:
        q.maxsize = 1
        q.put(Assertion("full", result=True))
        calls.append(None)
        with pytest.raises(queue.Full):
            q.put(Assertion("more", result=True), block=False)
    a = cell.assert_with_limits("v", 1, 0, 2) if patch != "bounded" else None
    if patch == "bounded":
        t = threading.Thread(target=lambda: cell.assert_with_limits("v", 1, 0, 2))
        t.start()
        t.join(0.2)
        assert t.is_alive()  # a full bounded queue makes the recording wait
        q.get()
        t.join(5)
        assert [x.name for x in q.queue] == ["v"]
    else:
        assert calls == [a]


def test_rebound_queue_name_gives_the_cells_queue(station, monkeypatch):
    monkeypatch.setattr(oxu_ats, "_Queue", PlainQueue)
    c = station()._cells[0]
    assert type(c._assertion_queue) is PlainQueue


# ---- the grid ---------------------------------------------------------------------

class RowCell(oxu_ats.Cell):
    """Draws its rows through the class's own drawing, called by name."""

    def _show_an_assertion(self, assertion):
        return super()._show_an_assertion(assertion)

    def _fetch_an_assertion(self):
        return super()._fetch_an_assertion()


def grid_rows(c):
    g = c.ui_assertions
    return [([g.GetCellValue(r, k) for k in range(g.GetNumberCols())],
             [g.GetCellBackgroundColour(r, k).GetAsString() for k in range(g.GetNumberCols())])
            for r in range(g.GetNumberRows())]


def fill(c, n, queue_cls=queue.Queue):
    begin_run(c)
    c._assertion_queue = queue_cls()
    c.ui_assertions.DeleteRows(0, c.ui_assertions.GetNumberRows()) if c.ui_assertions.GetNumberRows() else None
    for i in range(n):
        cls = PlainAssertion if i % 3 else Assertion
        c._assertion_queue.put(cls("a%d" % i, i, 0, 50, None if i % 5 else "V"))


@pytest.mark.parametrize("finished", [False, True])
def test_tick_draws_alike_with_own_and_overridden_drawing(station, wxapp, finished):
    frame = station()
    own = frame._cells[0]
    frame.SetSize((900, 500))
    frame.Show()
    wxapp.Yield()
    seen = []
    for queue_cls, override in ((queue.Queue, False), (PlainQueue, True)):
        if override:
            own.__class__ = RowCell
        fill(own, 250, queue_cls)
        own._Cell__done_flag = finished
        own.on_refresh_timer_event(None)
        own.ui_refresh_timer.Stop()
        last = own.ui_assertions.GetNumberRows() - 1
        seen.append((grid_rows(own), own.ui_assertions.IsVisible(last, 0)))
        own.__class__ = oxu_ats.Cell
    assert seen[0] == seen[1]
    assert len(seen[0][0]) == (250 if finished else 100) and seen[0][1] is True
    assert set(seen[0][0][60][1]) == {wx_red()} and set(seen[0][0][50][1]) != {wx_red()}


def wx_red():
    import wx
    return wx.Colour("red").GetAsString()


def test_a_failing_row_in_a_batch_still_ends_the_batch(cell, monkeypatch):
    fill(cell, 5)
    cell._Cell__cell_config._parameters.pop("column_info", None)
    monkeypatch.setattr(oxu_ats.Cell, "DefaultColumnInfo", [("Name", 100), ("Nothing", 100)])
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()
    g = cell.ui_assertions
    assert g.GetNumberRows() == 5 and g.GetCellValue(4, 0) == "a4" and g.GetBatchCount() == 0


# ---- overrides and rebound names on the recording path ----------------------------

class Runner(oxu_ats.CellRunnerBase):
    def run(self):
        pass

    def cleanup(self):
        pass


def runner_of(c):
    me = threading.current_thread()
    me.cell_proxy = c
    try:
        return Runner()
    finally:
        del me.cell_proxy


class Configs(dict):
    def get(self, key, default=None):
        calls.append(("get", key))
        return super().get(key, default)


class Filing(list):
    def append(self, item):
        calls.append(("file", item.name))
        super().append(item)


calls = []


def step_calls(c, runner):
    del calls[:]
    got = [outcome(lambda: runner.assert_limits("v", 5, 0, 9, stop_if_ng=False).name),
           outcome(lambda: runner.assert_true("t", "no", stop_if_ng=False).name),
           outcome(lambda: runner.append_ok("k", 1).name)]
    return got, list(calls), [(type(a).__name__, a.name, a.lower, a.result) for a in c.uut.assertions]


@pytest.mark.parametrize("change", ["cell methods", "Assertion rebound", "Assertion init", "containers"])
def test_script_steps_reach_what_is_bound(cell, monkeypatch, change):
    begin_run(cell)
    runner = runner_of(cell)
    if change == "cell methods":
        for name in ("assert_with_limits", "assert_with_result", "append"):
            original = getattr(oxu_ats.Cell, name)
            monkeypatch.setattr(oxu_ats.Cell, name,
                                lambda self, *a, _n=name, _o=original: calls.append(_n) or _o(self, *a))
        expected = ["assert_with_limits", "append", "assert_with_result", "append", "assert_with_result",
                    "append"]
    elif change == "Assertion rebound":
        monkeypatch.setattr(oxu_ats, "Assertion", PlainAssertion)
        expected = []
    elif change == "Assertion init":
        original = Assertion.__init__
        monkeypatch.setattr(Assertion, "__init__", lambda self, *a: calls.append("init") or original(self, *a))
        expected = ["init"] * 3
    else:
        cell._assertion_configs = Configs(v=oxu_testparameters_record("v", 1, 4))
        cell._assertion_category["all"] = Filing()
        expected = [("get", "v"), ("file", "v"), ("get", "t"), ("file", "t"), ("get", "k"), ("file", "k")]
    got, seen, units = step_calls(cell, runner)
    assert got == [("ok", "v"), ("ok", "t"), ("ok", "k")] and seen == expected
    kind = "PlainAssertion" if change == "Assertion rebound" else "Assertion"
    lower = 1 if change == "containers" else 0
    assert units == [(kind, "v", lower, "OK" if lower == 0 else "NG"), (kind, "t", None, "NG"),
                     (kind, "k", None, "OK")]


def oxu_testparameters_record(name, low, up):
    from oxu_testparameters import Parameter
    return Parameter(name, name, None, low, up, "V", "float")


@pytest.mark.parametrize("numbers", [
    (0.0, -0.0, 0.1), (float("nan"), float("-nan"), float("inf")), (1e16, 1e16 + 2, 2.5e-300), (7, True, 3.25),
])
def test_number_texts_of_rows_are_the_hosts(cell, numbers):
    begin_run(cell)
    for _ in range(2):  # the same numbers again: their texts as before
        for i, v in enumerate(numbers):
            cell._assertion_queue.put(Assertion("n%d" % i, v, numbers[-1 - i], numbers[i - 1]))
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()
    g = cell.ui_assertions
    expected = [[str(v), str(numbers[-1 - i]), str(numbers[i - 1])] for i, v in enumerate(numbers)] * 2
    assert [[g.GetCellValue(r, c) for c in (1, 2, 3)] for r in range(g.GetNumberRows())] == expected


class Recorder:
    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        return lambda *a: self.calls.append((name,) + a)


def test_start_button_set_each_tick(cell):
    begin_run(cell)
    real = cell.ui_start
    for _ in range(2):
        cell.on_refresh_timer_event(None)
        cell.ui_refresh_timer.Stop()
    assert real.GetLabel() == "Pause" and real.GetBackgroundColour() == wx_colour("yellow")
    cell.ui_start = Recorder()
    for _ in range(2):
        cell.on_refresh_timer_event(None)
        cell.ui_refresh_timer.Stop()
    assert cell.ui_start.calls == [("SetBackgroundColour", "yellow"), ("SetLabel", "Pause")] * 2
    cell.ui_start = real
    cell._state = oxu_ats.Cell.CellStateStop
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()
    assert real.GetLabel() == "Start"


def wx_colour(name):
    import wx
    return wx.Colour(name)


@pytest.mark.parametrize("where", ["instance", "class"])
def test_start_button_label_replaced_by_host_code_is_called_each_tick(cell, where):
    import wx
    begin_run(cell)
    real = cell.ui_start
    button = cell.ui_start = wx.Button(cell, label="Pause")  # exactly the toolkit's button
    calls = []
    original = wx.Button.__dict__["SetLabel"]  # the toolkit's own, to put back as it was

    def set_label(*args):
        calls.append(args[-1])
        return original.__get__(button, wx.Button)(args[-1])

    if where == "instance":
        button.SetLabel = set_label
    else:
        wx.Button.SetLabel = set_label
    try:
        for _ in range(3):  # the label already reads "Pause"
            cell.on_refresh_timer_event(None)
            cell.ui_refresh_timer.Stop()
        button_label = [button.GetLabel()]
    finally:
        if where == "instance":
            del button.SetLabel
        else:
            setattr(wx.Button, "SetLabel", original)
        cell.ui_start = real
        button.Destroy()
    assert calls == ["Pause"] * 3 and button_label == ["Pause"]
