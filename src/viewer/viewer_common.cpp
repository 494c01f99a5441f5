// Helpers shared by the files of TestDataViewerPanel.
#include "viewer/viewer_common.h"

#include <cstring>
#include <vector>

#include "records/records.h"
#include "viewer/stored_field.h"
#include "viewer/viewer_grid.h"

namespace ats::viewer {

bool equal(py::handle x, py::handle y) { return truth(own(PyObject_RichCompare(x.ptr(), y.ptr(), Py_EQ))); }

py::object filter_text(py::handle panel) {
    return call_method(getattr(panel, ID("ui_cell_filter")), ID("GetStringSelection"));
}

bool is_all(py::handle filter_item) { return equal(filter_item, ID("all")); }

py::object moment_text(py::handle seconds) {
    py::object datetime = getattr(g(ID("_dt")), ID("datetime"));
    py::object moment = call_method(datetime, ID("fromtimestamp"), {seconds});
    py::object iso = call_method(moment, ID("isoformat"), {text(" ")});
    return own(PySequence_GetSlice(iso.ptr(), 0, 19));
}

Py_ssize_t row_count(py::handle grid) { return ViewerGrid(grid).rows(); }

void delete_all_rows(py::handle grid) { ViewerGrid(grid).delete_all_rows(); }

py::object selected_rows(py::handle grid) { return call_method(grid, ID("GetSelectedRows")); }

void unpack_pair(py::handle pair, py::object& first, py::object& second) {
    py::object it = own(PyObject_GetIter(pair.ptr()));
    py::object got[2];
    for (int i = 0; i < 2; ++i) {
        PyObject* v = PyIter_Next(it.ptr());
        if (!v) {
            if (PyErr_Occurred()) throw_pending();
            raise(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
        }
        got[i] = py::reinterpret_steal<py::object>(v);
    }
    if (PyObject* extra = PyIter_Next(it.ptr())) {
        Py_DECREF(extra);
        raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    }
    if (PyErr_Occurred()) throw_pending();
    first = got[0];
    second = got[1];
}

GridBatch::GridBatch(py::handle grid) : grid_(ref(grid)) { ViewerGrid(grid_).begin_batch(); }

GridBatch::~GridBatch() {
    // Runs while an error may be pending: keep it across the call.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    try {
        ViewerGrid(grid_).end_batch();
    } catch (...) {
        set_error_from_current();
        PyErr_WriteUnraisable(grid_.ptr());
    }
    PyErr_Restore(type, value, tb);
}

// ---- record reads -------------------------------------------------------------

namespace {

using records::OwnMember;

#define FLD_UUT_ASSERTIONS ID("_UUT__assertions")
#define FLD_UUT_CELL_NUMBER ID("_UUT__cell_number")
#define FLD_A_NAME ID("_Assertion__name")
#define FLD_A_VALUE ID("_Assertion__value")
#define FLD_A_RESULT ID("_Assertion__result")

OwnMember own_assertions("UUT", "assertions", false);
OwnMember own_cell_number("UUT", "cell_number", false);
OwnMember own_value("Assertion", "value", false);
OwnMember own_is_ok("Assertion", "is_ok", true);
OwnMember own_is_ng("Assertion", "is_ng", true);
OwnMember own_name("Assertion", "name", false);

using records::each_item;

// `x == y` for two exact texts, or either being None: no host code runs.
// Names of one station often share their beginning: the last character
// tells most of them apart first.
bool same_name(PyObject* x, PyObject* y) {
    if (x == y) return true;
    if (x == Py_None || y == Py_None) return false;
    if (PyUnicode_READY(x) < 0 || PyUnicode_READY(y) < 0) throw_pending();
    Py_ssize_t n = PyUnicode_GET_LENGTH(x);
    int kind = PyUnicode_KIND(x);
    if (n != PyUnicode_GET_LENGTH(y) || kind != static_cast<int>(PyUnicode_KIND(y))) return false;
    if (n == 0) return true;
    const void* dx = PyUnicode_DATA(x);
    const void* dy = PyUnicode_DATA(y);
    if (PyUnicode_READ(kind, dx, n - 1) != PyUnicode_READ(kind, dy, n - 1)) return false;
    return std::memcmp(dx, dy, static_cast<size_t>(n) * kind) == 0;
}

bool text_or_none(PyObject* x) { return x == Py_None || PyUnicode_CheckExact(x); }

// The assertions of one unit whose `name` equals the wanted name.
//
// The common case (an exact Assertion whose class still has its own `name`
// property and no attribute hiding the stored field) reads the field without
// the call. That test is made at the first such assertion and kept while no
// host code ran; after any call into the host it is made again, since that
// code may have changed the class.
class NameScan {
public:
    NameScan(py::handle name, py::handle out)
        : name_(name.ptr()), plain_name_(text_or_none(name.ptr())), out_(out), field_(FLD_A_NAME) {}

    void unit(py::handle uut) {
        py::object list = unit_assertions(uut);
        if (!PyList_CheckExact(list.ptr())) {
            each_item(list, [&](py::handle a) { asked(a); });
            return;
        }
        std::vector<Listed> one{{ref(uut), list, 0}};
        run(one);
    }

    // The units of a batch, each with its assertion list and its place in
    // the history, scanned as one run so that the records ahead are fetched
    // across unit boundaries.
    struct Listed {
        py::object uut, list;
        Py_ssize_t at;
    };

    // Scans the units of the batch in order and gives how many it scanned.
    // Host code run by a step may have changed the history or the units
    // still ahead in the batch: the scan then ends with the unit in which it
    // ran, and the caller goes on from the history as it stands.
    size_t run(std::vector<Listed>& batch) {
        PyTypeObject* cls = created_class("Assertion");
        checked_ = false;
        Cursor far, mid, near;
        for (Py_ssize_t k = 0; k < kAhead; ++k) fetch_object(batch, far);
        for (Py_ssize_t k = 0; k < kMid; ++k) fetch_values(batch, mid, cls);
        for (Py_ssize_t k = 0; k < kNear; ++k) fetch_dict_values(batch, near, cls);
        for (size_t u = 0; u < batch.size(); ++u) {
            bool host_ran = false;
            // Read afresh at each step, as a for loop over the list does:
            // host code run by a step may change the list, and a test
            // thread may append to it meanwhile.
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(batch[u].list.ptr()); ++i) {
                fetch_object(batch, far);
                fetch_values(batch, mid, cls);
                fetch_dict_values(batch, near, cls);
                PyObject* a = PyList_GET_ITEM(batch[u].list.ptr(), i);
                int read = cls && Py_TYPE(a) == cls && plain_name_ ? quick(a) : -1;
                if (read == 0) continue;
                if (read < 0) asked(a);
                host_ran = true;
            }
            if (host_ran) return u + 1;
        }
        return batch.size();
    }

private:
    // A position in a batch; fetching ahead only, so it may run past the end.
    struct Cursor {
        size_t unit = 0;
        Py_ssize_t item = 0;
    };

    static PyObject* at(std::vector<Listed>& batch, Cursor& c) {
        while (c.unit < batch.size()) {
            PyObject* list = batch[c.unit].list.ptr();
            if (c.item < PyList_GET_SIZE(list)) return PyList_GET_ITEM(list, c.item);
            ++c.unit;
            c.item = 0;
            if (c.unit + 1 < batch.size()) {
                PyObject* next = batch[c.unit + 1].list.ptr();
                __builtin_prefetch(PySequence_Fast_ITEMS(next));
                __builtin_prefetch(PySequence_Fast_ITEMS(next) + 8);
                __builtin_prefetch(PySequence_Fast_ITEMS(next) + 16);
                __builtin_prefetch(PySequence_Fast_ITEMS(next) + 24);
                __builtin_prefetch(PySequence_Fast_ITEMS(next) + 32);
                __builtin_prefetch(PySequence_Fast_ITEMS(next) + 40);
            }
        }
        return nullptr;
    }

    static void fetch_object(std::vector<Listed>& batch, Cursor& c) {
        if (PyObject* a = at(batch, c)) {
            StoredField::prefetch_object(a);
            ++c.item;
        }
    }

    static void fetch_dict_values(std::vector<Listed>& batch, Cursor& c, PyTypeObject* cls) {
        if (PyObject* a = at(batch, c)) {
            if (Py_TYPE(a) == cls) StoredField::prefetch_dict_values(a);
            ++c.item;
        }
    }

    static void fetch_values(std::vector<Listed>& batch, Cursor& c, PyTypeObject* cls) {
        if (PyObject* a = at(batch, c)) {
            if (Py_TYPE(a) == cls) StoredField::prefetch_values(a);
            ++c.item;
        }
    }

    static constexpr Py_ssize_t kAhead = 36, kMid = 20, kNear = 8;

    // Reads and matches the stored name of an exact Assertion when that is
    // sure to give what `a.name` gives: 0 when no host code ran, 1 when the
    // generic lookup of the field was taken (the comparison of a key of an
    // unusual instance dictionary may run host code; the record was then
    // asked if need be), -1 when it has to be asked.
    int quick(PyObject* a) {
        if (!checked_) {
            fast_ = own_name.holds(a) && !_PyType_Lookup(Py_TYPE(a), FLD_A_NAME.ptr());
            checked_ = true;
        }
        if (!fast_) return -1;
        PyObject* stored = nullptr;
        py::object read, held;
        int ran = 0;
        if (!field_.peek(a, &stored)) {
            // The class has no attribute of this name: only the instance's
            // storage is read. Held: host code run meanwhile may drop it
            // from its list.
            held = ref(a);
            read = py::reinterpret_steal<py::object>(PyObject_GenericGetAttr(a, FLD_A_NAME.ptr()));
            checked_ = false;
            if (!read) PyErr_Clear();
            stored = read.ptr();
            ran = 1;
        }
        // The property refuses anything but a text or None: let it say so,
        // asked while the record is held.
        if (!stored || !text_or_none(stored)) {
            if (!ran) return -1;
            asked(held);
            return 1;
        }
        if (same_name(stored, name_) && PyList_Append(out_.ptr(), a) < 0) throw_pending();
        return ran;
    }

    // A derived class, a changed class, or a stored name the property
    // refuses: ask the object.
    void asked(py::handle a) {
        py::object held = ref(a);
        bool match = equal(getattr(held, ID("name")), name_);
        checked_ = false;
        if (match && PyList_Append(out_.ptr(), held.ptr()) < 0) throw_pending();
    }

    PyObject* name_;
    bool plain_name_;
    py::handle out_;
    StoredField field_;
    bool checked_ = false, fast_ = false;
};

}  // namespace

py::object unit_assertions(py::handle uut) {
    if (own_assertions.holds(uut)) return records::field(uut, FLD_UUT_ASSERTIONS);
    return getattr(uut, ID("assertions"));
}

py::object unit_cell_number(py::handle uut) {
    if (own_cell_number.holds(uut)) return records::field(uut, FLD_UUT_CELL_NUMBER);
    return getattr(uut, ID("cell_number"));
}

py::object assertion_value(py::handle a) {
    if (own_value.holds(a)) {
        py::object v = records::field(a, FLD_A_VALUE);
        return is_none(v) ? text("") : v;
    }
    return getattr(a, ID("value"));
}

bool assertion_is_ok(py::handle a) {
    if (own_is_ok.holds(a)) {
        py::object r = records::field(a, FLD_A_RESULT);
        return !is_none(r) && truth(r);
    }
    return truth(call_method(a, ID("is_ok")));
}

bool assertion_is_ng(py::handle a) {
    if (own_is_ng.holds(a)) {
        py::object r = records::field(a, FLD_A_RESULT);
        return !is_none(r) && !truth(r);
    }
    return truth(call_method(a, ID("is_ng")));
}

// Counts and numeric values of collected assertions.
//
// Each read skips the call only where the call cannot change the result:
// the object is exactly an Assertion, its class still has its own members
// and no attribute hiding the stored fields, and the instance does not
// shadow the methods. The class is looked at, without running host code, at
// the first such object and again after any host code ran, also between the
// value read and the verdict of one assertion.
class Tally {
public:
    Tally() : value_(FLD_A_VALUE), result_(FLD_A_RESULT) {}

    void all(py::handle items, long long& ok, long long& ng, Numbers& values) {
        PyTypeObject* cls = created_class("Assertion");
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
            PyObject** at = PySequence_Fast_ITEMS(items.ptr());
            Py_ssize_t n = PyList_GET_SIZE(items.ptr());
            if (i + kAhead < n) StoredField::prefetch_object(at[i + kAhead]);
            if (i + kMid < n && Py_TYPE(at[i + kMid]) == cls) StoredField::prefetch_values(at[i + kMid]);
            if (i + kNear < n && Py_TYPE(at[i + kNear]) == cls) StoredField::prefetch_dict_values(at[i + kNear]);
            py::object a = ref(at[i]);
            bool exact = cls && Py_TYPE(a.ptr()) == cls;
            if (exact && !checked_) check(cls);
            py::object value = exact && value_fast_ ? stored_value(a) : py::object();
            if (!value) {
                value = assertion_value(a);
                checked_ = false;
                if (exact) check(cls);
            }
            if (PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr())) values.add(value);
            int verdict = exact && result_fast_ ? quick_verdict(a) : -1;
            if (verdict < 0) {
                verdict = assertion_is_ok(a) ? 1 : assertion_is_ng(a) ? 0 : 2;
                checked_ = false;
            }
            if (verdict == 1) {
                ++ok;
            } else if (verdict == 0) {
                ++ng;
            }
        }
    }

private:
    static constexpr Py_ssize_t kAhead = 24, kMid = 12, kNear = 4;

    void check(PyTypeObject* cls) {
        value_fast_ = own_value.in_class(cls) && !_PyType_Lookup(cls, FLD_A_VALUE.ptr());
        result_fast_ = !_PyType_Lookup(cls, FLD_A_RESULT.ptr()) && own_is_ok.in_class(cls) && own_is_ng.in_class(cls);
        checked_ = true;
    }

    // a.value from the stored field, or null when it must be asked.
    py::object stored_value(py::handle a) {
        PyObject* v = nullptr;
        if (!value_.peek(a.ptr(), &v) || !v) return py::object();
        return v == Py_None ? text("") : ref(v);
    }

    // 1 OK, 0 NG, 2 neither, as a.is_ok() and then a.is_ng() tell it; -1
    // when the methods must be asked: the instance shadows one, or its
    // storage cannot be looked at without running host code.
    int quick_verdict(py::handle a) {
        int ok_shadowed = StoredField::instance_has(a.ptr(), ID("is_ok").ptr());
        int ng_shadowed = StoredField::instance_has(a.ptr(), ID("is_ng").ptr());
        if (ok_shadowed < 0 || ng_shadowed < 0) {
            if (!StoredField::in_values(a.ptr())) return -1;
            if (!own_is_ok.holds(a) || !own_is_ng.holds(a)) return -1;
        } else if (ok_shadowed || ng_shadowed) {
            return -1;
        }
        PyObject* r = nullptr;
        if (!result_.peek(a.ptr(), &r) || !r) return -1;
        if (r == Py_None) return 2;
        if (r == Py_True) return 1;
        if (r == Py_False) return 0;
        return -1;
    }

    StoredField value_, result_;
    bool checked_ = false, value_fast_ = false, result_fast_ = false;
};

void tally(py::handle items, long long& ok, long long& ng, Numbers& values) { Tally().all(items, ok, ng, values); }

void Numbers::add(py::handle v) {
    objects.append(v);
    PyObject* o = v.ptr();
    if (!PyFloat_CheckExact(o) && !PyLong_CheckExact(o) && !PyBool_Check(o)) all_exact = false;
    if (PyFloat_Check(o)) {
        any_real = true;
        reals.push_back(PyFloat_AS_DOUBLE(o));
        wholes.push_back(0);
        wholes_fit = false;
        return;
    }
    if (!PyBool_Check(o)) any_whole = true;
    int overflow = 0;
    long long w = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow || (w == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        wholes_fit = false;
    }
    wholes.push_back(w);
    double d = PyLong_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        reals_fit = false;
    }
    reals.push_back(d);
}

namespace {

// A unit whose list and cell number are stored fields read without host
// code, gathered into a batch; `uut` and `list` are set when it is shown.
class UnitReader {
public:
    UnitReader() : list_(FLD_UUT_ASSERTIONS), cell_(FLD_UUT_CELL_NUMBER) {}

    // False when the unit must be taken the ordinary way.
    bool quiet(PyObject* uut, PyObject* number, bool& shown, PyObject*& list) {
        PyTypeObject* cls = created_class("UUT");
        if (!cls || Py_TYPE(uut) != cls) return false;
        if (!checked_) {
            fast_ = own_assertions.holds(uut) && own_cell_number.holds(uut) &&
                    !_PyType_Lookup(cls, FLD_UUT_ASSERTIONS.ptr()) && !_PyType_Lookup(cls, FLD_UUT_CELL_NUMBER.ptr());
            checked_ = true;
        }
        if (!fast_) return false;
        shown = true;
        if (number) {
            PyObject* cell = nullptr;
            if (!cell_.peek(uut, &cell) || !cell || !PyLong_CheckExact(cell)) return false;
            int eq = PyObject_RichCompareBool(cell, number, Py_EQ);
            if (eq < 0) throw_pending();
            shown = eq == 1;
            if (!shown) return true;
        }
        if (!list_.peek(uut, &list) || !list || !PyList_CheckExact(list)) return false;
        return true;
    }

    void host_code_ran() { checked_ = false; }

private:
    StoredField list_, cell_;
    bool checked_ = false, fast_ = false;
};

}  // namespace

void collect_by_name(py::handle panel, py::handle name, py::handle out) {
    py::object shown = filter_text(panel);
    py::object history = getattr(panel, ID("_uut_list"));
    bool all = is_all(shown);
    py::object number;
    if (!all) number = own(PyNumber_Long(shown.ptr()));
    NameScan scan(name, out);
    if (!PyList_CheckExact(history.ptr()) || (number && !PyLong_CheckExact(number.ptr()))) {
        each_item(history, [&](py::handle uut) {
            if (all || equal(unit_cell_number(uut), number)) scan.unit(uut);
        });
        return;
    }
    constexpr size_t kBatch = 64;
    constexpr Py_ssize_t kAhead = 16, kNear = 8;
    PyTypeObject* uut_cls = created_class("UUT");
    UnitReader reader;
    std::vector<NameScan::Listed> batch;
    batch.reserve(kBatch);
    // Scans the batch; the place in the history to go on from when host
    // code ran during the scan, else -1.
    auto flush = [&]() -> Py_ssize_t {
        Py_ssize_t next = -1;
        if (!batch.empty()) {
            size_t scanned = scan.run(batch);
            if (scanned < batch.size()) next = batch[scanned - 1].at + 1;
        }
        batch.clear();
        reader.host_code_ran();
        return next;
    };
    Py_ssize_t j = 0;
    for (;;) {
        Py_ssize_t n = PyList_GET_SIZE(history.ptr());
        if (j >= n) {
            Py_ssize_t next = flush();
            if (next < 0) break;
            j = next;
            continue;
        }
        PyObject** units = PySequence_Fast_ITEMS(history.ptr());
        if (j + kAhead < n) StoredField::prefetch_object(units[j + kAhead]);
        if (j + kNear < n && Py_TYPE(units[j + kNear]) == uut_cls) StoredField::prefetch_values(units[j + kNear]);
        py::object uut = ref(units[j]);
        bool listed = false;
        PyObject* list = nullptr;
        if (reader.quiet(uut.ptr(), number.ptr(), listed, list)) {
            if (listed) {
                __builtin_prefetch(list);
                batch.push_back({uut, ref(list), j});
                if (batch.size() == kBatch) {
                    Py_ssize_t next = flush();
                    if (next >= 0) {
                        j = next;
                        continue;
                    }
                }
            }
            ++j;
            continue;
        }
        // In its place in the order: the batch before it first.
        Py_ssize_t next = flush();
        if (next >= 0) {
            j = next;
            continue;
        }
        if (all || equal(unit_cell_number(uut), number)) scan.unit(uut);
        reader.host_code_ran();
        ++j;
    }
}

}  // namespace ats::viewer
