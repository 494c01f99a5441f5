"""CellRunnerBase in real runs: its context, the verdict operations with
their defaults, the pass/fail conversion and categories."""
import os
import threading

import numpy
import pytest

import oxu_ats
from oxu_ats import CellRunnerBase
from cellrun_kit import fixture, history, output, press_start, prompt, run_to_end, shared


def run_calls(station, calls, **settings):
    """Runs the verdict calls `calls` in a real run; returns (cell, outcomes)."""
    frame = station.frame(dict({"script": "cr_calls.py"}, **settings))
    frame.set_shared_obj("calls", calls)
    cell = frame._cells[0]
    press_start(cell)
    run_to_end(cell)
    return frame, cell, shared(frame, "outcomes")


class Text(str):
    pass


@pytest.mark.parametrize("value, expected", [
    (True, True), (False, False),
    ("Yes", True), ("ok", True), ("Pass", True), ("on", True), ("true", True), (Text("yes"), True),
    ("", False), ("No", False), ("1", False), ("NG", False), (" yes", False), ("fail", False),
    (b"t", True), (b"Pass", True), (b"", False), (b"x", False),
    (1, True), (-3, True), (0, False),
    (None, False),
    # Everything else by its own truth value: zeros and empty containers fail.
    (0.0, False), (2.5, True), (numpy.bool_(False), False), (numpy.bool_(True), True),
    (numpy.int64(0), False), (numpy.float64(0.0), False), (numpy.float64(-1e-9), True),
    ([], False), ([0], True), (bytearray(), False), (object(), True),
])
def test_to_bool(value, expected):
    assert CellRunnerBase._to_bool(value) is expected


def test_to_bool_refuses_a_value_without_a_truth_value():
    with pytest.raises(ValueError):
        CellRunnerBase._to_bool(numpy.array([1, 0]))


def test_true_false_and_result_verdicts(station):
    values = ["ok", "No", 0.0, numpy.bool_(False), 1, None]
    calls = [("assert_true", ("t%d" % i, v), {"stop_if_ng": False}) for i, v in enumerate(values)]
    calls += [("assert_false", ("f%d" % i, v), {"stop_if_ng": False}) for i, v in enumerate(values)]
    calls += [("assert_result", ("r_none", 3, None), {"stop_if_ng": False}),
              ("assert_result", ("r_pass", 3, "Pass", "V", 1, 2), {})]
    frame, cell, outcomes = run_calls(station, calls)
    verdicts = {a.name: a.is_ok() for a in outcomes}
    expected = [True, False, False, False, True, False]
    assert [verdicts["t%d" % i] for i in range(6)] == expected
    assert [verdicts["f%d" % i] for i in range(6)] == [not e for e in expected]
    assert verdicts["r_none"] is False and outcomes[-2].is_ng()
    assert verdicts["r_pass"] is True
    assert (outcomes[-1].lower, outcomes[-1].upper, outcomes[-1].unit) == (1, 2, "V")
    # The recorded value is the script's, not its conversion.
    assert outcomes[2].value == 0.0 and outcomes[3].value is values[3]
    assert list(cell.uut.assertions) == outcomes
    assert prompt(cell)[0] == "NG"


@pytest.mark.parametrize("setting, argument, stops", [
    (True, None, True), (True, False, False), (False, None, False), (False, True, True),
])
def test_append_ng_stops_by_stop_if_ng(station, setting, argument, stops):
    calls = [("append_ng", ("v", 0), {} if argument is None else {"stop_if_ng": argument}),
             ("append_ok", ("after", 1), {})]
    frame, cell, outcomes = run_calls(station, calls, stop_if_ng=setting)
    names = [a.name for a in cell.uut.assertions]
    if stops:
        assert names == ["v"] and len(outcomes) == 0
        assert prompt(cell)[0] == "v" and history(cell)[0][3:] == ("NG", "v")
    else:
        assert names == ["v", "after"] and outcomes[0].name == "v"
        assert prompt(cell)[0] == "NG"
    assert cell.uut.done is True
    assert output(cell).endswith("cleanup ran\n")


def test_limit_operations_and_their_units(station):
    calls = [
        ("assert_limits", ("lim", 1.5, 1, 2), {}),
        ("assert_equal", ("eq", 5, 5), {}),
        ("assert_equal", ("neq", 5, 6), {"stop_if_ng": False}),
        ("assert_percent_limits", ("pct", 5, 10, 10), {"stop_if_ng": False}),
        ("try_limits", ("try", 9, 1, 2), {}),
        ("assert_result", ("res", 1.5, True), {}),
        ("assert_true", ("yes", "y"), {}),
        ("append", (oxu_ats.Assertion("own", 1, 0, 2),), {}),
    ]
    frame, cell, outcomes = run_calls(station, calls, none_unit="mV")
    lim, eq, neq, pct, tried, res, yes, appended = outcomes
    assert (lim.lower, lim.upper, lim.unit, lim.is_ok()) == (1, 2, "mV", True)
    assert (eq.lower, eq.upper, eq.is_ok()) == (5, 5, True)
    assert neq.is_ng()
    assert (pct.value, pct.lower, pct.upper) == (5.0, 9.0, 11.0) and isinstance(pct.value, float)
    assert pct.unit == "mV" and pct.is_ng()
    # try_limits judges but records nothing, and keeps its own unit.
    assert tried.is_ng() and tried.unit == ""
    assert res.unit == "N/A" and yes.unit == "mV"
    assert appended is None
    names = [a.name for a in cell.uut.assertions]
    assert names == ["lim", "eq", "neq", "pct", "res", "yes", "own"]


def test_categories(station):
    calls = [("assert_true", ("a", True), {}),
             ("assert_true", ("b", True), {"category": "grp"}),
             ("assert_true", ("c", True), {"category": None}),
             ("append", (oxu_ats.Assertion("d", 1, 0, 2),), {})]
    frame, cell, outcomes = run_calls(station, calls)
    assert shared(frame, "categories") == {"all": ["a", "b", "d"], "grp": ["b"], "unused": []}
    assert [a.name for a in cell.uut.assertions] == ["a", "b", "c", "d"]
    assert shared(frame, "state") == {"no_ng_item": True, "is_ok": False}


@pytest.mark.parametrize("call", [
    ("assert_limits", (5, 1, 0, 2), {}),
    ("assert_true", ("v", 1), {"category": ["grp"]}),
    ("assert_percent_limits", ("v", "abc", 10, 10), {}),
    ("assert_result", ("v", 1, numpy.array([1, 2])), {}),
])
def test_refused_verdict_calls_record_nothing(station, call):
    frame, cell, outcomes = run_calls(station, [call])
    assert outcomes == [] and list(cell.uut.assertions) == []
    assert prompt(cell)[0] == "Exception Aborted"
    assert "Error" in output(cell)


@pytest.mark.skipif(not hasattr(oxu_ats.ATSFrame, "app_config"), reason="window lacks app_config")
def test_context_of_a_runner(station):
    frame = station.frame({"script": "cr_pass.py"},
                          {"script": "cr_context.py", "custom_key": "mine"})
    cell = frame._cells[1]
    press_start(cell, "K1")
    run_to_end(cell)
    ctx = shared(frame, "context 2")
    assert ctx["cell"] is cell and ctx["frame"] is frame
    assert ctx["second_cell"] is cell and ctx["second_frame"] is frame
    assert (ctx["cell_name"], ctx["get_cell_name"], ctx["cell_number"]) == ("Cell 2", "Cell 2", 2)
    assert ctx["script"] == fixture("cr_context.py")
    assert ctx["runner_class_name"] == "CellRunner"
    assert ctx["abort_event"] is None and ctx["app_config"] is None
    assert ctx["uut"] is cell.uut
    assert ctx["custom"] == "mine"
    assert len(ctx["own_thread_error"]) == 1 and "cell_proxy" in ctx["own_thread_error"][0]
    assert ctx["missing_shared"] == ("never stored",)
    assert shared(frame, "from cell 2") == 2


def test_runner_is_built_only_on_a_test_thread():
    class Runner(CellRunnerBase):
        def run(self):
            pass

        def cleanup(self):
            pass

    with pytest.raises(AttributeError, match="cell_proxy"):
        Runner()
    with pytest.raises(TypeError):
        CellRunnerBase()


def test_runner_setters_reach_the_cell(station, tmp_path):
    cell = station.cell()
    box = {}

    class Runner(CellRunnerBase):
        def run(self):
            pass

        def cleanup(self):
            pass

    def on_thread():
        r = Runner()
        r.script = "other.py"
        r.runner_class_name = "Other"
        box["script"], box["name"] = r.script, r.runner_class_name
        try:
            r.runner_class_name = 5
        except TypeError as e:
            box["refused"] = e

    t = threading.Thread(target=on_thread)
    t.cell_proxy = cell
    t.start()
    t.join()
    assert box["script"] == cell.script == os.path.join(str(tmp_path), "other.py")
    assert box["name"] == cell.runner_class_name == "Other"
    assert isinstance(box["refused"], TypeError)
