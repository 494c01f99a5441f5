// The toolkit's C++ objects behind its Python windows, for hot paths that
// draw holding the interpreter lock instead of giving it up at every call
// through the toolkit's Python layer.
//
// Each getter returns the C++ object only when the Python object really is
// an instance of that toolkit class (by its type, whatever `__class__` says)
// and its C++ object is still alive; otherwise null, and the caller makes the
// ordinary Python call. Use on the GUI thread only. A C++ call may fire events
// synchronously (a text field's SetValue fires its text event): their Python
// handlers run at once on this thread, as they would through the Python
// layer. A failed toolkit assertion leaves a pending Python error: call
// `check()` after the C++ calls, as the Python layer would have raised there.
//
//     py::object grid = getattr(self, ID("ui_assertions"));
//     wxGrid* g = wxn::plain(grid, wxn::Class::Grid, {ID("SetCellValue")}) ? wxn::grid(grid) : nullptr;
//     if (g) { g->SetCellValue(row, col, wxn::wx_text(value)); wxn::check(); }
//     else call_method(grid, ID("SetCellValue"), {row, col, value});
#pragma once

#include <initializer_list>

#include "runtime/runtime.h"

class wxWindow;
class wxGrid;
class wxGauge;
class wxTextCtrl;
class wxTimer;
class wxEvent;
class wxColour;
class wxString;

namespace ats::wxn {

enum class Class { Window, Grid, Gauge, TextCtrl, Timer, Event };

// The toolkit's own class (from its extension modules, not the names a
// script may rebind), borrowed; null when the toolkit lacks it.
PyTypeObject* toolkit_class(Class c);

// The C++ object of `obj` as the class `c`, or null (see above). No host
// code runs.
void* native(py::handle obj, Class c);
inline wxWindow* window(py::handle obj) { return static_cast<wxWindow*>(native(obj, Class::Window)); }
inline wxGrid* grid(py::handle obj) { return static_cast<wxGrid*>(native(obj, Class::Grid)); }
inline wxGauge* gauge(py::handle obj) { return static_cast<wxGauge*>(native(obj, Class::Gauge)); }
inline wxTextCtrl* text_ctrl(py::handle obj) { return static_cast<wxTextCtrl*>(native(obj, Class::TextCtrl)); }
inline wxTimer* timer(py::handle obj) { return static_cast<wxTimer*>(native(obj, Class::Timer)); }
inline wxEvent* event(py::handle obj) { return static_cast<wxEvent*>(native(obj, Class::Event)); }

// True when calling `names` on `obj` (an instance of `c`) reaches the
// toolkit's own methods: `obj`'s type finds each name as the very function
// object that the nearest toolkit class in its resolution order has (by
// identity; that class may be `c` or a toolkit subclass of it), nothing in
// the instance's dictionary shadows one, and attribute lookup is the
// ordinary one. A derived Python class that
// overrides one of them fails this, so its override is called. No host code
// runs.
bool plain(py::handle obj, Class c, std::initializer_list<py::handle> names);

// Whether `member`, found in a toolkit class's dictionary, is one of the
// toolkit's own methods (not an object that host code put there).
bool toolkit_method(PyObject* member);

// The C++ object of `obj` when it is an instance of `c` whose `names` are
// the toolkit's own (plain()), else null.
template <class T>
T* plain_native(py::handle obj, Class c, std::initializer_list<py::handle> names) {
    return plain(obj, c, names) ? static_cast<T*>(native(obj, c)) : nullptr;
}

// Throws the pending Python error left by a toolkit assertion, if any.
inline void check() {
    if (PyErr_Occurred()) throw_pending();
}

// A text as the toolkit's Python layer returns a wxString.
py::object from_wx_text(const wxString& s);

// Arguments as the toolkit's Python layer converts them. Each returns false,
// converting nothing, for a value it does not take exactly that way (the
// caller then makes the Python call, which converts or raises).
bool to_wx_text(py::handle value, wxString& out);   // an exact text
bool to_wx_colour(py::handle value, wxColour& out);  // a colour name or "#rrggbb" text, or a wx.Colour

}  // namespace ats::wxn
