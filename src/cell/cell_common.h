// Helpers shared by the files of Cell and CellRunnerBase.
#pragma once

#include <exception>
#include <string>

#include "runtime/runtime.h"

namespace ats::cell {

// Cell.<name> read from the module's class `Cell` as bound now ("CellStateStop").
py::object cell_class_attr(py::handle name);

// AssertionError without a message, as a bare `assert` raises it.
[[noreturn]] void assertion_failed();

// The host's hasattr(): true unless the lookup raises AttributeError; other
// errors propagate.
bool has_attr(py::handle obj, py::handle name);

// The file a workbook or sheet reads, as the workbook module keeps it (None
// when it keeps none).
py::object path_of(py::handle obj);

// "Workbook 'ats_config.xlsx'", or the book's own text when it keeps no path:
// how a refused setting names its workbook.
py::object workbook_name(py::handle book);

// The host's `a <op> b` taken for its truth (Py_GT, Py_EQ, ...).
inline bool compare(py::handle a, py::handle b, int op) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (r < 0) throw_pending();
    return r == 1;
}

using ats::set_error_from_current;

// The bodies of Cell.assert_with_limits and Cell.assert_with_result, for
// callers that found the class's own member and pass every argument by the
// same argument rules.
py::object assert_with_limits_body(Args a);
py::object assert_with_result_body(Args a);

// The text of `_format_exception(skip_level=n)` for the error `e`, joined with
// "", computed while `e` is the exception being handled. The window's
// handlers pass the level by position (`_format_exception(n)`).
py::object format_error(py::error_already_set& e, int skip_level, bool by_position = false);

// Run `f()`; an ordinary error it throws (C++ errors turned into host errors
// first) is handed to `on_error(py::error_already_set&)` instead. Errors not
// derived from Exception (KeyboardInterrupt, SystemExit) propagate.
template <class F, class H>
void guard(F&& f, H&& on_error) {
    try {
        f();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        on_error(e);
    } catch (py::builtin_exception& b) {
        b.set_error();
        py::error_already_set e;
        on_error(e);
    } catch (std::exception& x) {
        PyErr_SetString(PyExc_RuntimeError, x.what());
        py::error_already_set e;
        on_error(e);
    }
}

// Takes note of the toolkit button's own label accessors, so that the
// refresh tick can tell a plain button from one whose accessors were
// replaced. Called once by the load, after its imports.
void capture_toolkit();

}  // namespace ats::cell
