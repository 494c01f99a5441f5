"""Named, typed parameters kept in the sheets of .xlsx workbooks.

Every parameter sheet has one layout: row 1 holds the headers

    Test Item Name | Default Value | Lower Limit | Upper Limit | Unit | Variable Name | Type

(columns are found by these titles), then one parameter per row. A
parameter's key is its variable name (the test item name when the variable
name is empty); its value is the default value typed by the "Type" column:

    int, float, bool, str   the cell converted to that type
    list, tuple, dict       a Python literal in the cell, parsed without eval
    empty or other names    the cell as stored

A sheet of the station's configuration (`load_sheet(name, settings=...)`)
refuses other type names, and reads the station's own keys whose Type cell
is empty as the types of SETTINGS. A truth value is not a whole or real
number; a number typed as text may not group its digits with "_".

An empty cell reads as None, whatever the type. The lower and upper limit
are numbers: a number cell as stored, number-like text (blanks around it
allowed; "inf" and "nan" too) as that number, an empty or blank cell as
None; anything else is refused. A row of type bool (or numpy's bool_) also
keeps a truth-value cell as stored; a row of type str holds the texts its
value is compared with: its limits are read as stored and must be text. The
unit is read as stored (an empty cell is None).
A row whose variable name and test item name are both empty is skipped.

A limits workbook (`load_sheet(name, limits=True)`) keeps names as written
("Vout" and "Vout " are two parameters; a name is found without the blanks
at its ends only when no parameter has it exactly), and its Default Value
and Type cells only inform: a value its Type cannot read is kept as stored,
a row without a name or limits is skipped, a row with an empty Type keeps a
truth value or a text that is no number as stored, and a limit refused for
its row's Type names the Type cell. A row whose Type ends with " literal"
("str literal", "Fraction literal") holds limits written as the literals
Python writes (see read_literal), besides numbers and truth values.

Content that cannot be read (a file that is no .xlsx workbook, a value that
cannot be typed, a limit that is not a number, any cell of a row holding a
spreadsheet error such as #N/A or #REF!, a sheet without the header
row) raises ParameterError naming the workbook, sheet and, where there is
one, row and column. It is not a
ValueError: `load_sheet` raises ValueError only for a sheet the workbook does
not have, and callers fall back to another sheet on that alone.

Workbooks come from outside the station: with defusedxml installed (Debian's
python3-defusedxml) openpyxl refuses XML entity declarations in them.
"""
import ast
import datetime
import decimal
import fractions
import os
import zipfile

import openpyxl
from openpyxl.utils.exceptions import InvalidFileException

__all__ = ["BookParameters", "SheetParameters", "Parameter", "ParameterError", "HEADERS",
           "write_sheet", "unreadable_workbook", "OTHER_FORMAT_ERRORS", "read_literal", "LITERAL",
           "unblanked_names"]

HEADERS = ("Test Item Name", "Default Value", "Lower Limit", "Upper Limit",
           "Unit", "Variable Name", "Type")
_COL_DESC, _COL_VALUE, _COL_LOW, _COL_UP, _COL_UNIT, _COL_NAME, _COL_TYPE = range(7)



class ParameterError(Exception):
    """A workbook's content that cannot be read as parameters."""


_TRUE_TEXTS = {"true", "yes", "on", "1", "t", "y"}
_FALSE_TEXTS = {"false", "no", "off", "0", "f", "n"}
_BOOL_FORMS = "TRUE/FALSE, yes/no, on/off, 1/0, T/F or Y/N"


class Parameter:
    """One parameter (or limits record): `name` (the key), `desc` (the test
    item name), `value`, `low`, `up`, `unit` and `type` (a type name)."""

    FIELDS = ("name", "desc", "value", "low", "up", "unit", "type")

    def __init__(self, name, desc, value=None, low=None, up=None, unit=None, type=None):
        self.name = name
        self.desc = desc
        self.value = value
        self.low = low
        self.up = up
        self.unit = unit
        self.type = type

    def __repr__(self):
        return "Parameter(%s)" % ", ".join("%s=%r" % (a, getattr(self, a)) for a in self.FIELDS)


def _number_text(v):
    """The text of a number typed as text; ValueError for digits grouped
    with "_", which the host would read (4_8 as 48) and a spreadsheet never
    writes."""
    text = str(v).strip()
    if "_" in text:
        raise ValueError("%r is not a number" % (v,))
    return text


def _to_int(v):
    if isinstance(v, bool):
        raise ValueError("%r is a truth value, not a whole number" % v)
    if isinstance(v, int):
        return v
    if isinstance(v, float):
        if v.is_integer():
            return int(v)
        raise ValueError("%r is not a whole number" % v)
    text = _number_text(v)
    try:
        return int(text, 0) if text.lower().startswith(("0x", "0o", "0b")) else int(text)
    except ValueError:
        f = float(text)
        if f.is_integer():
            return int(f)
        raise ValueError("%r is not a whole number" % v) from None


def _to_float(v):
    if isinstance(v, bool):
        raise ValueError("%r is a truth value, not a number" % v)
    if isinstance(v, (int, float)):
        return float(v)
    return float(_number_text(v))


def _to_bool(v):
    if isinstance(v, bool):
        return v
    if isinstance(v, (int, float)) and v in (0, 1):
        return v == 1
    text = str(v).strip().lower()
    if text in _TRUE_TEXTS:
        return True
    if text in _FALSE_TEXTS:
        return False
    raise ValueError("%r is not a truth value (use %s)" % (v, _BOOL_FORMS))


def _to_str(v):
    if isinstance(v, float) and v.is_integer():
        # A whole number typed into a text cell is stored as a float by some editors.
        return str(int(v))
    return str(v)


def _literal(kind):
    def convert(v):
        if isinstance(v, kind):
            return v
        value = ast.literal_eval(str(v).strip())
        if kind is tuple and isinstance(value, list):
            value = tuple(value)
        elif kind is list and isinstance(value, tuple):
            value = list(value)
        if not isinstance(value, kind):
            raise ValueError("%r is not a %s literal" % (v, kind.__name__))
        return value
    return convert


_CONVERTERS = {
    "int": _to_int,
    "float": _to_float,
    "bool": _to_bool,
    "str": _to_str,
    "list": _literal(list),
    "tuple": _literal(tuple),
    "dict": _literal(dict),
}


def _empty(v):
    return v is None or (isinstance(v, str) and v.strip() == "")


# The Type of a row whose limits may be truth values: the host's, and
# numpy's, which the limits export writes as truth values too.
_TRUTH_KINDS = ("bool", "bool_")


def _to_limit(v, kind):
    """A limit cell of a row of type `kind` (lower case) as its limit (None
    for an empty one); ValueError with the reason otherwise."""
    if _empty(v):
        return None
    if kind == "str":
        # Compared with a text value: anything else fails every run.
        if isinstance(v, str):
            return v
        raise ValueError("%r is not text" % (v,))
    if isinstance(v, bool):
        if kind in _TRUTH_KINDS:
            return v
    elif isinstance(v, (int, float)):
        return v
    elif isinstance(v, str):
        # Every digit of a number a spreadsheet would round, as the limits
        # export writes it ("0.8910000000000001", "inf", "nan").
        text = _number_text(v)
        try:
            return int(text)
        except ValueError:
            pass
        try:
            return float(text)
        except ValueError:
            pass
    raise ValueError("%r is not a number" % (v,))


_LIMIT_RULES = {
    "str": "the limit of a text item (Type str) is entered as text (in Calc type it with a "
           "leading apostrophe, '2.5, or format the cell as text first), or an empty cell for "
           "no limit",
    "bool": "a limit is a number or TRUE/FALSE, or an empty cell for no limit",
}
_NUMBER_RULE = "a limit is a number, or an empty cell for no limit"

# The Type of a row whose limits are written as the literals of Python's
# own text forms ("'' ", "b'OK'", "Fraction(1, 3)",
# "datetime.date(2024, 5, 1)"): "<type> literal". A class name holds no
# blank, so no other Type reads so.
LITERAL = " literal"

_LITERAL_CALLS = {
    "Fraction": fractions.Fraction, "Decimal": decimal.Decimal, "set": set, "frozenset": frozenset,
    "datetime.datetime": datetime.datetime, "datetime.date": datetime.date,
    "datetime.time": datetime.time, "datetime.timedelta": datetime.timedelta,
    "datetime.timezone": datetime.timezone,
}
_LITERAL_NAMES = {"datetime.timezone.utc": datetime.timezone.utc}


def _dotted(node):
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        base = _dotted(node.value)
        return None if base is None else base + "." + node.attr
    return None


def _literal_value(node):
    if isinstance(node, ast.Constant):
        return node.value
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
        operand = _literal_value(node.operand)
        if isinstance(operand, (int, float)) and not isinstance(operand, bool):
            return -operand if isinstance(node.op, ast.USub) else operand
    elif isinstance(node, (ast.Tuple, ast.List, ast.Set)):
        items = [_literal_value(n) for n in node.elts]
        return {ast.Tuple: tuple, ast.List: list, ast.Set: set}[type(node)](items)
    elif isinstance(node, ast.Dict) and None not in node.keys:
        return {_literal_value(k): _literal_value(v) for k, v in zip(node.keys, node.values)}
    elif isinstance(node, ast.Attribute) and _dotted(node) in _LITERAL_NAMES:
        return _LITERAL_NAMES[_dotted(node)]
    elif isinstance(node, ast.Call) and _dotted(node.func) in _LITERAL_CALLS:
        if all(k.arg is not None for k in node.keywords):
            return _LITERAL_CALLS[_dotted(node.func)](
                *[_literal_value(n) for n in node.args],
                **{k.arg: _literal_value(k.value) for k in node.keywords})
    raise ValueError("not a literal")


def read_literal(text):
    """The value of a limit written as a literal: the forms Python writes for
    texts, bytes, tuples, lists, sets and dictionaries of them, fractions,
    decimals, dates and times; nothing is run. ValueError otherwise, and for a
    plain number (numbers are written as numbers)."""
    try:
        value = _literal_value(ast.parse(text.strip(), mode="eval").body)
    except (ValueError, TypeError, SyntaxError, ArithmeticError, MemoryError, RecursionError):
        raise ValueError("%r is not a literal" % (text,)) from None
    if isinstance(value, (bool, int, float)):
        raise ValueError("%r is not a literal" % (text,))
    return value


def _to_literal_limit(v):
    """A limit cell of a row whose Type ends with LITERAL."""
    if v is None or isinstance(v, (bool, int, float)):
        return v
    if isinstance(v, str):
        try:
            return _to_limit(v, "")
        except ValueError:
            return read_literal(v)
    raise ValueError("%r is not a literal" % (v,))

# The station's own keys and the types its documentation gives them, read so
# when their Type cell is empty (a "no" must not pass for a true text).
# column_info is left out: a list left as one text is refused where it is used,
# naming the key and its form.
SETTINGS = {
    "main": {"cell_count": "int", "column_count": "int", "show_toolbar": "bool",
             "show_statistics_panel": "bool", "startup_in_debug_mode": "bool", "run_ticker": "bool",
             "ticker_interval": "int", "mop_block_ticker": "bool"},
    "cell": {"script": "str", "runner_class_name": "str", "assertion_config_file": "str",
             "show_debug_shell": "bool", "reload_cell_runner": "bool", "none_unit": "str",
             "stop_if_ng": "bool"},
}


# Every key the station reads from its configuration sheets.
STATION_KEYS = {"main": tuple(SETTINGS["main"]), "cell": tuple(SETTINGS["cell"]) + ("column_info",)}


def _edits(a, b, most=2):
    """The number of edits (a letter added, dropped or changed, two adjacent
    letters swapped) that make `a` into `b`, or most + 1 when it takes more."""
    if abs(len(a) - len(b)) > most:
        return most + 1
    before, row = None, list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        current = [i] + [0] * len(b)
        for j in range(1, len(b) + 1):
            current[j] = min(row[j] + 1, current[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1]))
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                current[j] = min(current[j], before[j - 2] + 1)
        before, row = row, current
    return min(row[-1], most + 1)


def misspelt_key(key, present, station_keys):
    """The station key that `key` (not one itself) is one or two edits from
    and that the sheet (its keys `present`) lacks, else None. A script's own
    key one letter from a station key the sheet holds as well stays the
    script's (scripts beside script)."""
    if key in station_keys:
        return None
    best, best_edits = None, 3
    for meant in station_keys:
        if meant in present:
            continue
        n = _edits(key, meant)
        if n < best_edits:
            best, best_edits = meant, n
    return best


# What the workbook library raises for a file that is no .xlsx package: no
# zip at all (.xls, text), a zip without the package's parts (.ods), a name
# ending it refuses.
OTHER_FORMAT_ERRORS = (zipfile.BadZipFile, KeyError, InvalidFileException)


def _open_workbook(path):
    """The workbook at `path`, read-only; a file that is no .xlsx workbook
    (an .ods or .xls saved under an .xlsx name, say) raises ParameterError
    naming it. A missing or unreadable file raises the OSError as it is."""
    try:
        return openpyxl.load_workbook(path, read_only=True, data_only=True)
    except OTHER_FORMAT_ERRORS as e:
        raise ParameterError(unreadable_workbook(path, e)) from e


def unreadable_workbook(path, error):
    """The text saying that `path` cannot be read as an .xlsx workbook."""
    return ("Workbook %r cannot be read as an .xlsx workbook (%s: %s); it may be another format "
            "(.ods, .xls) saved under an .xlsx name: save it again as Excel 2007-365 (.xlsx)"
            % (path, type(error).__name__, error))


class SheetParameters:
    """The parameters of one sheet, by name, in row order."""

    def __init__(self, name, parameters=(), path=None):
        self.name = name
        self.path = path
        self._parameters = {}
        for p in parameters:
            self._parameters[p.name] = p
        self._unblanked = unblanked_names(self._parameters)

    @property
    def parameter_names(self):
        return list(self._parameters)

    def _find(self, name):
        """The parameter of exactly `name`, else the one whose name without
        the blanks at its ends is `name` without them."""
        p = self._parameters.get(name)
        if p is None and isinstance(name, str):
            key = name.strip()
            p = self._parameters.get(key)
            if p is None:
                p = self._unblanked.get(key)
        return p

    def get_parameter(self, name):
        p = self._find(name)
        if p is None:
            raise KeyError("Sheet %r has no parameter %r" % (self.name, name))
        return p

    def get(self, key, default=None):
        """The value of `key`; `default` when the sheet lacks the key or its
        value cell is empty."""
        p = self._find(key)
        return default if p is None or p.value is None else p.value

    def __contains__(self, key):
        return self._find(key) is not None

    def __iter__(self):
        return iter(self._parameters)

    def __len__(self):
        return len(self._parameters)

    def __repr__(self):
        return "<SheetParameters %r of %r: %d parameters>" % (self.name, self.path, len(self))


def _type_hint(kind, limit):
    """What a limits workbook's Type cell would have to say for `limit`."""
    if isinstance(limit, bool):
        return "a truth-value limit needs Type bool"
    if isinstance(limit, str):
        return "a text limit needs Type str"
    return "a number limit needs a Type other than str"


def unblanked_names(parameters):
    """For the names of `parameters` (a mapping) that have blanks at their
    ends, the name without them mapped to its entry, when no entry has that
    name itself; of several, the last."""
    found = {}
    for name, entry in parameters.items():
        if isinstance(name, str):
            key = name.strip()
            if key != name and key not in parameters:
                found[key] = entry
    return found


def _read_sheet(path, ws, keys=None, limits_book=False, station_keys=()):
    """Parse one worksheet of the parameter layout into Parameters; `keys`,
    for a sheet of the station's configuration, maps its own keys to their
    types, and a key a few letters from one of `station_keys` is refused. In
    a limits workbook (`limits_book`) names are kept as written,
    and the Default Value and Type cells only inform: a value that its Type
    cannot read is kept as stored, a row of such cells alone is skipped, and
    a limit refused for its row's Type names the Type cell."""
    rows = ws.iter_rows()
    header = next(rows, None)
    titles = [str(c.value).strip().lower() if c.value is not None else "" for c in (header or ())]
    columns = []
    for h in HEADERS:
        try:
            columns.append(titles.index(h.lower()))
        except ValueError:
            raise ParameterError("Workbook %r, sheet %r: row 1 lacks the header %r (expected %s)"
                                 % (path, ws.title, h, ", ".join(HEADERS))) from None
    params, rows_of = [], {}
    for rownum, row in enumerate(rows, start=2):
        cells = [row[c].value if c < len(row) else None for c in columns]
        if all(_empty(v) for v in cells):
            continue
        for col in range(len(HEADERS)):
            # An error cell reads as its code ("#N/A"), which would pass for
            # a text name, value or limit.
            if columns[col] < len(row) and row[columns[col]].data_type == "e":
                letter = openpyxl.utils.get_column_letter(columns[col] + 1)
                raise ParameterError(
                    "Workbook %r, sheet %r, row %d, column %s (%s): the cell holds the spreadsheet "
                    "error %s, not a value (a formula that cannot be computed, such as one "
                    "referring to a deleted sheet); enter the value itself"
                    % (path, ws.title, rownum, letter, HEADERS[col], cells[col]))
        desc, raw, low, up, unit, name, type_name = cells
        if _empty(name):
            name = desc
        if _empty(name):
            if limits_book and _empty(low) and _empty(up):
                continue
            raise ParameterError("Workbook %r, sheet %r, row %d: a parameter needs a variable name "
                                 "(column %r)" % (path, ws.title, rownum, HEADERS[_COL_NAME]))
        # A limits row applies to the item of exactly its name ("Vout" and
        # "Vout " are two items); SheetParameters finds a name by its text
        # without the blanks at its ends only when no row has it exactly.
        name = str(name) if limits_book else str(name).strip()
        type_name = None if _empty(type_name) else str(type_name).strip()
        read_as, why = type_name, ""
        if keys is not None:
            if type_name is not None and type_name.lower() not in _CONVERTERS:
                letter = openpyxl.utils.get_column_letter(columns[_COL_TYPE] + 1)
                raise ParameterError("Workbook %r, sheet %r, row %d, column %s (%s): unknown type %r; "
                                     "the type is one of %s, or an empty cell"
                                     % (path, ws.title, rownum, letter, HEADERS[_COL_TYPE], type_name,
                                        ", ".join(_CONVERTERS)))
            if type_name is None and name in keys:
                read_as = keys[name]
                why = " (the Type cell is empty; %s is read as %s)" % (name, read_as)
        value = None
        if not _empty(raw):
            conv = _CONVERTERS.get(read_as.lower()) if read_as else None
            if conv is None:
                value = raw
            else:
                try:
                    value = conv(raw)
                except (ValueError, SyntaxError, TypeError, MemoryError, RecursionError) as e:
                    if not limits_book:
                        letter = openpyxl.utils.get_column_letter(columns[_COL_VALUE] + 1)
                        raise ParameterError("Workbook %r, sheet %r, row %d, column %s (%s): cannot read "
                                             "%r as %s%s: %s" % (path, ws.title, rownum, letter,
                                                                 HEADERS[_COL_VALUE], raw, read_as, why,
                                                                 e)) from e
                    # Informative: the value measured when the row was exported.
                    value = raw
        kind = "" if type_name is None else type_name.lower()
        limits = []
        for col, cell in ((_COL_LOW, low), (_COL_UP, up)):
            try:
                if kind.endswith(LITERAL):
                    limits.append(_to_literal_limit(cell))
                elif limits_book and not kind and isinstance(cell, (bool, str)):
                    # No Type to read them by: a truth value and a text that
                    # is no number are kept as stored.
                    try:
                        limits.append(_to_limit(cell, kind))
                    except ValueError:
                        limits.append(cell)
                else:
                    limits.append(_to_limit(cell, kind))
            except ValueError as e:
                letter = openpyxl.utils.get_column_letter(columns[col] + 1)
                if kind.endswith(LITERAL):
                    rule = ("in a row of Type %r the limits are Python literals as an export writes "
                            "them ('text', b'bytes', Fraction(1, 3)), numbers, TRUE/FALSE or empty"
                            % type_name)
                else:
                    rule = _LIMIT_RULES.get("bool" if kind in _TRUTH_KINDS else kind, _NUMBER_RULE)
                if limits_book and not kind.endswith(LITERAL):
                    type_letter = openpyxl.utils.get_column_letter(columns[_COL_TYPE] + 1)
                    rule += " (the Type cell, column %s, %s; %s)" % (
                        type_letter, "is empty" if type_name is None else "says %r" % type_name,
                        _type_hint(kind, cell))
                raise ParameterError("Workbook %r, sheet %r, row %d, column %s (%s): %s; %s"
                                     % (path, ws.title, rownum, letter, HEADERS[col], e, rule)) from None
        params.append(Parameter(name, None if _empty(desc) else desc, value, limits[0], limits[1],
                                None if _empty(unit) else unit, type_name))
        rows_of.setdefault(name, rownum)
    if station_keys:
        # A typo would otherwise pass for a key of the script, and the station
        # would run without the setting (a cell without its limits).
        for p in params:
            meant = misspelt_key(p.name, rows_of, station_keys)
            if meant is not None:
                raise ParameterError("Workbook %r, sheet %r, row %d: the key %r is not a key of the station; "
                                     "did you mean %r?" % (path, ws.title, rows_of[p.name], p.name, meant))
    return params


class BookParameters:
    """A parameter book on one .xlsx workbook; sheets are read on demand with
    `load_sheet(name)` and stay available by name."""

    def __init__(self, path):
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError("BookParameters needs a workbook path, not %r" % type(path).__name__)
        self.path = os.fspath(path)
        # Read everything now so that an unreadable workbook fails here.
        wb = _open_workbook(self.path)
        try:
            self._sheet_names = list(wb.sheetnames)
        finally:
            wb.close()
        self._sheets = {}

    @property
    def sheet_names(self):
        """Names of every sheet of the workbook, loaded or not."""
        return list(self._sheet_names)

    def load_sheet(self, name, settings=None, limits=False):
        """Read sheet `name`. `settings` ("main" or "cell") reads it as that
        sheet of the station's configuration: a Type cell must be empty or
        name a known type, and the station's own keys with an empty Type
        cell are read as the types of SETTINGS. `limits` reads it as a
        limits workbook: names as written, Default Value and Type informative."""
        if name not in self._sheet_names:
            raise ValueError("Workbook %r has no sheet %r" % (self.path, name))
        keys = None if settings is None else SETTINGS[settings]
        wb = _open_workbook(self.path)
        try:
            sheet = SheetParameters(name, _read_sheet(self.path, wb[name], keys, limits,
                                                      STATION_KEYS.get(settings, ())), self.path)
        except ValueError as e:
            # From the workbook library: a sheet it cannot read is content
            # that cannot be read, not a missing sheet.
            raise ParameterError("Workbook %r, sheet %r cannot be read: %s" % (self.path, name, e)) from e
        finally:
            wb.close()
        self._sheets[name] = sheet
        return sheet

    def has_sheet(self, name):
        return name in self._sheets

    def get_sheet_parameters(self, name):
        try:
            return self._sheets[name]
        except KeyError:
            raise KeyError("Sheet %r of workbook %r has not been loaded" % (name, self.path)) from None

    def get(self, key, default=None):
        """The value of `key` in sheet "main" (once loaded), else `default`."""
        sheet = self._sheets.get("main")
        return default if sheet is None else sheet.get(key, default)

    def __repr__(self):
        return "<BookParameters %r: loaded %s>" % (self.path, sorted(self._sheets))


def _cell_value(v):
    if v is None:
        return None
    if isinstance(v, (list, tuple, dict)):
        return repr(v)
    return v


def write_sheet(path, sheet_name, rows, append=False):
    """Write one parameter sheet in the layout above (for tests and demo
    builders). `rows` holds Parameters, mappings with the keys name, value,
    low, up, unit, desc and type, or (name, value[, type]) tuples; a missing
    type is taken from the value's type, a missing desc is the name, list,
    tuple and dict values are written as literals, None as an empty cell.
    With `append` the sheet is added to an existing workbook (replacing a
    sheet of that name); otherwise a new workbook is written. Returns path."""
    if append and os.path.exists(path):
        wb = openpyxl.load_workbook(path)
        if sheet_name in wb.sheetnames:
            del wb[sheet_name]
        ws = wb.create_sheet(sheet_name)
    else:
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = sheet_name
    ws.append(list(HEADERS))
    for row in rows:
        if isinstance(row, Parameter):
            d = {a: getattr(row, a) for a in Parameter.FIELDS}
        elif isinstance(row, dict):
            d = dict(row)
        else:
            d = dict(zip(("name", "value", "type"), row))
        value = d.get("value")
        type_name = d.get("type")
        if type_name is None and value is not None:
            type_name = type(value).__name__
        ws.append([d.get("desc", d["name"]), _cell_value(value), d.get("low"), d.get("up"),
                   d.get("unit"), d["name"], type_name])
    for col, width in zip("ABCDEFG", (28, 40, 14, 14, 10, 28, 8)):
        ws.column_dimensions[col].width = width
    wb.save(path)
    return path
