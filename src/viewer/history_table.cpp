// The table behind the history grid: the rows of texts the grid asks for
// when it draws them, so that a whole history is listed by handing the table
// its rows instead of one toolkit call per cell. It answers every call the
// grid's own table of texts answers for a grid of fixed columns: rows
// appended, inserted and deleted, cells written and read, column labels.
#include "viewer/history_table.h"

#include "runtime/runtime.h"
#include "viewer/viewer_common.h"

namespace ats {
namespace {

// The twelve method names listed here are the same twelve that kMembers defines below, in the same
// order.
const ClassSpec kHistoryTable = {
    "TestDataViewerPanel._HistoryTable", "wx.grid.GridTableBase", nullptr,
    "__init__ GetNumberRows GetNumberCols IsEmptyCell GetValue SetValue AppendRows InsertRows "
    "DeleteRows Clear GetColLabelValue SetColLabelValue"};

PyTypeObject* table_type() {
    // Built on the first call only. The released reference keeps the class for the process, so
    // every call returns the same pointer, and history_rows compares against it.
    static PyObject* cls = build_class(kHistoryTable).release().ptr();
    return reinterpret_cast<PyTypeObject*>(cls);
}

#define FLD_ROWS ID("_rows")
#define FLD_LABELS ID("_labels")

// Callers use the unchecked list macros on the result, so anything but an exact list, such as a
// subclass or a replaced attribute, raises TypeError here instead.
py::object rows_of(py::handle self) {
    py::object rows = getattr(self, FLD_ROWS);
    if (!PyList_CheckExact(rows.ptr())) raise(PyExc_TypeError, "the history table's rows are not a list");
    return rows;
}

// A result of -1 is a valid index, so only -1 with a pending error throws. Ints too large raise
// OverflowError. Negative values are passed on to the sequence calls, which count them from the
// end.
Py_ssize_t index(py::handle n) {
    Py_ssize_t v = PyNumber_AsSsize_t(n.ptr(), PyExc_OverflowError);
    if (v == -1 && PyErr_Occurred()) throw_pending();
    return v;
}

// Tuples cannot change, so one blank row may be shared by many slots: SetValue replaces a row's
// tuple instead of writing into it. With 0 columns this is the empty tuple.
py::object blank_row(Py_ssize_t cols) {
    py::object row = own(PyTuple_New(cols));
    for (Py_ssize_t c = 0; c < cols; ++c) PyTuple_SET_ITEM(row.ptr(), c, text("").release().ptr());
    return row;
}

// The column count is the length of the labels list, which no method resizes, so it stays as given
// to __init__.
Py_ssize_t col_count(py::handle self) {
    Py_ssize_t n = PyObject_Length(getattr(self, FLD_LABELS).ptr());
    if (n < 0) throw_pending();
    return n;
}

// Tells the grid, which keeps its own count of rows (and moves its cell
// attributes along), what changed.
void notify(py::handle self, const char* what, std::initializer_list<Py_ssize_t> args) {
    py::object view = call_method(self, ID("GetView"));
    // A table not yet attached to a grid has no view, so there is nothing to tell.
    if (is_none(view)) return;
    py::object grid = getattr(g(ID("wx")), ID("grid"));
    py::object kind = getattr(grid, what);
    py::list call_args;
    call_args.append(self);
    call_args.append(kind);
    for (Py_ssize_t v : args) call_args.append(own(PyLong_FromSsize_t(v)));
    // The message is GridTableMessage(table, kind, *args). For example, deleting 3 rows at 5 sends
    // (self, GRIDTABLE_NOTIFY_ROWS_DELETED, 5, 3).
    py::object message = call_star(getattr(grid, ID("GridTableMessage")), py::tuple(call_args), none());
    call_method(view, ID("ProcessTableMessage"), {message});
}

py::object init(Args a) {
    py::handle self = a[0], labels = a[1];
    // The toolkit base is initialised before the table's own fields are set.
    call(getattr(getattr(getattr(g(ID("wx")), ID("grid")), ID("GridTableBase")), ID("__init__")), {self});
    setattr(self, FLD_ROWS, py::list());
    // The labels are copied into a new list, so SetColLabelValue can assign into it without
    // touching the caller's sequence.
    setattr(self, FLD_LABELS, own(PySequence_List(labels.ptr())));
    return none();
}

py::object get_number_rows(Args a) { return own(PyLong_FromSsize_t(PyList_GET_SIZE(rows_of(a[0]).ptr()))); }
py::object get_number_cols(Args a) { return own(PyLong_FromSsize_t(col_count(a[0]))); }

py::object cell(py::handle self, py::handle row, py::handle col) {
    py::object rows = rows_of(self);
    // An out-of-range row or column raises IndexError from PySequence_GetItem.
    py::object r = own(PySequence_GetItem(rows.ptr(), index(row)));
    return own(PySequence_GetItem(r.ptr(), index(col)));
}

py::object is_empty_cell(Args a) {
    py::object v = cell(a[0], a[1], a[2]);
    // Only a text of length 0 counts as empty; None or any other non-text value does not.
    return boolean(PyUnicode_Check(v.ptr()) && PyUnicode_GET_LENGTH(v.ptr()) == 0);
}

py::object get_value(Args a) { return cell(a[0], a[1], a[2]); }

py::object set_value(Args a) {
    py::handle self = a[0];
    py::object rows = rows_of(self);
    Py_ssize_t r = index(a[1]), c = index(a[2]);
    py::object old = own(PySequence_GetItem(rows.ptr(), r));
    // The row is copied to a list, one item is replaced, and the result is stored back as a new
    // tuple. PyList_SetItem does not wrap negative indices, so they are wrapped here: with 4
    // columns, c = -1 writes index 3.
    py::object row = own(PySequence_List(old.ptr()));
    if (PyList_SetItem(row.ptr(), c < 0 ? c + PyList_GET_SIZE(row.ptr()) : c, ref(a[3]).release().ptr()) < 0)
        throw_pending();
    if (PySequence_SetItem(rows.ptr(), r, own(PyList_AsTuple(row.ptr())).ptr()) < 0) throw_pending();
    return none();
}

py::object append_rows(Args a) {
    py::handle self = a[0];
    Py_ssize_t n = index(a[1]);
    py::object rows = rows_of(self);
    // One blank tuple is appended n times. An n of 0 appends nothing but still sends the message.
    py::object blank = blank_row(col_count(self));
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (PyList_Append(rows.ptr(), blank.ptr()) < 0) throw_pending();
    }
    notify(self, "GRIDTABLE_NOTIFY_ROWS_APPENDED", {n});
    return boolean(true);
}

py::object insert_rows(Args a) {
    py::handle self = a[0];
    Py_ssize_t pos = index(a[1]), n = index(a[2]);
    py::object rows = rows_of(self);
    // When pos is at or past the end, the call is handed to AppendRows with the original count, so
    // the grid gets an append message instead.
    if (pos >= PyList_GET_SIZE(rows.ptr())) return call_method(self, ID("AppendRows"), {a[2]});
    py::object blank = blank_row(col_count(self));
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Each blank goes in before the one inserted just before it; since all of them are the
        // same object, the result is n blank rows at pos.
        if (PyList_Insert(rows.ptr(), pos, blank.ptr()) < 0) throw_pending();
    }
    notify(self, "GRIDTABLE_NOTIFY_ROWS_INSERTED", {pos, n});
    return boolean(true);
}

// As the grid's table of texts does: rows from `pos` on, as many as there are.
py::object delete_rows(Args a) {
    py::handle self = a[0];
    Py_ssize_t pos = index(a[1]), n = index(a[2]);
    py::object rows = rows_of(self);
    Py_ssize_t count = PyList_GET_SIZE(rows.ptr());
    // If pos lies outside the rows, nothing is removed and no message is sent.
    if (pos < 0 || pos >= count) return boolean(false);
    // The count is clamped to the rows that exist: with 10 rows, pos 8 and n 5 give n = 2, which
    // removes rows 8 and 9 and reports 2.
    if (n > count - pos) n = count - pos;
    if (PyList_SetSlice(rows.ptr(), pos, pos + n, nullptr) < 0) throw_pending();
    notify(self, "GRIDTABLE_NOTIFY_ROWS_DELETED", {pos, n});
    return boolean(true);
}

// Clear keeps the number of rows and blanks every cell, sending no message to the grid.
py::object clear_cells(Args a) {
    py::handle self = a[0];
    py::object rows = rows_of(self);
    py::object blank = blank_row(col_count(self));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.ptr()); ++i) {
        // ref() is needed because PyList_SetItem takes one reference for each slot it fills.
        if (PyList_SetItem(rows.ptr(), i, ref(blank).release().ptr()) < 0) throw_pending();
    }
    return none();
}

py::object get_col_label(Args a) { return own(PySequence_GetItem(getattr(a[0], FLD_LABELS).ptr(), index(a[1]))); }

py::object set_col_label(Args a) {
    // Assigning past the last label raises IndexError; the number of columns never changes.
    if (PySequence_SetItem(getattr(a[0], FLD_LABELS).ptr(), index(a[1]), a[2].ptr()) < 0) throw_pending();
    return none();
}

const Member kMembers[] = {
    def("__init__(self, labels)", init),
    def("GetNumberRows(self)", get_number_rows),
    def("GetNumberCols(self)", get_number_cols),
    def("IsEmptyCell(self, row, col)", is_empty_cell),
    def("GetValue(self, row, col)", get_value),
    def("SetValue(self, row, col, value)", set_value),
    def("AppendRows(self, numRows=1)", append_rows),
    def("InsertRows(self, pos=0, numRows=1)", insert_rows),
    def("DeleteRows(self, pos=0, numRows=1)", delete_rows),
    def("Clear(self)", clear_cells),
    def("GetColLabelValue(self, col)", get_col_label),
    def("SetColLabelValue(self, col, value)", set_col_label),
};
ATS_MEMBERS("TestDataViewerPanel._HistoryTable", kMembers);

}  // namespace

namespace viewer {

void install_history_table(py::handle grid) {
    // The labels and widths are read before SetTable, because after it the grid sizes its columns
    // anew.
    Py_ssize_t cols = index(call_method(grid, ID("GetNumberCols")));
    py::list labels, widths;
    for (Py_ssize_t c = 0; c < cols; ++c) {
        py::object col = own(PyLong_FromSsize_t(c));
        labels.append(call_method(grid, ID("GetColLabelValue"), {col}));
        widths.append(call_method(grid, ID("GetColSize"), {col}));
    }
    // The new table starts with no rows, whatever rows the grid showed before.
    py::object table = call(reinterpret_cast<PyObject*>(table_type()), {labels});
    // The grid owns the table from now on, and measures its columns anew.
    call_method(grid, ID("SetTable"), {table, boolean(true)});
    for (Py_ssize_t c = 0; c < cols; ++c) {
        py::object col = own(PyLong_FromSsize_t(c));
        call_method(grid, ID("SetColSize"), {col, widths[static_cast<size_t>(c)]});
    }
}

py::object history_rows(py::handle grid) {
    py::object table = call_method(grid, ID("GetTable"));
    // Only the exact class counts; any other table yields a null object. On success the live list
    // is returned, not a copy, and writing into it sends no message to the grid.
    if (Py_TYPE(table.ptr()) != table_type()) return py::object();
    py::object rows = getattr(table, FLD_ROWS);
    return PyList_CheckExact(rows.ptr()) ? rows : py::object();
}

}  // namespace viewer
}  // namespace ats
