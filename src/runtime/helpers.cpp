// Small helpers for bodies: module lookups, errors, calls.
#include <cstdarg>
#include <new>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/state.h"

namespace ats {

// Run while the module's library is loaded (the host's import holds the
// interpreter): a name that cannot be made now is made at its first use.
PyObject* detail::name_at_load(const char* s) noexcept {
    // Any error already pending is set aside around the interning and put back afterwards, so a
    // load-time name never disturbs it; a failed interning is cleared and leaves null, which `ID`
    // retries at first use.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyObject* name = PyUnicode_InternFromString(s);
    PyErr_Clear();
    PyErr_Restore(type, value, tb);
    return name;
}

PyObject* detail::name_now(const char* s) {
    PyObject* name = PyUnicode_InternFromString(s);
    // At the point of use a failed interning throws (typically MemoryError) instead of handing
    // back null.
    if (!name) throw_pending();
    return name;
}

py::handle module_dict() { return state().module_dict; }

py::object g(py::handle name) {
    PyObject* d = state().module_dict;
    if (d) {
        // The result is borrowed; null with no error set means the name is absent, while a lookup
        // error such as a failing hash is thrown. A missing namespace also ends in NameError.
        PyObject* v = PyDict_GetItemWithError(d, name.ptr());
        if (v) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw_pending();
    }
    raise(PyExc_NameError, "name '%U' is not defined", name.ptr());
}

void raise(PyObject* type, const char* fmt, ...) {
    va_list va;
    va_start(va, fmt);
    PyErr_FormatV(type, fmt, va);
    va_end(va);
    // The exception object captures the indicator just set by PyErr_FormatV.
    throw py::error_already_set();
}

void raise_obj(py::handle type, py::handle value) {
    PyErr_SetObject(type.ptr(), value.ptr());
    throw py::error_already_set();
}

void throw_pending() {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "internal error without an exception");
    throw py::error_already_set();
}

void set_error_from_current() noexcept {
    try {
        // Rethrows the exception being handled, so this must run inside a catch block. The order
        // of the handlers matters, because pybind11's exception types and bad_alloc all derive
        // from std::exception.
        throw;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ error");
    }
}

namespace {

// Vectorcall with an optional self slot in front, so that bound calls need no copy.
py::object vcall(py::handle f, py::handle self, std::initializer_list<py::handle> args,
                 std::initializer_list<std::pair<py::handle, py::handle>> kwargs, bool method) {
    // Slot 0 stays free so the callee may use it under PY_VECTORCALL_ARGUMENTS_OFFSET. For
    // example, a method call with two positional arguments and one keyword gives total 5, with
    // self in 1, the arguments in 2–3 and the keyword value in 4.
    PyObject* small[16];
    std::vector<PyObject*> big;
    size_t total = 1 + (method ? 1 : 0) + args.size() + kwargs.size();
    PyObject** buf = small;
    if (total > 16) {
        big.resize(total);
        buf = big.data();
    }
    size_t i = 1;
    if (method) buf[i++] = self.ptr();
    for (py::handle a : args) buf[i++] = a.ptr();
    py::object kwnames;
    if (kwargs.size()) {
        kwnames = own(PyTuple_New(static_cast<Py_ssize_t>(kwargs.size())));
        Py_ssize_t k = 0;
        for (const auto& kv : kwargs) {
            // PyTuple_SET_ITEM steals a reference, so each name is increfed first. Keyword values
            // follow the positionals in buf.
            Py_INCREF(kv.first.ptr());
            PyTuple_SET_ITEM(kwnames.ptr(), k++, kv.first.ptr());
            buf[i++] = kv.second.ptr();
        }
    }
    size_t npos = (method ? 1 : 0) + args.size();
    PyObject* r;
    if (method) {
        // For method calls `f` is the attribute name and buf[1] is self, which counts among the
        // positionals.
        r = PyObject_VectorcallMethod(f.ptr(), buf + 1, npos | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                      kwnames.ptr());
    } else {
        r = PyObject_Vectorcall(f.ptr(), buf + 1, npos | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.ptr());
    }
    return own(r);
}

}  // namespace

py::object call(py::handle f, std::initializer_list<py::handle> args) {
    return vcall(f, py::handle(), args, {}, false);
}

py::object call_kw(py::handle f, std::initializer_list<py::handle> args,
                   std::initializer_list<std::pair<py::handle, py::handle>> kwargs) {
    return vcall(f, py::handle(), args, kwargs, false);
}

py::object call_method(py::handle obj, py::handle name, std::initializer_list<py::handle> args) {
    // The object goes into the self slot and the name goes in as `f`.
    return vcall(name, obj, args, {}, true);
}

py::object call_method_kw(py::handle obj, py::handle name, std::initializer_list<py::handle> args,
                          std::initializer_list<std::pair<py::handle, py::handle>> kwargs) {
    return vcall(name, obj, args, kwargs, true);
}

py::object call_star(py::handle f, py::handle args_tuple, py::handle kwargs_dict) {
    // A null handle or None both mean no keyword arguments.
    PyObject* kw = kwargs_dict && kwargs_dict.ptr() != Py_None ? kwargs_dict.ptr() : nullptr;
    return own(PyObject_Call(f.ptr(), args_tuple.ptr(), kw));
}

bool truth(py::handle obj) {
    int r = PyObject_IsTrue(obj.ptr());
    // PyObject_IsTrue returns -1 on error, 0 for false and 1 for true.
    if (r < 0) throw_pending();
    return r == 1;
}

py::object eval(const char* expr) {
    PyObject* d = state().module_dict;
    if (!d) raise(PyExc_SystemError, "module namespace is not ready");
    // The module dict serves as both globals and locals, and Py_eval_input accepts a single
    // expression only.
    return own(PyRun_String(expr, Py_eval_input, d, d));
}

}  // namespace ats
