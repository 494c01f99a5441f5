// Assertion: one judged measurement of one test item.
#include "records/assertion.h"

#include "records/records.h"
#include "runtime/fast.h"
#include "runtime/function.h"

namespace ats {
namespace {

using records::OwnMember;

#define FLD_NAME ID("_Assertion__name")
#define FLD_VALUE ID("_Assertion__value")
#define FLD_LOWER ID("_Assertion__lower")
#define FLD_UPPER ID("_Assertion__upper")
#define FLD_UNIT ID("_Assertion__unit")
#define FLD_RESULT ID("_Assertion__result")
#define FLD_ASSERT_TIME ID("_Assertion__assert_time")
#define FLD_ELAPSE_TIME ID("_Assertion__elapse_time")
#define FLD_REPORT_NEEDED ID("_Assertion__report_needed")

OwnMember own_update("Assertion", "update", true);

// `a` is exactly an Assertion of the class as made, and the instance does
// not shadow `method` (null: none). Its fields are then its attributes as
// stored, read and written where the host keeps them.
bool plain(py::handle a, py::handle method);

void put(py::handle a, py::handle key, py::handle value) {
    if (PyObject_SetAttr(a.ptr(), key.ptr(), value.ptr()) < 0) throw_pending();
}

// A store of a field by a member other than the constructor: a record the
// collector has stopped walking is walked again before it holds anything
// that could close a cycle.
void store(py::handle a, py::handle key, py::handle value) {
    records::walk_again_for(a, value);
    put(a, key, value);
}

// A field as stored, or null when the instance lacks it.
py::object stored(py::handle a, py::handle key) {
    PyObject* v = PyObject_GetAttr(a.ptr(), key.ptr());
    if (!v) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending();
        PyErr_Clear();
    }
    return py::reinterpret_steal<py::object>(v);
}

// `value <op> limit` for two plain numbers, as the host compares them:
// 1 or 0, or -1 when either is not a plain number.
int plain_compare(PyObject* value, PyObject* limit, int op) {
    auto as_double = [](PyObject* o, double& d) {
        if (PyFloat_CheckExact(o)) {
            d = PyFloat_AS_DOUBLE(o);
            return true;
        }
        if (!PyLong_CheckExact(o)) return false;
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        // Whole numbers that a double holds exactly compare alike either way.
        if (overflow || v > (1LL << 53) || v < -(1LL << 53)) {
            PyErr_Clear();
            return false;
        }
        d = static_cast<double>(v);
        return true;
    };
    double v, l;
    if (!as_double(value, v) || !as_double(limit, l)) return -1;
    return op == Py_GE ? v >= l : v <= l;
}
OwnMember own_is_ng("Assertion", "is_ng", true);
OwnMember own_is_tbd("Assertion", "is_tbd", true);
OwnMember own_get_name("Assertion", "get_name", true);
OwnMember own_name("Assertion", "name", false);

py::object empty_text() {
    static PyObject* empty = PyUnicode_FromString("");
    return ref(empty);
}

// Text results pass when they read "ok" or "pass" in any case.
bool text_passes(py::handle result) {
    py::object low = call_method(result, ID("lower"));
    for (py::handle word : {ID("ok"), ID("pass")}) {
        int eq = PyObject_RichCompareBool(low.ptr(), word.ptr(), Py_EQ);
        if (eq < 0) throw_pending();
        if (eq) return true;
    }
    return false;
}

// r &= (value <op> limit), both comparisons made even after one failed.
void and_compare(py::object& verdict, py::handle value, py::handle limit, int op) {
    if (PyBool_Check(verdict.ptr())) {
        int plain = plain_compare(value.ptr(), limit.ptr(), op);
        if (plain >= 0) {
            verdict = boolean(verdict.ptr() == Py_True && plain);
            return;
        }
    }
    py::object cmp = own(PyObject_RichCompare(value.ptr(), limit.ptr(), op));
    verdict = own(PyNumber_InPlaceAnd(verdict.ptr(), cmp.ptr()));
}

// The verdict from this call's arguments only.
py::object judge(py::handle value, py::handle lower, py::handle upper, py::handle result) {
    if (!is_none(result))
        return boolean(PyUnicode_Check(result.ptr()) ? text_passes(result) : truth(result));
    if (is_none(value)) return none();
    py::object verdict = boolean(true);
    if (!is_none(lower)) and_compare(verdict, value, lower, Py_GE);
    if (!is_none(upper)) and_compare(verdict, value, upper, Py_LE);
    return verdict;
}

// The judgement runs no code of anyone's: plain numbers or nothing, and an
// explicit verdict that is nothing or a boolean.
bool judged_quietly(py::handle value, py::handle lower, py::handle upper, py::handle result) {
    auto plain = [](py::handle h) {
        PyObject* o = h.ptr();
        return o == Py_None || PyFloat_CheckExact(o) || PyLong_CheckExact(o) || PyBool_Check(o);
    };
    return plain(value) && plain(lower) && plain(upper) && (is_none(result) || PyBool_Check(result.ptr()));
}

py::object moment(py::handle assert_time, bool* host_code = nullptr) {
    return is_none(assert_time) ? records::wall_time(host_code) : ref(assert_time);
}

void do_update(py::handle self, py::handle value, py::handle lower, py::handle upper, py::handle unit,
               py::handle result, py::handle assert_time) {
    if (!is_none(value)) store(self, FLD_VALUE, value);
    if (!is_none(lower)) store(self, FLD_LOWER, lower);
    if (!is_none(upper)) store(self, FLD_UPPER, upper);
    if (!is_none(unit)) store(self, FLD_UNIT, unit);
    py::object verdict = judge(value, lower, upper, result);
    store(self, FLD_RESULT, verdict);
    store(self, FLD_ASSERT_TIME, moment(assert_time));
}

void call_update(py::handle self, Args a) {
    call_method_kw(self, ID("update"), {},
                   {{ID("value"), a[2]},
                    {ID("lower"), a[3]},
                    {ID("upper"), a[4]},
                    {ID("unit"), a[5]},
                    {ID("result"), a[6]},
                    {ID("assert_time"), a[7]}});
}

// The nine fields in the order the constructor stores them.
void put_fields(py::handle self, Args a, py::handle result, py::handle assert_time) {
    put(self, FLD_NAME, a[1]);
    put(self, FLD_VALUE, a[2]);
    put(self, FLD_LOWER, a[3]);
    put(self, FLD_UPPER, a[4]);
    put(self, FLD_UNIT, a[5]);
    put(self, FLD_RESULT, result);
    put(self, FLD_ASSERT_TIME, assert_time);
    put(self, FLD_ELAPSE_TIME, Py_None);
    put(self, FLD_REPORT_NEEDED, a[8]);
}

// __init__(self, name, value, lower, upper, unit, result, assert_time, report_needed)
//
// A clock of the host's, read before the update is looked up, may change
// the class: the shortcut then asks again whether its update is the class's
// own, and otherwise calls the update that the lookup finds.
py::object init(Args a) {
    py::handle self = a[0];
    // Built again while it rests: walked from now on, whatever it gets.
    if (!PyObject_GC_IsTracked(self.ptr())) records::walk_again_for(self, self);
    if (plain(self, ID("update"))) {
        bool clock_ran = false;
        if (judged_quietly(a[2], a[3], a[4], a[6])) {
            // Nothing of the judgement can see the object: it gets its final
            // fields at once, the clock read as often and in the same order.
            py::object first = moment(a[7], &clock_ran);
            if (clock_ran && !plain(self, ID("update"))) {
                put_fields(self, a, Py_None, first);
                call_update(self, a);
                return none();
            }
            py::object verdict = judge(a[2], a[3], a[4], a[6]);
            py::object second = moment(a[7]);
            put_fields(self, a, verdict, second);
            return none();
        }
        put(self, FLD_NAME, a[1]);
        put(self, FLD_VALUE, a[2]);
        put(self, FLD_LOWER, a[3]);
        put(self, FLD_UPPER, a[4]);
        put(self, FLD_UNIT, a[5]);
        put(self, FLD_RESULT, Py_None);
        put(self, FLD_ASSERT_TIME, moment(a[7], &clock_ran));
        put(self, FLD_ELAPSE_TIME, Py_None);
        put(self, FLD_REPORT_NEEDED, a[8]);
        if (clock_ran && !plain(self, ID("update"))) {
            call_update(self, a);
            return none();
        }
        // The class's own update: only the verdict and its moment change.
        py::object verdict = judge(a[2], a[3], a[4], a[6]);
        put(self, FLD_RESULT, verdict);
        put(self, FLD_ASSERT_TIME, moment(a[7]));
        return none();
    } else {
        put(self, FLD_NAME, a[1]);
        put(self, FLD_VALUE, a[2]);
        put(self, FLD_LOWER, a[3]);
        put(self, FLD_UPPER, a[4]);
        put(self, FLD_UNIT, a[5]);
        put(self, FLD_RESULT, none());
        put(self, FLD_ASSERT_TIME, moment(a[7]));
        put(self, FLD_ELAPSE_TIME, none());
        put(self, FLD_REPORT_NEEDED, a[8]);
    }
    if (Py_TYPE(self.ptr())->tp_setattro == PyObject_GenericSetAttr && own_update.holds(self)) {
        // The class's own update: its field stores would put back the same
        // objects, so only the verdict and a second moment are left to do.
        py::object verdict = judge(a[2], a[3], a[4], a[6]);
        put(self, FLD_RESULT, verdict);
        put(self, FLD_ASSERT_TIME, moment(a[7]));
        return none();
    }
    call_update(self, a);
    return none();
}

// update(self, value, lower, upper, unit, result, assert_time)
py::object update(Args a) {
    do_update(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    return none();
}

py::object export_config(Args a) {
    py::handle self = a[0];
    py::object name = getattr(self, ID("name"));
    py::object desc = getattr(self, ID("name"));
    py::object value = getattr(self, ID("value"));
    py::object lower = getattr(self, ID("lower"));
    py::object upper = getattr(self, ID("upper"));
    py::object unit = getattr(self, ID("unit"));
    py::object type_name = getattr(reinterpret_cast<PyObject*>(Py_TYPE(getattr(self, ID("value")).ptr())), ID("__name__"));
    return call(g(ID("Parameter")), {name, desc, value, lower, upper, unit, type_name});
}

py::object field_or_empty(py::handle self, py::handle name) {
    py::object v = getattr(self, name);
    return is_none(v) ? empty_text() : v;
}

py::object get_report_needed(Args a) { return getattr(a[0], FLD_REPORT_NEEDED); }
py::object set_report_needed(Args a) {
    store(a[0], FLD_REPORT_NEEDED, a[1]);
    return none();
}
py::object get_name_field(Args a) { return getattr(a[0], FLD_NAME); }

py::object result_text(Args a) {
    py::object r = getattr(a[0], FLD_RESULT);
    if (is_none(r)) return records::verdict_text(ID("TBD_STR"));
    return records::verdict_text(truth(r) ? ID("OK_STR") : ID("NG_STR"));
}
py::object get_result(Args a) { return getattr(a[0], ID("result")); }
py::object get_result_as_bool(Args a) { return getattr(a[0], FLD_RESULT); }

py::object value_prop(Args a) { return field_or_empty(a[0], FLD_VALUE); }
py::object get_value(Args a) { return getattr(a[0], ID("value")); }
py::object get_lower(Args a) { return field_or_empty(a[0], FLD_LOWER); }
py::object get_upper(Args a) { return field_or_empty(a[0], FLD_UPPER); }
py::object lower_prop(Args a) { return getattr(a[0], FLD_LOWER); }
py::object upper_prop(Args a) { return getattr(a[0], FLD_UPPER); }

py::object unit_prop(Args a) { return getattr(a[0], FLD_UNIT); }
py::object set_unit_prop(Args a) {
    store(a[0], FLD_UNIT, a[1]);
    return none();
}
py::object get_unit(Args a) { return getattr(a[0], ID("unit")); }
py::object set_unit(Args a) {
    setattr(a[0], ID("unit"), a[1]);
    return none();
}

py::object is_ok(Args a) {
    py::object r = getattr(a[0], FLD_RESULT);
    return is_none(r) ? boolean(false) : r;
}
py::object is_ng(Args a) {
    py::object r = getattr(a[0], FLD_RESULT);
    return boolean(!is_none(r) && !truth(r));
}
py::object is_tbd(Args a) { return boolean(is_none(getattr(a[0], FLD_RESULT))); }

py::object set_elapse_time(Args a) {
    store(a[0], FLD_ELAPSE_TIME, a[1]);
    return none();
}
py::object get_elapse_time(Args a) { return getattr(a[0], FLD_ELAPSE_TIME); }

// ---- the exact class with its own members ---------------------------------------

bool method_is(PyTypeObject* t, const char* name, BodyFn body) {
    py::object key = own(PyUnicode_InternFromString(name));
    return function_body(_PyType_Lookup(t, key.ptr())) == body;
}

bool property_is(PyTypeObject* t, const char* name, BodyFn get, BodyFn set) {
    py::object key = own(PyUnicode_InternFromString(name));
    PyObject* found = _PyType_Lookup(t, key.ptr());
    if (!found || Py_TYPE(found) != &PyProperty_Type) return false;
    py::object fget = own(PyObject_GetAttrString(found, "fget"));
    py::object fset = own(PyObject_GetAttrString(found, "fset"));
    return function_body(fget.ptr()) == get && (!set || function_body(fset.ptr()) == set);
}

// Exactly Assertion as the load made it, with every member the fast paths
// skip still its own and no class attribute named like a field, so that an
// instance's entries are what its fields read and write.
bool class_is_standard(PyTypeObject* t) {
    if (t != created_class("Assertion") || Py_TYPE(t) != &PyType_Type) return false;
    if (t->tp_getattro != PyObject_GenericGetAttr || t->tp_setattro != PyObject_GenericSetAttr) return false;
    if (t->tp_new != PyBaseObject_Type.tp_new || (t->tp_flags & Py_TPFLAGS_IS_ABSTRACT)) return false;
    if (!method_is(t, "__init__", init) || !method_is(t, "update", update) || !method_is(t, "get_unit", get_unit) ||
        !method_is(t, "set_unit", set_unit) || !method_is(t, "is_ng", is_ng) || !method_is(t, "is_tbd", is_tbd) ||
        !method_is(t, "get_name", get_name_field) || !property_is(t, "unit", unit_prop, set_unit_prop) ||
        !property_is(t, "name", get_name_field, nullptr) || !property_is(t, "value", value_prop, nullptr) ||
        !property_is(t, "lower", lower_prop, nullptr) || !property_is(t, "upper", upper_prop, nullptr) ||
        !property_is(t, "result", result_text, nullptr))
        return false;
    for (py::handle f : {FLD_NAME, FLD_VALUE, FLD_LOWER, FLD_UPPER, FLD_UNIT, FLD_RESULT, FLD_ASSERT_TIME,
                         FLD_ELAPSE_TIME, FLD_REPORT_NEEDED}) {
        if (_PyType_Lookup(t, f.ptr())) return false;
    }
    return true;
}

PyTypeObject* g_exact = nullptr;
fast::CheckedType g_checked;

// The class's property `name` still runs the module's own accessor. A
// property made anew in place (its __init__ run again) does not change the
// class's version, so the remembered check above cannot tell.
bool accessor_is(py::handle a, py::handle name, BodyFn body, bool setter) {
    PyObject* p = _PyType_Lookup(Py_TYPE(a.ptr()), name.ptr());
    if (!p || Py_TYPE(p) != &PyProperty_Type) return false;
    return function_body(setter ? records::property_setter(p) : records::property_getter(p)) == body;
}

bool plain(py::handle a, py::handle method) {
    PyTypeObject* t = Py_TYPE(a.ptr());
    if (t != g_exact) {
        if (t != created_class("Assertion")) return false;
        g_exact = t;
    }
    if (!g_checked.holds(t, class_is_standard)) return false;
    if (!method) return true;
    // The lookup of a method call: the class's member unless the instance shadows it.
    PyObject* found = nullptr;
    int unbound = _PyObject_GetMethod(a.ptr(), method.ptr(), &found);
    if (!found) throw_pending();
    Py_DECREF(found);
    return unbound == 1;
}

const Member kMembers[] = {
    attr("OK_STR", "'OK'"),
    attr("NG_STR", "'NG'"),
    attr("TBD_STR", "'TBD'"),
    def("__init__(self, name: str = '', value=None, lower=None, upper=None, unit: str = '', "
        "result=None, assert_time=None, report_needed: bool = True)",
        init),
    def("export_config(self)", export_config),
    def("update(self, value=None, lower=None, upper=None, unit: str = None, result=None, "
        "assert_time=None)",
        update),
    prop("report_needed(self) -> bool", get_report_needed, "report_needed(self, value: bool)",
         set_report_needed),
    prop("name(self) -> str", get_name_field),
    def("get_name(self) -> str", get_name_field),
    prop("result(self) -> str", result_text),
    def("get_result(self) -> str", get_result),
    def("get_result_as_bool(self) -> bool", get_result_as_bool),
    prop("value(self)", value_prop),
    def("get_value(self)", get_value),
    def("get_lower(self)", get_lower),
    def("get_upper(self)", get_upper),
    prop("lower(self)", lower_prop),
    prop("upper(self)", upper_prop),
    prop("unit(self) -> str", unit_prop, "unit(self, unit: str)", set_unit_prop),
    def("get_unit(self) -> str", get_unit),
    def("set_unit(self, unit: str)", set_unit),
    def("is_ok(self) -> bool", is_ok),
    def("is_ng(self) -> bool", is_ng),
    def("is_tbd(self) -> bool", is_tbd),
    def("set_elapse_time(self, time)", set_elapse_time),
    def("get_elapse_time(self)", get_elapse_time),
};
ATS_MEMBERS("Assertion", kMembers);

}  // namespace

// ---- reads used by the unit's verdict scans ---------------------------------

bool assertion_is_ng(py::handle a) {
    if (plain(a, ID("is_ng"))) {
        if (py::object r = stored(a, FLD_RESULT)) return !is_none(r) && !truth(r);
    } else if (own_is_ng.holds(a)) {
        py::object r = records::field(a, FLD_RESULT);
        return !is_none(r) && !truth(r);
    }
    return truth(call_method(a, ID("is_ng")));
}

bool assertion_is_tbd(py::handle a) {
    if (plain(a, ID("is_tbd"))) {
        if (py::object r = stored(a, FLD_RESULT)) return is_none(r);
    }
    if (own_is_tbd.holds(a)) return is_none(records::field(a, FLD_RESULT));
    return truth(call_method(a, ID("is_tbd")));
}

// Only a stored text or None is taken as it is: anything else goes through
// the call, whose result check raises as it would for the caller.
static py::object name_read(OwnMember& member, py::handle a, bool as_method) {
    if (member.holds(a)) {
        py::object n = records::field(a, FLD_NAME);
        if (is_none(n) || PyUnicode_CheckExact(n.ptr())) return n;
    }
    return as_method ? call_method(a, ID("get_name")) : getattr(a, ID("name"));
}

py::object assertion_get_name(py::handle a) { return name_read(own_get_name, a, true); }
py::object assertion_name(py::handle a) { return name_read(own_name, a, false); }

}  // namespace ats

namespace ats {

py::object assertion_get_unit(py::handle a) {
    // get_unit() reads the unit property, which no instance entry shadows.
    if (plain(a, ID("get_unit")) && accessor_is(a, ID("unit"), unit_prop, false)) {
        py::object u = stored(a, FLD_UNIT);
        if (u && (is_none(u) || PyUnicode_CheckExact(u.ptr()))) return u;
    }
    return call_method(a, ID("get_unit"));
}

void assertion_set_unit(py::handle a, py::handle unit) {
    if (unit.ptr() == Py_None || PyUnicode_CheckExact(unit.ptr())) {
        if (plain(a, ID("set_unit")) && accessor_is(a, ID("unit"), set_unit_prop, true)) {
            store(a, FLD_UNIT, unit);
            return;
        }
    }
    call_method(a, ID("set_unit"), {unit});
}

}  // namespace ats

namespace ats {

bool assertion_is_plain_record(py::handle a) { return plain(a, nullptr); }

bool assertion_reads_purely(py::handle a, py::handle name) {
    if (!PyUnicode_Check(name.ptr()) || !plain(a, nullptr)) return false;
    const std::pair<py::handle, BodyFn> getters[] = {
        {ID("name"), get_name_field}, {ID("value"), value_prop}, {ID("lower"), lower_prop},
        {ID("upper"), upper_prop},    {ID("unit"), unit_prop},   {ID("result"), result_text},
    };
    for (const auto& [p, body] : getters) {
        if (PyUnicode_Compare(name.ptr(), p.ptr()) == 0) return accessor_is(a, p, body, false);
    }
    if (PyErr_Occurred()) throw_pending();
    return false;
}

}  // namespace ats

namespace ats::records {

py::object make_assertion(py::handle cls, py::handle name, py::handle value, py::handle lower, py::handle upper,
                          py::handle unit, py::handle result) {
    auto text_or_none = [](py::handle h) { return h.ptr() == Py_None || PyUnicode_CheckExact(h.ptr()); };
    PyObject* c = cls.ptr();
    if (PyType_CheckExact(c) && text_or_none(name) && text_or_none(unit)) {
        auto* t = reinterpret_cast<PyTypeObject*>(c);
        if (t == g_exact && g_checked.holds(t, class_is_standard)) {
            // What calling the class does: a new object made as the base
            // object makes one (its attributes in the compact values array,
            // no dictionary of its own), then its __init__ with the other
            // parameters' defaults (None, True).
            py::object no_args = own(PyTuple_New(0));
            py::object obj = own(t->tp_new(t, no_args.ptr(), nullptr));
            py::handle args[9] = {obj, name, value, lower, upper, unit, result, Py_None, Py_True};
            (init)(args);
            return obj;
        }
    }
    return call(cls, {name, value, lower, upper, unit, result});
}

}  // namespace ats::records
