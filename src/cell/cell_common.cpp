/*
 * Holds the helpers the Cell files share: lookups on the module's `Cell` class and on objects, a
 * bare AssertionError, a caught error's traceback text, and a workbook's display name.
 * format_error swaps the handled exception and puts it back on every path.
 */
#include "cell/cell_common.h"

namespace ats::cell {

py::object cell_class_attr(py::handle name) { return getattr(g(ID("Cell")), name); }

void assertion_failed() {
    PyErr_SetNone(PyExc_AssertionError);
    throw py::error_already_set();
}

bool has_attr(py::handle obj, py::handle name) {
    PyObject* v = PyObject_GetAttr(obj.ptr(), name.ptr());
    if (v) {
        Py_DECREF(v);
        return true;
    }
    // Only AttributeError means absent; any other lookup error stays pending and is rethrown
    // below.
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return false;
    }
    throw_pending();
}

py::object format_error(py::error_already_set& e, int skip_level, bool by_position) {
    // format_exception reads the exception being handled (sys.exc_info()):
    // make `e` that exception for the call, then put the former one back.
    PyObject *old_t, *old_v, *old_tb;
    PyErr_GetExcInfo(&old_t, &old_v, &old_tb);
    py::handle tb = e.trace();
    // Attaches the caught traceback to the value, so the formatter sees the error's own frames.
    if (tb && e.value()) PyException_SetTraceback(e.value().ptr(), tb.ptr());
    // PyErr_SetExcInfo steals all three references, hence each release().
    PyErr_SetExcInfo(py::object(e.type()).release().ptr(), py::object(e.value()).release().ptr(),
                     tb ? py::reinterpret_borrow<py::object>(tb).release().ptr() : nullptr);
    py::object result;
    try {
        py::object format = g(ID("_format_exception"));
        py::object lines = by_position ? call(format, {integer(skip_level)})
                                       : call_kw(format, {}, {{ID("skip_level"), integer(skip_level)}});
        result = call_method(text(""), ID("join"), {lines});
    } catch (...) {
        // The triple from PyErr_GetExcInfo holds new references, which this call takes over.
        PyErr_SetExcInfo(old_t, old_v, old_tb);
        throw;
    }
    PyErr_SetExcInfo(old_t, old_v, old_tb);
    return result;
}

py::object path_of(py::handle obj) { return hasattr(obj, ID("path")) ? getattr(obj, ID("path")) : none(); }

py::object workbook_name(py::handle book) {
    py::object path = path_of(book);
    // %R takes repr(): path "a.xlsx" gives "Workbook 'a.xlsx'".
    return own(PyUnicode_FromFormat("Workbook %R", (is_none(path) ? book : path.ptr())));
}

}  // namespace ats::cell
