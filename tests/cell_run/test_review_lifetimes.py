"""The end of a run against what may happen around it (the runner's
finaliser, a start made while the last run is being wrapped up), and dialog
results that cannot be read."""
import pytest

from cellrun_kit import history, press_start, pump, run_to_end, shared


@pytest.mark.parametrize("how", ["return", "done", "ng", "abort"])
def test_runner_is_gone_before_the_done_flag(station, how):
    # The done flag is the body's last step: nothing of the run, the
    # runner's finaliser included, may follow it.
    frame = station.frame({"script": "cr_finalizer.py", "how": how})
    cell = frame._cells[0]
    press_start(cell)
    run_to_end(cell)
    assert shared(frame, "done_before_del") is False


def test_start_made_while_the_last_run_is_wrapped_up(station):
    # A nested event loop inside the wrap-up (a dialog of an override) may
    # run a posted start: the new run then owns the cell.
    frame = station.frame({"script": "cr_gui_wait.py"})
    cell = frame._cells[0]
    restarted = []

    def history_row(sn, result, color):
        type(cell)._append_to_history(cell, sn, result, color)
        if not restarted:
            restarted.append(True)
            cell._handle_start_request("second")
            restarted.append(cell._test_thread)

    cell._append_to_history = history_row
    press_start(cell, "first")
    assert pump(lambda: len(restarted) == 2, timeout=5)
    # The tick that ended the first run neither waited for the second run's
    # thread nor took the cell from it.
    assert cell._test_thread is restarted[1] and cell.is_running()
    assert not cell.ui_serial_number.IsEnabled()
    run_to_end(cell)
    assert shared(frame, "gui_ran") is True
    assert [row[2] for row in history(cell)] == ["first", "second"]


class Unanswerable:
    """A modal result that cannot be compared."""

    def __eq__(self, other):
        raise ValueError("no comparison")


class OddDialog:
    built = 0

    def __init__(self, *args, **kwargs):
        OddDialog.built += 1

    def ShowModal(self):
        return Unanswerable()

    def GetValue(self):
        return "abc"

    def Destroy(self):
        pass


@pytest.mark.parametrize("dialog, call", [
    ("TextEntryDialog", lambda cell: cell._do_input_text("Name?", "Cell 1")),
    ("TrueOrFalseDialog", lambda cell: cell._do_ask_true_or_false(question="Q")),
])
def test_dialog_result_that_cannot_be_compared_raises_its_error(station, monkeypatch, dialog, call):
    import wx
    import oxu_ats
    cell = station.cell()
    monkeypatch.setattr(wx if dialog == "TextEntryDialog" else oxu_ats, dialog, OddDialog)
    with pytest.raises(ValueError, match="no comparison"):
        call(cell)
