"""Cell construction: the configuration sheet, the panel parts it decides,
the first values of the fields, the accessors and their errors."""
import os

import pytest
import wx

import oxu_ats
from oxu_ats import Cell, UUT
from oxu_testparameters import BookParameters, SheetParameters

from cell_engine_helpers import SCRIPT, cell, station, write_station  # noqa: F401

RUN_FIELDS = ["_the_frame", "_number", "_state", "_Cell__uut_type", "_Cell__uut",
              "_Cell__cell_config", "_start_time", "_elapse_begin_time", "_pause_flag",
              "_abort_flag", "_Cell__done_flag", "_result_description", "_pause_event",
              "_exception_object", "_ng_items", "_test_thread", "_assertion_queue",
              "_assertion_category", "_blink_color", "_statistics", "_cell_runner_module",
              "_Cell__script", "_Cell__cell_runner_class_name", "_assertion_configs"]


def test_fields_first_values_in_order(station):
    frame = station(cells=({}, {}))
    cell = frame._cells[1]
    names = [n for n in vars(cell) if n in RUN_FIELDS]
    assert names == RUN_FIELDS
    assert cell._the_frame is frame and cell.main_frame is frame and cell._number == 2
    assert cell.ui_cell_name.GetLabel() == "Cell 2"
    assert (cell._state, cell.uut_type, cell.uut) == (Cell.CellStateStop, UUT, None)
    assert (cell._start_time, cell._elapse_begin_time, cell._exception_object, cell._test_thread,
            cell._cell_runner_module, cell._assertion_configs) == (None,) * 6
    assert (cell._pause_flag, cell._abort_flag, cell.has_done()) == (False, False, False)
    assert cell._result_description == "" and cell._blink_color == "green"
    assert cell._pause_event.is_set()
    assert cell._ng_items == [] and cell._assertion_category == {"all": []}
    assert cell._assertion_queue.empty()
    assert (cell._statistics.get_ok(), cell._statistics.get_ng()) == (0, 0)
    assert cell.is_ready() and not cell.is_running()
    assert cell.script == SCRIPT and cell.runner_class_name == "CellRunner"


def test_cells_without_a_sheet_share_the_sheet_of_cell_1(station):
    frame = station(cells=({"none_unit": "V1"}, {"none_unit": "V2"}, {}), cell_sheets=[1, 2])
    c1, c2, c3 = frame._cells
    assert isinstance(c1.cell_config, SheetParameters)
    assert c1.cell_config.get("none_unit") == "V1" and c2.cell_config.get("none_unit") == "V2"
    assert c3.cell_config is c1.cell_config


def test_unusable_configurations_are_refused(station, tmp_path):
    frame = station()
    book_path = write_station(tmp_path / "only2.xlsx", cells=({}, {}), cell_sheets=[2])
    with pytest.raises(TypeError) as e:
        Cell(frame.ui_cell_panel, frame, 1, BookParameters(book_path))
    assert str(e.value) == (
        'Argument "parameter_book" must be a string for an excel file name, or an object of '
        'BookParameters, or an object of SheetParameters, not a "BookParameters".')
    # A note says what the workbook lacks.
    assert e.value.__notes__ == ["Workbook %r has no sheet 'cell1', the sheet of cell 1 and of every "
                                 "cell without a sheet of its own: add it." % book_path]
    with pytest.raises(TypeError) as e:
        Cell(frame.ui_cell_panel, frame, 3, BookParameters(book_path))
    assert str(e.value).endswith('not a "BookParameters".')
    assert e.value.__notes__ == ["Workbook %r has no sheet 'cell3' and no sheet 'cell1' for cell 3 "
                                 "to use instead: add one of them." % book_path]
    with pytest.raises(TypeError) as e:
        Cell(frame.ui_cell_panel, frame, 1, 5)
    assert str(e.value).endswith('not a "int".')
    assert not hasattr(e.value, "__notes__")


def test_a_sheet_given_is_used_whatever_the_number(station, tmp_path):
    frame = station()
    path = write_station(tmp_path / "other.xlsx", cells=({"none_unit": "own"},))
    book = BookParameters(path)
    sheet = book.load_sheet("cell1")
    cell = Cell(frame.ui_cell_panel, frame, 7, sheet)
    assert cell.cell_config is sheet and cell.ui_cell_name.GetLabel() == "Cell 7"
    # A file name is opened as a book.
    assert Cell(frame.ui_cell_panel, frame, 1, path).cell_config.get("none_unit") == "own"


def test_no_configuration_opens_the_default_workbook(station, tmp_path, monkeypatch):
    frame = station()
    write_station(tmp_path / "ats_config.xlsx", cells=({"none_unit": "default"},))
    cell = Cell(frame.ui_cell_panel, frame)
    assert cell.cell_config.get("none_unit") == "default"
    write_station(tmp_path / "elsewhere.xlsx", cells=({"none_unit": "rebound"},))
    monkeypatch.setattr(oxu_ats, "_default_ats_config_path", "elsewhere.xlsx")
    assert Cell(frame.ui_cell_panel, frame).cell_config.get("none_unit") == "rebound"


@pytest.mark.parametrize("show, pages", [(None, ["Test Items", "Output", "History", "Debug Shell"]),
                                         (True, ["Test Items", "Output", "History", "Debug Shell"]),
                                         (False, ["Test Items", "Output", "History"])])
def test_debug_shell_page(station, show, pages):
    cell = station(cells=({"show_debug_shell": show},))._cells[0]
    nb = cell.ui_view_notebook
    assert [nb.GetPageText(i) for i in range(nb.GetPageCount())] == pages
    if show is not False:
        assert isinstance(nb.GetPage(3), wx.py.shell.Shell)


def test_assertion_columns(station):
    frame = station(cells=({}, {"column_info": [("Item", 250), ("Measured", 120, "value")]}))
    default, custom = (c.ui_assertions for c in frame._cells)
    assert [(default.GetColLabelValue(i), default.GetColSize(i))
            for i in range(default.GetNumberCols())] == list(Cell.DefaultColumnInfo)
    assert [(custom.GetColLabelValue(i), custom.GetColSize(i))
            for i in range(custom.GetNumberCols())] == [("Item", 250), ("Measured", 120)]
    assert Cell.DefaultColumnInfo is oxu_ats._DefaultColumnInfo


def test_construction_errors_propagate(station, tmp_path):
    frame = station()
    sheet = BookParameters(write_station(tmp_path / "c.xlsx", cells=({"column_info": [("Solo",)]},))
                           ).load_sheet("cell1")
    with pytest.raises(ValueError, match="not enough values to unpack"):
        Cell(frame.ui_cell_panel, frame, 1, sheet)
    no_script = SheetParameters("cell1", [])
    with pytest.raises(TypeError):
        Cell(frame.ui_cell_panel, frame, 1, no_script)


def test_script_path_made_absolute(station, tmp_path):
    cell = station(cells=({"script": "scripts/t.py"},))._cells[0]
    assert cell.script == os.path.join(str(tmp_path), "scripts", "t.py")
    cell.script = "other.py"
    assert cell.script == os.path.join(str(tmp_path), "other.py")
    cell.script = ""
    assert cell.script == str(tmp_path)
    with pytest.raises(TypeError):
        cell.script = None
    with pytest.raises(TypeError):
        cell.script = 5
    assert cell.script == str(tmp_path)


def test_setters_and_their_errors(cell):
    cell.runner_class_name = "Other"
    assert cell.runner_class_name == "Other"
    with pytest.raises(AssertionError):
        cell.runner_class_name = None
    with pytest.raises(TypeError):
        cell.runner_class_name = 5

    class MyUnit(UUT):
        pass

    cell.uut_type = MyUnit
    assert cell.uut_type is MyUnit
    with pytest.raises(AssertionError):
        cell.uut_type = int
    with pytest.raises(TypeError):
        cell.uut_type = "UUT"
    assert cell.uut_type is MyUnit
    for name in ("uut", "main_frame", "cell_config"):
        with pytest.raises(AttributeError):
            setattr(cell, name, None)


def test_export_assertion_config(cell):
    with pytest.raises(AssertionError):
        cell.export_assertion_config()
    cell._Cell__uut = unit = UUT("SN", 1)
    unit.append_assertion(oxu_ats.Assertion("V1", 1.5, 1, 2, "V"))
    unit.append_assertion(oxu_ats.Assertion("flag", result=True))
    records = cell.export_assertion_config()
    assert [(r.name, r.value, r.low, r.up, r.unit, r.type) for r in records] == [
        ("V1", 1.5, 1, 2, "V", "float"), ("flag", "", None, None, "", "str")]
