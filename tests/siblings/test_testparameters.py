"""Parameter workbooks: one sheet layout, typed values, limits records."""
import math
import time
import zipfile

import openpyxl
import pytest

from oxu_testparameters import (HEADERS, BookParameters, Parameter, ParameterError, SheetParameters,
                                write_sheet)


def book_with_rows(path, sheets):
    """A workbook written by hand in the layout: {sheet: [row tuples]}."""
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, rows in sheets.items():
        ws = wb.create_sheet(name)
        ws.append(list(HEADERS))
        for row in rows:
            ws.append(list(row))
    wb.save(path)
    return str(path)


def row(name, value, type_name, low=None, up=None, unit=None, desc=None):
    return (desc if desc is not None else name, value, low, up, unit, name, type_name)


@pytest.mark.parametrize("cell, type_name, expected", [
    (3, "int", 3),
    ("12", "int", 12),
    (4.0, "int", 4),
    (2, "float", 2.0),
    ("2.5", "float", 2.5),
    (True, "bool", True),
    ("FALSE", "bool", False),
    ("yes", "bool", True),
    (0, "bool", False),
    ("cell_runner.py", "str", "cell_runner.py"),
    (5, "str", "5"),
    ("[('Name', 300), ('Value', 200, 'value')]", "list", [("Name", 300), ("Value", 200, "value")]),
    ("(1, 'a')", "tuple", (1, "a")),
    ("[1, 2]", "tuple", (1, 2)),
    ("{'a': 1}", "dict", {"a": 1}),
    ("kept as stored", "", "kept as stored"),
    (7, "float64", 7),
])
def test_values_come_back_typed(tmp_path, cell, type_name, expected):
    path = book_with_rows(tmp_path / "b.xlsx", {"main": [row("k", cell, type_name)]})
    value = BookParameters(path).load_sheet("main").get("k")
    assert value == expected
    assert type(value) is type(expected)


def test_config_workbook_several_sheets_and_defaults(tmp_path):
    path = book_with_rows(tmp_path / "ats_config.xlsx", {
        "main": [row("cell_count", 2, "int"), row("show_toolbar", None, "bool"),
                 ("Title only", "x", None, None, None, None, "str")],
        "cell1": [row("script", "a.py", "str")],
        "cell2": [row("script", "b.py", "str"), row("stop_if_ng", False, "bool")],
    })
    book = BookParameters(path)
    assert book.get("cell_count", 1) == 1          # "main" not loaded yet
    main = book.load_sheet("main")
    assert isinstance(main, SheetParameters) and not isinstance(main, BookParameters)
    c1, c2 = book.load_sheet("cell1"), book.load_sheet("cell2")
    assert book.get("cell_count", 1) == 2
    assert book.get("missing", "dflt") == "dflt"
    # An empty value cell reads as None and gives way to the default.
    assert main.get_parameter("show_toolbar").value is None
    assert main.get("show_toolbar", True) is True
    assert main.get("show_toolbar") is None
    # Without a variable name the test item name is the key.
    assert main.get("Title only") == "x"
    assert main.parameter_names == ["cell_count", "show_toolbar", "Title only"]
    assert book.has_sheet("cell1") and book.has_sheet("cell2") and not book.has_sheet("cell3")
    assert book.get_sheet_parameters("cell1") is c1
    assert c1.get("script") == "a.py" and c2.get("script") == "b.py"
    assert c2.get("stop_if_ng", default=True) is False
    assert c1.get("stop_if_ng", default=True) is True


def test_missing_sheet_raises_value_error_and_keeps_book(tmp_path):
    path = book_with_rows(tmp_path / "b.xlsx", {"main": [row("a", 1, "int")]})
    book = BookParameters(path)
    book.load_sheet("main")
    with pytest.raises(ValueError, match="cell1"):
        book.load_sheet("cell1")
    assert not book.has_sheet("cell1")
    with pytest.raises(KeyError):
        book.get_sheet_parameters("cell1")
    assert book.get("a") == 1


def other_format(path, kind):
    """A file of another format under an .xlsx name: plain text, an OLE2
    file as .xls is (its signature only), a zip without the .xlsx parts as
    .ods is."""
    if kind == "text":
        path.write_text("plain text")
    elif kind == "xls":
        path.write_bytes(bytes.fromhex("d0cf11e0a1b11ae1") + bytes(504))
    else:
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
            z.writestr("content.xml", "<office:document-content/>")
    return str(path)


def test_missing_workbook_raises_the_os_error_naming_it(tmp_path):
    with pytest.raises(FileNotFoundError, match="x.xlsx"):
        BookParameters(str(tmp_path / "x.xlsx"))


@pytest.mark.parametrize("kind", ["text", "xls", "ods"])
def test_file_of_another_format_is_refused_naming_it(tmp_path, kind):
    path = other_format(tmp_path / "ats_config.xlsx", kind)
    with pytest.raises(ParameterError) as info:
        BookParameters(path)
    text = str(info.value)
    assert repr(path) in text and "cannot be read as an .xlsx workbook" in text
    assert "(.ods, .xls)" in text


def test_limits_workbook_in_export_layout_reads_back_as_parameters(tmp_path):
    """Written the way the window exports limits: empty text for nothing."""
    wb = openpyxl.Workbook()
    ws = wb.active
    for col, title in enumerate(HEADERS, start=1):
        ws.cell(1, col, title)
    records = [("Voltage", 3.2, 3.0, 3.5, "V", "Voltage", "float"),
               ("Label", "", "", "", "N/A", "Label", "str"),
               ("Count", 4, 1, "", "pcs", "Count", "int"),
               ("Model", "AX-1", "AX-1", "AX-1", "", "Model", "str")]
    for r, rec in enumerate(records, start=2):
        for col, value in enumerate(rec, start=1):
            ws.cell(r, col, value)
    path = str(tmp_path / "limits.xlsx")
    wb.save(path)

    book = BookParameters(path)
    sheet = book.load_sheet(openpyxl.load_workbook(path, read_only=True).sheetnames[0])
    assert list(sheet.parameter_names) == ["Voltage", "Label", "Count", "Model"]
    v = sheet.get_parameter("Voltage")
    assert (v.name, v.desc, v.value, v.low, v.up, v.unit, v.type) == \
        ("Voltage", "Voltage", 3.2, 3.0, 3.5, "V", "float")
    label = sheet.get_parameter("Label")
    assert (label.value, label.low, label.up, label.unit) == (None, None, None, "N/A")
    count = sheet.get_parameter("Count")
    assert (count.value, count.low, count.up) == (4, 1, None)
    model = sheet.get_parameter("Model")
    assert (model.low, model.up, model.unit) == ("AX-1", "AX-1", None)


def test_duplicate_names_keep_one_entry_with_the_last_row(tmp_path):
    path = book_with_rows(tmp_path / "b.xlsx", {"s": [row("V", 1.0, "float", 0, 2),
                                                        row("V", 1.5, "float", 1, 3)]})
    sheet = BookParameters(path).load_sheet("s")
    assert sheet.parameter_names == ["V"]
    assert (sheet.get_parameter("V").low, sheet.get_parameter("V").up) == (1, 3)


@pytest.mark.parametrize("cell, type_name", [
    ("abc", "int"),
    (2.5, "int"),
    ("1,5", "float"),
    ("maybe", "bool"),
    ("[1, 2", "list"),
    ("(1, 2)", "dict"),
    ("__import__('os').getcwd()", "list"),
])
def test_bad_value_names_workbook_sheet_row_and_column(tmp_path, cell, type_name):
    path = book_with_rows(tmp_path / "bad.xlsx", {"cell1": [row("ok", 1, "int"), row("bad", cell, type_name)]})
    book = BookParameters(path)
    with pytest.raises(ParameterError) as info:
        book.load_sheet("cell1")
    # Not the missing-sheet error, on which callers fall back to another sheet.
    assert not isinstance(info.value, ValueError)
    text = str(info.value)
    assert "bad.xlsx" in text and "'cell1'" in text and "row 3" in text and "column B" in text


def test_sheet_without_the_layout_header_is_refused(tmp_path):
    wb = openpyxl.Workbook()
    wb.active.title = "main"
    wb.active.append(["Name", "Value"])
    wb.active.append(["cell_count", 2])
    path = str(tmp_path / "b.xlsx")
    wb.save(path)
    with pytest.raises(ParameterError, match="Variable Name"):
        BookParameters(path).load_sheet("main")


@pytest.mark.parametrize("low, up, type_name, expected", [
    ("12.6", " 13.1 ", "float", (12.6, 13.1)),      # typed as text in a spreadsheet
    ("  -5 ", "1e3", "float", (-5, 1000.0)),
    (3, 4.5, "float", (3, 4.5)),
    ("", "   ", "float", (None, None)),             # blank cells: no limit
    (None, "7", None, (None, 7)),
    ("2.4.1", "2.4.1", "str", ("2.4.1", "2.4.1")),  # a text item's limits are texts
    (" 2.5", "", "str", (" 2.5", None)),           # as stored
    (True, True, "bool", (True, True)),             # an exported assert_equal on a flag
    (False, "1", "bool", (False, 1)),
    (0, 1, "bool", (0, 1)),
])
def test_limits_read_as_numbers(tmp_path, low, up, type_name, expected):
    path = book_with_rows(tmp_path / "limits.xlsx", {"limits": [row("V", 1.0, type_name, low, up)]})
    p = BookParameters(path).load_sheet("limits").get_parameter("V")
    assert (p.low, p.up) == expected
    assert [type(v) for v in (p.low, p.up)] == [type(v) for v in expected]


@pytest.mark.parametrize("low, up, type_name, column, header, rule", [
    ("abc", 2, "float", "C", "Lower Limit", "a limit is a number"),
    (1, "12,6", "float", "D", "Upper Limit", "a limit is a number"),
    (1, "4_8", "float", "D", "Upper Limit", "a limit is a number"),   # the host would read 48
    ("-1_0.5", 2, "float", "C", "Lower Limit", "a limit is a number"),
    (True, 2, "float", "C", "Lower Limit", "a limit is a number"),
    (True, "maybe", "bool", "D", "Upper Limit", "a limit is a number or TRUE/FALSE"),
    # A text item's limit retyped in a spreadsheet is stored as a number.
    (2.5, "2.5", "str", "C", "Lower Limit", "a text item (Type str) is entered as text"),
    ("2.4.1", 3, "str", "D", "Upper Limit", "a text item (Type str) is entered as text"),
    (False, None, "str", "C", "Lower Limit", "a text item (Type str) is entered as text"),
])
def test_bad_limit_is_refused_naming_the_cell(tmp_path, low, up, type_name, column, header, rule):
    path = book_with_rows(tmp_path / "limits.xlsx", {"limits": [row("ok", 1.0, "float", 0, 2),
                                                                 row("V", 1.0, type_name, low, up)]})
    with pytest.raises(ParameterError) as info:
        BookParameters(path).load_sheet("limits")
    text = str(info.value)
    assert "limits.xlsx" in text and "'limits'" in text and "row 3" in text
    assert "column %s (%s)" % (column, header) in text
    assert rule in text


def test_parameter_takes_seven_positional_values():
    p = Parameter("V1", "V1", 3.2, 3.0, 3.5, "V", "float")
    assert (p.name, p.desc, p.value, p.low, p.up, p.unit, p.type) == ("V1", "V1", 3.2, 3.0, 3.5, "V", "float")


def test_write_sheet_round_trip_and_append(tmp_path):
    path = str(tmp_path / "cfg.xlsx")
    cols = [("Item", 250), ("Measured", 120, "value")]
    write_sheet(path, "main", [("cell_count", 2), ("column_info", cols), ("flag", False),
                               {"name": "V", "value": 1.5, "low": 1, "up": 2, "unit": "V"},
                               Parameter("Q", "Quality", "good", None, None, None, "str"),
                               ("nothing", None)])
    write_sheet(path, "cell1", [("script", "run.py")], append=True)
    book = BookParameters(path)
    assert book.sheet_names == ["main", "cell1"]
    main = book.load_sheet("main")
    assert main.get("cell_count") == 2
    assert main.get("column_info") == cols
    assert main.get("flag") is False
    v = main.get_parameter("V")
    assert (v.value, v.low, v.up, v.unit, v.type) == (1.5, 1, 2, "V", "float")
    assert main.get_parameter("Q").desc == "Quality"
    assert main.get_parameter("nothing").value is None
    assert book.load_sheet("cell1").get("script") == "run.py"
    # Appending a sheet of an existing name replaces it.
    write_sheet(path, "main", [("cell_count", 3)], append=True)
    assert BookParameters(path).load_sheet("main").parameter_names == ["cell_count"]


BOMB_DTD = ('<!DOCTYPE lolz [<!ENTITY lol0 "lollollollollollollollollollol">'
            + "".join('<!ENTITY lol%d "%s">' % (i, "&lol%d;" % (i - 1) * 10) for i in range(1, 10))
            + "]>")


@pytest.mark.parametrize("member, old, new", [  # a number cell, a text cell
    ("xl/worksheets/sheet1.xml", "<v>1</v>", "<v>&lol9;</v>"),
    ("xl/worksheets/sheet1.xml", "<t>BOMB</t>", "<t>&lol9;</t>"),
])
def test_entity_bomb_is_refused_quickly(tmp_path, member, old, new):
    clean, bomb = str(tmp_path / "clean.xlsx"), str(tmp_path / "bomb.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "main"
    wb.active.append(list(HEADERS))
    wb.active.append(["k", "BOMB", None, None, None, "k", "str"])
    wb.active.append(["n", 1, None, None, None, "n", "int"])
    wb.save(clean)
    with zipfile.ZipFile(clean) as zin, zipfile.ZipFile(bomb, "w") as zout:
        assert member in zin.namelist()
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == member:
                text = data.decode("utf-8")
                head, sep, rest = text.partition("?>") if text.startswith("<?xml") else ("", "", text)
                assert old in rest
                data = (head + sep + BOMB_DTD + rest.replace(old, new)).encode("utf-8")
            zout.writestr(item, data)
    started = time.monotonic()
    with pytest.raises(Exception) as info:
        BookParameters(bomb).load_sheet("main")
    assert time.monotonic() - started < 5
    assert "Entities" in type(info.value).__name__, repr(info.value)



def with_error_cell(path, sheet, values, column):
    """A workbook of one row whose cell in `column` (1-based) is turned into
    an error cell: the workbook library writes one for an error code."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = sheet
    ws.append(list(HEADERS))
    ws.append(list(values))
    assert ws.cell(row=2, column=column).data_type == "e"
    wb.save(path)
    return str(path)


@pytest.mark.parametrize("code, type_name, column, header", [
    ("#N/A", "str", 3, "Lower Limit"),       # =NA() typed over a text limit
    ("#REF!", "str", 4, "Upper Limit"),      # a limit referring to a deleted sheet
    ("#REF!", "str", 2, "Default Value"),    # a configuration text value so left
    ("#DIV/0!", "float", 3, "Lower Limit"),
    ("#VALUE!", "int", 2, "Default Value"),
    ("#NAME?", "bool", 4, "Upper Limit"),
    ("#NUM!", "list", 2, "Default Value"),
    ("#NULL!", None, 2, "Default Value"),
    ("#N/A", None, 4, "Upper Limit"),
])
def test_error_cell_is_refused_naming_the_cell(tmp_path, code, type_name, column, header):
    values = ["k", "v" if type_name in ("str", None) else "1", None, None, None, "k", type_name]
    values[column - 1] = code
    path = with_error_cell(tmp_path / "book.xlsx", "cell1", values, column)
    with pytest.raises(ParameterError) as info:
        BookParameters(path).load_sheet("cell1")
    text = str(info.value)
    assert "book.xlsx" in text and "'cell1'" in text and "row 2" in text
    assert "column %s (%s)" % ("ABCD"[column - 1], header) in text
    assert "holds the spreadsheet error %s" % code in text


def test_error_left_by_a_formula_is_refused(tmp_path):
    # As a spreadsheet program saves =NA() or a reference to a deleted sheet:
    # the formula with its last result, an error.
    plain = str(tmp_path / "plain.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "limits"
    wb.active.append(list(HEADERS))
    wb.active.append(["Firmware", "2.4.1", "MARK", "2.4.1", None, "Firmware", "str"])
    wb.save(plain)
    edited = str(tmp_path / "edited.xlsx")
    with zipfile.ZipFile(plain) as zin, zipfile.ZipFile(edited, "w") as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                old = '<c r="C2" t="inlineStr"><is><t>MARK</t></is></c>'
                text = data.decode("utf-8")
                assert old in text
                data = text.replace(old, '<c r="C2" t="e"><f>$spec.B3</f><v>#REF!</v></c>').encode("utf-8")
            zout.writestr(item, data)
    with pytest.raises(ParameterError, match=r"row 2, column C \(Lower Limit\): the cell holds the "
                                             r"spreadsheet error #REF!"):
        BookParameters(edited).load_sheet("limits")


def test_text_that_looks_like_an_error_reads_back_as_text(tmp_path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "limits"
    ws.append(list(HEADERS))
    for r, values in enumerate([["Code", "#N/A", "#N/A", "#REF!", None, "Code", "str"]], start=2):
        for c, value in enumerate(values, start=1):
            ws.cell(row=r, column=c, value=value).data_type = "s" if isinstance(value, str) else "n"
    path = str(tmp_path / "limits.xlsx")
    wb.save(path)
    p = BookParameters(path).load_sheet("limits").get_parameter("Code")
    assert (p.value, p.low, p.up) == ("#N/A", "#N/A", "#REF!")


def test_every_digit_limit_texts_read_back_as_those_numbers(tmp_path):
    # As the limits export writes a limit a spreadsheet program would round,
    # and a limit left by a failed calibration (NaN judges every value NG).
    path = book_with_rows(tmp_path / "limits.xlsx", {"Sheet": [
        row("Core", 0.9, "float", "0.8910000000000001", "9007199254740993"),
        row("Open", 1.0, "float", "-inf", "inf"),
        row("Failed", 1.0, "float", "nan", " 2 ")]})
    sheet = BookParameters(path).load_sheet("Sheet")
    core, open_, failed = (sheet.get_parameter(n) for n in ("Core", "Open", "Failed"))
    assert (core.low, core.up) == (0.8910000000000001, 2 ** 53 + 1) and type(core.up) is int
    assert (open_.low, open_.up) == (float("-inf"), float("inf"))
    assert math.isnan(failed.low) and failed.up == 2


ERROR_COLUMNS = [(1, "Test Item Name"), (5, "Unit"), (6, "Variable Name"), (7, "Type")]


@pytest.mark.parametrize("settings", [None, "main", "cell"])
@pytest.mark.parametrize("column, header", ERROR_COLUMNS)
@pytest.mark.parametrize("code", ["#REF!", "#N/A"])
def test_error_in_a_name_key_or_type_cell_is_refused(tmp_path, settings, column, header, code):
    # A whole column of broken references would otherwise name no item, or
    # drop a configuration key silently.
    values = ["stop_if_ng", "no", None, None, None, "stop_if_ng", "bool"]
    values[column - 1] = code
    sheet = {None: "Sheet", "main": "main", "cell": "cell1"}[settings]
    path = with_error_cell(tmp_path / "book.xlsx", sheet, values, column)
    with pytest.raises(ParameterError) as info:
        book = BookParameters(path)
        book.load_sheet(sheet) if settings is None else book.load_sheet(sheet, settings=settings)
    text = str(info.value)
    assert "book.xlsx" in text and "'%s'" % sheet in text and "row 2" in text
    assert "column %s (%s): the cell holds the spreadsheet error %s" % ("ABCDEFG"[column - 1], header, code) \
        in text


def settings_sheet(tmp_path, rows, settings="cell"):
    path = book_with_rows(tmp_path / "ats_config.xlsx", {"cell1": rows, "main": rows})
    return BookParameters(path).load_sheet({"cell": "cell1", "main": "main"}[settings], settings=settings)


@pytest.mark.parametrize("settings, key, cell, expected", [
    ("cell", "stop_if_ng", "no", False),          # Type cell left empty
    ("cell", "stop_if_ng", " OFF ", False),
    ("cell", "reload_cell_runner", 0, False),
    ("cell", "show_debug_shell", "yes", True),
    ("cell", "none_unit", 5, "5"),
    ("cell", "script", "run.py", "run.py"),
    ("main", "cell_count", "3", 3),
    ("main", "ticker_interval", 250, 250),
    ("main", "show_toolbar", True, True),
])
def test_station_keys_with_an_empty_type_are_read_as_documented(tmp_path, settings, key, cell, expected):
    value = settings_sheet(tmp_path, [row(key, cell, None)], settings).get(key)
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize("settings, key, cell, type_name, column, reason", [
    ("cell", "stop_if_ng", "no", "bol", "G (Type)", "unknown type 'bol'"),
    ("cell", "stop_if_ng", "no", "boolean", "G (Type)", "unknown type 'boolean'"),
    ("main", "cell_count", 2, "itn", "G (Type)", "unknown type 'itn'"),
    ("cell", "my_key", 2, "float64", "G (Type)", "unknown type 'float64'"),
    ("main", "cell_count", True, "int", "B (Default Value)", "True is a truth value, not a whole number"),
    ("main", "cell_count", True, None, "B (Default Value)", "True is a truth value, not a whole number"),
    ("cell", "gain", False, "float", "B (Default Value)", "False is a truth value, not a number"),
    ("main", "show_toolbar", 2, "bool", "B (Default Value)", "2 is not a truth value"),
    ("main", "show_toolbar", -1, None, "B (Default Value)", "-1 is not a truth value"),
    ("cell", "stop_if_ng", "nein", None, "B (Default Value)", "'nein' is not a truth value"),
    ("main", "ticker_interval", "1_000", "int", "B (Default Value)", "'1_000' is not a number"),
    ("cell", "gain", "2_5.0", "float", "B (Default Value)", "'2_5.0' is not a number"),
    ("main", "cell_count", "two", None, "B (Default Value)", "cannot read 'two' as int (the Type cell is empty"),
])
def test_configuration_value_not_of_its_documented_type_is_refused(tmp_path, settings, key, cell, type_name,
                                                                    column, reason):
    with pytest.raises(ParameterError) as info:
        settings_sheet(tmp_path, [row("script", "run.py", "str"), row(key, cell, type_name)], settings)
    text = str(info.value)
    assert "ats_config.xlsx" in text and "row 3, column %s" % column in text and reason in text
    if "unknown type" in reason:
        assert "int, float, bool, str, list, tuple, dict" in text
    if "is not a truth value" in reason:
        assert "use TRUE/FALSE, yes/no, on/off, 1/0" in text
