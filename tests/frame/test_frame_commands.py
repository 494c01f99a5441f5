"""The window's commands on real cells and runs: start all, abort all,
clearing the statistics, the about box, and whether something runs."""

import pytest
import wx

import oxu_ats
import oxu_wxtools
from frame_kit import answer_next_modal, ended
from wxpump import pump


def start_and_wait(frame, number, serial_number="SN"):
    cell = frame._cells[number - 1]
    frame.set_shared_obj("running", False)
    cell.start(serial_number)
    assert pump(lambda: frame.get_shared_obj("running"), timeout=5), "the script never ran"
    return cell


def menu(frame, handler):
    frame.GetEventHandler().ProcessEvent(wx.CommandEvent(wx.wxEVT_MENU, frame.command_ids[handler]))


def display(cell):
    prompt = cell.ui_prompt
    return (prompt.GetLabel(), prompt.GetBackgroundColour(), cell.ui_start.GetLabel(),
            cell.ui_start.GetBackgroundColour(), cell.ui_serial_number.IsEnabled(),
            cell.ui_serial_number.GetValue(), cell.ui_gauge.GetValue(), cell.ui_test_output.GetValue(),
            cell.ui_history_grid.GetNumberRows(), cell.ui_elapse_time.GetValue())


def test_start_all_starts_only_the_idle_cells(runs):
    frame = runs("fr_wait.py", "fr_wait.py", "fr_wait.py")
    first, second, third = frame._cells
    start_and_wait(frame, 2, "FIRST")
    unit = second.uut
    menu(frame, "on_start_all")
    assert pump(lambda: first.is_running() and third.is_running(), timeout=5)
    pump(timeout=0.2)
    assert second.uut is unit and unit.serial_number == "FIRST" and not second.is_paused()
    assert first.uut.serial_number == "" and third.uut.serial_number == ""
    units = frame._ATSFrame__test_data_viewer.get_uut_list()
    assert pump(lambda: len(units) == 3) and units[0] is unit
    frame.set_shared_obj("stop", True)
    assert pump(lambda: all(ended(c) for c in frame._cells), timeout=10)


def test_abort_all_ends_every_run_with_its_own_text(runs):
    frame = runs("fr_wait.py", "fr_wait.py")
    for number in (1, 2):
        start_and_wait(frame, number)
    frame._cells[1].pause()
    menu(frame, "on_abort_all")
    assert pump(lambda: all(c.is_ready() and c._test_thread is None for c in frame._cells), timeout=10)
    assert [c.ui_prompt.GetLabel() for c in frame._cells] == ["Passitive Abort."] * 2
    assert [c.ui_history_grid.GetCellValue(0, 4) for c in frame._cells] == ["Passitive Abort."] * 2
    assert frame._statistics.get_total() == 0, "an aborted run is not counted"


def test_abort_all_with_nothing_running_changes_nothing(runs):
    frame = runs("fr_probe.py", "fr_probe.py")
    before = [display(c) for c in frame._cells]
    frame.on_abort_all(None)
    pump(timeout=0.2)
    assert [display(c) for c in frame._cells] == before
    cell = frame._cells[0]
    cell.start("AFTER")
    assert pump(lambda: ended(cell), timeout=10)
    assert cell.ui_prompt.GetLabel() == "OK" and cell.uut.is_ok
    assert frame._statistics.get_ok() == 1 and frame.ui_ok_count.GetValue() == "1"


@pytest.mark.parametrize("answer, cleared", [(wx.YES, True), (wx.NO, False), (wx.CANCEL, False)])
def test_clear_statistics_asks_first(runs, monkeypatch, answer, cleared):
    frame = runs("fr_probe.py")
    cell = frame._cells[0]
    cell.start("A")
    assert pump(lambda: ended(cell), timeout=10)
    viewer = frame._ATSFrame__test_data_viewer
    assert pump(lambda: len(viewer.get_uut_list()) == 1)
    asked = []
    monkeypatch.setattr(oxu_wxtools.MB, "Confirm", staticmethod(lambda message, *a, **k: asked.append(message) or answer))
    menu(frame, "on_clear_statistics")
    assert asked == ["Are you sure to clear statistics data?\nIt's not revertable!"]
    counts = (frame._statistics.get_ok(), cell._statistics.get_ok(), frame.ui_ok_count.GetValue(),
              len(viewer.get_uut_list()), cell.ui_history_grid.GetNumberRows())
    assert counts == ((0, 0, "0", 0, 0) if cleared else (1, 1, "1", 1, 1))


def test_about_box_is_shown_and_destroyed(runs):
    frame = runs("fr_probe.py")
    seen = []
    dialogs = answer_next_modal(oxu_ats.AboutDialog,
                                lambda dlg: (seen.append(dlg.GetParent()), dlg.EndModal(wx.ID_OK)))
    menu(frame, "on_show_about_dialog")
    assert seen == [frame]
    pump(timeout=0.05)
    assert not dialogs[0], "the box was not destroyed"


@pytest.mark.parametrize("number, expected", [
    (None, True), (0, False), (1, True), (True, True), (False, False), (2, False), (3, False),
    (4, False), (-1, False),
])
def test_is_running_with_cell_1_running(runs, number, expected):
    frame = runs("fr_wait.py", "fr_wait.py", "fr_wait.py")
    start_and_wait(frame, 1)
    assert frame.is_running(number) is expected
    frame._cells[0].pause()
    assert frame.is_running(number) is expected, "a paused cell counts as running"


@pytest.mark.parametrize("number", ["1", 1.0, [1]])
def test_is_running_refuses_a_number_that_is_not_an_integer(runs, number):
    frame = runs("fr_wait.py")
    with pytest.raises(AssertionError) as info:
        frame.is_running(number)
    assert info.value.args == ()


def test_is_running_with_nothing_running(runs):
    frame = runs("fr_wait.py", "fr_wait.py")
    assert [frame.is_running(n) for n in (None, 0, 1, 2)] == [False] * 4
    frame._in_ticker = True
    assert frame.is_running(0) is True and frame.is_running() is False
