// Fast paths for the host's lock and queue.Queue (see fast.h).
#include "runtime/fast.h"

#include <pythread.h>

#include <cstring>

namespace ats::fast {
namespace {

// ---- checked classes ------------------------------------------------------------

bool valid_tag(PyTypeObject* t) { return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) != 0; }

// A member found on a class is the standard library's own function.
bool is_std_function(PyObject* f, const char* module, const char* qualname) {
    if (!f || !PyFunction_Check(f)) return false;
    PyObject* m = PyFunction_GET_MODULE(f);
    PyObject* q = reinterpret_cast<PyFunctionObject*>(f)->func_qualname;
    return m && q && PyUnicode_Check(m) && PyUnicode_Check(q) && PyUnicode_CompareWithASCIIString(m, module) == 0 &&
           PyUnicode_CompareWithASCIIString(q, qualname) == 0;
}

PyObject* lookup(PyTypeObject* t, const char* name) {
    PyObject* key = PyUnicode_InternFromString(name);
    if (!key) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject* found = _PyType_Lookup(t, key);
    Py_DECREF(key);
    return found;
}

bool generic_attributes(PyTypeObject* t) {
    return t->tp_getattro == PyObject_GenericGetAttr && t->tp_setattro == PyObject_GenericSetAttr;
}

// Methods that must be the module's own, and names that must not be class
// attributes (so that an instance's entry is what the attribute reads).
bool members_are(PyTypeObject* t, const char* module, const char* cls, std::initializer_list<const char*> methods,
                 std::initializer_list<const char*> fields) {
    if (!generic_attributes(t)) return false;
    for (const char* m : methods) {
        std::string q = std::string(cls) + "." + m;
        if (!is_std_function(lookup(t, m), module, q.c_str())) return false;
    }
    for (const char* f : fields) {
        if (lookup(t, f)) return false;
    }
    return true;
}

// ---- the standard objects ---------------------------------------------------------

struct LockMirror {
    PyObject_HEAD
    PyThread_type_lock lock_lock;
    PyObject* in_weakreflist;
    char locked;
};

struct Std {
    bool tried = false;
    bool lock_ok = false;
    PyTypeObject* lock = nullptr;
    PyTypeObject* deque = nullptr;
    PyTypeObject* queue = nullptr;
    PyTypeObject* condition = nullptr;
};

PyTypeObject* type_attr(const char* module, const char* name) {
    PyObject* m = PyImport_ImportModule(module);
    if (!m) return nullptr;
    PyObject* t = PyObject_GetAttrString(m, name);
    Py_DECREF(m);
    if (t && !PyType_Check(t)) Py_CLEAR(t);
    return reinterpret_cast<PyTypeObject*>(t);  // kept for the process
}

// The lock's layout, as its own methods use it, checked once on a lock of our own.
bool lock_layout_holds(PyTypeObject* t) {
    if (t->tp_basicsize != static_cast<Py_ssize_t>(sizeof(LockMirror))) return false;
    PyObject* l = nullptr;
    if (PyObject* m = PyImport_ImportModule("_thread")) {
        l = PyObject_CallMethod(m, "allocate_lock", nullptr);
        Py_DECREF(m);
    }
    if (!l || Py_TYPE(l) != t) {
        Py_XDECREF(l);
        return false;
    }
    auto* m = reinterpret_cast<LockMirror*>(l);
    bool ok = m->lock_lock && m->locked == 0;
    auto call = [&](const char* name) {
        PyObject* r = PyObject_CallMethod(l, name, nullptr);
        if (!r) {
            ok = false;
            return false;
        }
        bool truth = r == Py_True;
        Py_DECREF(r);
        return truth;
    };
    if (ok) {
        call("acquire");
        ok = ok && m->locked == 1 && call("locked");
        if (ok && PyThread_acquire_lock(m->lock_lock, 0)) {  // held: must not be taken again
            PyThread_release_lock(m->lock_lock);
            ok = false;
        }
        call("release");
        ok = ok && m->locked == 0 && !call("locked");
    }
    if (ok && PyThread_acquire_lock(m->lock_lock, 0)) {
        m->locked = 1;
        ok = call("locked");
        call("release");  // the type's own release undoes our acquire
        ok = ok && m->locked == 0;
    } else {
        ok = false;
    }
    Py_DECREF(l);
    PyErr_Clear();
    return ok;
}

Std& std_objects() {
    static Std s;
    if (s.tried) return s;
    s.tried = true;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    s.lock = type_attr("_thread", "LockType");
    s.deque = type_attr("collections", "deque");
    s.queue = type_attr("queue", "Queue");
    s.condition = type_attr("threading", "Condition");
    PyErr_Clear();
    s.lock_ok = s.lock && lock_layout_holds(s.lock);
    PyErr_Restore(type, value, tb);
    return s;
}

bool is_exact(PyObject* obj, PyTypeObject* t) { return t && Py_TYPE(obj) == t; }

bool queue_class_holds(PyTypeObject* t) {
    return members_are(t, "queue", "Queue", {"put", "_put", "get", "_get", "_qsize", "empty"},
                       {"not_full", "not_empty", "mutex", "maxsize", "queue", "unfinished_tasks"});
}

bool condition_class_holds(PyTypeObject* t) {
    return members_are(t, "threading", "Condition", {"__enter__", "__exit__", "notify", "_is_owned"},
                       {"_lock", "_waiters"});
}

CheckedType g_queue_class, g_condition_class;

// A queue of the standard class with its standard members; its attribute dictionary.
PyObject* plain_queue_dict(PyObject* q) {
    Std& s = std_objects();
    if (!s.lock_ok || !is_exact(q, s.queue) || !g_queue_class.holds(s.queue, queue_class_holds)) return nullptr;
    return instance_dict(q);
}

bool absent(PyObject* dict, std::initializer_list<PyObject*> keys) {
    for (PyObject* k : keys) {
        if (dict_item(dict, k)) return false;
    }
    return true;
}

// A condition of the standard class on a plain lock: its lock and, when its
// notify (and the ownership test in it) are the class's own, its waiters.
struct PlainCondition {
    PyObject* lock = nullptr;
    PyObject* waiters = nullptr;
};

bool plain_condition(PyObject* cond, PlainCondition& c, bool want_waiters) {
    Std& s = std_objects();
    if (!cond || !is_exact(cond, s.condition) || !g_condition_class.holds(s.condition, condition_class_holds))
        return false;
    PyObject* d = instance_dict(cond);
    if (!d) return false;
    c.lock = dict_item(d, ID("_lock").ptr());
    if (!c.lock || !is_plain_lock(c.lock)) return false;
    if (!want_waiters) return true;
    if (!absent(d, {ID("notify").ptr(), ID("_is_owned").ptr()})) return false;
    c.waiters = dict_item(d, ID("_waiters").ptr());
    return c.waiters && is_exact(c.waiters, s.deque);
}

// Everything put() or get() reads of a queue, when all of it is standard:
// `entered` is the condition the method enters, `notified` the one it notifies.
struct QueueParts {
    PyObject* dict;
    PyObject* lock;
    PyObject* items;  // the deque
    PyObject* notified;
    PyObject* waiters;  // of `notified`
};

bool queue_parts(PyObject* q, std::initializer_list<PyObject*> methods, PyObject* entered_name,
                 PyObject* notified_name, QueueParts& p) {
    p.dict = plain_queue_dict(q);
    if (!p.dict || !absent(p.dict, methods)) return false;
    PlainCondition entered, notified;
    p.notified = dict_item(p.dict, notified_name);
    if (!plain_condition(dict_item(p.dict, entered_name), entered, false) ||
        !plain_condition(p.notified, notified, true) || notified.lock != entered.lock)
        return false;
    p.lock = entered.lock;
    p.waiters = notified.waiters;
    p.items = dict_item(p.dict, ID("queue").ptr());
    return p.items && is_exact(p.items, std_objects().deque);
}

// `cond.notify()` while the lock is held: nothing to do without waiters.
void notify(PyObject* cond, PyObject* waiters) {
    Py_ssize_t n = PyObject_Length(waiters);
    if (n < 0) throw_pending();
    if (n > 0) call_method(cond, ID("notify"));
}

// Runs `body` between lock_enter and lock_exit, as `with` does.
template <class F>
void locked(PyObject* lock, F&& body) {
    lock_enter(lock);
    try {
        body();
    } catch (...) {
        lock_exit(lock);
        throw;
    }
    lock_exit(lock);
}

}  // namespace

// ---- checked classes ------------------------------------------------------------

bool CheckedType::holds(PyTypeObject* t, bool (*check)(PyTypeObject*)) {
    if (t == type_ && tag_ != 0 && valid_tag(t) && t->tp_version_tag == tag_) return ok_;
    bool ok = check(t);
    PyErr_Clear();
    type_ = t;
    tag_ = valid_tag(t) ? t->tp_version_tag : 0;
    ok_ = ok;
    return ok;
}

PyObject* instance_dict(PyObject* obj) {
    PyObject** slot = _PyObject_GetDictPtr(obj);
    if (!slot) return nullptr;
    if (!*slot) *slot = own(PyDict_New()).release().ptr();
    return *slot;
}

PyObject* dict_item(PyObject* dict, PyObject* key) {
    PyObject* v = PyDict_GetItemWithError(dict, key);
    if (!v && PyErr_Occurred()) throw_pending();
    return v;
}

// ---- the lock -------------------------------------------------------------------

bool is_plain_lock(PyObject* obj) {
    Std& s = std_objects();
    return s.lock_ok && Py_TYPE(obj) == s.lock;
}

void lock_enter(PyObject* lock) {
    auto* m = reinterpret_cast<LockMirror*>(lock);
    if (PyThread_acquire_lock(m->lock_lock, 0)) {
        m->locked = 1;
        return;
    }
    own(PyObject_CallMethodNoArgs(lock, ID("__enter__").ptr()));
}

void lock_exit(PyObject* lock) {
    auto* m = reinterpret_cast<LockMirror*>(lock);
    if (!m->locked) {
        // The type's own exit raises its error for a lock not held.
        own(PyObject_CallMethodObjArgs(lock, ID("__exit__").ptr(), Py_None, Py_None, Py_None, nullptr));
        return;
    }
    m->locked = 0;
    PyThread_release_lock(m->lock_lock);
}

// ---- the queue ------------------------------------------------------------------

bool queue_put(PyObject* q, PyObject* item) {
    QueueParts p;
    if (!queue_parts(q, {ID("put").ptr(), ID("_put").ptr()}, ID("not_full").ptr(), ID("not_empty").ptr(), p))
        return false;
    PyObject* maxsize = dict_item(p.dict, ID("maxsize").ptr());
    PyObject* tasks = dict_item(p.dict, ID("unfinished_tasks").ptr());
    if (!maxsize || !PyLong_CheckExact(maxsize) || !tasks || !PyLong_CheckExact(tasks)) return false;
    int bounded = PyObject_RichCompareBool(maxsize, integer(0).ptr(), Py_GT);
    if (bounded != 0) {
        if (bounded < 0) throw_pending();
        return false;  // a bounded queue may have to wait
    }
    locked(p.lock, [&] {
        own(PyObject_CallMethodOneArg(p.items, ID("append").ptr(), item));
        py::object more = own(PyNumber_Add(dict_item(p.dict, ID("unfinished_tasks").ptr()), integer(1).ptr()));
        if (PyDict_SetItem(p.dict, ID("unfinished_tasks").ptr(), more.ptr()) < 0) throw_pending();
        notify(p.notified, p.waiters);
    });
    return true;
}

bool queue_get(PyObject* q, py::object& item) {
    QueueParts p;
    if (!queue_parts(q, {ID("get").ptr(), ID("_get").ptr(), ID("_qsize").ptr()}, ID("not_empty").ptr(),
                     ID("not_full").ptr(), p))
        return false;
    bool got = false;
    locked(p.lock, [&] {
        Py_ssize_t n = PyObject_Length(p.items);
        if (n < 0) throw_pending();
        if (n == 0) return;  // get() would wait: the ordinary call does
        item = own(PyObject_CallMethodNoArgs(p.items, ID("popleft").ptr()));
        got = true;
        notify(p.notified, p.waiters);
    });
    return got;
}

bool queue_empty(PyObject* q, bool& empty) {
    PyObject* d = plain_queue_dict(q);
    if (!d || !absent(d, {ID("empty").ptr(), ID("_qsize").ptr()})) return false;
    PyObject* mutex = dict_item(d, ID("mutex").ptr());
    PyObject* items = dict_item(d, ID("queue").ptr());
    if (!mutex || !is_plain_lock(mutex) || !items || !is_exact(items, std_objects().deque)) return false;
    locked(mutex, [&] {
        Py_ssize_t n = PyObject_Length(items);
        if (n < 0) throw_pending();
        empty = n == 0;
    });
    return true;
}

}  // namespace ats::fast
