"""The records a line's cells make, kept by the viewer as a long history:
items from every verdict operation, their list and their unit rest from the
collector while kept and are walked again at the clear, with the station's
own unit class too, and read as the verdict calls made them."""
import gc
import os

import pytest

from frame_kit import ended
from oxu_ats import UUT
from wxpump import pump

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures", "frame")
NAMES = ["limits", "limits-ng", "equal", "true", "false", "percent", "result", "ok", "ng", "tried", "hand"]


class LineUUT(UUT):
    """A unit class of the station's own, as the docs show one."""

    def __init__(self, serial_number="", cell_number=1):
        super().__init__(serial_number=serial_number, cell_number=cell_number)
        self.work_order = (serial_number or "").partition("/")[0]


def viewer_panel(frame):
    return frame._ATSFrame__test_data_viewer.test_data_viewer_panel


def run_units(station, count, uut_type=None):
    script = os.path.join(FIXTURES, "fr_verdicts.py")
    cells = {n: [("script", script), ("show_debug_shell", False)] for n in (1, 2)}
    frame = station.frame(main=[("cell_count", 2), ("column_count", 2)], cells=cells)
    if uut_type:
        for cell in frame._cells:
            cell.uut_type = uut_type
    panel = viewer_panel(frame)
    for i in range(count):
        cell = frame._cells[i % 2]
        frame.start_cell(i % 2 + 1, "WO%d/%d" % (i % 2, i))
        assert pump(lambda: ended(cell) and cell.uut is not None and cell.uut.done, timeout=10)
    assert pump(lambda: len(panel.get_uut_list()) == count and all(
        panel.ui_history.GetCellValue(r, 3) == "NG" for r in range(count)))
    return frame, panel


def tracked(units):
    return {"units": sum(gc.is_tracked(u) for u in units),
            "lists": sum(gc.is_tracked(u.assertions) for u in units),
            "items": sum(gc.is_tracked(a) for u in units for a in u.assertions)}


@pytest.mark.parametrize("uut_type", [None, LineUUT], ids=["unit", "own-unit-class"])
def test_items_the_cells_record_rest_while_kept_and_are_walked_again_at_the_clear(station, uut_type):
    frame, panel = run_units(station, 4, uut_type)
    units = list(panel.get_uut_list())
    assert [a.name for a in units[0].assertions] == NAMES
    # Made as the base object makes instances: no dictionary of their own.
    assert not any(isinstance(r, dict) for u in units for a in u.assertions for r in gc.get_referents(a))
    # The station's own unit may stay walked; all else rests.
    assert tracked(units) == {"units": 4 if uut_type else 0, "lists": 0, "items": 0}
    frame.clear_statistics()
    assert panel.get_uut_list() == []
    assert tracked(units) == {"units": 4, "lists": 4, "items": 4 * len(NAMES)}


@pytest.mark.parametrize("uut_type", [None, LineUUT], ids=["unit", "own-unit-class"])
def test_items_the_cells_record_read_as_their_calls_made_them(station, uut_type):
    frame, panel = run_units(station, 2, uut_type)
    u = panel.get_uut_list()[1]
    got = [(a.name, a.value, a.lower, a.upper, a.unit, a.result) for a in u.assertions]
    assert got == [
        ("limits", 5.0, 4.9, 5.1, "V", "OK"), ("limits-ng", 5.5, 4.9, 5.1, "V", "NG"),
        ("equal", 3, 3, 3, "", "OK"), ("true", "yes", None, None, "", "OK"),
        ("false", 0, None, None, "", "OK"), ("percent", 9.8, 9.5, 10.5, "", "OK"),
        ("result", "rev-a", None, None, "N/A", "OK"), ("ok", 1, None, None, "", "OK"),
        ("ng", 0, None, None, "", "NG"), ("tried", 2, 0, 3, "A", "OK"), ("hand", 1.0, 0, 2, "V", "OK")]
    assert (u.summer, u.first_ng_item_name(), u.serial_number) == ("NG", "limits-ng", "WO1/1")
    if uut_type:
        assert type(u) is LineUUT and u.work_order == "WO1"
    a = u.assertions[0]
    a.extra = 1                                    # a script's own attribute, as on any object
    assert vars(a)["extra"] == 1 and vars(a)["_Assertion__name"] == "limits"
    assert panel.ui_history.GetCellValue(1, 4) == "limits-ng"
