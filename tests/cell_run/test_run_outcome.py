"""The test thread's body: loading the script, the runner class checks, the
way a run ends, cleanup and the done flag."""
import os
import sys

import pytest

from cellrun_kit import colour, fixture, history, output, press_start, prompt, pump, run_to_end


def counts(frame, cell):
    s = cell._statistics
    return s.get_ok(), s.get_ng(), frame._statistics.get_ok(), frame._statistics.get_ng()


@pytest.mark.parametrize(
    "how, shown, shade, result, description, counted, done, traceback",
    [
        ("return", "OK", "green", "OK", "", "ok", True, None),
        ("done", "OK", "green", "OK", "", "ok", True, None),
        ("ng", "V1", "red", "NG", "V1", "ng", True, None),
        ("abort", "stopped by script", "cyan", "Aborted", "stopped by script", None, False, None),
        ("error", "Exception Aborted", "cyan", "Exception Aborted", "", None, False,
         "ValueError: broken fixture"),
        # Exceptions outside the ordinary base end the run as errors too.
        ("exit", "Exception Aborted", "cyan", "Exception Aborted", "", None, False, "SystemExit: 3"),
        ("interrupt", "Exception Aborted", "cyan", "Exception Aborted", "", None, False,
         "KeyboardInterrupt"),
    ])
def test_each_way_a_run_ends(station, how, shown, shade, result, description, counted, done,
                             traceback):
    frame = station.frame({"script": "cr_outcomes.py", "how": how})
    cell = frame._cells[0]
    press_start(cell, "U1")
    run_to_end(cell)

    assert prompt(cell) == (shown, colour(shade))
    assert history(cell)[0][2:] == ("U1", result, description)
    assert cell.uut.done is done
    assert "cleanup ran" in output(cell)
    expected = {"ok": (1, 0, 1, 0), "ng": (0, 1, 0, 1), None: (0, 0, 0, 0)}[counted]
    assert counts(frame, cell) == expected
    assert cell.ui_gauge.GetValue() == (100 if counted else 0)
    if traceback:
        assert traceback in output(cell)
        # The traceback reaches down to the script's own line.
        assert 'File "%s", line' % fixture("cr_outcomes.py") in output(cell)
        assert cell._exception_object is not None
    else:
        assert "Traceback" not in output(cell)
        assert cell._exception_object is None


@pytest.mark.parametrize("script, message", [
    ("cr_no_runner.py", 'ValueError: Class "CellRunner" not found in script "%s".'),
    ("cr_not_derived.py", 'TypeError: Class "CellRunner" is not derived from CellRunnerBase.'),
    ("cr_not_a_class.py", "TypeError: issubclass() arg 1 must be a class"),
    ("cr_abstract.py", "TypeError: Can't instantiate abstract class CellRunner"),
])
def test_unusable_runner_classes_end_the_run_as_errors_without_cleanup(station, script, message,
                                                                       capfd):
    cell = station.cell(script=script)
    press_start(cell, "C1")
    run_to_end(cell)
    text = output(cell)
    assert (message % fixture(script) if "%s" in message else message) in text
    assert prompt(cell) == ("Exception Aborted", colour("cyan"))
    assert "cleanup ran" not in text and "cleanup ran" not in capfd.readouterr().out
    assert cell.uut.done is False
    assert history(cell)[0][3] == "Exception Aborted"


def test_runner_class_name_setting_picks_the_class(station):
    cell = station.cell(script="cr_no_runner.py", runner_class_name="SomethingElse")
    press_start(cell)
    run_to_end(cell)
    # The class records nothing: the unit refuses to be done, an error.
    assert "At least one assertion is needed when an UUT is done." in output(cell)
    assert "cleanup ran" in output(cell)


def test_a_run_that_records_nothing_is_an_error(station):
    frame = station.frame({"script": "cr_nothing.py"})
    cell = frame._cells[0]
    press_start(cell)
    run_to_end(cell)
    text = output(cell)
    assert text.startswith("run ran\n")
    assert "ValueError: At least one assertion is needed when an UUT is done." in text
    assert text.endswith("cleanup ran\n")
    assert prompt(cell) == ("Exception Aborted", colour("cyan"))
    assert counts(frame, cell) == (0, 0, 0, 0)


def test_done_before_any_assertion_prints_the_refusal_and_ends_as_done(station):
    frame = station.frame({"script": "cr_done_early.py"})
    cell = frame._cells[0]
    press_start(cell)
    run_to_end(cell)
    text = output(cell)
    assert "ValueError: At least one assertion is needed when an UUT is done." in text
    assert text.endswith("cleanup ran\n")
    assert cell._exception_object is None
    assert cell.uut.done is False
    # Not an error: the unit's verdict is shown and counted.
    assert prompt(cell) == ("TBD", colour("red"))
    assert counts(frame, cell) == (0, 1, 0, 1)


def test_assertion_recorded_in_cleanup_fails_the_cleanup_only(station, error_boxes):
    frame = station.frame({"script": "cr_cleanup_records.py"})
    cell = frame._cells[0]
    press_start(cell)
    run_to_end(cell)
    assert pump(lambda: error_boxes)
    assert error_boxes == ["Cleanup fail: UUT has done, no assertion could be added.."]
    assert prompt(cell) == ("OK", colour("green"))
    assert [a.name for a in cell.uut.assertions] == ["in run"]
    assert counts(frame, cell) == (1, 0, 1, 0)


def test_base_run_says_hello_on_its_own_cell(station):
    frame = station.frame({"script": "cr_pass.py"}, {"script": "cr_hello.py"})
    cell = frame._cells[1]
    press_start(cell)
    run_to_end(cell)
    assert output(cell) == "Hello, this is Cell 2.\n"
    assert prompt(cell) == ("OK", colour("green"))


def write_versioned(path, version):
    path.write_text(
        "from oxu_ats import CellRunnerBase\n"
        "VERSION = %r\n"
        "class CellRunner(CellRunnerBase):\n"
        "    def run(self):\n"
        "        self.print('version %%s' %% VERSION)\n"
        "        self.append_ok('v', VERSION)\n"
        "    def cleanup(self):\n"
        "        pass\n" % version)
    # A later mtime, so that no cached byte code of the former text is used.
    st = os.stat(path)
    os.utime(path, (st.st_atime + version * 10, st.st_mtime + version * 10))


@pytest.fixture
def own_script(tmp_path, request):
    """A script of a name no other test uses, forgotten by the host afterwards."""
    name = "cr_edit_%s" % request.node.name.split("[")[0][-20:].replace("-", "_")
    path = tmp_path / "scripts" / (name + ".py")
    path.parent.mkdir()
    write_versioned(path, 1)
    yield path, name
    sys.modules.pop(name, None)


@pytest.mark.parametrize("reload, second", [(True, "version 2"), (False, "version 1")])
def test_reload_cell_runner_between_runs(station, own_script, reload, second):
    path, name = own_script
    cell = station.cell(script=str(path), reload_cell_runner=reload)
    press_start(cell)
    run_to_end(cell)
    assert output(cell) == "version 1\n"
    module = cell._cell_runner_module
    assert module.__name__ == name

    write_versioned(path, 2)
    press_start(cell)
    run_to_end(cell)
    assert output(cell) == second + "\n"
    assert cell._cell_runner_module is module
    assert sys.path.count(str(path.parent)) == 1
    assert sys.path[-1] == str(path.parent)


def test_two_cells_share_one_script_module(station, own_script):
    path, name = own_script
    frame = station.frame({"script": str(path)}, {"script": str(path)})
    one, two = frame._cells
    press_start(one)
    run_to_end(one)
    press_start(two)
    run_to_end(two)
    assert one._cell_runner_module is two._cell_runner_module
    assert sys.path.count(str(path.parent)) == 1
    assert output(two) == "version 1\n", "the second cell's first run imports, it does not reload"

    write_versioned(path, 2)
    press_start(two)
    run_to_end(two)
    assert one._cell_runner_module.VERSION == 2, "a reload by either cell reloads it for both"


def test_failed_import_is_retried_on_the_next_run(station, tmp_path):
    path = tmp_path / "cr_broken_once.py"
    path.write_text("raise ImportError('not yet')\n")
    cell = station.cell(script=str(path))
    try:
        press_start(cell)
        run_to_end(cell)
        assert "ImportError: not yet" in output(cell)
        assert cell._cell_runner_module is None

        write_versioned(path, 3)
        press_start(cell)
        run_to_end(cell)
        assert output(cell) == "version 3\n"
    finally:
        sys.modules.pop("cr_broken_once", None)
