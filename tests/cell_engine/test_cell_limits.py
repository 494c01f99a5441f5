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
