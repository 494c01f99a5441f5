// Toolkit calls of the hot paths (see calls.h).
#include "wxnative/calls.h"

#include <climits>

#include <wx/colour.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "wxnative/wx_native.h"

namespace ats::wxn {
namespace {

// A whole number as the Python layer takes it for an `int` parameter.
bool to_int(py::handle v, int& out) {
    if (!PyLong_CheckExact(v.ptr())) return false;
    int overflow = 0;
    long x = PyLong_AsLongAndOverflow(v.ptr(), &overflow);
    if (overflow || x < INT_MIN || x > INT_MAX) return false;
    if (x == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    out = static_cast<int>(x);
    return true;
}

template <class T>
T* mine(py::handle obj, Class c, py::handle name) {
    return plain_native<T>(obj, c, {name});
}

// The Python object of a toolkit window, as the toolkit's Python layer
// returns it (the existing one when there is one), or None.
py::object wrap(wxWindow* w) {
    if (!w) return none();
    static PyObject* wrapinstance = [] {
        PyObject* siplib = PyImport_ImportModule("wx.siplib");
        PyObject* f = siplib ? PyObject_GetAttrString(siplib, "wrapinstance") : nullptr;
        Py_XDECREF(siplib);
        return f;
    }();
    if (!wrapinstance) throw_pending();
    py::object address = own(PyLong_FromVoidPtr(w));
    return call(wrapinstance, {address, reinterpret_cast<PyObject*>(toolkit_class(Class::Window))});
}

// wx.Window.FindFocus as the toolkit defines it, held: the native path
// stands in for that function only.
bool own_find_focus() {
    static PyObject* found = [] {
        PyTypeObject* w = toolkit_class(Class::Window);
        PyObject* f = w ? PyDict_GetItemString(w->tp_dict, "FindFocus") : nullptr;
        if (!f && w) {
            PyObject* v = PyObject_GetAttrString(reinterpret_cast<PyObject*>(w), "FindFocus");
            Py_XDECREF(v);
            PyErr_Clear();
            f = PyDict_GetItemString(w->tp_dict, "FindFocus");
        }
        Py_XINCREF(f);
        return f;
    }();
    if (!found) return false;
    py::object window_cls = getattr(g(ID("wx")), ID("Window"));
    if (window_cls.ptr() != reinterpret_cast<PyObject*>(toolkit_class(Class::Window))) return false;
    return PyDict_GetItemWithError(toolkit_class(Class::Window)->tp_dict, ID("FindFocus").ptr()) == found;
}

}  // namespace

// ---- grid ---------------------------------------------------------------------

py::object grid_number_rows(py::handle grid) {
    if (wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("GetNumberRows"))) {
        int n = g->GetNumberRows();
        check();
        return integer(n);
    }
    return call_method(grid, ID("GetNumberRows"));
}

void grid_append_rows(py::handle grid, py::handle count) {
    int n;
    wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("AppendRows"));
    if (g && to_int(count, n)) {
        g->AppendRows(n);
        check();
        return;
    }
    call_method(grid, ID("AppendRows"), {count});
}

void grid_set_cell_value(py::handle grid, py::handle row, py::handle col, py::handle value) {
    int r, c;
    wxString s;
    wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("SetCellValue"));
    if (g && to_int(row, r) && to_int(col, c) && to_wx_text(value, s)) {
        g->SetCellValue(r, c, s);
        check();
        return;
    }
    call_method(grid, ID("SetCellValue"), {row, col, value});
}

void grid_set_cell_background(py::handle grid, py::handle row, py::handle col, py::handle colour) {
    int r, c;
    wxColour k;
    wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("SetCellBackgroundColour"));
    if (g && to_int(row, r) && to_int(col, c) && to_wx_colour(colour, k)) {
        g->SetCellBackgroundColour(r, c, k);
        check();
        return;
    }
    call_method(grid, ID("SetCellBackgroundColour"), {row, col, colour});
}

void grid_make_cell_visible(py::handle grid, py::handle row, py::handle col) {
    int r, c;
    wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("MakeCellVisible"));
    if (g && to_int(row, r) && to_int(col, c)) {
        g->MakeCellVisible(r, c);
        check();
        return;
    }
    call_method(grid, ID("MakeCellVisible"), {row, col});
}

void grid_begin_batch(py::handle grid) {
    if (wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("BeginBatch"))) {
        g->BeginBatch();
        check();
        return;
    }
    call_method(grid, ID("BeginBatch"));
}

void grid_end_batch(py::handle grid) {
    if (wxGrid* g = mine<wxGrid>(grid, Class::Grid, ID("EndBatch"))) {
        g->EndBatch();
        check();
        return;
    }
    call_method(grid, ID("EndBatch"));
}

// ---- windows ------------------------------------------------------------------

void window_set_background(py::handle window, py::handle colour) {
    wxColour k;
    wxWindow* w = mine<wxWindow>(window, Class::Window, ID("SetBackgroundColour"));
    if (w && to_wx_colour(colour, k)) {
        w->SetBackgroundColour(k);
        check();
        return;
    }
    call_method(window, ID("SetBackgroundColour"), {colour});
}

void window_set_label(py::handle window, py::handle label) {
    wxString s;
    wxWindow* w = mine<wxWindow>(window, Class::Window, ID("SetLabel"));
    if (w && to_wx_text(label, s)) {
        w->SetLabel(s);
        check();
        return;
    }
    call_method(window, ID("SetLabel"), {label});
}

py::object window_get_label(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("GetLabel"))) {
        wxString s = w->GetLabel();
        check();
        const wxScopedCharBuffer utf8 = s.utf8_str();
        return own(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.length()), "surrogatepass"));
    }
    return call_method(window, ID("GetLabel"));
}

void window_refresh(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("Refresh"))) {
        w->Refresh();
        check();
        return;
    }
    call_method(window, ID("Refresh"));
}

void window_enable(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("Enable"))) {
        w->Enable();
        check();
        return;
    }
    call_method(window, ID("Enable"));
}

void window_set_focus(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("SetFocus"))) {
        w->SetFocus();
        check();
        return;
    }
    call_method(window, ID("SetFocus"));
}

py::object find_focus() {
    if (own_find_focus()) {
        wxWindow* w = wxWindow::FindFocus();
        check();
        return wrap(w);
    }
    return call(getattr(getattr(g(ID("wx")), ID("Window")), ID("FindFocus")));
}

py::object window_parent(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("GetParent"))) {
        wxWindow* parent = w->GetParent();
        check();
        return wrap(parent);
    }
    return call_method(window, ID("GetParent"));
}

// ---- text field, gauge, timer ---------------------------------------------------

void text_set_value(py::handle ctrl, py::handle value) {
    wxString s;
    wxTextCtrl* t = mine<wxTextCtrl>(ctrl, Class::TextCtrl, ID("SetValue"));
    if (t && to_wx_text(value, s)) {
        t->SetValue(s);
        check();
        return;
    }
    call_method(ctrl, ID("SetValue"), {value});
}

void gauge_set_value(py::handle gauge, py::handle value) {
    int v;
    wxGauge* k = mine<wxGauge>(gauge, Class::Gauge, ID("SetValue"));
    if (k && to_int(value, v)) {
        k->SetValue(v);
        check();
        return;
    }
    call_method(gauge, ID("SetValue"), {value});
}

void timer_start_once(py::handle timer, py::handle milliseconds) {
    int ms;
    wxTimer* t = mine<wxTimer>(timer, Class::Timer, ID("StartOnce"));
    if (t && to_int(milliseconds, ms)) {
        t->StartOnce(ms);
        check();
        return;
    }
    call_method(timer, ID("StartOnce"), {milliseconds});
}

}  // namespace ats::wxn
