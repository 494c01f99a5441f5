// Shared helpers of the test records.
#include "records/records.h"

#include <unordered_map>

#include "runtime/function.h"

namespace ats::records {

namespace {

// The host's own time.time(): a call of it runs no host code.
bool is_builtin_clock(PyObject* fn) {
    static PyCFunction own_time = [] {
        PyCFunction f = nullptr;
        PyObject* m = PyImport_ImportModule("time");
        PyObject* t = m ? PyObject_GetAttrString(m, "time") : nullptr;
        if (t && PyCFunction_Check(t)) f = PyCFunction_GET_FUNCTION(t);
        Py_XDECREF(t);
        Py_XDECREF(m);
        PyErr_Clear();
        return f;
    }();
    return own_time && PyCFunction_Check(fn) && PyCFunction_GET_FUNCTION(fn) == own_time;
}

}  // namespace

py::object wall_time(bool* host_code) {
    py::object clock = g(ID("_time"));
    // A plain module's attribute is its dictionary's entry: read it there.
    if (PyModule_CheckExact(clock.ptr())) {
        PyObject* d = PyModule_GetDict(clock.ptr());
        // Held: the call may rebind the module's entry.
        py::object fn = ref(PyDict_GetItemWithError(d, ID("time").ptr()));
        if (fn) {
            if (host_code) *host_code = !is_builtin_clock(fn.ptr());
            return own(PyObject_CallNoArgs(fn.ptr()));
        }
        if (PyErr_Occurred()) throw_pending();
    }
    if (host_code) *host_code = true;
    return call_method(clock, ID("time"));
}

namespace {

// Stores into resting records, each record with the number of its last one.
// Bounded: once it holds too many, it starts again and says so through
// `floor`: what was read at a count below it is no longer known.
struct WriteLog {
    unsigned long long count = 0, floor = 0;
    std::unordered_map<PyObject*, unsigned long long> last;
};

WriteLog& write_log() {
    // Never destroyed: it holds addresses only.
    static auto* log = new WriteLog();
    return *log;
}

constexpr std::size_t kLoggedRecords = 4096;

}  // namespace

void note_store(py::handle record, py::handle value) {
    PyObject* r = record.ptr();
    if (!PyObject_IS_GC(r) || PyObject_GC_IsTracked(r)) return;
    WriteLog& log = write_log();
    ++log.count;
    if (log.last.size() >= kLoggedRecords) {
        log.last.clear();
        log.floor = log.count - 1;
    }
    log.last[r] = log.count;
    if (PyObject_IS_GC(value.ptr())) PyObject_GC_Track(r);
}

unsigned long long resting_writes() { return write_log().count; }

bool stored_into_since(PyObject* record, unsigned long long since) {
    const WriteLog& log = write_log();
    if (since == log.count) return false;
    if (since < log.floor) return true;
    auto found = log.last.find(record);
    return found != log.last.end() && found->second > since;
}

void forget_resting_writes() {
    WriteLog& log = write_log();
    log.last.clear();
    log.floor = ++log.count;
}

py::object verdict_text(py::handle which) { return getattr(g(ID("Assertion")), which); }

OwnMember::OwnMember(const char* cls, const char* name, bool is_method)
    : cls_(cls), name_(name), is_method_(is_method) {}

namespace {

// The fields of the host's property object, in its order. Taken only once
// a property made here has shown them where expected; otherwise each read
// goes through the attribute (a member of the exact type: no host code).
struct PropertyFields {
    PyObject_HEAD
    PyObject* get;
    PyObject* set;
};

bool property_layout_known() {
    static int known = -1;
    if (known < 0) {
        py::handle get = reinterpret_cast<PyObject*>(&PyLong_Type), set = reinterpret_cast<PyObject*>(&PyFloat_Type);
        py::object p = call(reinterpret_cast<PyObject*>(&PyProperty_Type), {get, set});
        auto* f = reinterpret_cast<PropertyFields*>(p.ptr());
        known = f->get == get.ptr() && f->set == set.ptr();
    }
    return known == 1;
}

PyObject* property_field(PyObject* prop, bool getter) {
    if (property_layout_known()) {
        auto* f = reinterpret_cast<PropertyFields*>(prop);
        return getter ? f->get : f->set;
    }
    py::object v = own(PyObject_GetAttr(prop, getter ? ID("fget").ptr() : ID("fset").ptr()));
    return is_none(v) ? nullptr : v.ptr();
}

}  // namespace

PyObject* property_getter(PyObject* prop) { return property_field(prop, true); }
PyObject* property_setter(PyObject* prop) { return property_field(prop, false); }

bool OwnMember::known(PyTypeObject* t) {
    if (t != type_) {
        // Another type, or the class was made again by a later load.
        if (t != created_class(cls_)) return false;
        if (!name_obj_) {
            name_obj_ = PyUnicode_InternFromString(name_);
            if (!name_obj_) throw_pending();
        }
        PyObject* getter = nullptr;
        PyObject* original = created_member(cls_, name_, &getter);
        Py_INCREF(t);
        Py_XSETREF(type_, t);
        Py_XINCREF(original);
        Py_XSETREF(original_, original);
        Py_XINCREF(getter);
        Py_XSETREF(getter_, getter);
    }
    return original_ != nullptr;
}

bool OwnMember::is_original(PyObject* found) const {
    if (found != original_) return false;
    // A property made anew in place (its __init__ run again) has another getter.
    return is_method_ || (Py_TYPE(found) == &PyProperty_Type && property_getter(found) == getter_);
}

bool OwnMember::in_class(PyTypeObject* t) {
    return known(t) && is_original(_PyType_Lookup(t, name_obj_));
}

bool OwnMember::holds(py::handle obj) {
    PyTypeObject* t = Py_TYPE(obj.ptr());
    if (!known(t)) return false;
    if (is_method_) {
        // The lookup of a method call: the class's member unless the
        // instance shadows it. Held: a key of the instance's dictionary
        // compared in the lookup may run host code that drops it from the
        // class.
        PyObject* m = nullptr;
        int unbound = _PyObject_GetMethod(obj.ptr(), name_obj_, &m);
        if (!m) throw_pending();
        py::object found = py::reinterpret_steal<py::object>(m);
        return unbound && is_original(found.ptr());
    }
    // A property is reached by the ordinary lookup only.
    if (t->tp_getattro != PyObject_GenericGetAttr) return false;
    return is_original(_PyType_Lookup(t, name_obj_));
}

void super_init(const char* cls, py::handle self, std::initializer_list<py::handle> args) {
    PyTypeObject* t = created_class(cls);
    if (!t) raise(PyExc_SystemError, "class %s is not created", cls);
    py::object sup = call(reinterpret_cast<PyObject*>(&PySuper_Type),
                          {reinterpret_cast<PyObject*>(t), self});
    call_method(sup, ID("__init__"), args);
}

}  // namespace ats::records
