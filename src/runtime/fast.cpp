// Fast paths for the host's lock and queue.Queue (see fast.h).
#include "runtime/fast.h"

#include <pythread.h>

#include <cstdint>
#include <utility>

namespace ats::fast {
namespace {

// ---- checked classes ------------------------------------------------------------

bool valid_tag(PyTypeObject* t) { return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) != 0; }

PyObject* lookup(PyTypeObject* t, PyObject* name) { return _PyType_Lookup(t, name); }

bool generic_attributes(PyTypeObject* t) {
    return t->tp_getattro == PyObject_GenericGetAttr && t->tp_setattro == PyObject_GenericSetAttr;
}

// ---- the library's own functions --------------------------------------------------

// A function of the standard library as the load found it, and what an
// assignment to the function object could change about what it does.
struct StdFunction {
    PyObject* fn = nullptr;  // strong references, kept for the process
    PyObject* code = nullptr;
    PyObject* defaults = nullptr;
    PyObject* kwdefaults = nullptr;

    // The function `name` defined in the body of class `t` of the module
    // whose namespace is `globals`.
    void capture(PyTypeObject* t, PyObject* globals, const char* name) {
        PyObject* f = PyDict_GetItemString(t->tp_dict, name);
        if (!f || !PyFunction_Check(f) || PyFunction_GET_GLOBALS(f) != globals) return;
        auto* code_obj = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(f));
        if (PyUnicode_CompareWithASCIIString(code_obj->co_name, name) != 0) return;
        fn = f;
        code = PyFunction_GET_CODE(f);
        defaults = PyFunction_GET_DEFAULTS(f);
        kwdefaults = PyFunction_GET_KW_DEFAULTS(f);
        for (PyObject* o : {fn, code, defaults, kwdefaults}) Py_XINCREF(o);
    }
    bool unchanged() const {
        return fn && PyFunction_GET_CODE(fn) == code && PyFunction_GET_DEFAULTS(fn) == defaults &&
               PyFunction_GET_KW_DEFAULTS(fn) == kwdefaults;
    }
};

bool text_keys_only(PyObject* d) {
    // A split table shares the exact-text keys of its class's instances.
    if (reinterpret_cast<PyDictObject*>(d)->ma_values) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(d, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
    }
    return true;
}

// The attribute dictionary of `obj`, held, when it is an exact dictionary
// whose keys are all exact texts: a lookup in it by an interned name then
// compares texts only and runs no host code.
py::object plain_dict(PyObject* obj) {
    PyObject* d = instance_dict(obj);
    if (!d || !PyDict_CheckExact(d) || !text_keys_only(d)) return py::object();
    return ref(d);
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
    // queue.Queue's and threading.Condition's own functions.
    StdFunction put, put_, get, get_, qsize_, empty;
    StdFunction enter, exit, notify, is_owned;
    PyObject* len = nullptr;  // the builtin that Queue._qsize calls
    // Versions of _qsize's namespaces at which `len` was last found to be it.
    uint64_t globals_seen = 0, builtins_seen = 0;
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

PyObject* module_dict_of(const char* module) {
    PyObject* m = PyImport_ImportModule(module);
    if (!m) return nullptr;
    PyObject* d = PyModule_GetDict(m);  // the module stays in the host's table
    Py_DECREF(m);
    return d;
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
    PyObject* queue_ns = module_dict_of("queue");
    PyObject* threading_ns = module_dict_of("threading");
    PyErr_Clear();
    using Named = std::pair<StdFunction*, const char*>;
    if (s.queue && queue_ns) {
        for (const Named& f : {Named{&s.put, "put"}, Named{&s.put_, "_put"}, Named{&s.get, "get"},
                               Named{&s.get_, "_get"}, Named{&s.qsize_, "_qsize"}, Named{&s.empty, "empty"}})
            f.first->capture(s.queue, queue_ns, f.second);
    }
    if (s.condition && threading_ns) {
        for (const Named& f : {Named{&s.enter, "__enter__"}, Named{&s.exit, "__exit__"},
                               Named{&s.notify, "notify"}, Named{&s.is_owned, "_is_owned"}})
            f.first->capture(s.condition, threading_ns, f.second);
    }
    if (s.qsize_.fn) {
        PyObject* len = PyDict_GetItemString(reinterpret_cast<PyFunctionObject*>(s.qsize_.fn)->func_builtins, "len");
        if (len && PyCFunction_Check(len)) s.len = Py_NewRef(len);
    }
    PyErr_Clear();
    s.lock_ok = s.lock && lock_layout_holds(s.lock);
    PyErr_Restore(type, value, tb);
    return s;
}

bool is_exact(PyObject* obj, PyTypeObject* t) { return t && Py_TYPE(obj) == t; }

// The library's functions still do what they did when the load found them:
// no new code or defaults, and `len` in Queue._qsize is still the builtin.
bool functions_unchanged(Std& s) {
    for (const StdFunction* f : {&s.put, &s.put_, &s.get, &s.get_, &s.qsize_, &s.empty, &s.enter, &s.exit,
                                 &s.notify, &s.is_owned}) {
        if (!f->unchanged()) return false;
    }
    if (!s.len) return false;
    auto* qsize = reinterpret_cast<PyFunctionObject*>(s.qsize_.fn);
    auto* globals = reinterpret_cast<PyDictObject*>(qsize->func_globals);
    auto* builtins = reinterpret_cast<PyDictObject*>(qsize->func_builtins);
    if (globals->ma_version_tag == s.globals_seen && builtins->ma_version_tag == s.builtins_seen) return true;
    // Either namespace changed: look again, where no lookup can run host code.
    if (!PyDict_CheckExact(qsize->func_globals) || !PyDict_CheckExact(qsize->func_builtins) ||
        !text_keys_only(qsize->func_globals) ||
        !text_keys_only(qsize->func_builtins) || PyDict_GetItemWithError(qsize->func_globals, ID("len").ptr()) ||
        PyDict_GetItemWithError(qsize->func_builtins, ID("len").ptr()) != s.len) {
        PyErr_Clear();
        return false;
    }
    s.globals_seen = globals->ma_version_tag;
    s.builtins_seen = builtins->ma_version_tag;
    return true;
}

// Methods that must be the library's own function objects, and names that
// must not be class attributes (so that an instance's entry is what the
// attribute reads).
bool members_are(PyTypeObject* t, std::initializer_list<std::pair<PyObject*, const StdFunction*>> methods,
                 std::initializer_list<PyObject*> fields) {
    if (!generic_attributes(t)) return false;
    for (auto [name, f] : methods) {
        if (!f->fn || lookup(t, name) != f->fn) return false;
    }
    for (PyObject* name : fields) {
        if (lookup(t, name)) return false;
    }
    return true;
}

bool queue_class_holds(PyTypeObject* t) {
    Std& s = std_objects();
    return members_are(t,
                       {{ID("put").ptr(), &s.put}, {ID("_put").ptr(), &s.put_}, {ID("get").ptr(), &s.get},
                        {ID("_get").ptr(), &s.get_}, {ID("_qsize").ptr(), &s.qsize_}, {ID("empty").ptr(), &s.empty}},
                       {ID("not_full").ptr(), ID("not_empty").ptr(), ID("mutex").ptr(), ID("maxsize").ptr(),
                        ID("queue").ptr(), ID("unfinished_tasks").ptr()});
}

bool condition_class_holds(PyTypeObject* t) {
    Std& s = std_objects();
    return members_are(t,
                       {{ID("__enter__").ptr(), &s.enter}, {ID("__exit__").ptr(), &s.exit},
                        {ID("notify").ptr(), &s.notify}, {ID("_is_owned").ptr(), &s.is_owned}},
                       {ID("_lock").ptr(), ID("_waiters").ptr()});
}

CheckedType g_queue_class, g_condition_class;

// A queue of the standard class with the library's own members.
bool plain_queue(PyObject* q) {
    Std& s = std_objects();
    return s.lock_ok && is_exact(q, s.queue) && g_queue_class.holds(s.queue, queue_class_holds) &&
           functions_unchanged(s);
}

bool absent(PyObject* dict, std::initializer_list<PyObject*> keys) {
    for (PyObject* k : keys) {
        if (dict_item(dict, k)) return false;
    }
    return true;
}

// An entry of a dictionary with text keys only, held; none when missing.
py::object entry(const py::object& dict, PyObject* key) {
    PyObject* v = dict_item(dict.ptr(), key);
    return v ? ref(v) : py::object();
}

// A condition of the standard class: its attribute dictionary and its lock,
// a plain lock. With `waiters`: also those, an exact deque, and its notify
// (and the ownership test in it) not shadowed.
bool plain_condition(const py::object& cond, py::object& dict, py::object& lock, py::object* waiters) {
    Std& s = std_objects();
    if (!cond || !is_exact(cond.ptr(), s.condition) || !g_condition_class.holds(s.condition, condition_class_holds))
        return false;
    dict = plain_dict(cond.ptr());
    if (!dict) return false;
    lock = entry(dict, ID("_lock").ptr());
    if (!lock || !is_plain_lock(lock.ptr())) return false;
    if (!waiters) return true;
    if (!absent(dict.ptr(), {ID("notify").ptr(), ID("_is_owned").ptr()})) return false;
    *waiters = entry(dict, ID("_waiters").ptr());
    return *waiters && is_exact(waiters->ptr(), s.deque);
}

// What put() or get() reads of a queue, when all of it is standard: the
// method enters `entered` and notifies `notified`, both on the queue's lock.
struct QueueView {
    py::object dict, entered, entered_dict, lock, items, notified, notified_dict, waiters;
};

uint64_t tag_of(PyObject* dict) { return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag; }

// A dictionary as it was when a view was read from it: every change gives a
// dictionary a new version tag, unique in the process.
struct Seen {
    PyObject* dict = nullptr;  // borrowed: only compared
    uint64_t tag = 0;

    // `obj`'s attribute dictionary is still that one, unchanged.
    bool holds(PyObject* obj) const {
        PyObject** slot = _PyObject_GetDictPtr(obj);
        return slot && *slot && *slot == dict && tag_of(dict) == tag;
    }
};

// A view of a queue kept while the dictionaries it was read from stay
// unchanged: they hold the objects it names meanwhile.
struct CachedView {
    Seen queue, entered, notified;
    PyObject *entered_obj, *lock, *items, *notified_obj, *waiters;  // borrowed
};

// A few queues' views (one cell's, another's), by their dictionaries.
CachedView g_put_views[4], g_get_views[4];
CachedView& slot_of(CachedView* views, PyObject* dict) {
    return views[(reinterpret_cast<uintptr_t>(dict) >> 6) & 3];
}

bool cached_view(PyObject* q, CachedView* views, QueueView& v) {
    if (!plain_queue(q)) return false;
    PyObject** slot = _PyObject_GetDictPtr(q);
    if (!slot || !*slot) return false;
    CachedView& c = slot_of(views, *slot);
    if (!c.queue.holds(q)) return false;
    // A condition's class can be assigned without a change to a dictionary.
    Std& s = std_objects();
    if (!is_exact(c.entered_obj, s.condition) || !is_exact(c.notified_obj, s.condition) ||
        !g_condition_class.holds(s.condition, condition_class_holds) || !c.entered.holds(c.entered_obj) ||
        !c.notified.holds(c.notified_obj))
        return false;
    v.dict = ref(c.queue.dict);
    v.entered = ref(c.entered_obj);
    v.entered_dict = ref(c.entered.dict);
    v.lock = ref(c.lock);
    v.items = ref(c.items);
    v.notified = ref(c.notified_obj);
    v.notified_dict = ref(c.notified.dict);
    v.waiters = ref(c.waiters);
    return true;
}

void keep_view(CachedView* views, const QueueView& v) {
    CachedView& c = slot_of(views, v.dict.ptr());
    c.queue = {v.dict.ptr(), tag_of(v.dict.ptr())};
    c.entered = {v.entered_dict.ptr(), tag_of(v.entered_dict.ptr())};
    c.notified = {v.notified_dict.ptr(), tag_of(v.notified_dict.ptr())};
    c.entered_obj = v.entered.ptr();
    c.lock = v.lock.ptr();
    c.items = v.items.ptr();
    c.notified_obj = v.notified.ptr();
    c.waiters = v.waiters.ptr();
}

bool queue_view(PyObject* q, std::initializer_list<PyObject*> methods, PyObject* entered_name,
                PyObject* notified_name, QueueView& v) {
    if (!plain_queue(q)) return false;
    v.dict = plain_dict(q);
    if (!v.dict || !absent(v.dict.ptr(), methods)) return false;
    v.entered = entry(v.dict, entered_name);
    v.notified = entry(v.dict, notified_name);
    py::object notified_lock;
    if (!plain_condition(v.entered, v.entered_dict, v.lock, nullptr) ||
        !plain_condition(v.notified, v.notified_dict, notified_lock, &v.waiters) ||
        notified_lock.ptr() != v.lock.ptr())
        return false;
    v.items = entry(v.dict, ID("queue").ptr());
    return v.items && is_exact(v.items.ptr(), std_objects().deque);
}

// put() of an unbounded queue: a deque that drops no item when it grows (so
// that the append runs no host code) and whole-number fields.
bool put_view(PyObject* q, QueueView& v) {
    if (cached_view(q, g_put_views, v)) return true;
    if (!queue_view(q, {ID("put").ptr(), ID("_put").ptr()}, ID("not_full").ptr(), ID("not_empty").ptr(), v))
        return false;
    PyObject* maxsize = dict_item(v.dict.ptr(), ID("maxsize").ptr());
    PyObject* tasks = dict_item(v.dict.ptr(), ID("unfinished_tasks").ptr());
    if (!maxsize || !PyLong_CheckExact(maxsize) || _PyLong_Sign(maxsize) > 0 || !tasks || !PyLong_CheckExact(tasks))
        return false;
    py::object maxlen = own(PyObject_GetAttr(v.items.ptr(), ID("maxlen").ptr()));
    if (!is_none(maxlen)) return false;
    keep_view(g_put_views, v);
    return true;
}

bool get_view(PyObject* q, QueueView& v) {
    if (cached_view(q, g_get_views, v)) return true;
    if (!queue_view(q, {ID("get").ptr(), ID("_get").ptr(), ID("_qsize").ptr()}, ID("not_empty").ptr(),
                    ID("not_full").ptr(), v))
        return false;
    keep_view(g_get_views, v);
    return true;
}

// Enters `with v.entered:`. When the lock was not free, other threads ran
// while this one waited: everything is read again, and when anything differs
// the lock is left again and false returned (nothing done: the caller makes
// the ordinary call, as if it had come a moment later).
bool enter_view(PyObject* q, QueueView& v, bool (*view)(PyObject*, QueueView&)) {
    if (lock_enter(v.lock.ptr())) return true;
    QueueView now;
    bool same;
    try {
        same = view(q, now) && now.entered.ptr() == v.entered.ptr() && now.lock.ptr() == v.lock.ptr();
    } catch (...) {
        lock_exit(v.lock.ptr());
        throw;
    }
    if (!same) {
        lock_exit(v.lock.ptr());
        return false;
    }
    v = std::move(now);
    return true;
}

// `v.notified.notify()` and the exit of `with v.entered:`, the lock held.
// Without waiters the notify does nothing; with them it is the condition's
// own call, which may run host code, and the exit is then the condition's
// own __exit__, as the with statement makes it.
void notify_and_leave(QueueView& v) {
    if (PyObject_Length(v.waiters.ptr()) == 0) {  // an exact deque: cannot fail
        lock_exit(v.lock.ptr());
        return;
    }
    py::object exit = ref(std_objects().exit.fn);
    try {
        call_method(v.notified, ID("notify"));
    } catch (py::error_already_set& e) {
        py::handle tb = e.trace() ? py::handle(e.trace()) : py::handle(Py_None);
        if (truth(call(exit, {v.entered, e.type(), e.value(), tb}))) return;
        throw;
    }
    call(exit, {v.entered, Py_None, Py_None, Py_None});
}

}  // namespace

void capture_standard() { std_objects(); }

// ---- checked classes ------------------------------------------------------------

bool CheckedType::recheck(PyTypeObject* t, bool (*check)(PyTypeObject*)) {
    // A lookup in a class can run host code (a key of the class's namespace
    // that compares itself), which may change the class: an answer counts
    // only for a version of the class that lasted through the whole check.
    unsigned int before = valid_tag(t) ? t->tp_version_tag : 0;
    bool ok = check(t);
    PyErr_Clear();
    unsigned int after = valid_tag(t) ? t->tp_version_tag : 0;
    if (before == 0 || after != before) {
        type_ = nullptr;
        return false;
    }
    type_ = t;
    tag_ = before;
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

bool lock_enter(PyObject* lock) {
    auto* m = reinterpret_cast<LockMirror*>(lock);
    if (PyThread_acquire_lock(m->lock_lock, 0)) {
        m->locked = 1;
        return true;
    }
    own(PyObject_CallMethodNoArgs(lock, ID("__enter__").ptr()));
    return false;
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
    QueueView v;
    if (!put_view(q, v) || !enter_view(q, v, put_view)) return false;
    try {
        own(PyObject_CallMethodOneArg(v.items.ptr(), ID("append").ptr(), item));
        PyObject* tasks = dict_item(v.dict.ptr(), ID("unfinished_tasks").ptr());
        py::object more = own(PyNumber_Add(tasks, integer(1).ptr()));
        uint64_t before = tag_of(v.dict.ptr());
        if (PyDict_SetItem(v.dict.ptr(), ID("unfinished_tasks").ptr(), more.ptr()) < 0) throw_pending();
        // Only the count changed, to another whole number: the views read
        // before still hold.
        for (CachedView* views : {g_put_views, g_get_views}) {
            CachedView& c = slot_of(views, v.dict.ptr());
            if (c.queue.dict == v.dict.ptr() && c.queue.tag == before) c.queue.tag = tag_of(v.dict.ptr());
        }
    } catch (...) {
        lock_exit(v.lock.ptr());
        throw;
    }
    notify_and_leave(v);
    return true;
}

bool queue_get(PyObject* q, py::object& item) {
    QueueView v;
    if (!get_view(q, v) || !enter_view(q, v, get_view)) return false;
    if (PyObject_Length(v.items.ptr()) == 0) {  // get() would wait: the ordinary call does
        lock_exit(v.lock.ptr());
        return false;
    }
    try {
        item = own(PyObject_CallMethodNoArgs(v.items.ptr(), ID("popleft").ptr()));
    } catch (...) {
        lock_exit(v.lock.ptr());
        throw;
    }
    notify_and_leave(v);
    return true;
}

namespace {

// What empty() reads: the mutex it enters (`with_empty`: before it waits)
// and the deque that _qsize measures (after).
bool empty_view(PyObject* q, bool with_empty, py::object& mutex, py::object& items) {
    if (!plain_queue(q)) return false;
    py::object d = plain_dict(q);
    if (!d || !absent(d.ptr(), {ID("_qsize").ptr()}) || (with_empty && !absent(d.ptr(), {ID("empty").ptr()})))
        return false;
    if (with_empty) {
        mutex = entry(d, ID("mutex").ptr());
        if (!mutex || !is_plain_lock(mutex.ptr())) return false;
    }
    items = entry(d, ID("queue").ptr());
    return items && is_exact(items.ptr(), std_objects().deque);
}

}  // namespace

bool queue_empty(PyObject* q, bool& empty) {
    py::object mutex, items;
    if (!empty_view(q, true, mutex, items)) return false;
    if (!lock_enter(mutex.ptr())) {
        bool same;
        try {
            same = empty_view(q, false, mutex, items);
        } catch (...) {
            lock_exit(mutex.ptr());
            throw;
        }
        if (!same) {
            lock_exit(mutex.ptr());
            return false;
        }
    }
    empty = PyObject_Length(items.ptr()) == 0;  // an exact deque: cannot fail
    lock_exit(mutex.ptr());
    return true;
}

}  // namespace ats::fast
