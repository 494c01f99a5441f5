// The toolkit's C++ objects behind its Python windows (see wx_native.h).
#include "wxnative/wx_native.h"

#include <cstdint>

#include <wx/colour.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace ats::wxn {
namespace {

constexpr int kClasses = 6;

struct ClassRef {
    const char* module;  // the toolkit's extension module that defines it
    const char* name;
};
constexpr ClassRef kRefs[kClasses] = {
    {"wx._core", "Window"}, {"wx._grid", "Grid"}, {"wx._core", "Gauge"},
    {"wx._core", "TextCtrl"}, {"wx._core", "Timer"}, {"wx._core", "Event"},
};

struct Toolkit {
    bool tried = false;
    PyObject* unwrap = nullptr;  // wx.siplib.unwrapinstance; strong references, kept for the process
    PyTypeObject* classes[kClasses] = {};
    // The type of the toolkit's own methods in its classes' dictionaries:
    // host code that replaces one there puts an object of another type.
    PyTypeObject* method_type = nullptr;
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
    if (PyTypeObject* w = k.classes[static_cast<int>(Class::Window)]) {
        PyObject* loaded = PyObject_GetAttrString(reinterpret_cast<PyObject*>(w), "GetId");
        Py_XDECREF(loaded);
        PyErr_Clear();
        PyObject* m = PyDict_GetItemString(w->tp_dict, "GetId");
        if (m && !PyFunction_Check(m)) k.method_type = Py_TYPE(m);
        Py_XINCREF(k.method_type);
    }
    return k;
}

bool is_window_class(Class c) { return c != Class::Timer && c != Class::Event; }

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

// A class the toolkit itself defines: the very class one of its extension
// modules holds under the class's name (a derived Python class is not).
bool is_toolkit_class(PyTypeObject* c) {
    static const char* const modules[] = {"wx._core", "wx._grid", "wx._adv", "wx._html"};
    PyObject* name = PyType_GetName(c);
    if (!name) {
        PyErr_Clear();
        return false;
    }
    bool found = false;
    PyObject* loaded = PyImport_GetModuleDict();
    for (const char* m : modules) {
        PyObject* mod = PyDict_GetItemString(loaded, m);
        PyObject* d = mod && PyModule_Check(mod) ? PyModule_GetDict(mod) : nullptr;
        if (d && PyDict_GetItemWithError(d, name) == reinterpret_cast<PyObject*>(c)) {
            found = true;
            break;
        }
    }
    Py_DECREF(name);
    PyErr_Clear();
    return found;
}

// The nearest class in the method resolution order of `t` that the toolkit
// defines: its members are the ones the toolkit's C++ object answers to.
// Kept per class until the class (or a base) changes.
PyTypeObject* toolkit_base(PyTypeObject* t) {
    struct Slot {
        PyTypeObject* type;  // borrowed: only compared, with its version tag
        unsigned int tag;
        PyTypeObject* base;
    };
    static Slot slots[32] = {};
    bool tagged = (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) && t->tp_version_tag != 0;
    Slot& slot = slots[(reinterpret_cast<uintptr_t>(t) >> 4) & 31];
    if (tagged && slot.type == t && slot.tag == t->tp_version_tag) return slot.base;
    PyTypeObject* base = nullptr;
    PyObject* mro = t->tp_mro;
    for (Py_ssize_t i = 0; mro && i < PyTuple_GET_SIZE(mro); ++i) {
        auto* c = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
        if (is_toolkit_class(c)) {
            base = c;
            break;
        }
    }
    if (tagged) slot = {t, t->tp_version_tag, base};
    return base;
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

bool toolkit_method(PyObject* member) {
    PyTypeObject* t = toolkit().method_type;
    return t && member && Py_TYPE(member) == t;
}

bool plain(py::handle obj, Class c, std::initializer_list<py::handle> names) {
    PyTypeObject* cls = toolkit_class(c);
    PyTypeObject* t = Py_TYPE(obj.ptr());
    if (!cls || !PyType_IsSubtype(t, cls)) return false;
    // The members of the toolkit class nearest to the object's own class
    // (a subclass of `c` may redefine them in the toolkit, as wx.Panel does
    // ProcessEvent; the C++ call reaches those through the virtual call).
    PyTypeObject* base = toolkit_base(t);
    if (!base || t->tp_getattro != base->tp_getattro) return false;
    for (py::handle n : names) {
        PyObject* mine = own_member(base, n.ptr());
        if (!toolkit_method(mine) || _PyType_Lookup(t, n.ptr()) != mine) return false;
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
    // Ended at the first NUL, as the toolkit's Python layer ends a text.
    out = wxString(w);
    PyMem_Free(w);
    return true;
}

py::object from_wx_text(const wxString& s) {
    return own(PyUnicode_FromWideChar(s.wc_str(), static_cast<Py_ssize_t>(s.length())));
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
