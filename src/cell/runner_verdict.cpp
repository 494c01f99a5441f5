// CellRunnerBase: the verdict operations, each mapped onto one recording
// operation of the runner's cell, and the pass/fail conversion `_to_bool`.
#include <cstring>

#include "cell/cell_common.h"
#include "records/records.h"

namespace ats {
namespace {

py::object cell_of(py::handle self) { return getattr(self, ID("_cell")); }

// Only ASCII lower-case letters are folded to upper case. '\0' is refused before strchr, because
// strchr finds the string's own terminator and would report a match. For example, b"pass" gives
// 'P' and passes, and b"no" gives 'N' and fails.
bool starts_with_typo(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c != '\0' && std::strchr("TYPO", c) != nullptr;
}

// Texts and byte strings read as yes/true/pass/ok/on by their first letter;
// anything else by its own truth value, so that a real zero or a numeric
// library's false read from an instrument never passes a check.
bool to_bool(py::handle value) {
    PyObject* v = value.ptr();
    // A bool is checked before the int case and judged by identity with True.
    if (PyBool_Check(v)) return v == Py_True;
    if (PyUnicode_Check(v)) {
        // An empty text has no first letter, so it fails.
        if (PyUnicode_GET_LENGTH(v) == 0) return false;
        // The first character is upper-cased by str.upper, so non-ASCII letters fold too. For
        // example, "ok" gives "O" and passes, and "fail" gives "F" and fails.
        py::object first = own(PyUnicode_Substring(v, 0, 1));
        py::object upper = call_method(first, ID("upper"));
        // This is a containment test in "TYPO". An upper-cased character that expands to several
        // letters passes only if those letters appear together in "TYPO".
        int in = PySequence_Contains(text("TYPO").ptr(), upper.ptr());
        if (in < 0) throw_pending();
        return in == 1;
    }
    // Byte strings are judged by their first byte only, through starts_with_typo.
    if (PyBytes_Check(v)) {
        if (PyBytes_GET_SIZE(v) == 0) return false;
        return starts_with_typo(PyBytes_AS_STRING(v)[0]);
    }
    if (PyLong_Check(v)) {
        // Any int, including a subclass, is compared with 0 using !=. So 5 and -1 pass, 0 fails,
        // and an error from a subclass's comparison is raised.
        int ne = PyObject_RichCompareBool(v, integer(0).ptr(), Py_NE);
        if (ne < 0) throw_pending();
        return ne == 1;
    }
    // Everything else goes by its truth value: 0.0 and None fail, and a non-empty list passes.
    return truth(value);
}

// `value` is given by position only, as for any one-parameter function of
// the module; a keyword is refused rather than bound.
py::object to_bool_(Args a) {
    // a[1] holds the keyword dict and a[0] the positional tuple.
    if (PyDict_GET_SIZE(a[1].ptr()) > 0) raise(PyExc_TypeError, "_to_bool() takes no keyword arguments");
    Py_ssize_t n = PyTuple_GET_SIZE(a[0].ptr());
    // The count is named in the error: two values give "(2 given)".
    if (n != 1) raise(PyExc_TypeError, "_to_bool() takes exactly one argument (%zd given)", n);
    return boolean(to_bool(PyTuple_GET_ITEM(a[0].ptr(), 0)));
}

// These membership records let to_cell decide whether the cell's own class holds the body, so a
// subclass override is still reached by a normal call.
records::OwnMember own_with_limits("Cell", "assert_with_limits", true);
records::OwnMember own_with_result("Cell", "assert_with_result", true);

// cell.<name>(*args): the arguments have passed the same argument rules, so
// the cell class's own body runs directly when the cell has it.
py::object to_cell(records::OwnMember& member, BodyFn body, py::handle name, py::handle self,
                   std::initializer_list<py::handle> args) {
    py::object cell = cell_of(self);
    if (member.holds(cell)) {
        // There is one slot for the cell plus eight arguments, the number every caller here
        // passes.
        py::handle all[9];
        all[0] = cell;
        std::size_t i = 1;
        for (py::handle h : args) all[i++] = h;
        return body(all);
    }
    // Otherwise the method is looked up by name on the cell, so an override in the cell's class
    // runs.
    return call_method(cell, name, args);
}

py::object assert_limits(Args a) {
    // The arguments are name, value, lower, upper, unit, None for the sixth slot, stop_if_ng and
    // category.
    return to_cell(own_with_limits, cell::assert_with_limits_body, ID("assert_with_limits"), a[0],
                   {a[1], a[2], a[3], a[4], a[5], Py_None, a[6], a[7]});
}

py::object assert_equal(Args a) {
    // The standard is passed as both lower and upper, so a standard of 5 checks the value against
    // limits 5 to 5.
    return to_cell(own_with_limits, cell::assert_with_limits_body, ID("assert_with_limits"), a[0],
                   {a[1], a[2], a[3], a[3], a[4], Py_None, a[5], a[6]});
}

py::object assert_percent_limits(Args a) {
    // This one always goes through a normal method call, with None in the same sixth slot as the
    // limit checks.
    return call_method(cell_of(a[0]), ID("assert_with_percent_limits"),
                       {a[1], a[2], a[3], a[4], a[5], Py_None, a[6], a[7]});
}

py::object try_limits(Args a) {
    return call_method(cell_of(a[0]), ID("try_limits"), {a[1], a[2], a[3], a[4], a[5], a[6]});
}

py::object assert_result(Args a) {
    // The result is reduced to a bool before the cell sees it: "Pass" becomes True and 0 becomes
    // False.
    py::object verdict = boolean(to_bool(a[3]));
    return to_cell(own_with_result, cell::assert_with_result_body, ID("assert_with_result"), a[0],
                   {a[1], a[2], verdict, a[4], a[5], a[6], a[7], a[8]});
}

py::object with_result(Args a, bool verdict) {
    // The verdict takes the result slot and unit, lower and upper are None. a[3] and a[4] are
    // stop_if_ng and category.
    return to_cell(own_with_result, cell::assert_with_result_body, ID("assert_with_result"), a[0],
                   {a[1], a[2], boolean(verdict), Py_None, Py_None, Py_None, a[3], a[4]});
}

py::object assert_true(Args a) { return with_result(a, to_bool(a[2])); }
// assert_false records a pass exactly when to_bool finds the value false.
py::object assert_false(Args a) { return with_result(a, !to_bool(a[2])); }
py::object append_ok(Args a) { return with_result(a, true); }
py::object append_ng(Args a) { return with_result(a, false); }

py::object append(Args a) { return call_method(cell_of(a[0]), ID("append"), {a[1], a[2]}); }

// The position of each parameter in these signatures is the index the functions above read from
// Args.
const Member kMembers[] = {
    def("append(self, assertion: Assertion, stop_if_ng: bool = None)", append),
    def("assert_equal(self, name: str, value, standard, unit: str = None, stop_if_ng: bool = None, "
        "category: str = 'all')",
        assert_equal),
    def("assert_limits(self, name: str, value, lower, upper, unit: str = None, stop_if_ng: bool = None, "
        "category: str = 'all')",
        assert_limits),
    def("try_limits(self, name: str, value, lower, upper, unit: str = '', result=None) -> Assertion", try_limits),
    def("assert_percent_limits(self, name: str, value: float, mean: float, percent: float, unit: str = None, "
        "stop_if_ng: bool = None, category: str = 'all')",
        assert_percent_limits),
    staticmethod("_to_bool(*args, **kwargs)", to_bool_),
    def("assert_true(self, name: str, value, stop_if_ng: bool = None, category: str = 'all')", assert_true),
    def("assert_false(self, name: str, value, stop_if_ng: bool = None, category: str = 'all')", assert_false),
    def("assert_result(self, name: str, value, result, unit: str = 'N/A', lower=None, upper=None, "
        "stop_if_ng: bool = None, category: str = 'all')",
        assert_result),
    def("append_ok(self, name: str, value, stop_if_ng: bool = None, category: str = 'all')", append_ok),
    def("append_ng(self, name: str, value, stop_if_ng: bool = None, category: str = 'all')", append_ng),
};
ATS_MEMBERS("CellRunnerBase", kMembers);

}  // namespace
}  // namespace ats
