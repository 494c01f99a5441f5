"""Starting a run: the Start button, start() from code, the serial number,
pause and resume from the one button, the script checks."""
import threading

import wx

from cellrun_kit import (colour, history, output, press_abort, press_start, prompt, pump,
                         run_to_end, shared)


def test_start_button_strips_the_shown_serial_number_and_keeps_the_previous_unit(station):
    cell = station.cell(script="cr_pass.py")
    press_start(cell, "A1")
    run_to_end(cell)
    first = cell.uut

    press_start(cell, "  B2 \t")
    run_to_end(cell)

    assert cell.uut is not first
    assert first.serial_number == "A1"
    assert cell.uut.serial_number == "  B2 \t"
    assert cell.uut.cell_number == 1
    # The script saw the stripped text in the field; the history row keeps it.
    assert "field='B2' unit='  B2 \\t'" in output(cell)
    assert [row[2] for row in history(cell)] == ["A1", "B2"]
    assert cell.ui_serial_number.IsEnabled() and cell.ui_serial_number.GetValue() == ""


def test_start_from_code_posts_the_request(station):
    cell = station.cell(script="cr_pass.py")
    cell.ui_serial_number.SetValue("typed")
    cell.start()
    assert cell.is_ready(), "start() only posts its request"
    run_to_end(cell)
    assert cell.uut.serial_number == ""
    assert "field='' unit=''" in output(cell)

    cell.ui_serial_number.SetValue("kept")
    cell.start(None)
    run_to_end(cell)
    assert cell.uut.serial_number is None
    assert "field='kept' unit=None" in output(cell)

    # Any thread may ask.
    t = threading.Thread(target=cell.start, args=(" T9 ",))
    t.start()
    t.join()
    run_to_end(cell)
    assert cell.uut.serial_number == " T9 "
    assert history(cell)[-1][2] == "T9"


def test_start_button_pauses_a_running_cell_and_resumes_a_paused_one(station):
    frame = station.frame({"script": "cr_waits.py"})
    cell = frame._cells[0]
    press_start(cell, "P1")
    assert pump(lambda: shared(frame, "ticks", 0) >= 3)

    press_start(cell)
    assert cell.is_paused() and cell.is_running() and not cell.is_busy()
    assert pump(lambda: cell.ui_start.GetLabel() == "Resume")
    held = frame.get_shared_obj("ticks")
    pump(timeout=0.3)
    assert frame.get_shared_obj("ticks") <= held + 1, "the test thread holds in its pause"
    assert cell.ui_start.GetBackgroundColour() == colour("yellow")

    # start() on a paused or running cell changes nothing.
    cell.start("ignored")
    pump(timeout=0.1)
    assert cell.is_paused() and cell.uut.serial_number == "P1"

    press_start(cell)
    assert pump(lambda: frame.get_shared_obj("ticks") > held + 2)
    assert pump(lambda: cell.ui_start.GetLabel() == "Pause")
    cell.start("ignored")
    pump(timeout=0.1)
    assert cell.is_busy(), "a running cell ignores start()"

    press_abort(cell)
    run_to_end(cell)
    assert prompt(cell) == ("Passitive Abort", colour("cyan"))
    assert history(cell)[-1][3:] == ("Aborted", "Passitive Abort")
    assert "cleanup ran" in output(cell)
    assert cell.uut.serial_number == "P1"


def test_a_second_posted_start_does_not_pause_the_run_the_first_began(station):
    frame = station.frame({"script": "cr_waits.py"})
    cell = frame._cells[0]
    cell.start("first")
    cell.start("second")  # posted before the first request is handled
    assert pump(lambda: cell.is_running())
    assert pump(lambda: shared(frame, "ticks", 0) >= 3)
    pump(timeout=0.2)
    assert cell.is_busy() and not cell.is_paused()
    assert cell.uut.serial_number == "first"
    frame.set_shared_obj("stop", True)
    run_to_end(cell)
    assert [row[2] for row in history(cell)] == ["first"]
    assert history(cell)[-1][3] == "OK"


def test_missing_script_and_directory_only_show_their_box(station, error_boxes, tmp_path):
    cell = station.cell(script="cr_pass.py")
    press_start(cell, "R1")
    run_to_end(cell)
    cell.ui_gauge.SetValue(55)
    assert output(cell) and cell.ui_assertions.GetNumberRows() == 1

    cell.script = str(tmp_path / "nowhere.py")
    press_start(cell, "R2")
    assert error_boxes == ["Script not exists."]
    assert cell.is_ready() and not cell.has_done()
    assert output(cell) == "" and cell.ui_assertions.GetNumberRows() == 0
    assert cell.ui_gauge.GetValue() == 0
    assert cell.ui_serial_number.IsEnabled()
    assert cell._start_time is None

    cell.script = str(tmp_path)
    press_start(cell, "R3")
    assert error_boxes == ["Script not exists.", "Script is not a file."]
    pump(timeout=0.2)
    assert cell.is_ready() and len(history(cell)) == 1
    assert cell.uut.serial_number == "R1", "no unit is built for a refused start"


def test_failed_unit_construction_returns_the_cell_to_ready(station):
    import oxu_ats

    class BrokenUUT(oxu_ats.UUT):
        def __init__(self, serial_number=None, cell_number=None):
            raise RuntimeError("no unit today")

    cell = station.cell(script="cr_pass.py")
    cell.uut_type = BrokenUUT
    try:
        cell._do_start("X1")
    except RuntimeError as e:
        assert str(e) == "no unit today"
    else:
        raise AssertionError("the error must reach the caller")
    assert cell.is_ready() and cell._test_thread is None
    assert cell.ui_serial_number.IsEnabled()
    assert pump(lambda: "RuntimeError: no unit today" in output(cell))
    assert prompt(cell) == ("Exception Aborted", colour("cyan"))

    # The cell is usable again.
    cell.uut_type = oxu_ats.UUT
    press_start(cell, "X2")
    run_to_end(cell)
    assert history(cell)[-1][2:4] == ("X2", "OK")
