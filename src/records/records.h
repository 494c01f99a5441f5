// Shared helpers of the test records: the wall clock, the verdict texts and
// the exact-type fast path.
#pragma once

#include <type_traits>

#include "runtime/runtime.h"

namespace ats::records {

// _time.time(), the module's time binding looked up at each use;
// `*host_code` tells whether that was anything but the host's own clock.
py::object wall_time(bool* host_code = nullptr);

// Assertion.<which> ("OK_STR", ...) read from the class as bound now.
py::object verdict_text(py::handle which);

// One member of one of the module's own classes, as the load made it.
//
// The bodies of the records may skip a call through the object (and read the
// stored field instead) only when that cannot change the result: the object's
// type is exactly the class the load created, the lookup finds the very
// object the load placed in the class (a property still with the getter it
// was made with), and (for a method) the instance does not shadow it.
// `holds(obj)` tells whether all of that is so; it decides anew at each
// call, since host code may have changed any of it.
class OwnMember {
public:
    OwnMember(const char* cls, const char* name, bool is_method);
    bool holds(py::handle obj);
    // The class `t` is the one the load made and has the member as made
    // (whatever its instances hold); no host code runs.
    bool in_class(PyTypeObject* t);

private:
    bool known(PyTypeObject* t);
    bool is_original(PyObject* found) const;

    const char* cls_;
    const char* name_;
    bool is_method_;
    PyObject* name_obj_ = nullptr;
    PyTypeObject* type_ = nullptr;  // strong references, kept for the process
    PyObject* original_ = nullptr;
    PyObject* getter_ = nullptr;    // of a property: the getter it was made with
};

// The getter or setter that an exact property holds at this moment (null:
// none), for comparison by identity only: no reference is taken.
PyObject* property_getter(PyObject* prop);
PyObject* property_setter(PyObject* prop);

// The history may stop the collector walking a kept record that holds plain
// values only (such a record cannot close a cycle). Every store the records'
// own members make into a record (setters, `update`, `__init__` again) is
// noted here first: a resting record is walked again when the value is
// anything the collector walks, and the store is logged, so that a kept row
// made from that record is known to be made again.
void note_store(py::handle record, py::handle value);
inline void walk_again_for(py::handle record, py::handle value) {
    PyObject* r = record.ptr();
    if (PyObject_IS_GC(r) && !PyObject_GC_IsTracked(r)) note_store(record, value);
}

// The log of stores into resting records: a running count, and whether
// `record` may have been stored into after the count read `since` (true as
// well when the log no longer reaches back that far).
unsigned long long resting_writes();
bool stored_into_since(PyObject* record, unsigned long long since);
// Records were walked again other than by a store (a history let go): what
// any kept row knows of them is given up.
void forget_resting_writes();

// Which verdict text `summer` of a unit of the class as made gives:
// ID("NG_STR"), ID("TBD_STR") or ID("OK_STR"), the text itself read later.
py::handle unit_verdict_key(py::handle uut);

// A stored field of an object, read as the host reads any attribute.
inline py::object field(py::handle obj, py::handle name) {
    return own(PyObject_GetAttr(obj.ptr(), name.ptr()));
}

// Walks a sequence as a for loop does: for an exact list the length is read
// at each step, so an append made meanwhile on a test thread is seen, never
// torn. A `fn` that returns bool ends the walk by returning false.
template <class Fn>
void each_item(py::handle seq, Fn&& fn) {
    auto visit = [&](py::handle item) {
        if constexpr (std::is_same_v<decltype(fn(item)), bool>) return fn(item);
        else return (fn(item), true);
    };
    if (PyList_CheckExact(seq.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(seq.ptr()); ++i) {
            py::object item = ref(PyList_GET_ITEM(seq.ptr(), i));
            if (!visit(item)) return;
        }
        return;
    }
    py::object it = own(PyObject_GetIter(seq.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object item = py::reinterpret_steal<py::object>(raw);
        if (!visit(item)) return;
    }
    if (PyErr_Occurred()) throw_pending();
}

// Run `self.__init__(*args)` of the class after `cls` in the object's order,
// as `super().__init__(...)` does in the body of `cls`.
void super_init(const char* cls, py::handle self, std::initializer_list<py::handle> args);

// cls(name, value, lower, upper, unit, result): a call of the class, made
// directly when it is exactly Assertion as the load made it (name and unit
// are text or None, as the callers' own argument rules have made sure).
py::object make_assertion(py::handle cls, py::handle name, py::handle value, py::handle lower, py::handle upper,
                          py::handle unit, py::handle result);

// uut.append_assertion(assertion), the body run directly for a UUT of the
// class as made with its own member.
void append_to_unit(py::handle uut, py::handle assertion);

}  // namespace ats::records
