// The viewer's grids and text fields through the toolkit's C++ objects.
#include "viewer/viewer_grid.h"

#include <climits>
#include <typeinfo>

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
    wxString v;
    int r = 0;
    if (native_ && as_int(row, r) && wxn::to_wx_text(value, v)) {
        native_->SetCellValue(r, static_cast<int>(col), v);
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
    wxString v;
    wxTextCtrl* t = wxn::plain_native<wxTextCtrl>(field, wxn::Class::TextCtrl, {ID("SetValue")});
    if (t && wxn::to_wx_text(value, v)) {
        t->SetValue(v);
        wxn::check();
        return;
    }
    call_method(field, ID("SetValue"), {value});
}

}  // namespace ats::viewer
