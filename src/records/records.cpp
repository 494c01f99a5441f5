// Shared helpers of the test records.
#include "records/records.h"

#include "runtime/function.h"

namespace ats::records {

py::object wall_time() {
    py::object clock = g(ID("_time"));
    // A plain module's attribute is its dictionary's entry: read it there.
    if (PyModule_CheckExact(clock.ptr())) {
        PyObject* d = PyModule_GetDict(clock.ptr());
        PyObject* fn = PyDict_GetItemWithError(d, ID("time").ptr());
        if (fn) return own(PyObject_CallNoArgs(fn));
        if (PyErr_Occurred()) throw_pending();
    }
    return call_method(clock, ID("time"));
}

py::object verdict_text(py::handle which) { return getattr(g(ID("Assertion")), which); }

OwnMember::OwnMember(const char* cls, const char* name, bool is_method)
    : cls_(cls), name_(name), is_method_(is_method) {}

namespace {

// The qualified name of a function object of the module, compared with "Cls.name".
bool has_qualname(PyObject* fn, const char* cls, const char* name) {
    if (Py_TYPE(fn) != function_type()) return false;
    py::object q = py::reinterpret_steal<py::object>(PyObject_GetAttrString(fn, "__qualname__"));
    if (!q) {
        PyErr_Clear();
        return false;
    }
    std::string want = std::string(cls) + "." + name;
    const char* have = PyUnicode_Check(q.ptr()) ? PyUnicode_AsUTF8(q.ptr()) : nullptr;
    if (!have) {
        PyErr_Clear();
        return false;
    }
    return want == have;
}

}  // namespace

bool OwnMember::is_original(PyObject* found) const {
    if (is_method_) return has_qualname(found, cls_, name_);
    if (Py_TYPE(found) != &PyProperty_Type) return false;
    py::object getter = py::reinterpret_steal<py::object>(PyObject_GetAttrString(found, "fget"));
    if (!getter) {
        PyErr_Clear();
        return false;
    }
    return has_qualname(getter.ptr(), cls_, name_);
}

bool OwnMember::holds(py::handle obj) {
    PyTypeObject* t = Py_TYPE(obj.ptr());
    if (t != type_) {
        // Another type, or the class was made again by a later load.
        if (t != created_class(cls_)) return false;
        if (!name_obj_) {
            name_obj_ = PyUnicode_InternFromString(name_);
            if (!name_obj_) throw_pending();
        }
        Py_INCREF(t);
        Py_XSETREF(type_, t);
        Py_CLEAR(original_);
    }
    PyObject* found;
    if (is_method_) {
        // The lookup of a method call: the class's member unless the instance shadows it.
        PyObject* m = nullptr;
        int unbound = _PyObject_GetMethod(obj.ptr(), name_obj_, &m);
        if (!m) throw_pending();
        Py_DECREF(m);  // still held by the class when unbound
        if (!unbound) return false;
        found = m;
    } else {
        // A property is reached by the ordinary lookup only.
        if (t->tp_getattro != PyObject_GenericGetAttr) return false;
        found = _PyType_Lookup(t, name_obj_);
        if (!found) return false;
    }
    if (found == original_) return true;
    if (original_ || !is_original(found)) return false;
    Py_INCREF(found);
    original_ = found;
    return true;
}

void super_init(const char* cls, py::handle self, std::initializer_list<py::handle> args) {
    PyTypeObject* t = created_class(cls);
    if (!t) raise(PyExc_SystemError, "class %s is not created", cls);
    py::object sup = call(reinterpret_cast<PyObject*>(&PySuper_Type),
                          {reinterpret_cast<PyObject*>(t), self});
    call_method(sup, ID("__init__"), args);
}

}  // namespace ats::records
