"""Workbooks as a spreadsheet program leaves them: a value the loader cannot
read in a cell's own sheet stops the window with the place named; limits
typed as text are read as numbers, and a limit that is no number (or, for a
text item, no text) is refused when the limits workbook is loaded; a cell
sheet renamed by a letter's case or a blank, a missing cell1 or script, and
a file of another format under an .xlsx name stop the window saying what to
fix."""
import os
import shutil

import openpyxl
import pytest

import oxu_ats
from oxu_testparameters import HEADERS, ParameterError, write_sheet
from wxpump import pump

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "frame")
MEASURE = os.path.join(FIXTURES, "fr_measure.py")


@pytest.fixture
def boxes(monkeypatch):
    shown = []
    monkeypatch.setattr(oxu_ats.MB, "Error", lambda *a, **k: shown.append(a[0]))
    return shown


@pytest.mark.parametrize("key, bad, type_name", [
    ("stop_if_ng", "not a number", "bool"),
    ("show_debug_shell", "maybe", "bool"),
    ("column_info", "[('Name', 300", "list"),
    ("reload_cell_runner", "2", "bool"),
    # A formula whose sheet was deleted: the workbook library writes such an
    # error cell when given its code.
    ("expected_firmware", "#REF!", "str"),
])
def test_bad_value_in_a_cells_own_sheet_stops_the_window(station, key, bad, type_name):
    # Cell 2 must not quietly take the sheet of cell 1 (its script and columns).
    station.workbook(main=[("cell_count", 2)], cells={
        1: [("script", "one.py"), ("show_debug_shell", False)],
        2: [("script", "two.py"), ("show_debug_shell", False),
            {"name": key, "value": bad, "type": type_name}],
    })
    with pytest.raises(ParameterError) as info:
        oxu_ats.ATSFrame()
    assert not isinstance(info.value, ValueError)
    text = str(info.value)
    # The bad row is the fourth: the header, script, show_debug_shell, then it.
    assert "ats_config.xlsx" in text and "'cell2'" in text
    assert "row 4" in text and "column B" in text


def limits_workbook(path, rows):
    """A limits workbook written cell by cell, as typed in a spreadsheet."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(list(HEADERS))
    for row in rows:
        ws.append(list(row))
    wb.save(str(path))
    return str(path)


def measuring_cell(station, measured):
    frame = station.frame(cells={1: [("script", MEASURE), ("show_debug_shell", False),
                                     ("assertion_config_file", "limits.xlsx"),
                                     ("measured", measured)]})
    return frame, frame._cells[0]


def run_once(frame, cell):
    frame.start_cell(1, "SN-1")
    assert pump(lambda: cell.is_ready() and cell.has_done() and cell._test_thread is None,
                timeout=10), "the run never ended"
    assertion, = cell.uut.assertions
    return assertion


@pytest.mark.parametrize("low, up, measured, verdict", [
    ("12.6", " 13.1 ", 12.8, "OK"),
    ("12.6", " 13.1 ", 13.5, "NG"),       # inside the script's own 10..15
    (" 12 ", "", 30.0, "OK"),             # an empty upper limit is no limit
    ("", "  ", 99.0, "OK"),               # both empty: the item has no limits
])
def test_limits_typed_as_text_are_numbers(station, boxes, low, up, measured, verdict):
    limits_workbook(station.path / "limits.xlsx",
                    [("Supply", 12.8, low, up, "V", "Supply", "float")])
    frame, cell = measuring_cell(station, measured)
    assertion = run_once(frame, cell)
    expected = tuple(None if not v.strip() else float(v) for v in (low, up))
    assert (assertion.lower, assertion.upper) == expected
    assert all(not isinstance(v, str) for v in (assertion.lower, assertion.upper))
    assert assertion.result == verdict
    pump(timeout=0.1)
    assert boxes == []


def test_a_limit_that_is_no_number_is_refused_when_the_window_is_built(station, boxes):
    limits_workbook(station.path / "limits.xlsx",
                    [("Other", 1.0, 0, 2, "V", "Other", "float"),
                     ("Supply", 12.8, "12,6", 13.1, "V", "Supply", "float")])
    frame, cell = measuring_cell(station, 16.0)
    assert cell._assertion_configs is None
    assert pump(lambda: boxes, 2), "no load-failure box"
    text, = boxes
    assert text.startswith("加载测试项目参数设置文件失败：\n")
    assert "limits.xlsx" in text and "row 3" in text and "column C (Lower Limit)" in text
    assert text.endswith("请检查文件“limits.xlsx”。")
    # Without its workbook the cell still judges against the script's limits.
    assertion = run_once(frame, cell)
    assert (assertion.lower, assertion.upper) == (10, 15)
    assert assertion.result == "NG"


CALC = os.path.join(os.path.dirname(FIXTURES), "calc")


def from_calc(station, fixture, name="ats_config.xlsx"):
    """A workbook as Calc saved it (tests/fixtures/calc), under `name`."""
    target = station.path / name
    shutil.copyfile(os.path.join(CALC, fixture), target)
    return str(target)


def test_text_items_limit_retyped_as_a_number_is_refused_at_load(station, boxes):
    from_calc(station, "limits_str_number.xlsx", "limits.xlsx")
    frame, cell = measuring_cell(station, 12.0)
    assert cell._assertion_configs is None
    assert pump(lambda: boxes, 2), "no load-failure box"
    text, = boxes
    assert "limits.xlsx" in text and "'Sheet'" in text
    assert "row 3, column C (Lower Limit): 2.5 is not text" in text
    assert "a text item (Type str) is entered as text" in text
    with pytest.raises(ParameterError, match="row 3, column C"):
        cell.set_assertion_config_file("limits.xlsx")


@pytest.mark.parametrize("fixture, sheet, wanted", [
    ("config_Cell2.xlsx", "Cell2", "cell2"),
    ("config_cell2_blank.xlsx", "cell2 ", "cell2"),
    ("config_Cell1.xlsx", "Cell1", "cell1"),
])
def test_cell_sheet_with_a_near_miss_name_stops_the_window(station, fixture, sheet, wanted):
    # Taking sheet cell1 instead would test cell 2's units with cell 1's script.
    from_calc(station, fixture)
    with pytest.raises(ParameterError) as info:
        oxu_ats.ATSFrame()
    text = str(info.value)
    assert "'ats_config.xlsx'" in text
    assert "no sheet '%s' but a sheet %r: rename it '%s'" % (wanted, sheet, wanted) in text


def test_sheet_names_as_calc_saves_them_open_as_before(station):
    from_calc(station, "config.xlsx")
    frame = oxu_ats.ATSFrame()
    one, two = frame._cells
    assert (one.cell_config.name, two.cell_config.name) == ("cell1", "cell2")
    assert two.cell_config.get("stop_if_ng") is False


@pytest.mark.parametrize("cell_count, sheets, uses", [
    (2, ["cell1", "Cell3"], ["cell1", "cell1"]),     # Cell3 is no cell of this window
    (2, ["cell1", "cell2", "Cell2"], ["cell1", "cell2"]),
])
def test_other_sheet_names_change_nothing(station, cell_count, sheets, uses):
    path = station.workbook(main=[("cell_count", cell_count)], cells={})
    for name in sheets:
        write_sheet(path, name, [("script", name + ".py"), ("show_debug_shell", False)], append=True)
    frame = oxu_ats.ATSFrame()
    assert [c.cell_config.name for c in frame._cells] == uses
    if uses[1] == "cell1":
        assert frame._cells[1].cell_config is frame._cells[0].cell_config


def test_missing_cell1_names_the_workbook_and_the_sheet(station):
    path = station.workbook(cells={})
    write_sheet(path, "cell2", [("script", "two.py")], append=True)
    with pytest.raises(TypeError) as info:
        oxu_ats.ATSFrame()
    assert str(info.value).endswith('not a "BookParameters".')
    note, = info.value.__notes__
    assert note.startswith("Workbook 'ats_config.xlsx' has no sheet 'cell1'")


@pytest.mark.parametrize("sheets, number, place", [
    ({"cell1": [("show_debug_shell", False)]}, 1, "sheet 'cell1' (the sheet of cell 1)"),
    ({"cell1": [("script", "one.py")], "cell2": [("stop_if_ng", False)]}, 2,
     "sheet 'cell2' (the sheet of cell 2)"),
    ({"cell1": [("script", "one.py")], "cell2": [{"name": "script", "value": None, "type": "str"}]},
     2, "sheet 'cell2' (the sheet of cell 2)"),
])
def test_cell_sheet_without_script_names_sheet_and_key(station, sheets, number, place):
    path = station.workbook(main=[("cell_count", number)], cells={})
    for name, rows in sheets.items():
        write_sheet(path, name, rows, append=True)
    with pytest.raises(TypeError) as info:
        oxu_ats.ATSFrame()
    text = str(info.value)
    assert text.startswith("Workbook 'ats_config.xlsx', " + place)
    assert "no value for the key 'script'" in text


@pytest.mark.parametrize("fixture", ["config.ods", "config.xls"])
def test_workbook_of_another_format_names_the_file(station, boxes, fixture):
    from_calc(station, fixture)
    with pytest.raises(ParameterError) as info:
        oxu_ats.ATSFrame()
    assert "'ats_config.xlsx' cannot be read as an .xlsx workbook" in str(info.value)

    # The same file as a cell's limits workbook.
    station.workbook(cells={1: [("script", MEASURE), ("show_debug_shell", False),
                                ("assertion_config_file", "limits.xlsx")]})
    from_calc(station, fixture, "limits.xlsx")
    cell = oxu_ats.ATSFrame()._cells[0]
    assert cell._assertion_configs is None
    assert pump(lambda: boxes, 2), "no load-failure box"
    assert "'limits.xlsx' cannot be read as an .xlsx workbook" in boxes[0]
    with pytest.raises(ParameterError, match="'limits.xlsx' cannot be read as an .xlsx workbook"):
        cell.set_assertion_config_file("limits.xlsx")


def test_limit_cell_holding_an_error_is_refused_at_load(station, boxes):
    limits_workbook(station.path / "limits.xlsx",
                    [("Supply", 12.8, "#N/A", 13.1, "V", "Supply", "float"),
                     ("Firmware", "2.4.1", "#N/A", "#N/A", None, "Firmware", "str")])
    frame, cell = measuring_cell(station, 12.0)
    assert cell._assertion_configs is None
    assert pump(lambda: boxes, 2), "no load-failure box"
    assert "row 2, column C (Lower Limit): the cell holds the spreadsheet error #N/A" in boxes[0]


def test_blanks_after_script_and_runner_class_are_dropped(station):
    shutil.copyfile(MEASURE, station.path / "fw_check.py")
    frame = station.frame(cells={1: [("script", "fw_check.py "), ("runner_class_name", " CellRunner "),
                                     ("show_debug_shell", False)]})
    cell = frame._cells[0]
    assert (os.path.basename(cell.script), cell.runner_class_name) == ("fw_check.py", "CellRunner")
    assertion = run_once(frame, cell)
    assert cell._exception_object is None, cell.ui_test_output.GetValue()
    assert assertion.result == "OK"


@pytest.mark.parametrize("value, type_name, error, text", [
    # The Type cell cleared in Calc: the list stays one text.
    ("[('Name', 260), ('Value', 80)]", "", ValueError,
     "not enough values to unpack (expected at least 2, got 1)"),
    ([("Name",), ("Value", 80)], "list", ValueError,
     "not enough values to unpack (expected at least 2, got 1)"),
    (260, "int", TypeError, "'int' object is not iterable"),
    ([("Name", "wide")], "list", TypeError, None),
])
def test_column_info_that_cannot_be_used_names_the_place(station, value, type_name, error, text):
    station.workbook(main=[("cell_count", 2)], cells={
        1: [("script", "one.py"), ("show_debug_shell", False)],
        2: [("script", "two.py"), ("show_debug_shell", False),
            {"name": "column_info", "value": value, "type": type_name}],
    })
    with pytest.raises(error) as info:
        oxu_ats.ATSFrame()
    if text is not None:
        assert str(info.value) == text
    note, = info.value.__notes__
    assert note.startswith("Workbook 'ats_config.xlsx', sheet 'cell2': the value of the key "
                           "'column_info' cannot be used")
    assert "a list of entries, each a title and a width in pixels" in note and "Type list" in note


@pytest.mark.parametrize("where, entry, place, reason", [
    ("main", {"name": "cell_count", "value": True, "type": "int"}, "column B",
     "True is a truth value, not a whole number"),
    ("main", {"name": "cell_count", "value": True, "type": ""}, "column B",
     "True is a truth value, not a whole number"),
    ("main", {"name": "show_toolbar", "value": 2, "type": "bool"}, "column B", "2 is not a truth value"),
    ("main", {"name": "ticker_interval", "value": 100, "type": "itn"}, "column G", "unknown type 'itn'"),
    ("cell", {"name": "stop_if_ng", "value": "no", "type": "boolean"}, "column G", "unknown type 'boolean'"),
    # A key whose formula lost its sheet: the setting would silently fall back.
    ("cell", {"name": "#REF!", "desc": "stop on NG", "value": False, "type": "bool"}, "column F",
     "the cell holds the spreadsheet error #REF!"),
])
def test_configuration_row_not_as_documented_stops_the_window(station, where, entry, place, reason):
    main, cells = [("cell_count", 1)], {1: [("script", "one.py"), ("show_debug_shell", False)]}
    if where == "main":
        main = [entry]
    else:
        cells[1].append(entry)
    station.workbook(main=main, cells=cells)
    with pytest.raises(ParameterError) as info:
        oxu_ats.ATSFrame()
    text = str(info.value)
    assert "ats_config.xlsx" in text and ("'main'" if where == "main" else "'cell1'") in text
    assert place in text and reason in text


@pytest.mark.parametrize("written, stops", [("no", False), ("OFF", False), ("yes", True)])
def test_stop_if_ng_with_its_type_cell_cleared_is_read_as_a_truth_value(station, boxes, written, stops):
    # "no" kept as text would be true: every NG item would end the run.
    frame = station.frame(cells={1: [("script", MEASURE), ("show_debug_shell", False), ("measured", 16.0),
                                     {"name": "stop_if_ng", "value": written, "type": ""}]})
    cell = frame._cells[0]
    assert cell.cell_config.get("stop_if_ng", True) is stops
    assertion = run_once(frame, cell)
    assert assertion.result == "NG"
    assert (cell._result_description == "Supply") is stops


@pytest.mark.parametrize("value, type_name", [
    ("typ. 12.8", "float"), (7.5, "int"), ("12,5", "float"), (True, "float"),
    (12.8, None), (12.8, "flaot"),
])
def test_informative_cells_edited_and_the_workbook_taken(station, boxes, value, type_name):
    # The Default Value and Type columns inform; the limits still judge.
    limits_workbook(station.path / "limits.xlsx", [("Supply", value, 12.6, 13.1, "V", "Supply", type_name)])
    frame, cell = measuring_cell(station, 13.5)
    assertion = run_once(frame, cell)
    assert (assertion.lower, assertion.upper, assertion.result) == (12.6, 13.1, "NG")
    pump(timeout=0.1)
    assert boxes == []
