// ATSFrame's commands on all cells at once (start, abort), clearing the
// statistics, the about box, and the question whether something runs.
#include "frame/frame_common.h"

namespace ats {
namespace {

using frame::compare;
using frame::wx_attr;

// Calls fn(cell) for each cell in cell-number order until fn returns true.
template <class F>
bool any_cell(py::handle self, F&& fn) {
    py::object it = own(PyObject_GetIter(getattr(self, ID("_cells")).ptr()));
    while (PyObject* c = PyIter_Next(it.ptr())) {
        py::object cell = py::reinterpret_steal<py::object>(c);
        if (fn(cell)) return true;
    }
    if (PyErr_Occurred()) throw_pending();
    return false;
}

py::object is_running(Args a) {
    py::handle self = a[0], number = a[1];
    if (is_none(number)) {
        return boolean(any_cell(self, [](py::handle cell) { return truth(call_method(cell, ID("is_running"))); }));
    }
    if (!PyLong_Check(number.ptr())) frame::assertion_failed();
    if (compare(number, integer(0), Py_EQ)) return getattr(self, ID("_in_ticker"));
    if (compare(number, call_method(self, ID("get_cell_count")), Py_GT) || compare(number, integer(0), Py_LT)) {
        return boolean(false);
    }
    py::object index = own(PyNumber_Subtract(number.ptr(), integer(1).ptr()));
    py::object cell = own(PyObject_GetItem(getattr(self, ID("_cells")).ptr(), index.ptr()));
    return call_method(cell, ID("is_running"));
}

py::object on_clear_statistics(Args a) {
    py::object ret = call_method(g(ID("MB")), ID("Confirm"),
                                 {text("Are you sure to clear statistics data?\nIt's not revertable!")});
    if (compare(ret, wx_attr(ID("YES")), Py_EQ)) call_method(a[0], ID("clear_statistics"));
    return none();
}

py::object on_show_about_dialog(Args a) {
    py::object dlg = call(g(ID("AboutDialog")), {a[0]});
    call_method(dlg, ID("ShowModal"));
    call_method(dlg, ID("Destroy"));
    return none();
}

// Each cell starts with the text of its serial-number field, as its own
// Start button passes it; a running or paused cell ignores the request.
py::object on_start_all(Args a) {
    any_cell(a[0], [](py::handle cell) {
        py::object typed = call_method(getattr(cell, ID("ui_serial_number")), ID("GetValue"));
        call_method(cell, ID("start"), {typed});
        return false;
    });
    return none();
}

py::object on_abort_all(Args a) {
    py::object why = text("Passitive Abort.");
    any_cell(a[0], [&](py::handle cell) {
        call_method(cell, ID("abort"), {why});
        return false;
    });
    return none();
}

const Member kMembers[] = {
    def("is_running(self, cell_number=None) -> bool", is_running),
    def("on_clear_statistics(self, event)", on_clear_statistics),
    def("on_show_about_dialog(self, event)", on_show_about_dialog),
    def("on_start_all(self, event)", on_start_all),
    def("on_abort_all(self, event)", on_abort_all),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
