"""The report workbook of one unit and the command that saves it."""
import datetime
import ntpath
import os
import posixpath
import time
from decimal import Decimal
from fractions import Fraction

import numpy
import openpyxl
import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, UUT
from oxu_handy import timestamp, timestamp_as_filename

HEADER = ["Test Item Name", "Value", "Limit Low", "Limit Up", "Unit", "Result"]


def write_report(uut, path):
    oxu_ats.TestDataViewerPanel._TestDataViewerPanel__generate_test_report(uut, str(path))


def read_back(path):
    book = openpyxl.load_workbook(path)
    assert len(book.sheetnames) == 1
    sheet = book.active
    return [[c.value for c in row] for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row,
                                                             max_col=sheet.max_column)]


def test_finished_unit_report(tmp_path):
    uut = UUT("SN-1", 1)
    uut.append_assertion(Assertion("Vout", 5.02, 4.9, 5.1, "V"))
    uut.append_assertion(Assertion("Fan spins", True, result=True))
    uut.done = True
    write_report(uut, tmp_path / "r.xlsx")
    assert read_back(tmp_path / "r.xlsx") == [
        ["Begin : %s" % timestamp(uut.begin_time), None, None, None, None, None],
        ["End   : %s" % timestamp(uut.end_time), None, None, None, None, None],
        ["Result: OK", None, None, None, None, None],
        HEADER,
        ["Vout", 5.02, 4.9, 5.1, "V", "OK"],
        ["Fan spins", True, None, None, None, "OK"],
    ]


def test_texts_are_written_as_texts(tmp_path, monkeypatch):
    # Not as a formula (which reads back empty) nor as an error code.
    monkeypatch.setattr(Assertion, "NG_STR", "=NG")
    uut = UUT("SN-3", 1)
    uut.append_assertion(Assertion("=Vout", "=5V", "=4V", "=6V", "#N/A"))
    uut.append_assertion(Assertion("Mode", "#DIV/0!", result=False))
    write_report(uut, tmp_path / "r.xlsx")
    assert read_back(tmp_path / "r.xlsx")[4:] == [["=Vout", "=5V", "=4V", "=6V", "#N/A", "OK"],
                                                  ["Mode", "#DIV/0!", None, None, None, "=NG"]]
    sheet = openpyxl.load_workbook(tmp_path / "r.xlsx").active
    assert {c.data_type for row in sheet.iter_rows() for c in row if c.value is not None} == {"s"}


def test_every_digit_of_a_recorded_number_is_shown(tmp_path):
    # A number cell holds every digit; what a spreadsheet cannot show
    # faithfully (16 digits or more, a value and a limit that show alike at 15
    # digits while they differ: "3.333 <= 3.333", NG) is text.
    uut = UUT("SN-4", 1)
    uut.append_assertion(Assertion("Rail 3V3", 3.333, 3.2670000000000003, 3.3329999999999997, "V"))
    uut.append_assertion(Assertion("Chip ID", 0x1234567890ABCDEF, 0x1234567890ABCDEF, 2 ** 64, ""))
    uut.append_assertion(Assertion("Supply", 12.1, 11.4, 2 ** 53, "V"))
    write_report(uut, tmp_path / "r.xlsx")
    sheet = openpyxl.load_workbook(tmp_path / "r.xlsx").active
    cells = [[(c.value, c.data_type) for c in row[1:4]] for row in sheet.iter_rows(min_row=5)]
    assert cells == [
        [("3.333", "s"), (3.2670000000000003, "n"), ("3.3329999999999997", "s")],
        [("1311768467294899695", "s"), ("1311768467294899695", "s"), ("18446744073709551616", "s")],
        [(12.1, "n"), (11.4, "n"), ("9007199254740992", "s")],
    ]
    assert [row[5].value for row in sheet.iter_rows(min_row=5)] == ["NG", "OK", "OK"]


def test_readings_are_number_cells_that_formulas_count(tmp_path):
    # Readings from arithmetic need 17 digits as often as not; as text a SUM
    # over the Value column would skip them.
    uut = UUT("SN-5", 1)
    readings = [adc * 3.3 / 4095 for adc in range(3700, 3726)]
    for k, value in enumerate(readings):
        # A limit equal to the reading shows alike and is alike.
        uut.append_assertion(Assertion("ADC %d" % k, value, value if k == 0 else 0, 3.4, "V"))
    write_report(uut, tmp_path / "r.xlsx")
    sheet = openpyxl.load_workbook(tmp_path / "r.xlsx").active
    values = [row[1] for row in sheet.iter_rows(min_row=5)]
    assert [c.data_type for c in values] == ["n"] * len(readings)
    assert [c.value for c in values] == readings
    assert (sheet["C5"].value, sheet["C5"].data_type) == (readings[0], "n")


@pytest.mark.parametrize("value, lower, upper, cells, verdict", [
    # Shown alike at 15 digits while they differ: every digit of both.
    (0.891, 0.8910000000000001, 0.95, [("0.891", "s"), ("0.8910000000000001", "s"), (0.95, "n")], "NG"),
    (0.8910000000000001, 0.891, 0.8910000000000001,
     [("0.8910000000000001", "s"), ("0.891", "s"), ("0.8910000000000001", "s")], "OK"),
    (1e15 + 0.5, 0, 10 ** 15, [("1000000000000000.5", "s"), (0, "n"), ("1000000000000000", "s")], "NG"),
    (999999999999999.9, 0, 10 ** 15, [("999999999999999.9", "s"), (0, "n"), ("1000000000000000", "s")], "OK"),
    # Not finite, or a whole number Calc would round: every digit.
    (float("nan"), 0, 1, [("nan", "s"), (0, "n"), (1, "n")], "NG"),
    (1e15, 0, 1e16, [("1000000000000000.0", "s"), (0, "n"), ("1e+16", "s")], "OK"),
    (10 ** 15 - 1, 0, 2 ** 53, [(10 ** 15 - 1, "n"), (0, "n"), ("9007199254740992", "s")], "OK"),
])
def test_a_number_a_spreadsheet_would_show_otherwise_is_every_digit(tmp_path, value, lower, upper, cells,
                                                                     verdict):
    uut = UUT("SN-6", 1)
    uut.append_assertion(Assertion("Item", value, lower, upper, "V"))
    write_report(uut, tmp_path / "r.xlsx")
    row = openpyxl.load_workbook(tmp_path / "r.xlsx").active[5]
    assert [(c.value, c.data_type) for c in row[1:4]] == cells
    assert row[5].value == verdict


@pytest.mark.parametrize("value, shown", [
    (Fraction(1, 3), (1 / 3, "n")),
    (numpy.array(3.3), (3.3, "n")),
    (numpy.array(7), (7, "n")),
    (Decimal("NaN"), ("nan", "s")),
    (numpy.True_, (True, "b")),
    (1 + 2j, ("(1+2j)", "s")),
    (Fraction(10 ** 400), ("10" + "0" * 399, "s")),  # beyond the doubles: its text
])
def test_odd_number_types_are_reported_as_the_numbers_they_convert_to(tmp_path, value, shown):
    uut = UUT("SN-7", 1)
    uut.append_assertion(Assertion("Odd", value, result=True))
    write_report(uut, tmp_path / "r.xlsx")
    cell = openpyxl.load_workbook(tmp_path / "r.xlsx").active["B5"]
    assert (cell.value, cell.data_type) == shown


def test_unit_without_assertions_gives_four_rows(tmp_path):
    uut = UUT("SN-2", 1)
    write_report(uut, tmp_path / "r.xlsx")
    rows = read_back(tmp_path / "r.xlsx")
    assert [r[0] for r in rows] == ["Begin : %s" % timestamp(uut.begin_time), rows[1][0], "Result: TBD",
                                    "Test Item Name"]
    assert rows[3] == HEADER


@pytest.mark.parametrize("recorded, result", [
    ([Assertion("a", 1, 0, 2)], "TBD"),
    ([Assertion("a", 1, 0, 2), Assertion("b", 7, 0, 2), Assertion("c")], "NG"),
])
def test_running_unit_report(tmp_path, recorded, result):
    uut = UUT("run", 2)
    for a in recorded:
        uut.append_assertion(a)
    before = time.time()
    write_report(uut, tmp_path / "r.xlsx")
    after = time.time()
    rows = read_back(tmp_path / "r.xlsx")
    assert rows[1][0] in {"End   : %s" % timestamp(before), "End   : %s" % timestamp(after)}
    assert rows[2][0] == "Result: %s" % result
    assert [r[0] for r in rows[4:]] == [a.name for a in recorded]
    assert rows[4:][-1][5] == recorded[-1].result


def test_verdict_texts_of_the_moment(tmp_path, monkeypatch):
    monkeypatch.setattr(Assertion, "OK_STR", "PASS")
    uut = UUT("SN", 1)
    uut.append_assertion(Assertion("a", 1, 0, 2))
    uut.done = True
    write_report(uut, tmp_path / "r.xlsx")
    rows = read_back(tmp_path / "r.xlsx")
    assert (rows[2][0], rows[4][5]) == ("Result: PASS", "PASS")


def test_report_writer_is_static(tmp_path, panel):
    uut = UUT("SN", 1)
    panel._TestDataViewerPanel__generate_test_report(uut, str(tmp_path / "i.xlsx"))
    assert os.path.exists(tmp_path / "i.xlsx")
    with pytest.raises(TypeError, match="Argument 'filename' has incorrect type"):
        panel._TestDataViewerPanel__generate_test_report(uut, tmp_path / "p.xlsx")


class FakeMB:
    def __init__(self):
        self.calls = []

    def Notice(self, *args):
        self.calls.append(("Notice",) + args)

    def Error(self, *args):
        self.calls.append(("Error",) + args)


class FakeDialog:
    """Stands in for wx.FileDialog: answers with `answer` and `path`."""
    made = []
    answer, path = wx.ID_OK, ""

    def __init__(self, *args, **kwargs):
        self.args, self.kwargs, self.destroyed = args, kwargs, False
        FakeDialog.made.append(self)

    def ShowModal(self):
        return FakeDialog.answer

    def GetPath(self):
        return FakeDialog.path

    def Destroy(self):
        self.destroyed = True


@pytest.fixture
def save(panel, monkeypatch, tmp_path):
    mb = FakeMB()
    monkeypatch.setattr(oxu_ats, "MB", mb)
    FakeDialog.made = []
    FakeDialog.answer, FakeDialog.path = wx.ID_OK, str(tmp_path / "chosen.xlsx")
    monkeypatch.setattr(wx, "FileDialog", FakeDialog)

    class Saving:
        pass
    s = Saving()
    s.mb, s.dialogs, s.path = mb, FakeDialog.made, FakeDialog.path
    s.run = lambda: panel.on_save_single_uut_test_data(None)
    return s


def units(panel, *serials_and_cells):
    made = []
    for serial, cell in serials_and_cells:
        uut = UUT(serial, cell)
        uut.append_assertion(Assertion("item-%s" % serial, 1, 0, 2))
        panel.append(uut)
        made.append(uut)
    return made


@pytest.mark.parametrize("selected", [[], [0, 1]])
def test_one_and_only_one_row(panel, save, selected):
    units(panel, ("a", 1), ("b", 1))
    for r in selected:
        panel.ui_history.SelectRow(r, True)
    save.run()
    assert save.mb.calls == [("Notice", "Please select one and only one UUT first.")]
    assert save.dialogs == []


def test_saves_the_unit_of_the_row_under_the_filter(panel, save, helpers):
    units(panel, ("one", 1), ("two", 2), ("three", 2))
    helpers.choose(panel, "2")
    panel.ui_history.SelectRow(0)
    save.run()
    (dialog,) = save.dialogs
    assert dialog.args == (panel, "Give a file name to save", "", "two.xlsx", "Excel File(*.xlsx)|*.xlsx",
                           wx.FD_SAVE | wx.FD_OVERWRITE_PROMPT)
    assert dialog.destroyed and save.mb.calls == []
    assert read_back(save.path)[4][0] == "item-two"


@pytest.mark.parametrize("serial", ["", None])
def test_unit_without_serial_number_proposes_its_begin_time(panel, save, serial):
    (uut,) = units(panel, (serial, 1))
    panel.ui_history.SelectRow(0)
    save.run()
    assert save.dialogs[0].args[3] == "%s.xlsx" % timestamp_as_filename(uut.begin_time)


@pytest.mark.parametrize("serial, proposed", [
    ("LOT/0005", "LOT_0005.xlsx"),
    ("..\\..\\0005", ".._.._0005.xlsx"),
    ("../0005", ".._0005.xlsx"),
    ("/0005", "_0005.xlsx"),
    ("..", "__.xlsx"),
    (".", "_.xlsx"),
    ('a<b>c:d"e|f?g*h', "a_b_c_d_e_f_g_h.xlsx"),
    ("SN\t1\n\x00\x1f", "SN_1___.xlsx"),
    # What a file name may hold stays as scanned.
    ("LOT 5.1-Ä_#(2)\x7f", "LOT 5.1-Ä_#(2)\x7f.xlsx"),
    ("...0005", "...0005.xlsx"),
    # Bytes decoded with surrogateescape: the file system's encoding cannot write them.
    (b"SN\xff\xfe-1".decode("utf-8", "surrogateescape"), "SN__-1.xlsx"),
])
def test_serial_names_the_report_but_never_its_folder(panel, save, serial, proposed):
    uut = UUT(serial, 1)
    uut.append_assertion(Assertion("Vout", 5.0, 4.9, 5.1, "V"))
    panel.append(uut)
    panel.ui_history.SelectRow(0)
    save.run()
    name = save.dialogs[0].args[3]
    assert name == proposed
    assert ntpath.basename(name) == posixpath.basename(name) == name
    assert read_back(save.path)[4] == ["Vout", 5.0, 4.9, 5.1, "V", "OK"]


def test_cancel_writes_nothing(panel, save):
    units(panel, ("a", 1))
    panel.ui_history.SelectRow(0)
    FakeDialog.answer = wx.ID_CANCEL
    save.run()
    assert save.dialogs[0].destroyed
    assert not os.path.exists(save.path) and save.mb.calls == []


def unwritable(tmp_path, kind):
    if kind == "missing directory":
        return str(tmp_path / "no" / "such" / "dir" / "r.xlsx"), "No such file or directory"
    if kind == "a directory":
        (tmp_path / "d.xlsx").mkdir()
        return str(tmp_path / "d.xlsx"), "Is a directory"
    if kind == "a text longer than a cell holds":
        return str(tmp_path / "v.xlsx"), ("test item 'banner' (row 6): the text of column B holds 40000 "
                                          "characters, more than a cell holds (32767)")
    return str(tmp_path / "v.xlsx"), "test item 'broken' (row 6): RuntimeError"


class Unshowable:
    """A value whose text cannot be taken, with an error that says nothing."""
    def __str__(self):
        raise RuntimeError()


@pytest.mark.parametrize("kind", ["missing directory", "a directory", "a text longer than a cell holds",
                                  "a value without a text"])
def test_save_failure_is_shown(panel, save, tmp_path, kind):
    (uut,) = units(panel, ("a", 1))
    if kind == "a text longer than a cell holds":
        uut.append_assertion(Assertion("banner", "x" * 40000, result=True))
    elif kind == "a value without a text":
        uut.append_assertion(Assertion("broken", Unshowable(), result=True))
    panel.ui_history.SelectRow(0)
    FakeDialog.path, error = unwritable(tmp_path, kind)
    save.run()
    ((box, message),) = save.mb.calls
    assert box == "Error" and FakeDialog.path in message and error in message
    if kind in ("a text longer than a cell holds", "a value without a text"):
        assert message.endswith("\n" + error) and not os.path.exists(FakeDialog.path)


def test_save_command_through_the_button(panel, save):
    units(panel, ("a", 1))
    panel.ui_history.SelectRow(0)
    button = panel.ui_save_single_uut
    event = wx.CommandEvent(wx.wxEVT_BUTTON, button.GetId())
    event.SetEventObject(button)
    button.GetEventHandler().ProcessEvent(event)
    assert read_back(save.path)[4][0] == "item-a"


@pytest.mark.parametrize("value, shown", [
    ([1, 2], ("[1, 2]", "s")),
    ((1, 2), ("(1, 2)", "s")),
    (numpy.array([1.0, 2.0]), ("[1. 2.]", "s")),
    ({"a": 1}, ("{'a': 1}", "s")),
    (b"OK", ("b'OK'", "s")),
    (datetime.datetime(2026, 5, 4, 13, 30, 15), (datetime.datetime(2026, 5, 4, 13, 30, 15), "d")),
    (datetime.datetime(2026, 5, 4, 13, 30, 15, 5), ("2026-05-04 13:30:15.000005", "s")),
    (datetime.datetime(2026, 5, 4, tzinfo=datetime.timezone.utc), ("2026-05-04 00:00:00+00:00", "s")),
    (datetime.timedelta(seconds=90), ("0:01:30", "s")),
    # Control characters in the form the workbook format has for them, which
    # a spreadsheet program shows as the characters.
    ("READY\x1b[0m", ("READY_x001B_[0m", "s")),
    ("OK\x03\x00\x0c", ("OK_x0003__x0000__x000C_", "s")),
    ("line\r\nnext\ttab", ("line\r\nnext\ttab", "s")),
    ("R_x0041_", ("R_x005F_x0041_", "s")),      # a text that reads as such an escape
    ("SN\udc80", ("SN_xDC80_", "s")),            # a lone surrogate
])
def test_every_kind_of_value_is_reported(tmp_path, value, shown):
    uut = UUT("SN-8", 1)
    uut.append_assertion(Assertion("Odd", value, result=True))
    uut.append_assertion(Assertion("After", 1, 0, 2))
    write_report(uut, tmp_path / "r.xlsx")
    sheet = openpyxl.load_workbook(tmp_path / "r.xlsx").active
    assert (sheet["B5"].value, sheet["B5"].data_type) == shown
    assert [sheet["A6"].value, sheet["F6"].value] == ["After", "OK"]
