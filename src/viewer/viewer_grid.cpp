// The viewer's grids and text fields through the toolkit's C++ objects.
#include "viewer/viewer_grid.h"

#include <climits>
#include <typeinfo>
#include <vector>

#include <wx/grid.h>
#include <wx/textctrl.h>

#include "wxnative/wx_native.h"

namespace ats::viewer {
namespace {

// A whole number the toolkit's C++ call takes as it is, else false (the
// Python layer then converts or refuses it).
bool as_int(py::handle n, int& out) {
    if (!PyLong_CheckExact(n.ptr())) return false;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
    if (overflow || v < INT_MIN || v > INT_MAX) return false;
    if (v == -1 && PyErr_Occurred()) throw_pending();
    out = static_cast<int>(v);
    return true;
}

// A grid whose every call of the viewer is the toolkit's own, over the
// table of texts the toolkit made for it: no host code can run in a call.
wxGrid* plain_grid(py::handle grid) {
    wxGrid* g = wxn::plain_native<wxGrid>(
        grid, wxn::Class::Grid,
        {ID("GetNumberRows"), ID("AppendRows"), ID("DeleteRows"), ID("SetCellValue"), ID("SetCellBackgroundColour"),
         ID("BeginBatch"), ID("EndBatch")});
    if (!g) return nullptr;
    wxGridTableBase* table = g->GetTable();
    if (!table || typeid(*table) != typeid(wxGridStringTable)) return nullptr;
    return g;
}

// An exact text as the toolkit's text, in a buffer used again for every
// cell (the table keeps its own copy): a history writes a hundred thousand
// cells at a time. Null for a value the Python layer converts itself.
const wxString* cell_text(py::handle value) {
    PyObject* v = value.ptr();
    if (!PyUnicode_CheckExact(v) || PyUnicode_READY(v) < 0) {
        PyErr_Clear();
        return nullptr;
    }
    static wxString* text = new wxString();
    static std::vector<wchar_t>* wide = new std::vector<wchar_t>();
    const Py_ssize_t n = PyUnicode_GET_LENGTH(v);
    const int kind = PyUnicode_KIND(v);
    const void* data = PyUnicode_DATA(v);
    wide->resize(static_cast<size_t>(n));
    // The Python layer's text ends at a NUL character, as a C string does.
    size_t used = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c == 0) break;
        (*wide)[used++] = static_cast<wchar_t>(c);
    }
    text->assign(wide->data(), used);
    return text;
}

}  // namespace

ViewerGrid::ViewerGrid(py::handle grid) : grid_(ref(grid)), native_(plain_grid(grid)) {}

Py_ssize_t ViewerGrid::rows() {
    if (native_) return native_->GetNumberRows();
    py::object n = call_method(grid_, ID("GetNumberRows"));
    Py_ssize_t v = PyNumber_AsSsize_t(n.ptr(), PyExc_OverflowError);
    if (v == -1 && PyErr_Occurred()) throw_pending();
    return v;
}

void ViewerGrid::append_rows(Py_ssize_t n) {
    if (native_ && n <= INT_MAX) {
        native_->AppendRows(static_cast<int>(n));
        wxn::check();
        return;
    }
    call_method(grid_, ID("AppendRows"), {own(PyLong_FromSsize_t(n))});
}

void ViewerGrid::delete_all_rows() {
    Py_ssize_t n = rows();
    if (n <= 0) return;
    if (native_) {
        native_->DeleteRows(0, static_cast<int>(n));
        wxn::check();
        return;
    }
    call_method(grid_, ID("DeleteRows"), {integer(0), own(PyLong_FromSsize_t(n))});
}

void ViewerGrid::set_text(py::handle row, long col, py::handle value) {
    int r = 0;
    const wxString* v = nullptr;
    if (native_ && as_int(row, r) && (v = cell_text(value))) {
        native_->SetCellValue(r, static_cast<int>(col), *v);
        wxn::check();
        return;
    }
    call_method(grid_, ID("SetCellValue"), {row, integer(col), value});
}

void ViewerGrid::set_colour(py::handle row, long col, py::handle colour) {
    wxColour c;
    int r = 0;
    if (native_ && as_int(row, r) && wxn::to_wx_colour(colour, c)) {
        native_->SetCellBackgroundColour(r, static_cast<int>(col), c);
        wxn::check();
        return;
    }
    call_method(grid_, ID("SetCellBackgroundColour"), {row, integer(col), colour});
}

void ViewerGrid::begin_batch() {
    if (native_) {
        native_->BeginBatch();
        return;
    }
    call_method(grid_, ID("BeginBatch"));
}

void ViewerGrid::end_batch() {
    if (native_) {
        native_->EndBatch();
        wxn::check();
        return;
    }
    call_method(grid_, ID("EndBatch"));
}

void set_field_text(py::handle field, py::handle value) {
    const wxString* v = nullptr;
    wxTextCtrl* t = wxn::plain_native<wxTextCtrl>(field, wxn::Class::TextCtrl, {ID("SetValue")});
    if (t && (v = cell_text(value))) {
        // Its own copy: the text event it fires may run code that writes
        // another field.
        const wxString own_text(*v);
        t->SetValue(own_text);
        wxn::check();
        return;
    }
    call_method(field, ID("SetValue"), {value});
}

}  // namespace ats::viewer
