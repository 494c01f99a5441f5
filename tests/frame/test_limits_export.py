"""The limits export command: choosing the cell, the proposed file, the save
dialog, the workbook's rows, the boxes of each outcome, and a workbook that
goes back to a cell as its limits."""
import datetime
import os
import sys
from decimal import Decimal
from fractions import Fraction

import numpy
import openpyxl
import pytest
import wx

import oxu_ats
from oxu_ats import Assertion
from oxu_testparameters import write_sheet
from calc_save import calc_save
from frame_kit import end_runs
from modals import Modals, cancel, close, enter_number, save_as
from wxpump import pump

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "frame")
HEADER = ["Test Item Name", "Default Value", "Lower Limit", "Upper Limit", "Unit",
          "Variable Name", "Type"]
ASK_FILE = "请输入设置参数保存的文件名"
SAVED = ("Notice", "保存测试项参数设置成功。")
FAILED = "保存测试项参数设置到文件时发生异常："
NO_UNIT = ("Error", "要导出测试项设置参数，必须要先执行一次测试，最好是执行了完整的、全部的测试内容。")
NO_CELL = ("Error", "要导出测试项设置参数，必须要有一个测试工位（Cell），并且执行了测试（最好执行了完整的全部测试内容）。")


@pytest.fixture
def modals(monkeypatch):
    return Modals(monkeypatch)


@pytest.fixture
def stations(station):
    """Windows whose cells run fr_items.py; `cells` maps a number to extra
    rows of its sheet. Every run is released and joined before teardown."""
    frames = []

    def build(count=1, cells=None):
        rows = {n: [("script", os.path.join(FIXTURES, "fr_items.py")), ("show_debug_shell", False)]
                + list((cells or {}).get(n, ())) for n in range(1, count + 1)}
        frame = station.frame(main=[("cell_count", count), ("column_count", min(count, 2))],
                              cells=rows)
        frames.append(frame)
        return frame

    yield build
    for frame in frames:
        end_runs(frame, release=[("hold%d" % cell.cell_number, False) for cell in frame._cells])


def run(frame, number, *items):
    """One run of cell `number` recording `items` ((method, args) pairs)."""
    cell = frame._cells[number - 1]
    before = cell.uut
    frame.set_shared_obj("items%d" % number, list(items))
    frame.start_cell(number, "SN%d" % number)
    assert pump(lambda: cell.uut is not before and cell.is_ready() and cell._test_thread is None,
                timeout=10), cell.ui_test_output.GetValue()
    return cell


def rows_of(path):
    wb = openpyxl.load_workbook(path)
    assert len(wb.sheetnames) == 1
    return [list(r) for r in wb.worksheets[0].iter_rows(values_only=True)]


def file_dialog(frame, directory, filename):
    return ("file", (frame,), {"message": ASK_FILE, "defaultDir": directory, "defaultFile": filename,
                               "wildcard": "Excel File(*.xlsx)|*.xlsx",
                               "style": wx.FD_SAVE | wx.FD_OVERWRITE_PROMPT})


def test_one_cell_is_exported_without_asking_for_a_number(stations, modals, tmp_path):
    frame = stations(1)
    run(frame, 1, ("assert_limits", ("Vout", 5.0, 4.5, 5.5, "V")))
    target = tmp_path / "out.xlsx"
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    assert seen == [file_dialog(frame, ".", "limits.xlsx"), SAVED]
    assert rows_of(target) == [HEADER, ["Vout", 5.0, 4.5, 5.5, "V", "Vout", "float"]]


def test_three_cells_ask_for_the_number_within_their_count(stations, modals, tmp_path):
    frame = stations(3)
    for n in (1, 2, 3):
        run(frame, n, ("append_ok", ("item of cell %d" % n, n)))
    target = tmp_path / "cell2.xlsx"
    seen = modals.run(lambda: frame.on_export_assertion_config(None),
                      enter_number(2), save_as(target), close)
    assert seen == [("number", 1, 3, "请输入测试工位号（Cell Number）:"),
                    file_dialog(frame, ".", "limits.xlsx"), SAVED]
    assert [r[0] for r in rows_of(target)] == ["Test Item Name", "item of cell 2"]


def test_cancelled_number_dialog_does_nothing(stations, modals, tmp_path):
    frame = stations(3)
    run(frame, 1, ("append_ok", ("x", 1)))
    seen = modals.run(lambda: frame.on_export_assertion_config(None), cancel)
    assert seen == [("number", 1, 3, "请输入测试工位号（Cell Number）:")]
    assert modals.file_dialogs == []
    assert sorted(os.listdir(tmp_path)) == ["ats_config.xlsx"]


def test_cell_that_never_started_gives_the_error_box_only(stations, modals):
    frame = stations(1)
    assert modals.run(lambda: frame.on_export_assertion_config(None), close) == [NO_UNIT]
    assert modals.file_dialogs == []


def test_window_without_cells_gives_its_error_box(stations, modals):
    frame = stations(1)
    frame._cells = []
    assert modals.run(lambda: frame.on_export_assertion_config(None), close) == [NO_CELL]


@pytest.mark.parametrize("setting, directory, filename", [
    (None, ".", "limits.xlsx"),
    ("cfg/limits_a.xlsx", "cfg", "limits_a.xlsx"),
    ("limits_b.xlsx", ".", "limits_b.xlsx"),
])
def test_proposed_file_comes_from_the_cells_limits_setting(stations, modals, tmp_path,
                                                           setting, directory, filename):
    extra = {1: [("assertion_config_file", setting)]} if setting else None
    if setting:
        # The cell reads its limits workbook when it is built.
        os.makedirs(tmp_path / directory, exist_ok=True)
        write_sheet(str(tmp_path / setting), "limits", [])
    frame = stations(1, extra)
    run(frame, 1, ("append_ok", ("x", 1)))
    files = sorted(os.listdir(tmp_path / directory))
    seen = modals.run(lambda: frame.on_export_assertion_config(None), cancel)
    assert seen == [file_dialog(frame, directory, filename)]
    # A cancelled save dialog writes nothing and shows no box.
    assert sorted(os.listdir(tmp_path / directory)) == files


@pytest.mark.parametrize("items, rows", [
    pytest.param([("append", (Assertion("Rail 3V3", 3.2, 3.0, 3.5, "V"),)),
                  ("append", (Assertion("Label present", unit="pcs", result=True),))],
                 [["Rail 3V3", 3.2, 3.0, 3.5, "V", "Rail 3V3", "float"],
                  ["Label present", None, None, None, "pcs", "Label present", "str"]],
                 id="value-and-limits-then-nothing"),
    pytest.param([], [], id="no-assertions-header-only"),
    pytest.param([("assert_limits", ("Retry", 2, 0, 3, "times")),
                  ("assert_limits", ("Retry", 3, 0, 3, "times"))],
                 [["Retry", 2, 0, 3, "times", "Retry", "int"],
                  ["Retry", 3, 0, 3, "times", "Retry", "int"]],
                 id="one-name-twice"),
    pytest.param([("assert_true", ("Fan spins", True)),
                  ("assert_equal", ("Firmware", "2.4.1", "2.4.1")),
                  ("assert_limits", ("Leakage", -0.5, None, 0, "uA"))],
                 [["Fan spins", True, None, None, None, "Fan spins", "bool"],
                  ["Firmware", "2.4.1", "2.4.1", "2.4.1", None, "Firmware", "str"],
                  ["Leakage", -0.5, None, 0, "uA", "Leakage", "float"]],
                 id="flags-text-and-one-sided-limits"),
])
def test_rows_hold_each_record_unchanged(stations, modals, tmp_path, items, rows):
    frame = stations(1)
    run(frame, 1, *items)
    target = tmp_path / "limits.xlsx"
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    assert seen[-1] == SAVED
    assert rows_of(target) == [HEADER] + rows
    # Nothing is written as the empty text: an absent value is no cell value at all.
    ws = openpyxl.load_workbook(target).worksheets[0]
    assert all(c.value != "" for row in ws.iter_rows() for c in row)


@pytest.mark.parametrize("where", ["missing_dir/limits.xlsx", "a_directory"])
def test_failed_save_shows_the_error_and_no_notice(stations, modals, tmp_path, where):
    os.makedirs(tmp_path / "a_directory")
    frame = stations(1)
    run(frame, 1, ("append_ok", ("x", 1)))
    target = tmp_path / where
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    assert len(seen) == 2
    title, message = seen[1]
    assert title == "Error" and message.startswith(FAILED)
    assert str(target) in message[len(FAILED):]
    assert not os.path.isfile(target)


class Unshowable:
    """A value whose text cannot be taken, with an error that says nothing."""
    def __str__(self):
        raise RuntimeError()


@pytest.mark.parametrize("value, reason", [
    ("x" * 40000, "test item 'odd': the text of column B holds 40000 characters, more than a cell "
                  "holds (32767)"),
    (Unshowable(), "test item 'odd': RuntimeError"),
], ids=["a text longer than a cell holds", "a value without a text"])
def test_value_the_workbook_cannot_hold_shows_the_error_and_writes_nothing(
        stations, modals, tmp_path, value, reason):
    frame = stations(1)
    run(frame, 1, ("append_ok", ("fine", 1)), ("append_ok", ("odd", value)))
    target = tmp_path / "limits.xlsx"
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    # The item is named, and the box never ends without a reason.
    assert seen[1:] == [("Error", FAILED + reason)]
    assert not os.path.exists(target)


def test_saving_over_an_existing_workbook_replaces_it(stations, modals, tmp_path):
    frame = stations(1)
    target = tmp_path / "limits.xlsx"
    openpyxl.Workbook().save(target)
    run(frame, 1, ("assert_limits", ("I", 0.2, 0.1, 0.3, "A")))
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    assert seen[1] == SAVED
    assert rows_of(target)[1] == ["I", 0.2, 0.1, 0.3, "A", "I", "float"]


def test_exported_workbook_gives_a_cell_its_limits(stations, modals, tmp_path):
    frame = stations(1)
    run(frame, 1, ("assert_limits", ("Supply", 12.1, 11.4, 12.6, "V")),
        ("assert_limits", ("Ripple", 35, None, 50, "mV")),
        ("assert_limits", ("Boot time", 1.7, None, None, "s")))
    target = tmp_path / "exported.xlsx"
    modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)

    cell = frame._cells[0]
    cell.set_assertion_config_file(str(target))
    # The script now passes other limits; the workbook's replace them by name.
    run(frame, 1, ("assert_limits", ("Supply", 12.0, 0, 100, "V")),
        ("assert_limits", ("Ripple", 60, 0, 100, "mV", False)),
        ("assert_limits", ("Boot time", 1.5, 0, 1, "s")),
        ("assert_limits", ("Not exported", 5, 0, 10, "")))
    got = {a.name: (a.lower, a.upper, a.result) for a in cell.uut.assertions}
    assert got == {"Supply": (11.4, 12.6, "OK"), "Ripple": (None, 50, "NG"),
                   "Boot time": (None, None, "OK"), "Not exported": (0, 10, "OK")}


def test_export_of_a_running_unit_takes_what_it_recorded_so_far(stations, modals, tmp_path):
    frame = stations(1)
    frame.set_shared_obj("hold1", True)
    frame.set_shared_obj("items1", [("append_ok", ("step %d" % i, i)) for i in range(3)])
    cell = frame._cells[0]
    frame.start_cell(1, "SN")
    assert pump(lambda: cell.uut is not None and len(cell.uut.assertions) == 3, timeout=10)
    target = tmp_path / "running.xlsx"
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(target), close)
    assert cell.is_running() and seen[1] == SAVED
    assert [r[0] for r in rows_of(target)[1:]] == ["step 0", "step 1", "step 2"]


# One item of each type the export writes, and texts the workbook library
# would otherwise store as a formula or an error code.
EVERY_TYPE = [
    ("assert_limits", ("Supply", 12.1, 11.4, 12.6, "V")),
    ("assert_limits", ("Retries", 2, 0, 3, "times")),
    ("assert_limits", ("Leakage", -0.5, None, 0, "uA")),
    ("assert_equal", ("Relay closed", True, True)),
    ("assert_equal", ("Relay open", False, False)),
    ("assert_true", ("Fan spins", True)),
    ("assert_equal", ("Firmware version", "2.4.1", "2.4.1")),
    ("append", (Assertion("Label present", unit="pcs", result=True),)),
    ("assert_limits", ("=Vout", 5.02, 4.9, 5.1, "=V")),
    ("assert_equal", ("Mode", "=A1", "=A1")),
    ("assert_equal", ("Status", "#N/A", "#N/A")),
]


def export(frame, modals, target, number=None):
    answers = ([enter_number(number)] if number else []) + [save_as(target), close]
    seen = modals.run(lambda: frame.on_export_assertion_config(None), *answers)
    assert seen[-1] == SAVED, seen
    return str(target)


def recorded(cell):
    return [(a.name, a.lower, a.upper) for a in cell.uut.assertions]


def typed(limits):
    return [(name, type(low), type(up)) for name, low, up in limits]


def test_exported_workbook_of_every_type_reads_back_with_its_limits(stations, modals, tmp_path):
    frame = stations(1)
    cell = run(frame, 1, *EVERY_TYPE)
    first = recorded(cell)
    assert len(first) == len(EVERY_TYPE)
    path = export(frame, modals, tmp_path / "every_type.xlsx")
    # Text stays text: no formula, no error code.
    sheet = openpyxl.load_workbook(path).worksheets[0]
    assert {c.data_type for row in sheet.iter_rows() for c in row if c.value is not None} <= {"s", "n", "b"}

    configs = oxu_ats.Cell.load_assertion_configs(path)
    assert [(n, configs[n].low, configs[n].up) for n, _, _ in first] == first
    cell.set_assertion_config_file(path)
    # The script passes other limits: every item takes its recorded ones, and
    # the run judges them as before.
    items = [(m, (args[0], args[1], "other", "other") if m == "assert_equal" and isinstance(args[1], str)
              else args) for m, args in EVERY_TYPE]
    run(frame, 1, *items)
    again = recorded(cell)
    assert again == first and typed(again) == typed(first)
    assert [a.result for a in cell.uut.assertions] == ["OK"] * len(EVERY_TYPE)


def test_workbook_exported_then_saved_again_by_calc_gives_the_recorded_limits(stations, tmp_path):
    # tests/fixtures/calc/limits_exported.xlsx: such an export, re-saved in Calc.
    path = os.path.join(os.path.dirname(FIXTURES), "calc", "limits_exported.xlsx")
    configs = oxu_ats.Cell.load_assertion_configs(path)
    got = {name: (p.low, p.up) for name, p in configs.items()}
    assert got == {"Supply": (11.4, 12.6), "Retries": (0, 3), "Relay closed": (True, True),
                   "Firmware version": ("2.4.1", "2.4.1"), "Label present": (None, None),
                   "=Vout": (4.9, 5.1)}
    assert type(got["Relay closed"][0]) is bool


def test_demo_station_exports_read_back(station, modals, monkeypatch):
    sys.path.insert(0, os.path.join(ROOT, "launcher"))
    try:
        import build_demo
    finally:
        sys.path.pop(0)
    build_demo.build(str(station.path))
    frame = oxu_ats.ATSFrame()
    try:
        cells = frame._cells
        for cell in cells:
            frame.start_cell(cell.cell_number, "DEMO-%d" % cell.cell_number)
        assert pump(lambda: all(c.uut is not None and c.is_ready() and c._test_thread is None
                                for c in cells), timeout=20)
        for cell in cells:
            assert cell._exception_object is None, cell.ui_test_output.GetValue()
            first = recorded(cell)
            path = export(frame, modals, station.path / ("cell%d.xlsx" % cell.cell_number),
                          cell.cell_number)
            configs = oxu_ats.Cell.load_assertion_configs(path)
            assert [(n, configs[n].low, configs[n].up) for n, _, _ in first] == first
    finally:
        end_runs(frame)


# Numbers the workbook library would round when it saves them (16 digits; a
# spreadsheet number is a double), and ones it keeps as they are.
EXACT = [
    ("assert_percent_limits", ("Rail 3V3", 3.32, 3.3, 1, "V")),   # upper limit 3.3329999999999997
    ("assert_equal", ("Offset", 0.1 + 0.2, 0.1 + 0.2)),
    ("assert_equal", ("Chip ID", 0x1234567890ABCDEF, 0x1234567890ABCDEF)),
    ("assert_equal", ("Serial word", -(2 ** 53 + 1), -(2 ** 53 + 1))),
    ("assert_limits", ("Supply", 12.1, 11.4, 12.6, "V")),
    ("assert_limits", ("Counter", 2 ** 53, 0, 2 ** 53, "")),
    ("assert_limits", ("Open", 7.5, float("-inf"), float("inf"), "")),
]


def test_exported_numbers_read_back_exactly_and_judge_as_before(stations, modals, tmp_path):
    frame = stations(1)
    cell = run(frame, 1, *EXACT)
    first = recorded(cell)
    assert first[0][2] == 3.3329999999999997 and first[1][1] == 0.30000000000000004
    path = export(frame, modals, tmp_path / "exact.xlsx")

    # What a library can hold stays a plain number; the rest is every digit as text.
    sheet = openpyxl.load_workbook(path).worksheets[0]
    kinds = {row[0].value: [c.data_type for c in row[1:4]] for row in sheet.iter_rows(min_row=2)}
    # Calc keeps 15 digits: 2**53 needs 16.
    assert kinds["Supply"] == ["n", "n", "n"] and kinds["Counter"] == ["s", "n", "s"]
    assert kinds["Rail 3V3"] == ["n", "n", "s"] and kinds["Chip ID"] == ["s", "s", "s"]
    assert sheet["D8"].value == "inf"

    configs = oxu_ats.Cell.load_assertion_configs(path)
    back = [(n, configs[n].low, configs[n].up) for n, _, _ in first]
    assert back == first and typed(back) == typed(first)
    assert [configs[n].value for n, _, _ in first[:3]] == [3.32, 0.30000000000000004, 0x1234567890ABCDEF]

    # Run again against the workbook, the script passing other limits: the
    # same verdicts, and a value on the rounded limit is still outside it.
    cell.set_assertion_config_file(path)
    run(frame, 1, *[(m, (args[0], args[1], 0) if m == "assert_equal" else args) for m, args in EXACT])
    assert recorded(cell) == first
    assert [a.result for a in cell.uut.assertions] == ["OK"] * len(EXACT)
    run(frame, 1, ("assert_limits", ("Rail 3V3", 3.333, 0, 10, "V", False)),
        ("assert_limits", ("Offset", 0.3, 0, 10, "", False)),
        ("assert_limits", ("Chip ID", 0x1234567890ABCDEF + 1, 0, 10, "", False)))
    assert [a.result for a in cell.uut.assertions] == ["NG"] * 3


# Limits as real runs record them. Written as numbers, a plain open-and-save
# in Calc (15 significant digits) would move every one but the last three.
THROUGH_CALC = [
    ("assert_percent_limits", ("Core 0V9", 0.9, 0.9, 1, "V")),                # lower 0.8910000000000001
    ("assert_limits", ("Precise", 0.7999999999999999, 0.7999999999999999, 1.0, "V")),
    ("assert_limits", ("Counter", 2 ** 53, 0, 2 ** 53, "")),
    ("assert_limits", ("Serial", 10 ** 15, 10 ** 15, 10 ** 15 + 1, "")),
    ("assert_limits", ("Whole real", 1e15, 1e15, 1e16, "")),                  # read back as int
    ("assert_limits", ("Calibration", 1.0, float("nan"), 2.0, "", False)),    # NG: it failed
    ("assert_limits", (" lead space", 5.0, 4.5, 5.5, "V")),
    ("assert_limits", ("Open", 7.5, float("-inf"), float("inf"), "")),
    ("assert_limits", ("Supply", 12.1, 11.4, 12.6, "V")),
    ("assert_limits", ("Rail", 3.3, 3.3, 3.3, "V")),
    ("assert_percent_limits", ("Rail -5V", -5.0, -5.0, 2, "V")),             # -5.1 to -4.9
]


def same(limits):
    """Limits as comparable values: NaN is no number equal to itself, and
    the library writes a whole 1.0 as 1."""
    def kept(v):
        number = isinstance(v, (int, float)) and not isinstance(v, bool)
        return ("nan" if v != v else v, "number" if number else type(v))
    return [(name, kept(low), kept(up)) for name, low, up in limits]


def test_exported_limits_survive_a_calc_save(stations, modals, tmp_path):
    frame = stations(1)
    cell = run(frame, 1, *THROUGH_CALC)
    first, verdicts = recorded(cell), [a.result for a in cell.uut.assertions]
    assert first[0][1] == 0.8910000000000001 and first[-1][1:] == (-5.1, -4.9)
    assert verdicts == ["OK"] * 5 + ["NG"] + ["OK"] * 5
    saved = calc_save(export(frame, modals, tmp_path / "limits.xlsx"), tmp_path / "saved.xlsx")

    sheet = openpyxl.load_workbook(saved).worksheets[0]
    kinds = {row[0].value: [c.data_type for c in row[2:4]] for row in sheet.iter_rows(min_row=2)}
    assert kinds["Supply"] == kinds["Rail"] == kinds[" lead space"] == ["n", "n"]
    assert kinds["Core 0V9"] == ["s", "n"] and kinds["Counter"] == ["n", "s"]
    assert [sheet["C7"].value, sheet["C9"].value, sheet["D9"].value] == ["nan", "-inf", "inf"]

    configs = oxu_ats.Cell.load_assertion_configs(saved)
    back = [(n, configs[n.strip()].low, configs[n.strip()].up) for n, _, _ in first]
    assert same(back) == same(first)
    assert typed(back[2:5]) == [("Counter", int, int), ("Serial", int, int), ("Whole real", float, float)]

    # Given back, the script passing other limits: every limit and verdict as
    # recorded; a value just outside a rounded limit stays outside it.
    cell.set_assertion_config_file(saved)
    run(frame, 1, *[(m, (args[0], args[1], -1, 1) + args[4:]) if m == "assert_limits" else (m, args)
                    for m, args in THROUGH_CALC])
    assert same(recorded(cell)) == same(first)
    assert [a.result for a in cell.uut.assertions] == verdicts
    run(frame, 1, ("assert_limits", ("Core 0V9", 0.891, 0, 10, "V", False)),
        ("assert_limits", ("Counter", 2 ** 53 - 1, 0, 10, "", False)),
        ("assert_limits", (" lead space", 4.4, 0, 10, "V", False)))
    assert [a.result for a in cell.uut.assertions] == ["NG", "OK", "NG"]


def test_value_column_keeps_numbers_and_shows_a_contradiction(stations, modals, tmp_path):
    frame = stations(1)
    run(frame, 1, ("assert_limits", ("Reading", 4000 * 3.3 / 4095, 0, 3.4, "V")),
        ("assert_limits", ("Core", 0.891, 0.8910000000000001, 0.95, "V", False)))
    sheet = openpyxl.load_workbook(export(frame, modals, tmp_path / "limits.xlsx")).worksheets[0]
    cells = [[(c.value, c.data_type) for c in row[1:4]] for row in sheet.iter_rows(min_row=2)]
    assert cells == [[(4000 * 3.3 / 4095, "n"), (0, "n"), (3.4, "n")],
                     [("0.891", "s"), ("0.8910000000000001", "s"), (0.95, "n")]]


@pytest.mark.parametrize("value, low, up, cells, limits", [
    (Fraction(1, 3), Fraction(0), Fraction(1, 2), [1 / 3, 0, 0.5], (0, 0.5)),
    (numpy.array(3.3), numpy.array(3.0), numpy.float32(3.5), [3.3, 3, 3.5], (3, 3.5)),
    # A fraction no real number is exactly stays a fraction.
    (Decimal("0.1"), Fraction(1, 20), Decimal("Infinity"), [0.1, "Fraction(1, 20)", "inf"],
     (Fraction(1, 20), float("inf"))),
    (numpy.True_, numpy.True_, numpy.True_, [True, True, True], (True, True)),
    (1 + 2j, None, None, ["(1+2j)", None, None], (None, None)),
])
def test_odd_number_types_are_exported_as_the_numbers_they_convert_to(stations, modals, tmp_path,
                                                                       value, low, up, cells, limits):
    frame = stations(1)
    run(frame, 1, ("assert_limits", ("Odd", value, low, up, "")), ("assert_limits", ("Plain", 1.5, 1, 2, "")))
    path = export(frame, modals, tmp_path / "limits.xlsx")
    row = rows_of(path)[1]
    assert row[1:4] == cells and [type(v) for v in row[1:4]] == [type(v) for v in cells]
    assert row[6] == ("Fraction literal" if isinstance(low, Fraction) and low.denominator == 20
                      else type(value).__name__)
    back = oxu_ats.Cell.load_assertion_configs(path)["Odd"]
    assert (back.low, back.up) == limits and type(back.low) is type(limits[0])


NG_GOES_ON = False   # stop_if_ng: the run records every item
STAMP = datetime.datetime(2026, 5, 4, 13, 30, 15, 123456)

# Values scripts record in ordinary use, each with its verdict. Exported,
# the workbook given back judges each of them as it was judged.
AS_RECORDED = [
    ("assert_equal", ("Error text", "E42", "", None, NG_GOES_ON)),          # an error log expected empty
    ("assert_equal", ("Error blank", "E42", "   ", None, NG_GOES_ON)),
    ("assert_equal", ("Log empty", "", "", None, NG_GOES_ON)),
    ("assert_equal", ("GPIO", 1, True)),
    ("assert_equal", ("GPIO numpy", numpy.int64(1), True)),
    ("assert_equal", ("Heater off", 0.0, False)),
    ("assert_equal", ("Flag unread", None, True)),                         # TBD, limits TRUE
    ("assert_limits", ("Unread", None, 0, 5)),                             # TBD, number limits
    ("assert_equal", ("Reply", b"OK", b"OK")),
    ("assert_equal", ("Reply other", b"NO", b"OK", None, NG_GOES_ON)),
    ("assert_equal", ("Stamp", STAMP, STAMP)),
    ("assert_limits", ("Day", datetime.date(2026, 5, 4), datetime.date(2026, 5, 1),
                       datetime.date(2026, 5, 31))),
    ("assert_equal", ("Pair", [1, 2], [1, 2])),
    ("assert_equal", ("Pair tuple", (1, 2), (1, 2))),
    ("append_ok", ("Trace", numpy.array([1.0, 2.0]))),
    ("assert_equal", ("Console", "READY\x1b[0m", "READY\x1b[0m")),
    ("assert_equal", ("End of text", "OK\x03", "OK\x03")),
    ("assert_equal", ("Reading", "1.25\x00", "1.25\x00")),
    ("assert_equal", ("Page", "\x0c", "\x0c")),
    ("assert_equal", ("Escape look", "R_x0041_", "R_x0041_")),
    ("assert_limits", ("Third", Fraction(1, 3), Fraction(1, 3), 1)),
    ("assert_limits", ("Tenth", Decimal("0.1"), Decimal("0.1"), Decimal("0.2"))),
    ("assert_limits", ("Vout", 5.0, 4.5, 5.5, "V")),
    ("assert_limits", ("Vout ", 5.0, 5.5, 6.0, "V", NG_GOES_ON)),
    # No cell form gives these limits back: the script's own apply.
    ("assert_limits", ("Gain", numpy.array([1.0]), numpy.array([0.5]), numpy.array([2.0]))),
]
LEFT_OUT = ["'Gain': its lower limit array([0.5]) has no cell form that reads back as it"]


def verdicts_of(cell):
    return [(a.name, a.result) for a in cell.uut.assertions]


def limits_as_recorded(cell):
    """The limits of the unit's items, comparable whatever their kind (the
    workbook library writes a whole 6.0 as 6)."""
    def kept(v):
        if isinstance(v, (int, float)) and not isinstance(v, bool):
            return float(v), "number"
        return repr(v), type(v)
    return [(a.name, kept(a.lower), kept(a.upper)) for a in cell.uut.assertions]


def other_limits(items):
    """The items with other limits passed by the script (never compared: the
    workbook's replace them); the left-out one keeps its own, as a script does."""
    changed = []
    for method, args in items:
        if method == "assert_equal":
            args = args[:2] + ("other",) + args[3:]
        elif method == "assert_limits" and args[0] != "Gain":
            args = args[:2] + ("other", "other") + args[4:]
        changed.append((method, args))
    return changed


@pytest.mark.parametrize("through_calc", [False, True], ids=["as exported", "saved again in Calc"])
def test_every_value_a_script_records_judges_as_recorded_when_given_back(stations, modals, tmp_path,
                                                                          through_calc):
    frame = stations(1)
    cell = run(frame, 1, *AS_RECORDED)
    first, limits = verdicts_of(cell), limits_as_recorded(cell)
    assert len(first) == len(AS_RECORDED)  # the TBD items leave the unit undone
    assert dict(first)["Error text"] == dict(first)["Vout "] == "NG" and dict(first)["Vout"] == "OK"
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(tmp_path / "limits.xlsx"),
                      close)
    assert seen[1:] == [("Notice", "\n".join([SAVED[1], "These test items are not in the workbook, so their "
                                              "scripts' own limits apply to them:"] + LEFT_OUT))]
    path = str(tmp_path / "limits.xlsx")
    if through_calc:
        path = calc_save(path, tmp_path / "saved.xlsx")
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = {row[5].value: row for row in sheet.iter_rows(min_row=2)}
    assert "Gain" not in rows and len(rows) == len(AS_RECORDED) - 1
    # A control character in the form the workbook format has for it.
    assert rows["Console"][1].value == "READY_x001B_[0m"
    assert (rows["Error text"][2].value, rows["Error text"][6].value) == ("''", "str literal")
    assert rows["GPIO numpy"][6].value == rows["Flag unread"][6].value == "bool"
    assert rows["Unread"][6].value == "int"

    # Given back: the window loads it without a refusal, and every item
    # judges as recorded against the limits recorded.
    given = stations(1, {1: [("assertion_config_file", path)]})
    again = given._cells[0]
    configs = again._assertion_configs
    assert configs is not None
    assert configs["Vout"].low == 4.5 and configs["Vout "].low == 5.5
    run(given, 1, *other_limits(AS_RECORDED))
    assert verdicts_of(again) == first
    assert limits_as_recorded(again) == limits

    # The report of that unit: a row per item.
    report = tmp_path / "report.xlsx"
    oxu_ats.TestDataViewerPanel._TestDataViewerPanel__generate_test_report(cell.uut, str(report))
    cells = {row[0].value: [c.value for c in row] for row in openpyxl.load_workbook(report).active.iter_rows(
        min_row=5)}
    assert list(cells) == [name for name, _ in first]
    assert cells["Console"][1:4] == ["READY_x001B_[0m"] * 3
    assert cells["Pair"][1:4] == ["[1, 2]"] * 3 and cells["Trace"][1] == "[1. 2.]"
    assert cells["Reply"][1] == "b'OK'" and cells["Stamp"][1] == "2026-05-04 13:30:15.123456"
    assert cells["Day"][1] == datetime.datetime(2026, 5, 4)   # a date cell


@pytest.mark.parametrize("items, left_out, kept", [
    ([("assert_limits", ("Vout\x1b", 5.0, 4.5, 5.5)), ("assert_limits", ("Iout", 1.0, 0.5, 1.5))],
     ["'Vout\\x1b': its name has no cell form that reads back as it"], ["Iout"]),
    ([("assert_limits", ("", 5.0, 4.5, 5.5)), ("assert_limits", ("Iout", 1.0, 0.5, 1.5))],
     ["'': its name is empty, and a row is found by its name"], ["Iout"]),
    # A row of the other name would be found under the name left out.
    ([("assert_limits", ("Gain", 1.0, numpy.array([0.5]), 2.0)), ("assert_limits", (" Gain", 1.0, 0.5, 2.0)),
      ("assert_limits", ("Gain", 1.0, 0.5, 2.0))],
     ["'Gain': its lower limit array([0.5]) has no cell form that reads back as it",
      "' Gain': its name differs only by blanks at its ends from that of an item left out"], []),
])
def test_items_whose_limits_cannot_read_back_are_left_out_and_named(stations, modals, tmp_path,
                                                                     items, left_out, kept):
    frame = stations(1)
    run(frame, 1, *items)
    seen = modals.run(lambda: frame.on_export_assertion_config(None), save_as(tmp_path / "limits.xlsx"),
                      close)
    assert seen[1:] == [("Notice", "\n".join([SAVED[1], "These test items are not in the workbook, so "
                                              "their scripts' own limits apply to them:"] + left_out))]
    assert [r[5] for r in rows_of(tmp_path / "limits.xlsx")[1:]] == kept
