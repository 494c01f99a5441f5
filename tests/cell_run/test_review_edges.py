"""Edge cases of the start, the script loading, the hand-overs and the
script interface, on real cells of a real window."""
import sys
import threading
import time

import pytest
import wx

import oxu_ats

from cellrun_kit import fixture, output, press_start, prompt, pump, run_to_end, shared


def probe_run(frame, cell, probe):
    """Runs `probe(runner)` on the test thread of `cell`; returns its result."""
    frame.set_shared_obj("probe", probe)
    press_start(cell)
    run_to_end(cell)
    return shared(frame, "probed")


# ---- script loading ------------------------------------------------------------

def runner_text(word):
    return ("from oxu_ats import CellRunnerBase\n"
            "class CellRunner(CellRunnerBase):\n"
            "    def run(self):\n"
            "        self.print(%r)\n"
            "        self.append_ok('v', 1)\n"
            "    def cleanup(self):\n"
            "        self.print('cleanup ran')\n" % word)


@pytest.fixture
def forget_modules():
    names = []
    yield names
    for n in names:
        sys.modules.pop(n, None)


def test_script_named_like_a_loaded_module_is_not_loaded(station, tmp_path):
    path = tmp_path / "json.py"
    path.write_text(runner_text("own json"))
    cell = station.cell(script=str(path))
    press_start(cell)
    run_to_end(cell)
    text = output(cell)
    assert 'ValueError: Class "CellRunner" not found in script "%s".' % path in text
    assert "own json" not in text and "cleanup ran" not in text
    assert cell._cell_runner_module is sys.modules["json"]
    assert prompt(cell)[0] == "Exception Aborted"


def test_same_base_name_in_two_directories_shares_the_first_module(station, tmp_path,
                                                                   forget_modules):
    forget_modules.append("cr_twin")
    first, second = tmp_path / "a", tmp_path / "b"
    for d, word in ((first, "from a"), (second, "from b")):
        d.mkdir()
        (d / "cr_twin.py").write_text(runner_text(word))
    frame = station.frame({"script": str(first / "cr_twin.py")},
                          {"script": str(second / "cr_twin.py")})
    one, two = frame._cells
    press_start(one)
    run_to_end(one)
    press_start(two)
    run_to_end(two)
    assert output(two).startswith("from a\n")
    assert two._cell_runner_module is one._cell_runner_module
    # Each cell's first run appends its own directory, once.
    assert sys.path[-2:] == [str(first), str(second)]


def test_module_name_ends_at_the_first_dot(station, tmp_path, forget_modules):
    forget_modules.append("cr_dot")
    (tmp_path / "cr_dot.py").write_text(runner_text("plain file"))
    (tmp_path / "cr_dot.v2.py").write_text(runner_text("dotted file"))
    cell = station.cell(script=str(tmp_path / "cr_dot.v2.py"))
    press_start(cell)
    run_to_end(cell)
    assert output(cell) == "plain file\ncleanup ran\n"
    assert cell._cell_runner_module.__name__ == "cr_dot"


# ---- hand-overs ------------------------------------------------------------------

class Gauge:
    """Stands in for the gauge: keeps every value handed to it."""

    def __init__(self, value):
        self.value, self.given = value, []

    def GetValue(self):
        return self.value

    def SetValue(self, value):
        self.given.append(value)
        self.value = value


@pytest.mark.parametrize("start, increment, handed", [(90, 25, 100), (20, -30, -10), (0, 0, 0)])
def test_increase_percentage_bounds_only_above(station, monkeypatch, start, increment, handed):
    cell = station.cell()
    gauge = Gauge(start)
    monkeypatch.setattr(cell, "ui_gauge", gauge)
    t = threading.Thread(target=cell.increase_percentage, args=(increment,))
    t.start()
    t.join()
    assert gauge.given == [], "the gauge changes on the GUI thread only"
    assert pump(lambda: gauge.given)
    assert gauge.given == [handed]


def test_set_serial_number_none_empties_the_current_unit(station):
    cell = station.cell(script="cr_pass.py")
    press_start(cell, "S1")
    run_to_end(cell)
    unit = cell.uut
    cell.ui_serial_number.SetValue("S1")
    cell.set_serial_number(None)
    assert unit.serial_number == ""
    assert pump(lambda: cell.ui_serial_number.GetValue() == "")


def test_no_wait_record_is_posted_without_an_event(station, monkeypatch):
    cell = station.cell()
    posted, ran = [], []
    real = wx.CallAfter
    monkeypatch.setattr(wx, "CallAfter", lambda f, *a, **k: (posted.append(f), real(f, *a, **k)))
    box = {}
    t = threading.Thread(target=lambda: box.setdefault("r", cell.call_user_function_no_wait(
        lambda x, k=None: ran.append((x, k, wx.IsMainThread())), 1, k=2)))
    t.start()
    t.join()
    assert box == {"r": None} and len(posted) == 1
    record = posted[0]
    assert record.event is None and (record.arg, record.kwarg) == ((1,), {"k": 2})
    with pytest.raises(TypeError, match="Not a waitable object"):
        record.wait()
    assert pump(lambda: ran)
    assert ran == [(1, 2, True)]


class TextEntry:
    """Records how the text-entry dialog is built; the operator types "abc"."""
    built = []

    def __init__(self, *args, **kwargs):
        TextEntry.built.append((args, list(kwargs.items())))

    def ShowModal(self):
        return wx.ID_OK

    def GetValue(self):
        return "abc"

    def Destroy(self):
        pass


def test_text_entry_keywords_and_further_ones(station, monkeypatch):
    cell = station.cell()
    TextEntry.built = []
    monkeypatch.setattr(wx, "TextEntryDialog", TextEntry)
    assert cell._do_input_text("Name?", "Cell 1", value="preset") == "abc"
    style = wx.OK | wx.CANCEL | wx.CENTRE
    assert TextEntry.built == [((cell,), [("message", "Name?"), ("caption", "Cell 1"),
                                          ("style", style), ("value", "preset")])]
    # A further keyword cannot replace a fixed one.
    with pytest.raises(TypeError, match="multiple values for keyword argument 'style'"):
        cell._do_input_text("Name?", "Cell 1", style=wx.OK)
    assert len(TextEntry.built) == 1


def test_notice_box_returns_only_after_the_notice_is_closed(station, monkeypatch):
    import oxu_wxtools
    cell = station.cell()
    events = []

    def notice(message, title="", parent=None):
        events.append(("shown", message, title, wx.IsMainThread()))
        pump(timeout=0.15)  # the operator reads it for a moment
        events.append("closed")
        return wx.ID_OK

    monkeypatch.setattr(oxu_wxtools.MB, "Notice", staticmethod(notice))

    def waiter():
        result = cell.notice_box("Insert the unit")
        events.append(("returned", result))

    t = threading.Thread(target=waiter)
    t.start()
    assert pump(lambda: not t.is_alive())
    assert events == [("shown", "Insert the unit", "Cell 1", True), "closed", ("returned", None)]


def test_cell_names_and_numbers(station):
    frame = station.frame({}, {}, {})
    assert [(c.get_cell_name(), c.cell_number) for c in frame._cells] == \
        [("Cell 1", 1), ("Cell 2", 2), ("Cell 3", 3)]


# ---- the script interface --------------------------------------------------------

def read_context(runner):
    return {
        "abort_event": runner.abort_event,
        "names": (runner.cell_name, runner.get_cell_name(), runner.cell_number),
        "unit": runner.uut,
        "class_name": runner.runner_class_name,
        "script": runner.script,
        "own_key": runner.cell_config.get("own_key", "missing"),
        "paused": (runner.paused(), callable(runner.paused), bool(runner.paused)),
        "ok_during_run": runner.is_ok(),
        "has_done": runner.has_done(),
        "frame": runner._frame,
    }


def test_context_of_a_runner_on_cell_two(station):
    frame = station.frame({"script": "cr_probe.py"}, {"script": "cr_probe.py", "own_key": 7})
    cell = frame._cells[1]
    ctx = probe_run(frame, cell, read_context)
    assert ctx == {"abort_event": None, "names": ("Cell 2", "Cell 2", 2), "unit": cell.uut,
                   "class_name": "CellRunner", "script": fixture("cr_probe.py"), "own_key": 7,
                   "paused": (False, True, True), "ok_during_run": False, "has_done": False,
                   "frame": frame}


def test_shared_objects_across_cells(station):
    frame = station.frame({"script": "cr_probe.py"}, {"script": "cr_probe.py"})
    one, two = frame._cells

    def first(runner):
        try:
            runner.get_shared_obj("x")
        except KeyError as e:
            missing = e.args
        return missing, runner.set_shared_obj("x", 1)

    def second(runner):
        seen = runner.get_shared_obj("x")
        runner.set_shared_obj("x", 2)
        return seen, runner.get_shared_obj("x")

    assert probe_run(frame, one, first) == (("x",), None)
    assert probe_run(frame, two, second) == (1, 2)
    assert frame.get_shared_obj("x") == 2


def count_checks(cell, monkeypatch):
    checks = []
    real = type(cell).check_abort
    monkeypatch.setattr(cell, "check_abort", lambda: (checks.append(1), real(cell)))
    return checks


class SliceClock:
    """The module's clock, moved on by exactly what each sleep asks for (and
    sleeping a moment for real): the slices of a sleep are counted the same
    however slow a loaded machine runs them."""

    def __init__(self):
        self.now = time.time()

    def time(self):
        return self.now

    def sleep(self, seconds):
        time.sleep(min(seconds, 0.001))
        self.now += seconds


def test_runner_sleep_hands_both_arguments_to_the_cell(station, monkeypatch):
    frame = station.frame({"script": "cr_probe.py"})
    cell = frame._cells[0]
    checks = count_checks(cell, monkeypatch)
    monkeypatch.setattr(oxu_ats, "_time", SliceClock())
    probe_run(frame, cell, lambda r: r.sleep(0.05, 0.01))
    assert 5 <= len(checks) <= 6, "one check after each 0.01 s slice"
    del checks[:]
    probe_run(frame, cell, lambda r: r.sleep(0.2))
    assert 2 <= len(checks) <= 3, "the default slice is 0.1 s"
    assert prompt(cell)[0] == "OK"

    probe_run(frame, cell, lambda r: r.sleep(1, 0))
    assert "ZeroDivisionError" in output(cell)
    assert prompt(cell)[0] == "Exception Aborted"


def test_verdict_with_no_name_reaches_the_cell(station):
    frame = station.frame({"script": "cr_probe.py"})
    cell = frame._cells[0]
    recorded = probe_run(frame, cell, lambda r: r.assert_true(None, "yes"))
    assert recorded.name is None and recorded.is_ok()
    assert list(cell.uut.assertions) == [recorded]
