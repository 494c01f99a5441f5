// The cell-writing rule of the limits export and the unit report.
#include "workbook/cell_writing.h"

#include <datetime.h>

#include <cmath>
#include <cstring>

namespace ats {
namespace workbook {
namespace {

// LibreOffice Calc saves every number cell with 15 significant digits (the
// workbook library writes 16, a spreadsheet number is a double): a number
// whose 15-digit form reads back as another number changes when the file is
// opened and saved in Calc, and a spreadsheet shows no more digits either.
constexpr int kCalcDigits = 15;
// Whole numbers from here on have 16 digits or more; Calc writes a whole
// number as its digits, so a whole real number would come back as a whole
// number of another type.
constexpr double kBigWhole = 1e15;
// The most characters a cell holds; the workbook library cuts what is longer.
constexpr Py_ssize_t kCellChars = 32767;

struct Buffer {
    char* text;
    explicit Buffer(char* t) : text(t) {
        if (!text) throw_pending();
    }
    ~Buffer() { PyMem_Free(text); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

Buffer digits(double d, int significant) { return Buffer(PyOS_double_to_string(d, 'g', significant, 0, nullptr)); }

bool reads_back(double d, int significant) {
    Buffer b = digits(d, significant);
    return PyOS_string_to_double(b.text, nullptr, nullptr) == d;
}

bool shows_alike(double a, double b) {
    // Numbers alike at 15 digits are within a unit of the 15th digit.
    if (!(std::fabs(a - b) <= 1e-13 * std::fmax(std::fabs(a), std::fabs(b)))) return false;
    Buffer x = digits(a, kCalcDigits), y = digits(b, kCalcDigits);
    return std::strcmp(x.text, y.text) == 0;
}

// The text of every digit, as the host writes it: "0.30000000000000004",
// "1000000000000000.0", "12345678901234567890",
// "inf", "-inf", "nan".
py::object every_digit(py::handle number) {
    if (PyFloat_CheckExact(number.ptr())) {
        Buffer b(PyOS_double_to_string(PyFloat_AS_DOUBLE(number.ptr()), 'r', 0, Py_DTSF_ADD_DOT_0, nullptr));
        return text(b.text);
    }
    return own(PyObject_Str(number.ptr()));
}

bool is_instance_of(py::handle value, py::handle module, const char* name) {
    int r = PyObject_IsInstance(value.ptr(), getattr(module, name).ptr());
    if (r < 0) throw_pending();
    return r == 1;
}

py::object text_of(py::handle value) { return own(PyObject_Str(value.ptr())); }

// A date or time a date cell holds: the workbook library refuses one that
// carries a time zone and keeps milliseconds only; a duration it writes as a
// number of days that a spreadsheet shows as a time of day.
bool is_date_cell(py::handle value) {
    static bool imported = false;
    if (!imported) {
        PyDateTime_IMPORT;
        if (!PyDateTimeAPI) throw_pending();
        imported = true;
    }
    PyObject* v = value.ptr();
    if (PyDateTime_Check(v)) return PyDateTime_DATE_GET_TZINFO(v) == Py_None && PyDateTime_DATE_GET_MICROSECOND(v) == 0;
    if (PyTime_Check(v)) return PyDateTime_TIME_GET_TZINFO(v) == Py_None && PyDateTime_TIME_GET_MICROSECOND(v) == 0;
    return PyDate_Check(v);
}

// `value` as the number or truth value a cell holds, or a null object when
// it is neither: the host's numbers and truth values as they are; a number of
// another type (a fraction, a decimal, a numpy scalar or 0-d array) as the
// whole or real number it converts to; a numpy truth value as a truth value.
py::object number_of(py::handle value, bool unwrapped = false) {
    PyObject* v = value.ptr();
    if (PyBool_Check(v) || PyFloat_CheckExact(v) || PyLong_CheckExact(v)) return ref(value);
    if (v == Py_None || PyUnicode_Check(v)) return py::object();
    if (PyFloat_Check(v)) return real(PyFloat_AS_DOUBLE(v));  // numpy.float64 among them
    if (PyLong_Check(v)) return own(PyNumber_Long(v));
    if (PyComplex_Check(v)) return py::object();
    // numpy is looked at only when a value may come from it.
    if (PyObject* np = PyImport_GetModule(ID("numpy").ptr())) {
        py::object numpy = own(np);
        if (is_instance_of(value, numpy, "bool_")) return boolean(truth(value));
        if (is_instance_of(value, numpy, "ndarray")) {
            Py_ssize_t dims = PyObject_Length(getattr(value, ID("shape")).ptr());
            if (dims < 0) throw_pending();
            if (dims > 0 || unwrapped) return py::object();
            return number_of(call_method(value, ID("item")), true);
        }
        if (is_instance_of(value, numpy, "complexfloating")) return py::object();
    } else if (PyErr_Occurred()) {
        throw_pending();
    }
    PyNumberMethods* as_number = Py_TYPE(v)->tp_as_number;
    bool whole = PyIndex_Check(v), fractional = as_number && as_number->nb_float;
    if (!whole && !fractional) return py::object();
    try {
        return own(whole ? PyNumber_Index(v) : PyNumber_Float(v));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return py::object();  // Fraction(10**400), Decimal("sNaN")
    }
}

// `value` as a cell takes it: text, truth values and numbers as above, a
// date or time a date cell holds as it is, anything else as its text (a
// complex number, a list, an array, bytes, a moment with a time zone or
// microseconds, a duration).
py::object plain(py::handle value) {
    PyObject* v = value.ptr();
    if (v == Py_None || PyUnicode_Check(v)) return ref(value);
    if (py::object number = number_of(value)) return number;
    if (is_date_cell(value)) return ref(value);
    return text_of(value);
}

bool is_hex(Py_UCS4 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A character a cell cannot hold as it is: the control characters but tab,
// line feed and carriage return, and what XML has no room for.
bool needs_escape(Py_UCS4 c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}

// Whether the text at `i` reads as one of the format's escapes, "_x001B_".
bool escape_at(PyObject* s, Py_ssize_t i, Py_ssize_t n) {
    if (i + 7 > n || PyUnicode_READ_CHAR(s, i) != '_' || PyUnicode_READ_CHAR(s, i + 1) != 'x' ||
        PyUnicode_READ_CHAR(s, i + 6) != '_')
        return false;
    for (Py_ssize_t k = i + 2; k < i + 6; ++k)
        if (!is_hex(PyUnicode_READ_CHAR(s, k))) return false;
    return true;
}

// The workbook library reads "x005F_" in a shared text as the escape of the
// "_" before it and drops it wherever it stands.
bool dropped_escape_at(PyObject* s, Py_ssize_t i, Py_ssize_t n) {
    static const char kDropped[] = "x005F_";
    if (i + 6 > n) return false;
    for (Py_ssize_t k = 0; k < 6; ++k)
        if (PyUnicode_READ_CHAR(s, i + k) != static_cast<Py_UCS4>(kDropped[k])) return false;
    return true;
}

// The text in the form the workbook format holds it: a character a cell
// cannot hold as it is as "_xHHHH_", and the "_" of a text that reads as
// such an escape as "_x005F_", so a spreadsheet program shows the text.
py::object cell_text(py::handle value) {
    PyObject* s = value.ptr();
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    bool plain_text = true;
    for (Py_ssize_t i = 0; i < n && plain_text; ++i)
        plain_text = !needs_escape(PyUnicode_READ_CHAR(s, i)) && !escape_at(s, i, n);
    if (plain_text) return ref(value);
    std::vector<Py_UCS4> out;
    out.reserve(static_cast<size_t>(n) + 16);
    auto hex = [&](Py_UCS4 c) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "_x%04X_", static_cast<unsigned>(c));
        for (const char* b = buffer; *b; ++b) out.push_back(static_cast<Py_UCS4>(*b));
    };
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ_CHAR(s, i);
        if (needs_escape(c) || escape_at(s, i, n))
            hex(c);
        else
            out.push_back(c);
    }
    return own(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), static_cast<Py_ssize_t>(out.size())));
}

// What a cell is given for one value of a row.
struct Entry {
    py::object value;
    bool number = false;  // a whole or real number
    bool finite = true;
    bool big_whole = false;
    double d = 0;
    bool as_text = false;  // written as the text of every digit
    const char* column = "";

    explicit Entry(py::handle raw) : value(plain(raw)) {
        PyObject* v = value.ptr();
        if (PyFloat_CheckExact(v)) {
            number = true;
            d = PyFloat_AS_DOUBLE(v);
            finite = std::isfinite(d);
            big_whole = finite && std::floor(d) == d && std::fabs(d) >= kBigWhole;
        } else if (PyLong_CheckExact(v)) {
            number = true;
            int overflow = 0;
            long long whole = PyLong_AsLongLongAndOverflow(v, &overflow);
            if (whole == -1 && PyErr_Occurred()) throw_pending();
            big_whole = overflow != 0 || whole >= 1000000000000000LL || whole <= -1000000000000000LL;
            d = overflow == 0 ? static_cast<double>(whole) : PyLong_AsDouble(v);
            if (d == -1.0 && PyErr_Occurred()) {
                // Beyond the doubles: shown as no double is.
                PyErr_Clear();
                d = overflow > 0 ? HUGE_VAL : -HUGE_VAL;
            }
        }
        as_text = number && (!finite || big_whole);
    }
};

bool differ(const Entry& a, const Entry& b) {
    int ne = PyObject_RichCompareBool(a.value.ptr(), b.value.ptr(), Py_NE);
    if (ne < 0) throw_pending();
    return ne == 1;
}

void put(py::handle cell, const Entry& e) {
    PyObject* v = e.value.ptr();
    if (e.as_text) {
        setattr(cell, ID("value"), every_digit(e.value));
        setattr(cell, ID("data_type"), ID("s"));
        return;
    }
    if (PyUnicode_Check(v)) {
        py::object written = cell_text(e.value);
        Py_ssize_t length = PyUnicode_GET_LENGTH(written.ptr());
        if (length > kCellChars)
            raise(PyExc_ValueError, "the text of column %s holds %zd characters, more than a cell holds (%zd)",
                  e.column, length, kCellChars);
        setattr(cell, ID("value"), written);
        setattr(cell, ID("data_type"), ID("s"));
        return;
    }
    if (PyFloat_CheckExact(v) && !reads_back(e.d, 16)) {
        // The library writes 16 digits; the number cell gets every digit.
        setattr(cell, ID("value"), every_digit(e.value));
        setattr(cell, ID("data_type"), ID("n"));
        return;
    }
    setattr(cell, ID("value"), e.value);
}

}  // namespace

void write_row(py::handle sheet, long long row, const std::vector<py::object>& values, Limits limits) {
    std::vector<Entry> entries;
    entries.reserve(values.size());
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (const py::object& v : values) {
        entries.emplace_back(v);
        if (entries.size() <= sizeof kLetters / sizeof kLetters[0]) entries.back().column = kLetters[entries.size() - 1];
    }
    if (entries.size() >= 4) {
        Entry& value = entries[1];
        Entry* limits_of_row[] = {&entries[2], &entries[3]};
        bool contradiction = false;
        for (Entry* limit : limits_of_row) {
            if (!limit->number || !limit->finite) continue;
            if (limits == Limits::read_back && !limit->big_whole && !reads_back(limit->d, kCalcDigits))
                limit->as_text = true;
            if (value.number && value.finite && shows_alike(value.d, limit->d) && differ(value, *limit))
                contradiction = true;
        }
        // A value and a limit that differ must not show alike ("0.891,
        // 0.891 ... NG"): the value and every limit shown like it get every digit.
        if (contradiction) {
            value.as_text = true;
            for (Entry* limit : limits_of_row)
                if (limit->number && limit->finite && shows_alike(value.d, limit->d)) limit->as_text = true;
        }
    }
    for (std::size_t c = 0; c < entries.size(); ++c) {
        py::object cell = call_method_kw(sheet, ID("cell"), {},
                                         {{ID("row"), integer(row)}, {ID("column"), integer(static_cast<long long>(c) + 1)}});
        put(cell, entries[c]);
    }
}

bool reads_back_as_text(py::handle name) {
    PyObject* s = name.ptr();
    if (!PyUnicode_Check(s)) return false;
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    if (n > kCellChars) return false;
    bool blank = true;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ_CHAR(s, i);
        if (needs_escape(c) || escape_at(s, i, n) || dropped_escape_at(s, i, n)) return false;
        blank = blank && Py_UNICODE_ISSPACE(c);
    }
    // The loader reads an empty or blank cell as no value.
    return !blank;
}

namespace {

enum class Kind { absent, number, truth, text, other };

// One limit of a record: the number or truth value a cell gives back as
// the very limit, a text a cell keeps, or what needs a literal.
struct Limit {
    py::object original, written;
    Kind kind = Kind::absent;

    explicit Limit(py::handle raw) : original(ref(raw)), written(ref(raw)) {
        PyObject* v = raw.ptr();
        if (v == Py_None) return;
        if (PyUnicode_Check(v)) {
            kind = reads_back_as_text(raw) ? Kind::text : Kind::other;
            return;
        }
        kind = Kind::other;
        py::object number = number_of(raw);
        if (!number || !same_number(raw, number)) return;
        written = number;
        kind = PyBool_Check(number.ptr()) ? Kind::truth : Kind::number;
    }

    // Fraction(1, 3) converts to a real number that judges otherwise.
    static bool same_number(py::handle raw, py::handle number) {
        if (raw.ptr() == number.ptr()) return true;
        try {
            if (PyObject_RichCompareBool(raw.ptr(), number.ptr(), Py_EQ) == 1) return true;
            PyObject* n = number.ptr();
            return PyFloat_Check(n) && std::isnan(PyFloat_AS_DOUBLE(n)) &&
                   PyObject_RichCompareBool(raw.ptr(), raw.ptr(), Py_NE) == 1;
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            return false;
        }
    }
};

py::object type_name_of(py::handle value) { return getattr(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), ID("__name__")); }

// The literal Python writes for `value`, with the "_" of what reads as one of
// the format's escapes written as "\x5f" (an "_" stands only in a text or
// bytes literal there), so a spreadsheet program's save keeps it.
py::object literal_text(py::handle value) {
    py::object shown = own(PyObject_Repr(value.ptr()));
    PyObject* s = shown.ptr();
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    std::vector<Py_UCS4> out;
    out.reserve(static_cast<size_t>(n));
    bool changed = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ_CHAR(s, i);
        if (c == '_' && (escape_at(s, i, n) || (i >= 5 && dropped_escape_at(s, i - 5, n)))) {
            for (const char* b = "\\x5f"; *b; ++b) out.push_back(static_cast<Py_UCS4>(*b));
            changed = true;
        } else {
            out.push_back(c);
        }
    }
    if (!changed) return shown;
    return own(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), static_cast<Py_ssize_t>(out.size())));
}

// Whether the loader reads `literal` back as `value` itself.
bool reads_back_as(py::handle literal, py::handle value) {
    if (!reads_back_as_text(literal)) return false;
    py::object reader = getattr(own(PyImport_ImportModule("oxu_testparameters")), ID("read_literal"));
    try {
        py::object back = call(reader, {literal});
        if (Py_TYPE(back.ptr()) != Py_TYPE(value.ptr())) {
            // A text of a kind derived from text reads back as text.
            if (!PyUnicode_Check(value.ptr()) || !PyUnicode_CheckExact(back.ptr())) return false;
            return PyUnicode_Compare(back.ptr(), value.ptr()) == 0;
        }
        py::object again = own(PyObject_Repr(back.ptr())), first = own(PyObject_Repr(value.ptr()));
        return PyUnicode_Compare(again.ptr(), first.ptr()) == 0;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
}

bool is_text_equal(py::handle a, const char* b) {
    return PyUnicode_Check(a.ptr()) && PyUnicode_CompareWithASCIIString(a.ptr(), b) == 0;
}

}  // namespace

ExportedLimits export_limits(py::handle low, py::handle up, py::handle type) {
    Limit limits[] = {Limit(low), Limit(up)};
    bool number = false, truth_value = false, texts = false, other = false;
    for (const Limit& l : limits) {
        number = number || l.kind == Kind::number;
        truth_value = truth_value || l.kind == Kind::truth;
        texts = texts || l.kind == Kind::text;
        other = other || l.kind == Kind::other;
    }
    ExportedLimits out{limits[0].written, limits[1].written, ref(type), none()};
    if (!other && !(texts && (number || truth_value))) {
        // The Type cell says what the limits are, which is what the value
        // was but where a truth value is judged against a number or the
        // other way round, or an item without a value has number limits.
        py::object kind = PyUnicode_Check(type.ptr()) ? call_method(type, ID("lower")) : ref(type);
        if (texts) {
            out.type = text("str");
        } else if (truth_value) {
            if (!is_text_equal(kind, "bool") && !is_text_equal(kind, "bool_")) out.type = text("bool");
        } else if (number && is_text_equal(kind, "str")) {
            out.type = type_name_of(limits[0].kind == Kind::number ? limits[0].written : limits[1].written);
        }
        return out;
    }
    // Limits no plain cell gives back (an empty or blank text, a text with a
    // control character, bytes, an exact fraction, a date, a list, or a text
    // beside a number) are written as the literals the loader reads.
    py::object first;
    for (Limit& l : limits) {
        if (l.kind != Kind::text && l.kind != Kind::other) continue;
        py::object literal = literal_text(l.original);
        if (!reads_back_as(literal, l.original)) {
            out.left_out = own(PyUnicode_FromFormat("its %s limit %.200R has no cell form that reads back as it",
                                                    &l == &limits[0] ? "lower" : "upper", l.original.ptr()));
            return out;
        }
        l.written = literal;
        if (!first) first = l.original;
    }
    out.low = limits[0].written;
    out.up = limits[1].written;
    out.type = own(PyUnicode_FromFormat("%U literal", type_name_of(first).ptr()));
    return out;
}

py::object reason_of(py::handle exception) {
    py::object shown = own(PyObject_Str(exception.ptr()));
    if (PyUnicode_GET_LENGTH(shown.ptr()) > 0) return shown;
    return type_name_of(exception);
}

}  // namespace workbook
}  // namespace ats
