// The module's runtime: function objects with the module's argument rules,
// class tables, and small helpers for bodies working on Python objects.
//
// A class is a table of member declarations. Each declaration carries a
// Python-style signature text, e.g.
//
//     ats::def("start(self, serial_number: str = None)", body)
//     ats::prop("serial_number(self) -> str", get, "serial_number(self, value: str)", set)
//
// The signature decides binding, defaults (evaluated once, in the module
// namespace, when the class is created), the `float` conversion and the exact
// `str` checks of arguments and of the result. A body receives the bound
// arguments in parameter order (collectors `*args` / `**kw` last, as a tuple
// and a dict) and returns an owned object or throws. An annotation written in
// parentheses, `(float)`, is evaluated and recorded but has no effect: for a
// parameter declared as a real number whose value is stored as given.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace ats {
namespace py = pybind11;

// Bound arguments of one call, in parameter order. Handles are borrowed for
// the duration of the call.
using Args = const py::handle*;
using BodyFn = py::object (*)(Args);

enum class MemberKind { Method, Property, Static, Abstract, Attr, Nested };

struct Member {
    MemberKind kind;
    const char* sig;         // signature text; for Attr / Nested: the member name
    BodyFn body;             // method body or property getter
    const char* setter_sig;  // property setter signature, or nullptr
    BodyFn setter;           // property setter body (its result is ignored)
    const char* text;        // doc text; for Attr: the value expression
};

constexpr Member def(const char* sig, BodyFn f, const char* doc = nullptr) {
    return {MemberKind::Method, sig, f, nullptr, nullptr, doc};
}
constexpr Member prop(const char* sig, BodyFn get) {
    return {MemberKind::Property, sig, get, nullptr, nullptr, nullptr};
}
constexpr Member prop(const char* sig, BodyFn get, const char* setter_sig, BodyFn set) {
    return {MemberKind::Property, sig, get, setter_sig, set, nullptr};
}
constexpr Member staticmethod(const char* sig, BodyFn f, const char* doc = nullptr) {
    return {MemberKind::Static, sig, f, nullptr, nullptr, doc};
}
constexpr Member abstract(const char* sig, BodyFn f, const char* doc = nullptr) {
    return {MemberKind::Abstract, sig, f, nullptr, nullptr, doc};
}
// A class attribute whose value is a Python expression evaluated in the module
// namespace when the class is created ("'OK'", "0", "_DefaultColumnInfo").
constexpr Member attr(const char* name, const char* expr) {
    return {MemberKind::Attr, name, nullptr, nullptr, nullptr, expr};
}
// A nested class; its own members are registered under "Outer.Inner".
constexpr Member nested(const char* name) {
    return {MemberKind::Nested, name, nullptr, nullptr, nullptr, nullptr};
}

// Registers member declarations of a class (by qualified name). Several
// files may register members of one class; the class's order list decides
// where each lands in the namespace.
struct Registrar {
    Registrar(const char* class_qualname, const Member* members, std::size_t count);
};
#define ATS_CAT2(a, b) a##b
#define ATS_CAT(a, b) ATS_CAT2(a, b)
#define ATS_MEMBERS(class_qualname, array)                                   \
    static ::ats::Registrar ATS_CAT(ats_registrar_, __LINE__)(               \
        class_qualname, array, sizeof(array) / sizeof((array)[0]))

// The class as it was created by the load (not the module's current binding):
// for exact-type fast paths only. Null before the class exists.
PyTypeObject* created_class(const char* qualname);
// The member `name` (as stored) that the load placed in that class: the
// very object, for telling the class's own member by identity. For a
// property, `*getter` is then the getter it was made with. Null when the
// class has no such member or is not created.
PyObject* created_member(const char* qualname, const char* name, PyObject** getter = nullptr);
inline bool is_exact(py::handle obj, PyTypeObject* t) { return t && Py_TYPE(obj.ptr()) == t; }

// ---- names and module lookups ----------------------------------------------

// An interned text per call site: attr(ID("update")). Every one is made
// when the module is loaded; one whose making failed there (no memory) is
// made at its first use, which raises (MemoryError) when it fails again, and
// is tried once more at the next use: a null name is never passed on.
namespace detail {
PyObject* name_at_load(const char* s) noexcept;
PyObject* name_now(const char* s);
template <class Text>
struct NameSite {
    static inline PyObject* name = name_at_load(Text::get());
};
}  // namespace detail

#define ID(s)                                                                \
    ([]() -> ::pybind11::handle {                                            \
        struct ats_text_ {                                                   \
            static constexpr const char* get() { return s; }                 \
        };                                                                   \
        PyObject*& ats_id_ = ::ats::detail::NameSite<ats_text_>::name;       \
        if (!ats_id_) ats_id_ = ::ats::detail::name_now(s);                  \
        return ats_id_;                                                      \
    }())

// The module namespace (valid once the load has begun).
py::handle module_dict();
// A module-level name as bound at this moment (NameError when missing).
py::object g(py::handle name);

// ---- errors -----------------------------------------------------------------

// Raise `type` with a printf-style message (PyErr_Format rules) and throw.
[[noreturn]] void raise(PyObject* type, const char* fmt, ...);
// Raise `type(value)`, or an exception instance as it is.
[[noreturn]] void raise_obj(py::handle type, py::handle value);
// Throw the pending Python error (if any is set), else a RuntimeError.
[[noreturn]] void throw_pending();
// Turn the C++ exception being handled (call inside a catch block) into the
// host's error indicator: the one way C++ errors go back to the host.
void set_error_from_current() noexcept;
// Check a result of the C API: throw the pending error when null.
inline py::object own(PyObject* p) {
    if (!p) throw_pending();
    return py::reinterpret_steal<py::object>(p);
}

// ---- calls and attribute access -------------------------------------------

py::object call(py::handle f, std::initializer_list<py::handle> args = {});
// Keywords by interned name: call_kw(f, {a, b}, {{ID("unit"), u}}).
py::object call_kw(py::handle f, std::initializer_list<py::handle> args,
                   std::initializer_list<std::pair<py::handle, py::handle>> kwargs);
// obj.name(*args), through attribute lookup on the object.
py::object call_method(py::handle obj, py::handle name,
                       std::initializer_list<py::handle> args = {});
py::object call_method_kw(py::handle obj, py::handle name,
                          std::initializer_list<py::handle> args,
                          std::initializer_list<std::pair<py::handle, py::handle>> kwargs);
// Call with a tuple of positional and a dict (or None) of keyword arguments.
py::object call_star(py::handle f, py::handle args_tuple, py::handle kwargs_dict);

// Attribute access is pybind11's (same names, so unqualified calls are not ambiguous).
using py::getattr;
using py::hasattr;
using py::setattr;

// The host's truth value of an object (raises when it cannot be taken).
bool truth(py::handle obj);

inline py::object none() { return py::none(); }
inline py::object boolean(bool b) { return py::bool_(b); }
inline py::object real(double d) { return own(PyFloat_FromDouble(d)); }
inline py::object integer(long long v) { return own(PyLong_FromLongLong(v)); }
inline py::object text(const char* s) { return own(PyUnicode_FromString(s)); }
inline py::object ref(py::handle h) { return py::reinterpret_borrow<py::object>(h); }
inline bool is_none(py::handle h) { return h.ptr() == Py_None; }

// ---- the load ----------------------------------------------------------------

struct ClassSpec {
    const char* qualname;  // "Cell", "ATSFrame.TickerBlocker"
    const char* bases;     // expressions separated by ',' ("_Cell", "wx.PyCommandEvent"); "" for none
    const char* doc;       // class documentation text or nullptr
    const char* order;     // member names separated by white space, in declaration order
};

// Create one class from its spec and registered members, bind it in the
// module namespace (nested classes are returned to be stored by the outer).
py::object build_class(const ClassSpec& spec);

// Evaluate a Python expression in the module namespace.
py::object eval(const char* expr);

// Forget every class made by a load that failed.
void reset_classes();

}  // namespace ats
