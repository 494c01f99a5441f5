// Toolkit calls of the hot paths (see calls.h).
#include "wxnative/calls.h"

#include <climits>
#include <cstring>

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "wxnative/wx_native.h"

namespace ats::wxn {
namespace {

// A whole number as the Python layer takes it for an `int` parameter.
bool to_int(py::handle v, int& out) {
    // Only an exact int is taken, so True, an int subclass or a numpy integer returns false and
    // the caller hands the original object to the Python method instead. Take 2**31 where long is
    // 64 bits: x is 2147483648, above INT_MAX, so it is refused rather than cut down.
    if (!PyLong_CheckExact(v.ptr())) return false;
    int overflow = 0;
    long x = PyLong_AsLongAndOverflow(v.ptr(), &overflow);
    if (overflow || x < INT_MIN || x > INT_MAX) return false;
    // A -1 with an error set means the conversion itself failed; the error is cleared so the
    // fallback Python call meets no pending exception and raises its own.
    if (x == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    out = static_cast<int>(x);
    return true;
}

// A null pointer from plain_native, for the one method name given, is the signal every wrapper
// below uses to take the Python path.
template <class T>
T* mine(py::handle obj, Class c, py::handle name) {
    return plain_native<T>(obj, c, {name});
}

// The Python object of a toolkit window, as the toolkit's Python layer
// returns it (the existing one when there is one), or None.
py::object wrap(wxWindow* w) {
    // A null window, such as no focus or no parent, comes back as None.
    if (!w) return none();
    // wx.siplib.wrapinstance is looked up once for the process; if the import or the lookup fails,
    // the pointer stays null.
    static PyObject* wrapinstance = [] {
        PyObject* siplib = PyImport_ImportModule("wx.siplib");
        PyObject* f = siplib ? PyObject_GetAttrString(siplib, "wrapinstance") : nullptr;
        Py_XDECREF(siplib);
        return f;
    }();
    if (!wrapinstance) throw_pending();
    // The address is passed with the toolkit's Window class, so the result is the existing Python
    // object for that window when one exists, else a new wrapper of that class.
    py::object address = own(PyLong_FromVoidPtr(w));
    return call(wrapinstance, {address, reinterpret_cast<PyObject*>(toolkit_class(Class::Window))});
}

// wx.Window.FindFocus is the toolkit's own: `wx.Window` names the toolkit's
// class and its dictionary holds the toolkit's method under that name.
bool own_find_focus() {
    // The native call is taken only when wx.Window is still the toolkit's class and the FindFocus
    // in its own dictionary passes toolkit_method; a replaced class or method goes through Python.
    PyTypeObject* w = toolkit_class(Class::Window);
    if (!w || getattr(g(ID("wx")), ID("Window")).ptr() != reinterpret_cast<PyObject*>(w)) return false;
    // A borrowed lookup: null with no error means the name is absent, null with an error is a
    // failed lookup; both are cleared and mean false.
    PyObject* f = PyDict_GetItemWithError(w->tp_dict, ID("FindFocus").ptr());
    if (!f) {
        PyErr_Clear();
        return false;
    }
    return toolkit_method(f);
}

wxEvent* event_of(py::handle e) { return wxn::event(e); }

}  // namespace

// ---- grid ---------------------------------------------------------------------

py::object grid_number_rows(py::handle grid) {
    // Every wrapper keeps this order: native pointer, native call, check(), then conversion of the
    // result; without the pointer the Python method runs with the same arguments, so overrides
    // keep their behaviour.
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
    // The native call needs both the native grid and a count that fits an int; anything else, such
    // as True or 2**40, goes unchanged to the Python AppendRows.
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
    // If any one of the three arguments fails conversion, all of them go unchanged to Python, so
    // no call is made half native.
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
    // A colour that to_wx_colour cannot convert leaves the whole call to the Python layer's own
    // conversion.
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
        return from_wx_text(s);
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

py::object window_id(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("GetId"))) {
        int id = w->GetId();
        check();
        return integer(id);
    }
    return call_method(window, ID("GetId"));
}

py::object process_event(py::handle window, py::handle event) {
    // Only where the window is its own event handler: a handler pushed in
    // front of it is left to the Python layer, with its own ProcessEvent.
    wxWindow* w = plain(window, Class::Window, {ID("GetEventHandler"), ID("ProcessEvent")})
                      ? static_cast<wxWindow*>(native(window, Class::Window))
                      : nullptr;
    // The event is looked up only once the window qualifies; a null event pointer also sends the
    // call to Python.
    wxEvent* e = w ? event_of(event) : nullptr;
    wxEvtHandler* handler = w ? w->GetEventHandler() : nullptr;
    // When a handler has been pushed in front of the window, GetEventHandler returns that handler
    // instead of w, and it gets the event through Python.
    if (w && e && handler == w) {
        py::object held = ref(event);  // the handlers may drop every other reference
        bool handled = handler->ProcessEvent(*e);
        check();
        return boolean(handled);
    }
    // The fallback asks for the event handler first, so a pushed handler still sees the event.
    return call_method(call_method(window, ID("GetEventHandler")), ID("ProcessEvent"), {event});
}

py::object find_focus() {
    if (own_find_focus()) {
        wxWindow* w = wxWindow::FindFocus();
        check();
        return wrap(w);
    }
    // The fallback looks FindFocus up on wx.Window at call time, so a replacement installed later
    // is the one called.
    return call(getattr(getattr(g(ID("wx")), ID("Window")), ID("FindFocus")));
}

py::object window_parent(py::handle window) {
    if (wxWindow* w = mine<wxWindow>(window, Class::Window, ID("GetParent"))) {
        wxWindow* parent = w->GetParent();
        check();
        // A window without a parent gives a null pointer here, which wrap turns into None.
        return wrap(parent);
    }
    return call_method(window, ID("GetParent"));
}

// ---- text field, gauge, timer ---------------------------------------------------

py::object text_get_value(py::handle ctrl) {
    if (wxTextCtrl* t = mine<wxTextCtrl>(ctrl, Class::TextCtrl, ID("GetValue"))) {
        wxString s = t->GetValue();
        check();
        return from_wx_text(s);
    }
    return call_method(ctrl, ID("GetValue"));
}

bool is_main_thread() {
    // The wx._core module is imported once and kept for the process; if the import fails, the
    // error is cleared and the Python function is used each time.
    static PyObject* core = PyImport_ImportModule("wx._core");  // kept for the process
    if (!core) PyErr_Clear();
    py::object fn = getattr(g(ID("wx")), ID("IsMainThread"));
    // The toolkit's own function: a built-in of its core module by that name.
    PyObject* f = fn.ptr();
    // wxThread::IsMain is asked directly only when wx.IsMainThread is a built-in bound to wx._core
    // and named IsMainThread; any other callable is called and its result taken as a truth value.
    if (core && PyCFunction_Check(f) && PyCFunction_GET_SELF(f) == core &&
        std::strcmp(reinterpret_cast<PyCFunctionObject*>(f)->m_ml->ml_name, "IsMainThread") == 0)
        return wxThread::IsMain();
    return truth(call(fn));
}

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
    // A value that is not an exact int in int range, a float for instance, is left to the Python
    // SetValue.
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
        // The timer fires once after ms milliseconds; an argument that does not fit an int goes to
        // the Python StartOnce.
        t->StartOnce(ms);
        check();
        return;
    }
    call_method(timer, ID("StartOnce"), {milliseconds});
}

}  // namespace ats::wxn
