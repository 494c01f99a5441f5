// The toolkit's C++ objects behind its Python windows (see wx_native.h).
#include "wxnative/wx_native.h"

#include <wx/colour.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace ats::wxn {
namespace {

constexpr int kClasses = 5;

struct ClassRef {
    const char* module;  // the toolkit's extension module that defines it
    const char* name;
};
constexpr ClassRef kRefs[kClasses] = {
    {"wx._core", "Window"}, {"wx._grid", "Grid"}, {"wx._core", "Gauge"},
    {"wx._core", "TextCtrl"}, {"wx._core", "Timer"},
};

struct Toolkit {
    bool tried = false;
    PyObject* unwrap = nullptr;  // wx.siplib.unwrapinstance; strong references, kept for the process
    PyTypeObject* classes[kClasses] = {};
};

Toolkit& toolkit() {
    static Toolkit k;
    if (k.tried) return k;
    k.tried = true;
    PyObject* siplib = PyImport_ImportModule("wx.siplib");
    if (siplib) {
        k.unwrap = PyObject_GetAttrString(siplib, "unwrapinstance");
        Py_DECREF(siplib);
    }
    PyErr_Clear();
    for (int i = 0; i < kClasses; ++i) {
        PyObject* m = PyImport_ImportModule(kRefs[i].module);
        PyObject* c = m ? PyObject_GetAttrString(m, kRefs[i].name) : nullptr;
        Py_XDECREF(m);
        PyErr_Clear();
        if (c && PyType_Check(c)) k.classes[i] = reinterpret_cast<PyTypeObject*>(c);
        else Py_XDECREF(c);
    }
    return k;
}

bool is_window_class(Class c) { return c != Class::Timer; }

// The toolkit class's own member `name`, borrowed (the class holds it). The
// toolkit's classes add their methods to their dictionaries at the first
// lookup through the class.
PyObject* own_member(PyTypeObject* base, PyObject* name) {
    PyObject* found = _PyType_Lookup(base, name);
    if (found) return found;
    PyObject* v = PyObject_GetAttr(reinterpret_cast<PyObject*>(base), name);
    Py_XDECREF(v);
    PyErr_Clear();
    return _PyType_Lookup(base, name);
}

// Whether the instance's own attributes hold one of `names`. A dictionary
// with a key other than an exact text counts as holding them (comparing
// with such a key could run host code).
bool shadowed(py::handle obj, std::initializer_list<py::handle> names) {
    PyObject** slot = _PyObject_GetDictPtr(obj.ptr());
    if (!slot || !*slot) return false;
    PyObject* d = *slot;
    if (!PyDict_CheckExact(d)) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(d, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return true;
        for (py::handle n : names) {
            if (key == n.ptr() || PyUnicode_Compare(key, n.ptr()) == 0) return true;
        }
    }
    return false;
}

}  // namespace

PyTypeObject* toolkit_class(Class c) { return toolkit().classes[static_cast<int>(c)]; }

void* native(py::handle obj, Class c) {
    Toolkit& k = toolkit();
    PyTypeObject* t = k.classes[static_cast<int>(c)];
    if (!t || !k.unwrap || !PyObject_TypeCheck(obj.ptr(), t)) return nullptr;
    // Raises for an object whose C++ side is gone.
    PyObject* address = PyObject_CallOneArg(k.unwrap, obj.ptr());
    void* p = address ? PyLong_AsVoidPtr(address) : nullptr;
    Py_XDECREF(address);
    if (!p) {
        PyErr_Clear();
        return nullptr;
    }
    // The address is that of the instance's toolkit class, which (like every
    // toolkit window) starts with its window part.
    if (is_window_class(c) && static_cast<wxWindow*>(p)->IsBeingDeleted()) return nullptr;
    return p;
}

bool plain(py::handle obj, Class c, std::initializer_list<py::handle> names) {
    PyTypeObject* base = toolkit_class(c);
    PyTypeObject* t = Py_TYPE(obj.ptr());
    if (!base || !PyType_IsSubtype(t, base) || t->tp_getattro != base->tp_getattro) return false;
    for (py::handle n : names) {
        PyObject* mine = own_member(base, n.ptr());
        if (!mine || _PyType_Lookup(t, n.ptr()) != mine) return false;
    }
    return !shadowed(obj, names);
}

bool to_wx_text(py::handle value, wxString& out) {
    if (!PyUnicode_CheckExact(value.ptr())) return false;
    Py_ssize_t n = 0;
    wchar_t* w = PyUnicode_AsWideCharString(value.ptr(), &n);
    if (!w) {
        PyErr_Clear();
        return false;
    }
    out = wxString(w, static_cast<size_t>(n));
    PyMem_Free(w);
    return true;
}

bool to_wx_colour(py::handle value, wxColour& out) {
    // A colour name as the Python layer takes it; "#rrggbb" and "name:alpha"
    // forms are left to that layer.
    wxString name;
    if (!to_wx_text(value, name) || name.empty() || name[0] == '#' || name.Find(':') != wxNOT_FOUND) return false;
    out = wxColour(name);
    return true;
}

}  // namespace ats::wxn
