"""The cell's limits workbook: loading at construction with its failure box,
load_assertion_configs, set_assertion_config_file."""
import pytest

import oxu_ats
from oxu_ats import Cell

from oxu_testparameters import Parameter, SheetParameters

from cell_engine_helpers import SCRIPT, pump, station, write_limits  # noqa: F401


@pytest.fixture
def boxes(monkeypatch):
    shown = []
    monkeypatch.setattr(oxu_ats.MB, "Error", lambda *a, **k: shown.append((a, k)))
    return shown


def test_limits_loaded_with_blanks_stripped(station, tmp_path, boxes):
    write_limits(tmp_path / "limits.xlsx", [("V1", 1, 2), ("V2", None, 5.5)],
                 extra_sheets=[("more", [("V3", 0, 1)])])
    cell = station(cells=({"assertion_config_file": "  limits.xlsx \t"},))._cells[0]
    configs = cell._assertion_configs
    assert list(configs) == ["V1", "V2"]
    assert (configs["V1"].low, configs["V1"].up, configs["V2"].low, configs["V2"].up) == (1, 2, None, 5.5)
    pump(timeout=0.2)
    assert boxes == []


def sheet_of(**settings):
    settings.setdefault("script", SCRIPT)
    settings.setdefault("show_debug_shell", False)
    return SheetParameters("cell1", [Parameter(k, k, v) for k, v in settings.items()])


@pytest.mark.parametrize("value, name", [(" missing.xlsx ", "missing.xlsx"), ("   ", "")])
def test_failing_limits_workbook_posts_the_box(station, boxes, value, name):
    frame = station()
    cell = Cell(frame.ui_cell_panel, frame, 1, sheet_of(assertion_config_file=value))
    assert cell._assertion_configs is None
    assert boxes == []  # posted, not shown from the constructor
    assert pump(lambda: boxes, 2)
    (args, kwargs), = boxes
    assert kwargs == {}
    text, = args
    assert text.startswith("加载测试项目参数设置文件失败：\n")
    assert text.endswith("\n请检查文件“%s”。" % name)
    error = text[len("加载测试项目参数设置文件失败：\n"):-len("\n请检查文件“%s”。" % name)]
    assert error  # the load error's text
    # Cells may share one workbook: the text names the cell that uses it.
    assert error.startswith("Cell 1 (Sheet 'cell1', key 'assertion_config_file'): "), error


def test_failing_limits_workbook_names_its_cell_in_the_box_and_on_standard_error(station, boxes, capfd):
    frame = station(cells=({}, {"assertion_config_file": "missing.xlsx"}))
    assert pump(lambda: boxes, 2)
    (args, _), = boxes
    assert "\nCell 2 (" in args[0] and "key 'assertion_config_file'): " in args[0]
    assert args[0] + "\n" in capfd.readouterr().err
    assert [c._assertion_configs for c in frame._cells] == [None, None]


def test_a_non_text_setting_means_no_limits(station, boxes):
    frame = station(cells=({}, {"assertion_config_file": 5}))
    assert [c._assertion_configs for c in frame._cells] == [None, None]
    pump(timeout=0.2)
    assert boxes == []


def test_load_assertion_configs_reads_the_first_sheet_only(tmp_path):
    path = write_limits(tmp_path / "l.xlsx", [("A", 0, 1), ("B", 2, 3)],
                        extra_sheets=[("second", [("C", 4, 5)])])
    configs = Cell.load_assertion_configs(path)
    assert sorted(configs) == ["A", "B"] and configs["B"].up == 3
    with pytest.raises(TypeError):
        Cell.load_assertion_configs(5)


def test_set_assertion_config_file(station, tmp_path, boxes):
    write_limits(tmp_path / "a.xlsx", [("A", 0, 1)])
    write_limits(tmp_path / "b.xlsx", [("B", 0, 1)])
    cell = station(cells=({"assertion_config_file": "a.xlsx"},))._cells[0]
    assert list(cell._assertion_configs) == ["A"]
    cell.set_assertion_config_file("b.xlsx")
    assert list(cell._assertion_configs) == ["B"]
    with pytest.raises(Exception):
        cell.set_assertion_config_file("nothing_here.xlsx")
    assert list(cell._assertion_configs) == ["B"]
    with pytest.raises(Exception):
        cell.set_assertion_config_file(" b.xlsx")  # taken as it stands
    cell.set_assertion_config_file("")
    assert cell._assertion_configs is None
    cell.set_assertion_config_file("a.xlsx")
    cell.set_assertion_config_file(None)
    assert cell._assertion_configs is None
    pump(timeout=0.1)
    assert boxes == []


def test_the_class_cell_is_used_not_the_derived_one(station, tmp_path, boxes):
    """A class derived from Cell that redefines the loader or the columns does
    not change what the cell itself uses."""
    write_limits(tmp_path / "a.xlsx", [("A", 0, 1)])
    frame = station(cells=({"assertion_config_file": "a.xlsx"},))

    class Derived(Cell):
        DefaultColumnInfo = [("Only", 10)]

        @staticmethod
        def load_assertion_configs(filename):
            raise AssertionError("not to be called")

    cell = Derived(frame.ui_cell_panel, frame, 1, frame._cells[0].cell_config)
    assert list(cell._assertion_configs) == ["A"]
    assert cell.ui_assertions.GetNumberCols() == len(oxu_ats._DefaultColumnInfo)
    cell.set_assertion_config_file("a.xlsx")


def hand_edited(path, rows):
    """A limits workbook as a test engineer leaves it: (name, default value,
    lower, upper, type) rows."""
    import openpyxl
    from oxu_testparameters import HEADERS
    wb = openpyxl.Workbook()
    wb.active.append(list(HEADERS))
    for name, value, low, up, type_name in rows:
        wb.active.append([name, value, low, up, "", name, type_name])
    wb.save(path)
    return str(path)


# The Default Value and Type columns inform: edited, they never refuse a
# workbook on their own, and the limits are read as they stand.
INFORMATIVE = [
    (("Count", "typ. 7", 5, 9, "int"), (5, 9)),
    (("Count again", 7.5, 5, 9, "int"), (5, 9)),
    (("Vin", "12,5", 11.5, 13, "float"), (11.5, 13)),
    (("Vin again", True, 11.5, 13, "float"), (11.5, 13)),
    (("Firmware", "2.4.1", "2.4.1", "2.4.1", None), ("2.4.1", "2.4.1")),     # a str row's Type emptied
    (("Relay", True, True, True, None), (True, True)),                      # a bool row's Type emptied
    (("Mode", 3, 1, 5, "itn"), (1, 5)),                                      # a Type word misspelt
    (("Supply", 12.0, "11.5", 12.5, None), (11.5, 12.5)),                   # number-like text: a number
]


def test_informative_cells_edited_never_refuse_the_workbook(tmp_path):
    path = hand_edited(tmp_path / "limits.xlsx", [row for row, _ in INFORMATIVE])
    configs = Cell.load_assertion_configs(path)
    got = {name: (p.low, p.up) for name, p in configs.items()}
    assert got == {row[0]: limits for row, limits in INFORMATIVE}
    assert [type(configs[row[0]].low) for row, _ in INFORMATIVE] == [type(l[0]) for _, l in INFORMATIVE]


@pytest.mark.parametrize("row, place, says", [
    (("Supply", 12.0, "12,6", 13, "float"), "column C (Lower Limit)", "says 'float'"),
    (("Firmware", "2.5", 2.5, "2.5", "str"), "column C (Lower Limit)", "says 'str'"),
    (("Relay", True, True, "on", "int"), "column C (Lower Limit)", "says 'int'"),
])
def test_a_refusal_the_type_cell_causes_names_that_cell(tmp_path, row, place, says):
    path = hand_edited(tmp_path / "limits.xlsx", [("Other", 1, 0, 2, "int"), row])
    with pytest.raises(Exception) as info:
        Cell.load_assertion_configs(path)
    text = str(info.value)
    assert "row 3, %s" % place in text and "the Type cell, column G, %s" % says in text


# Rows of names that differ only by blanks at their ends, in the order a
# sort in a spreadsheet left them; the names items look up, and the row each gets.
ENDS = [("Vout ", 5.5), (" Vout", 6.5), ("Vout", 4.5), ("Iout  ", 1.5)]


@pytest.mark.parametrize("order", ["as written", "sorted"])
@pytest.mark.parametrize("item, low", [
    ("Vout", 4.5), ("Vout ", 5.5), (" Vout", 6.5),
    ("  Vout", 4.5),          # no row of its exact name: the name without blanks
    ("Iout", 1.5), ("Iout ", 1.5),
])
def test_names_that_differ_by_blanks_at_their_ends_are_rows_apart(station, tmp_path, order, item, low):
    rows = sorted(ENDS) if order == "sorted" else ENDS
    path = hand_edited(tmp_path / "limits.xlsx", [(n, 5.0, l, 9, "float") for n, l in rows])
    cell = station()._cells[0]
    cell.set_assertion_config_file(path)
    assert cell.try_limits(item, 5.0, 0, 100).lower == low
