// Fast paths for the standard objects on every recorded step: the lock of a
// unit and the queue of a cell. Each applies only to the exact standard
// type with the library's own members (the very function objects the load
// found), and does what the generic call would do; any other object goes
// through the ordinary calls.
#pragma once

#include "runtime/runtime.h"

namespace ats::fast {

// Takes note of the standard library's own types and functions that the
// fast paths stand in for. Called once by the load, before any host code
// of the module runs; a fast path never applies when this found anything
// unexpected.
void capture_standard();

// ---- classes not changed since they were checked ------------------------------

// Remembers that a class passed a check, until the class (or a base) is
// changed: the host gives a class a new version tag on every change.
class CheckedType {
public:
    // True when `t` is the class last checked and it is unchanged, else runs
    // `check(t)` and remembers its answer for this version of the class.
    bool holds(PyTypeObject* t, bool (*check)(PyTypeObject*)) {
        if (t == type_ && tag_ != 0 && (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) && t->tp_version_tag == tag_)
            return ok_;
        return recheck(t, check);
    }

private:
    bool recheck(PyTypeObject* t, bool (*check)(PyTypeObject*));

    PyTypeObject* type_ = nullptr;  // borrowed: only compared
    unsigned int tag_ = 0;
    bool ok_ = false;
};

// The attribute dictionary of an object whose type keeps one, else null.
PyObject* instance_dict(PyObject* obj);

// An entry of a dictionary by an interned key, borrowed; null when missing
// (a failed lookup throws). A dictionary with keys other than exact texts
// may run host code in the lookup.
PyObject* dict_item(PyObject* dict, PyObject* key);

// ---- the lock -----------------------------------------------------------------

// An object exactly of the host's lock type (threading.Lock()).
bool is_plain_lock(PyObject* obj);
// What `with lock:` does on entry and on a normal exit, for a plain lock
// that the caller holds a reference to: the lock taken at once when it is
// free, else the type's own __enter__, which waits with the interpreter
// lock released. lock_enter returns false when it had to wait: any other
// thread may have run meanwhile.
bool lock_enter(PyObject* lock);
void lock_exit(PyObject* lock);

// ---- the queue ----------------------------------------------------------------

// queue.Queue's put(item), get() and empty() for a queue of exactly that
// class whose members and conditions are the standard ones. Return false,
// having done nothing, when the queue is not such a queue (or get() would
// have to wait): the caller then makes the ordinary call. The caller holds
// references to the queue and the item.
bool queue_put(PyObject* q, PyObject* item);
bool queue_get(PyObject* q, py::object& item);
bool queue_empty(PyObject* q, bool& empty);

}  // namespace ats::fast
