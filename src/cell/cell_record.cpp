// Result recording of a cell: the verdict operations with the limits of the
// limits workbook, the filing of each assertion, the NG stop, the questions
// about the run, and the cell's own OK and NG counts.
#include <utility>

#include "cell/cell_common.h"
#include "records/assertion.h"
#include "records/records.h"
#include "runtime/fast.h"
#include "wxnative/calls.h"

namespace ats {
namespace {

// Consulted in append: when it holds for self, the unit is read straight from the private field
// _Cell__uut; otherwise it comes through the attribute uut.
records::OwnMember own_uut("Cell", "uut", false);

// Reads a key of the cell's configuration sheet, falling back to dflt. Here it supplies the
// none_unit and stop_if_ng defaults.
py::object setting(py::handle self, py::handle key, py::handle dflt) {
    return call_method(getattr(self, ID("_Cell__cell_config")), ID("get"), {key, dflt});
}

// The record of `name` in the limits map, else None.
py::object configured(py::handle configs, py::handle name) {
    // An exact dictionary's get is the dictionary's own.
    if (PyDict_CheckExact(configs.ptr())) {
        // The item comes back borrowed, so ref takes a reference of its own. A null result with no
        // error pending means the name is absent, and None is returned.
        PyObject* found = PyDict_GetItemWithError(configs.ptr(), name.ptr());
        if (!found && PyErr_Occurred()) throw_pending();
        return found ? ref(found) : none();
    }
    // Any other mapping is asked through its own get, with None as the default.
    return call_method(configs, ID("get"), {name, none()});
}

// True only for a non-empty str whose first or last character is whitespace: " Vout" and "Vout "
// are true, "V out" and "" are false, and any non-str is false.
bool blanks_at_ends(py::handle name) {
    PyObject* n = name.ptr();
    if (!PyUnicode_Check(n)) return false;
    Py_ssize_t length = PyUnicode_GET_LENGTH(n);
    return length > 0 && (Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(n, 0)) ||
                          Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(n, length - 1)));
}

// The limits of the limits workbook replace the call's for a named item.
void apply_configured_limits(py::handle self, py::handle name, py::object& lower, py::object& upper) {
    // None when no limits workbook was loaded; the call's own limits then stand.
    py::object configs = getattr(self, ID("_assertion_configs"));
    if (is_none(configs)) return;
    py::object record = configured(configs, name);
    // The exact name is tried first, so a row named exactly " Vout" wins over "Vout". The stripped
    // name is tried only when the exact lookup misses.
    if (is_none(record) && blanks_at_ends(name)) {
        // The loader drops the blanks around a Variable Name: " Vout" is
        // found under "Vout".
        record = configured(configs, call_method(name, ID("strip")));
    }
    if (is_none(record)) return;
    // Both ends come from the record together, replacing the call's lower and upper limits.
    lower = getattr(record, ID("low"));
    upper = getattr(record, ID("up"));
}

py::object build_assertion(py::handle self, py::handle name, py::handle value, py::handle lower_in,
                           py::handle upper_in, py::handle unit, py::handle result) {
    // Owned copies, so apply_configured_limits can rebind them without touching the caller's
    // handles.
    py::object lower = ref(lower_in), upper = ref(upper_in);
    apply_configured_limits(self, name, lower, upper);
    return records::make_assertion(g(ID("Assertion")), name, value, lower, upper, unit, result);
}

// Declared ahead because append_through calls the body before its definition.
py::object append(Args a);
records::OwnMember own_append("Cell", "append", true);

// self.append(assertion, stop_if_ng, category); the arguments have passed
// the same argument rules already, so the class's own body runs directly.
void append_through(py::handle self, py::handle assertion, py::handle stop_if_ng, py::handle category) {
    // When the flag holds, the body runs on the argument array without a method lookup. Otherwise
    // self.append is looked up and called, like any attribute.
    if (own_append.holds(self)) {
        py::handle args[4] = {self, assertion, stop_if_ng, category};
        append(args);
        return;
    }
    call_method(self, ID("append"), {assertion, stop_if_ng, category});
}

// assert_with_limits(self, name, value, lower, upper, unit="N/A", result=None, stop_if_ng=None, category="all")
py::object assert_with_limits(Args a) {
    // The arguments already arrive in build_assertion's order: lower a[3], upper a[4], unit a[5],
    // result a[6].
    py::object assertion = build_assertion(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    append_through(a[0], assertion, a[7], a[8]);
    return assertion;
}

// assert_with_result(self, name, value, result, unit=None, lower=None, upper=None, stop_if_ng=None, category="all")
py::object assert_with_result(Args a) {
    // assert_with_result takes result third, so the arguments are reordered here: lower a[5],
    // upper a[6], unit a[4], result a[3].
    py::object assertion = build_assertion(a[0], a[1], a[2], a[5], a[6], a[4], a[3]);
    append_through(a[0], assertion, a[7], a[8]);
    return assertion;
}

// try_limits(self, name, value, lower, upper, unit="", result=None)
py::object try_limits(Args a) { return build_assertion(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }

double as_double(py::handle v) {
    double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw_pending();
    return d;
}

// assert_with_percent_limits(self, name, value, mean, percent, unit="N/A", result=None, stop_if_ng=None, category="all")
py::object assert_with_percent_limits(Args a) {
    // PyFloat_AsDouble accepts ints and any object with __float__. Example: mean 10 and percent 5
    // give lower 9.5 and upper 10.5.
    double mean = as_double(a[3]), percent = as_double(a[4]);
    double lower = (100.0 - percent) * mean / 100.0;
    double upper = (percent + 100.0) * mean / 100.0;
    // A band below zero (or a negative percent): its smaller end is the lower limit.
    if (upper < lower) std::swap(lower, upper);
    // The band goes through self.assert_with_limits, so the sheet's limits for the name still
    // replace it. A subclass's assert_with_limits also runs here.
    return call_method(a[0], ID("assert_with_limits"),
                       {a[1], a[2], real(lower), real(upper), a[5], a[6], a[7], a[8]});
}

// append(self, assertion, stop_if_ng=None, category="all")
py::object append(Args a) {
    py::handle self = a[0], assertion = a[1], stop_if_ng = a[2], category = a[3];
    // A missing unit takes the sheet's none_unit, else "".
    if (is_none(assertion_get_unit(assertion)))
        assertion_set_unit(assertion, setting(self, ID("none_unit"), text("")));
    py::object uut = own_uut.holds(self) ? getattr(self, ID("_Cell__uut")) : getattr(self, ID("uut"));
    records::append_to_unit(uut, assertion);
    py::object queue = getattr(self, ID("_assertion_queue"));
    // When the fast path declines, the queue's own put is called instead.
    if (!fast::queue_put(queue.ptr(), assertion.ptr())) call_method(queue, ID("put"), {assertion});
    // A None category skips the filing entirely; the assertion then appears in no list, not even
    // "all".
    if (!is_none(category)) {
        py::object filing = getattr(self, ID("_assertion_category"));
        int has = PySequence_Contains(filing.ptr(), category.ptr());
        if (has < 0) throw_pending();
        // An unseen category first gets an empty list.
        if (!has && PyObject_SetItem(filing.ptr(), category.ptr(), py::list().ptr()) < 0) throw_pending();
        // Any other category is also appended to "all", so "all" gets each filed assertion exactly
        // once.
        if (PyUnicode_CompareWithASCIIString(category.ptr(), "all") != 0) {
            py::object all = own(PyObject_GetItem(filing.ptr(), text("all").ptr()));
            call_method(all, ID("append"), {assertion});
        }
        py::object own_list = own(PyObject_GetItem(filing.ptr(), category.ptr()));
        if (PyList_CheckExact(own_list.ptr())) {
            if (PyList_Append(own_list.ptr(), assertion.ptr()) < 0) throw_pending();
        } else {
            call_method(own_list, ID("append"), {assertion});
        }
    }
    // An NG assertion has already been added to the unit, the queue and its category before the
    // check.
    if (assertion_is_ng(assertion)) {
        call_method(getattr(self, ID("_ng_items")), ID("append"), {assertion});
        // An explicit stop_if_ng wins. With None, the sheet's stop_if_ng decides, and it is true
        // when the sheet lacks it.
        bool stop = is_none(stop_if_ng) ? truth(setting(self, ID("stop_if_ng"), boolean(true)))
                                        : truth(stop_if_ng);
        if (stop) {
            py::object type = g(ID("_NGException"));
            raise_obj(type, call(type, {call_method(assertion, ID("get_name"))}));
        }
    }
    return none();
}

// An unknown category is created empty and stored, and the stored list itself is returned. Later
// appends therefore show up in it.
py::object get_assertions(Args a) {
    py::handle category = a[1];
    py::object filing = getattr(a[0], ID("_assertion_category"));
    int has = PySequence_Contains(filing.ptr(), category.ptr());
    if (has < 0) throw_pending();
    if (!has && PyObject_SetItem(filing.ptr(), category.ptr(), py::list().ptr()) < 0) throw_pending();
    return own(PyObject_GetItem(filing.ptr(), category.ptr()));
}

// Returns the unit's is_ok attribute as it stands; no call is made.
py::object is_ok(Args a) { return getattr(getattr(a[0], ID("uut")), ID("is_ok")); }

py::object no_ng_item(Args a) {
    // True only when no NG assertion has been recorded since the list was set.
    Py_ssize_t n = PyObject_Length(getattr(a[0], ID("_ng_items")).ptr());
    if (n < 0) throw_pending();
    return boolean(n == 0);
}

// Gives 0 before the start time is set. A finished run is measured to the unit's end_time, and a
// running one to the current time. For example, a start of 100.0 and a current time of 103.5 give
// 3.5.
py::object get_elapse_time(Args a) {
    py::handle self = a[0];
    py::object start = getattr(self, ID("_start_time"));
    if (is_none(start)) return integer(0);
    py::object end = truth(call_method(self, ID("has_done")))
                         ? getattr(getattr(self, ID("uut")), ID("end_time"))
                         : call(getattr(g(ID("_time")), ID("time")));
    return own(PyNumber_Subtract(end.ptr(), start.ptr()));
}

// ---- statistics ---------------------------------------------------------------

py::object percent_format(const char* fmt, py::handle value) {
    py::object args = own(PyTuple_Pack(1, value.ptr()));
    return own(PyUnicode_Format(text(fmt).ptr(), args.ptr()));
}

py::object show_statistics(Args a) {
    py::handle self = a[0];
    py::object stats = getattr(self, ID("_statistics"));
    py::object ok = own(PyObject_Str(call_method(stats, ID("get_ok")).ptr()));
    py::object ng = own(PyObject_Str(call_method(stats, ID("get_ng")).ptr()));
    // The OK percent is printed with two decimals, so 87.5 shows as "87.50%".
    py::object pct = percent_format("%.02f%%", call_method(stats, ID("get_ok_percent")));
    wxn::text_set_value(getattr(self, ID("ui_ok_count")), ok);
    wxn::text_set_value(getattr(self, ID("ui_ng_count")), ng);
    wxn::text_set_value(getattr(self, ID("ui_ok_percent")), pct);
    return none();
}

py::object update_statistics(Args a) {
    py::handle self = a[0], ok = a[1];
    // The count is increased before the display refreshes and before the event is sent, so both
    // see the new totals.
    call_method(getattr(self, ID("_statistics")), ID("increase"), {ok});
    call_method(self, ID("_show_statistics"));
    py::object event = call(g(ID("StatisticsUpdateEvent")),
                            {g(ID("_EVT_STATISTICS_UPDATE_EVENT")), wxn::window_id(self), ok});
    // Synchronous: the window has counted the run when this returns.
    wxn::process_event(self, event);
    return none();
}

py::object clear_statistics(Args a) {
    py::handle self = a[0];
    call_method(getattr(self, ID("_statistics")), ID("clear"));
    call_method(self, ID("_show_statistics"));
    py::object grid = getattr(self, ID("ui_history_grid"));
    py::object rows = call_method(grid, ID("GetNumberRows"));
    // DeleteRows is called only when the grid has rows, and it then removes all of them.
    if (truth(rows)) call_method(grid, ID("DeleteRows"), {integer(0), rows});
    return none();
}

// Class constants, methods and properties of Cell, registered together under the class name.
const Member kMembers[] = {
    def("_show_statistics(self)", show_statistics),
    def("_update_statistics(self, is_ok: bool)", update_statistics),
    def("clear_statistics(self)", clear_statistics),
    def("no_ng_item(self)", no_ng_item),
    def("is_ok(self)", is_ok),
    def("get_assertions(self, category: str = \"all\")", get_assertions),
    def("get_elapse_time(self)", get_elapse_time),
    def("append(self, assertion: Assertion, stop_if_ng: bool = None, category: str = \"all\")", append),
    def("assert_with_limits(self, name: str, value, lower, upper, unit: str = \"N/A\", result=None, "
        "stop_if_ng=None, category: str = \"all\")",
        assert_with_limits),
    def("try_limits(self, name: str, value, lower, upper, unit: str = \"\", result=None)", try_limits),
    def("assert_with_percent_limits(self, name: str, value: float, mean: float, percent: float, "
        "unit: str = \"N/A\", result=None, stop_if_ng: bool = None, category: str = \"all\")",
        assert_with_percent_limits),
    def("assert_with_result(self, name: str, value, result, unit: str = None, lower=None, upper=None, "
        "stop_if_ng: bool = None, category: str = \"all\")",
        assert_with_result),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace

// The assert bodies exposed to other code, which call them without a method lookup.
py::object cell::assert_with_limits_body(Args a) { return assert_with_limits(a); }
py::object cell::assert_with_result_body(Args a) { return assert_with_result(a); }
}  // namespace ats
