"""Functions of the cell that host code reaches without naming them (the
check-point wrappers, the posted start) refuse data they were not made with,
and the elapsed-time text is the host's arithmetic for any number."""
import fractions
import json

import pytest

import oxu_ats

from cell_engine_helpers import begin_run, cell, station  # noqa: F401
from child_kit import run_child

# Each expression is evaluated in a child; it prints the error it raised.
WRAPPER_DATA = [
    "oxu_ats.Cell.pausable(None, print).__func__(42)",
    "oxu_ats.Cell.pausable(None, print).__func__(None, 'x')",
    "oxu_ats.Cell.abortable(FakeCell(), len).__func__(())",
    "oxu_ats.Cell.pausable(None, print).__func__((1, 2))",
    "oxu_ats.Cell.pausable(None, print).__func__((FakeCell(), 'check_pause', len, 4))",
    "oxu_ats.Cell.pausable(None, print).__func__((FakeCell(), 5, len))",
    "oxu_ats.Cell.pausable(None, print).__func__(data=None)",
    "oxu_ats.Cell.pausable(None, print).__func__()",
    # A script's own step, rebound to other data.
    "(lambda step: type(step)(step.__func__, 42)())(oxu_ats.CellRunnerBase.abortable(Runner(), len))",
]


def test_wrapper_data_other_than_its_own_is_refused():
    code = '''
    import json
    class Runner:
        _cell = FakeCell()
    out = []
    for expr in %r:
        try:
            eval(expr)
            out.append("no error")
        except Exception as e:
            out.append([type(e).__name__, str(e)])
    print(json.dumps(out))
    ''' % (WRAPPER_DATA,)
    done = run_child(code)
    assert done.returncode == 0, done.stderr[-2000:]
    got = json.loads(done.stdout)
    assert [g[0] for g in got] == ["TypeError"] * len(WRAPPER_DATA)
    bound = [g[1] for i, g in enumerate(got) if i != 7]
    assert all("pausable or abortable" in text for text in bound), got
    assert got[7][1] == "wrapper() takes at least 1 positional argument (0 given)"


def test_wrapper_rebound_to_well_formed_data_still_runs_its_check_points():
    # Data of the wrapper's own shape is taken as it is.
    calls = []

    class Host:
        def check_pause(self):
            calls.append("check")

    step = oxu_ats.Cell.pausable(Host(), len)
    other = type(step)(step.__func__, (Host(), "check_pause", lambda *a: calls.append(a) or 7))
    assert other(1, 2) == 7 and calls == ["check", (1, 2), "check"]


def test_posted_start_refuses_anything_but_a_cell_and_a_serial_number(cell, monkeypatch):
    posted = []
    monkeypatch.setattr(oxu_ats.wx, "CallAfter", lambda f, *a: posted.append((f, a)))
    cell.start("SN")
    fn, args = posted[0]
    assert args == (cell, "SN")
    for other, text in [((None, "SN"), "takes a Cell, not 'NoneType'"), ((42, None), "takes a Cell, not 'int'"),
                        ((cell, 5), "Argument 'serial_number' has incorrect type (expected str, got int)")]:
        with pytest.raises(TypeError, match=text.replace("(", r"\(").replace(")", r"\)")):
            fn(*other)
    assert cell.is_ready()


# ---- the elapsed-time text ----------------------------------------------------------

def python_text(value):
    """The text as the host's own arithmetic gives it."""
    s = int(value)
    return "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)


ELAPSED = [
    0, 59.99, 3725.9, 360000, -1, -59.5, -3600, -3601, 2 ** 62, 2 ** 63 - 1, 2 ** 63, 2 ** 64 + 5,
    -(2 ** 62), -(2 ** 63) + 1, -(2 ** 63), -(2 ** 63) - 1, -(2 ** 100), 10 ** 30, 1e19, -1e19, 1.5e300,
    True, fractions.Fraction(7201, 2),
]


@pytest.mark.parametrize("value", ELAPSED, ids=repr)
def test_elapsed_text_is_the_hosts_arithmetic(cell, value):
    begin_run(cell)
    cell.get_elapse_time = lambda: value
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()
    assert cell.ui_elapse_time.GetValue() == python_text(value)


@pytest.mark.parametrize("value, error", [(float("nan"), ValueError), (float("inf"), OverflowError),
                                          (float("-inf"), OverflowError), (None, TypeError)])
def test_elapsed_value_without_a_whole_number_is_reported(cell, value, error):
    begin_run(cell)
    cell.ui_elapse_time.SetValue("before")
    printed = []
    cell.print = lambda message, end="\n": printed.append(message)
    cell.get_elapse_time = lambda: value
    cell.on_refresh_timer_event(None)
    cell.ui_refresh_timer.Stop()
    with pytest.raises(error):
        python_text(value)
    assert cell.ui_elapse_time.GetValue() == "before"
    assert len(printed) == 1 and error.__name__ in printed[0]
