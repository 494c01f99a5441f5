// UUT: one unit under test with its assertions, times and verdict.
#include "records/assertion.h"
#include "records/records.h"
#include "records/uut_fields.h"
#include "runtime/fast.h"

namespace ats {
namespace {

using records::OwnMember;

// These guards let the bodies read stored fields directly. Each holds() check is made anew on
// every use, because host code may rebind `done`, `is_ng` or `append_assertion` at any time.
OwnMember own_done("UUT", "done", false);
OwnMember own_is_ng("UUT", "is_ng", false);
OwnMember own_append("UUT", "append_assertion", true);

using records::each_item;

// Walks the assertions in list order and stops at the first one assertion_is_ng accepts. For
// example, [OK, NG1, NG2] gives NG1, and a list with no NG gives None.
py::object first_ng_of(py::handle self) {
    py::object found = none();
    each_item(getattr(self, FLD_ASSERTIONS), [&](py::handle a) {
        if (!assertion_is_ng(a)) return true;
        found = ref(a);
        return false;
    });
    return found;
}

bool any_ng(py::handle self) { return !is_none(first_ng_of(self)); }

bool read_done(py::handle self) {
    // Reading `_UUT__done` directly gives the same value as the class's own done getter. Once that
    // property is overridden or shadowed, the attribute read below runs the host's version
    // instead.
    if (own_done.holds(self)) return truth(records::field(self, FLD_DONE));
    return truth(getattr(self, ID("done")));
}

bool read_is_ng(py::handle self) {
    // The class's own is_ng getter is just any_ng, so it is run directly; otherwise the attribute
    // is read.
    if (own_is_ng.holds(self)) return any_ng(self);
    return truth(getattr(self, ID("is_ng")));
}

bool is_empty(py::handle seq) {
    // An exact list's size is read without running host code. Any other container goes through
    // len(), and a failing len() throws its pending error.
    if (PyList_CheckExact(seq.ptr())) return PyList_GET_SIZE(seq.ptr()) == 0;
    Py_ssize_t n = PyObject_Length(seq.ptr());
    if (n < 0) throw_pending();
    return n == 0;
}

// __init__(self, serial_number, cell_number)
py::object init(Args a) {
    py::handle self = a[0];
    // Built again while it rests: walked from now on, whatever it gets.
    records::walk_again_for(self, self);
    // The begin time comes from the wall clock at each `__init__`. An end time of 0 marks the unit
    // as still open (see get_end_time).
    setattr(self, FLD_BEGIN_TIME, records::wall_time());
    setattr(self, FLD_END_TIME, integer(0));
    setattr(self, FLD_SERIAL_NUMBER, a[1]);
    setattr(self, FLD_DONE, boolean(false));
    // A repeated `__init__` replaces the assertion list, lock and done callback with new ones, so
    // assertions stored earlier are dropped from the unit.
    setattr(self, FLD_ASSERTIONS, own(PyList_New(0)));
    // _Lock and _Callback are called as the module binds them at this moment.
    setattr(self, FLD_LOCK, call(g(ID("_Lock"))));
    setattr(self, FLD_DONE_EVENT, call(g(ID("_Callback"))));
    setattr(self, FLD_CELL_NUMBER, a[2]);
    return none();
}

py::object get_cell_number(Args a) { return getattr(a[0], FLD_CELL_NUMBER); }
py::object set_cell_number(Args a) {
    // The store is noted before it is made, as records.h requires for every store into a record.
    records::walk_again_for(a[0], a[1]);
    setattr(a[0], FLD_CELL_NUMBER, a[1]);
    return none();
}
py::object get_done_event(Args a) { return getattr(a[0], FLD_DONE_EVENT); }
py::object get_begin_time(Args a) { return getattr(a[0], FLD_BEGIN_TIME); }
py::object get_serial_number(Args a) { return getattr(a[0], FLD_SERIAL_NUMBER); }
py::object set_serial_number(Args a) {
    records::walk_again_for(a[0], a[1]);
    setattr(a[0], FLD_SERIAL_NUMBER, a[1]);
    return none();
}

// A stored end time of 0 marks a unit that has not ended.
py::object get_end_time(Args a) {
    py::object t = getattr(a[0], FLD_END_TIME);
    // Example: a stored 0 (or 0.0) returns the current wall time, while a stored 12.5 is returned
    // as is.
    int open = PyObject_RichCompareBool(t.ptr(), integer(0).ptr(), Py_EQ);
    if (open < 0) throw_pending();
    return open ? records::wall_time() : t;
}
py::object set_end_time(Args a) {
    records::walk_again_for(a[0], a[1]);
    setattr(a[0], FLD_END_TIME, a[1]);
    return none();
}

py::object get_assertions(Args a) { return getattr(a[0], FLD_ASSERTIONS); }
py::object get_done(Args a) { return getattr(a[0], FLD_DONE); }

// The done rules, in their order; a refusal leaves the unit unchanged.
py::object set_done(Args a) {
    py::handle self = a[0];
    // done = False is refused on a finished unit and does nothing on an unfinished one.
    if (!truth(a[1])) {
        if (truth(getattr(self, FLD_DONE)))
            raise(PyExc_ValueError, "Once an UUT is done, it could not be converted to not done.");
        return none();
    }
    py::object list = getattr(self, FLD_ASSERTIONS);
    // The empty check comes before the already-done check. So done = True on a finished unit with
    // assertions returns quietly, but on a unit with no assertions it always raises.
    if (is_empty(list)) raise(PyExc_ValueError, "At least one assertion is needed when an UUT is done.");
    if (truth(getattr(self, FLD_DONE))) return none();
    // The first assertion still in TBD raises a ValueError naming it, before any field of the unit
    // changes.
    each_item(list, [&](py::handle item) {
        if (!assertion_is_tbd(item)) return true;
        py::object name = assertion_get_name(item);
        raise(PyExc_ValueError, "Assertion \"%S\" is still in \"TBD\" state.", name.ptr());
    });
    // The order here is done, then end time, then callback. If the done callback raises, the unit
    // stays done and its end time stays set.
    setattr(self, FLD_DONE, boolean(true));
    setattr(self, FLD_END_TIME, records::wall_time());
    call(getattr(self, FLD_DONE_EVENT), {self});
    return none();
}

py::object elapse(Args a) {
    // Reads the public properties, so an open unit's elapse is the current time minus begin_time
    // and grows while the unit runs.
    py::object end = getattr(a[0], ID("end_time"));
    py::object begin = getattr(a[0], ID("begin_time"));
    return own(PyNumber_Subtract(end.ptr(), begin.ptr()));
}

py::object is_ok(Args a) {
    // An unfinished unit is never OK, even when every assertion so far passed.
    if (!read_done(a[0])) return boolean(false);
    return boolean(!any_ng(a[0]));
}

// Unlike is_ok, this does not require the unit to be done: one NG assertion is enough.
py::object is_ng(Args a) { return boolean(any_ng(a[0])); }

py::handle verdict_key(py::handle self) {
    // An NG result wins even before the unit is done. For example, an unfinished unit holding an
    // NG gives NG_STR, while a finished unit with only OK assertions gives OK_STR.
    if (read_is_ng(self)) return ID("NG_STR");
    if (is_empty(getattr(self, FLD_ASSERTIONS)) || !read_done(self)) return ID("TBD_STR");
    return ID("OK_STR");
}

// The text itself is read from the Assertion class at each call.
py::object summer(Args a) { return records::verdict_text(verdict_key(a[0])); }

// A special method of the object's type, bound to the object, as `with` finds it.
py::object special(py::handle obj, py::handle name, const char* missing) {
    // Looks the name up on the type and not the instance, then binds it through the descriptor's
    // `__get__` when one exists. A name that is not found raises TypeError, with `missing`
    // appended to the message.
    PyTypeObject* t = Py_TYPE(obj.ptr());
    // Held while its __get__ runs: that code may rebind the class's member.
    py::object found = ref(_PyType_Lookup(t, name.ptr()));
    if (!found)
        raise(PyExc_TypeError, "'%.200s' object does not support the context manager protocol%s",
              t->tp_name, missing);
    descrgetfunc get = Py_TYPE(found.ptr())->tp_descr_get;
    if (!get) return found;
    return own(get(found.ptr(), obj.ptr(), reinterpret_cast<PyObject*>(t)));
}

// `with self.__lock:` around the test and the append only, so a lock the
// host replaces works as it would there.
void append_unlocked(py::handle self, py::handle assertion) {
    // The caller holds the lock around this function, so the done test and the append cannot be
    // separated by set_done on another thread using the same lock.
    if (truth(getattr(self, FLD_DONE))) raise(PyExc_ValueError, "UUT has done, no assertion could be added.");
    py::object list = getattr(self, FLD_ASSERTIONS);
    if (PyList_CheckExact(list.ptr())) {
        if (PyList_Append(list.ptr(), assertion.ptr()) < 0) throw_pending();
    } else {
        call_method(list, ID("append"), {assertion});
    }
}

py::object append_assertion(Args a) {
    py::handle self = a[0];
    py::object lock = getattr(self, FLD_LOCK);
    // For a plain lock the enter and exit are called directly. Any exception releases the lock
    // before it propagates.
    if (fast::is_plain_lock(lock.ptr())) {
        fast::lock_enter(lock.ptr());
        try {
            append_unlocked(self, a[1]);
        } catch (...) {
            fast::lock_exit(lock.ptr());
            throw;
        }
        fast::lock_exit(lock.ptr());
        return none();
    }
    // Both methods are looked up before `__enter__` runs. A lock without `__exit__` therefore
    // raises before it is acquired.
    py::object enter = special(lock, ID("__enter__"), "");
    py::object exit = special(lock, ID("__exit__"), " (missed __exit__ method)");
    call(enter);
    try {
        append_unlocked(self, a[1]);
    } catch (py::error_already_set& e) {
        py::handle tb = e.trace() ? py::handle(e.trace()) : py::handle(Py_None);
        // A truthy result from `__exit__` swallows the error and returns None. Otherwise the same
        // error is raised again.
        if (truth(call(exit, {e.type(), e.value(), tb}))) return none();
        throw;
    }
    call(exit, {none(), none(), none()});
    return none();
}

py::object first_ng_item_name(Args a) {
    py::object found = first_ng_of(a[0]);
    // A unit with no NG assertion gives an empty string, not None.
    if (is_none(found)) return text("");
    return assertion_get_name(found);
}

py::object first_ng(Args a) { return first_ng_of(a[0]); }

py::object get_assertion_by_name(Args a) {
    py::object found = none();
    py::handle name = a[1];
    // Names are compared with ==, and the first match in list order wins when names repeat. A
    // comparison that raises is propagated.
    each_item(getattr(a[0], FLD_ASSERTIONS), [&](py::handle item) {
        py::object n = assertion_name(item);
        int eq = PyObject_RichCompareBool(n.ptr(), name.ptr(), Py_EQ);
        if (eq < 0) throw_pending();
        if (!eq) return true;
        found = ref(item);
        return false;
    });
    return found;
}

const Member kMembers[] = {
    def("__init__(self, serial_number: str = '', cell_number: int = 1)", init),
    prop("cell_number(self)", get_cell_number, "cell_number(self, value: int)", set_cell_number),
    prop("done_event(self) -> _Callback", get_done_event),
    prop("begin_time(self) -> float", get_begin_time),
    prop("serial_number(self) -> str", get_serial_number, "serial_number(self, value: str)",
         set_serial_number),
    prop("end_time(self) -> float", get_end_time, "end_time(self, time: float)", set_end_time),
    prop("assertions(self)", get_assertions),
    prop("done(self) -> bool", get_done, "done(self, value: bool)", set_done),
    prop("elapse(self) -> float", elapse),
    prop("is_ok(self) -> bool", is_ok),
    prop("is_ng(self) -> bool", is_ng),
    prop("summer(self) -> str", summer),
    def("append_assertion(self, assertion: Assertion) -> None", append_assertion),
    def("first_ng_item_name(self) -> str", first_ng_item_name),
    prop("first_ng(self) -> _Optional[Assertion]", first_ng),
    def("get_assertion_by_name(self, name: str) -> _Optional[Assertion]", get_assertion_by_name),
};
ATS_MEMBERS("UUT", kMembers);

}  // namespace

py::handle records::unit_verdict_key(py::handle uut) { return verdict_key(uut); }

void records::append_to_unit(py::handle uut, py::handle assertion) {
    // The body runs directly only when append_assertion is the class's own method and the instance
    // does not shadow it. Otherwise the call goes through the object.
    if (own_append.holds(uut)) {
        py::handle args[2] = {uut, assertion};
        append_assertion(args);
        return;
    }
    call_method(uut, ID("append_assertion"), {assertion});
}
}  // namespace ats
