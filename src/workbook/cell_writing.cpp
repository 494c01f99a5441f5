// The cell-writing rule of the limits export and the unit report.
#include "workbook/cell_writing.h"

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

// `value` as a cell takes it: text, truth values and the host's numbers as
// they are; a number of another type (a fraction, a decimal, a numpy scalar
// or 0-d array) as the whole or real number it converts to, or as its text
// when it converts to neither (a complex number); a numpy truth value as a
// truth value. Other kinds go to the library as they are.
py::object plain(py::handle value, bool unwrapped = false) {
    PyObject* v = value.ptr();
    if (v == Py_None || PyUnicode_Check(v) || PyBool_Check(v) || PyFloat_CheckExact(v) || PyLong_CheckExact(v))
        return ref(value);
    if (PyFloat_Check(v)) return real(PyFloat_AS_DOUBLE(v));  // numpy.float64 among them
    if (PyLong_Check(v)) return own(PyNumber_Long(v));
    if (PyComplex_Check(v)) return own(PyObject_Str(v));
    // numpy is looked at only when a value may come from it.
    if (PyObject* np = PyImport_GetModule(ID("numpy").ptr())) {
        py::object numpy = own(np);
        if (is_instance_of(value, numpy, "bool_")) return boolean(truth(value));
        if (is_instance_of(value, numpy, "ndarray")) {
            Py_ssize_t dims = PyObject_Length(getattr(value, ID("shape")).ptr());
            if (dims < 0) throw_pending();
            if (dims > 0 || unwrapped) return ref(value);
            return plain(call_method(value, ID("item")), true);
        }
        if (is_instance_of(value, numpy, "complexfloating")) return own(PyObject_Str(v));
    } else if (PyErr_Occurred()) {
        throw_pending();
    }
    PyNumberMethods* as_number = Py_TYPE(v)->tp_as_number;
    bool whole = PyIndex_Check(v), fractional = as_number && as_number->nb_float;
    if (!whole && !fractional) return ref(value);  // dates and the like
    try {
        return own(whole ? PyNumber_Index(v) : PyNumber_Float(v));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return own(PyObject_Str(v));  // Fraction(10**400), Decimal("sNaN")
    }
}

// What a cell is given for one value of a row.
struct Entry {
    py::object value;
    bool number = false;  // a whole or real number
    bool finite = true;
    bool big_whole = false;
    double d = 0;
    bool as_text = false;  // written as the text of every digit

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
        setattr(cell, ID("value"), e.value);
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
    for (const py::object& v : values) entries.emplace_back(v);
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

}  // namespace workbook
}  // namespace ats
