// TestDataViewerPanel: the assertions of the selected unit.
#include "viewer/viewer_common.h"
#include "viewer/viewer_grid.h"

namespace ats {
namespace {

using namespace viewer;

// The text of one column: the assertion's attribute named by the column
// (its third element, else its title, lower-cased), else the text of its
// "get_%s" method.
py::object column_text(py::handle assertion, py::handle entry) {
    py::object items = own(PySequence_List(entry.ptr()));
    Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    if (n < 2) raise(PyExc_ValueError, "not enough values to unpack (expected at least 2, got %zd)", n);
    py::object name = call_method(PyList_GET_ITEM(items.ptr(), n > 2 ? 2 : 0), ID("lower"));
    PyObject* found = PyObject_GetAttr(assertion.ptr(), name.ptr());
    py::object value;
    if (found) {
        value = py::reinterpret_steal<py::object>(found);
    } else {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending();
        PyErr_Clear();
        py::object method = own(PyUnicode_Format(ID("get_%s").ptr(), own(PyTuple_Pack(1, name.ptr())).ptr()));
        value = call_method(assertion, method);
    }
    return own(PyObject_Str(value.ptr()));
}

// _show_an_assertion(self, assertion: Assertion)
py::object show_an_assertion(Args a) {
    py::handle self = a[0], assertion = a[1];
    py::object grid = getattr(self, ID("ui_assertions"));
    ViewerGrid(grid).append_rows(1);
    py::object row = integer(row_count(grid) - 1);
    // The viewer always shows the six default columns, whatever a cell shows.
    py::object columns = g(ID("_DefaultColumnInfo"));
    py::object it = own(PyObject_GetIter(columns.ptr()));
    long col = 0;
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object entry = py::reinterpret_steal<py::object>(raw);
        py::object cell = column_text(assertion, entry);
        ViewerGrid(grid).set_text(row, col++, cell);
    }
    if (PyErr_Occurred()) throw_pending();
    if (truth(call_method(assertion, ID("is_ng"))))
        ViewerGrid(grid).set_colour(row, 5, text("red"));
    return none();
}

// on_view_uut_detail(self, event)
py::object on_view_uut_detail(Args a) {
    py::handle self = a[0];
    py::object uut, row;
    unpack_pair(call_method(self, ID("_TestDataViewerPanel__get_selected_uut")), uut, row);
    if (is_none(uut)) return none();
    call_method(self, ID("_update_uut_summer"), {uut, row});
    py::object grid = getattr(self, ID("ui_assertions"));
    GridBatch batch(grid);
    delete_all_rows(grid);
    // The list may grow on the unit's test thread meanwhile: what is there
    // when each step reads it is listed, in order.
    py::object list = getattr(uut, ID("assertions"));
    py::object it = own(PyObject_GetIter(list.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object assertion = py::reinterpret_steal<py::object>(raw);
        call_method(self, ID("_show_an_assertion"), {assertion});
    }
    if (PyErr_Occurred()) throw_pending();
    return none();
}

const Member kMembers[] = {
    def("on_view_uut_detail(self, event)", on_view_uut_detail),
    def("_show_an_assertion(self, assertion: Assertion)", show_an_assertion),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
