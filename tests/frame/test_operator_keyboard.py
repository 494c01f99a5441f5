"""The operator's keyboard on a shown station: the first serial-number field
has the focus at start, Enter in a field starts its cell with the typed
serial number, F5 (Start All) starts every cell with the serial number
typed into its field, and a run that ends takes the focus only when no
other cell's serial-number field holds it."""
import pytest
import wx

from frame_kit import focus, type_into
from wxpump import pump


def running(cell):
    return pump(lambda: cell.is_running(), timeout=3, keep_focus=True)


def ended(cell):
    return pump(lambda: cell.is_ready() and cell.has_done() and cell._test_thread is None,
                timeout=10, keep_focus=True)


def test_first_serial_field_has_the_focus_at_start(shown):
    frame = shown(3)
    first = frame._cells[0].ui_serial_number
    assert pump(lambda: focus() is first, timeout=3, keep_focus=True), focus()


def test_enter_in_the_serial_field_starts_that_cell(shown):
    frame = shown(2)
    cell = frame._cells[1]
    field = cell.ui_serial_number
    field.SetFocus()
    field.SetValue("SN-0042")
    field.SetInsertionPointEnd()
    assert pump(lambda: focus() is field, timeout=3, keep_focus=True)
    wx.UIActionSimulator().Char(wx.WXK_RETURN)
    assert running(cell), "Enter did not start the cell"
    assert cell.uut.serial_number == "SN-0042"
    assert not field.IsEnabled()
    assert frame._cells[0].uut is None
    frame.set_shared_obj("stop", True)
    assert ended(cell)
    assert field.IsEnabled() and field.GetValue() == ""


@pytest.mark.parametrize("holder, keeps", [
    ("other serial field", True),   # the operator is typing a serial number there
    ("other abort button", False),
    ("nothing", False),
])
def test_end_of_run_takes_the_focus_unless_another_serial_field_holds_it(shown, holder, keeps):
    frame = shown(2)
    ending, other = frame._cells
    frame.start_cell(1, "SN-1")
    assert running(ending)
    if holder == "other serial field":
        other.ui_serial_number.SetFocus()
        other.ui_serial_number.SetValue("SN-2 half typ")
        expected = other.ui_serial_number
    elif holder == "other abort button":
        other.ui_abort.SetFocus()
        expected = other.ui_abort
    else:
        frame.SetFocus()
        expected = None
    if expected is not None:
        assert pump(lambda: focus() is expected, timeout=3, keep_focus=True)
    frame.set_shared_obj("stop", True)
    assert ended(ending)
    field = ending.ui_serial_number
    # The rest of the end of the run is the same either way.
    assert field.IsEnabled() and field.GetValue() == ""
    if keeps:
        pump(timeout=0.2, keep_focus=True)
        assert focus() is other.ui_serial_number
        assert other.ui_serial_number.GetValue() == "SN-2 half typ"
    else:
        assert pump(lambda: focus() is field, timeout=3, keep_focus=True), focus()



def test_start_all_from_f5_starts_each_cell_with_its_typed_serial_number(shown):
    frame = shown(3)
    first, second, third = frame._cells
    type_into(second.ui_serial_number, "SN-0002")
    type_into(third.ui_serial_number, " SN-0003 ")
    wx.UIActionSimulator().Char(wx.WXK_F5)
    assert pump(lambda: all(c.is_running() for c in frame._cells), timeout=3, keep_focus=True), \
        "F5 did not start every cell"
    # As each cell's own Start passes it: the unit gets the text as typed,
    # the field shows it without the blanks at its ends.
    assert [c.uut.serial_number for c in frame._cells] == ["", "SN-0002", " SN-0003 "]
    pump(timeout=0.1, keep_focus=True)
    assert [c.ui_serial_number.GetValue() for c in frame._cells] == ["", "SN-0002", "SN-0003"]
    frame.set_shared_obj("stop", True)
    for cell in frame._cells:
        assert ended(cell)
    assert [c.ui_history_grid.GetCellValue(0, 2) for c in frame._cells] == ["", "SN-0002", "SN-0003"]
