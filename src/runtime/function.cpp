// The function object type: a parsed signature, the binder with the module's
// argument rules, and a C++ body.
#include "runtime/function.h"

#include <structmember.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

namespace ats {
namespace {

// Caps the stack arrays the binder uses per call. parse rejects a signature whose named parameters
// plus two exceed it, leaving room for the *args and **kwargs slots, so at most 30 named
// parameters fit.
constexpr Py_ssize_t kMaxParams = 32;

// The conversion a parameter gets. It is chosen only when the annotation text is exactly "float"
// or "str"; any other annotation is recorded and nothing more.
enum class Conv : unsigned char { None, Float, Str };

struct Param {
    PyObject* name;  // interned, lives for the process
    Conv conv;
};

// nreq counts the leading parameters without a default. has_float and has_str let the binder skip
// its conversion loops entirely, and only_self selects the one-argument check at the top of
// fn_vectorcall.
struct Signature {
    std::string name;
    std::vector<Param> params;
    Py_ssize_t nreq = 0;
    bool varargs = false;
    bool varkw = false;
    bool result_str = false;
    bool only_self = false;
    bool has_float = false;
    bool has_str = false;
    std::string varargs_name;
    std::string varkw_name;
};

// vectorcall sits right after the header, and its offset is published as __vectorcalloffset__, so
// the host calls fn_vectorcall directly.
struct FuncObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    Signature* sig;
    BodyFn body;
    // Example: for "f(a, b=1, c=2)", nreq is 1 and defaults is (1, 2), so parameter c (index 2)
    // reads defaults[2 - 1].
    PyObject* defaults;  // tuple, one per parameter from nreq on
    PyObject* dict;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* annotations;
    PyObject* code;  // made on first request, for introspection only
    PyObject* weakreflist;
};

// Created on the first function_type() call and then kept for the process.
PyTypeObject* g_type = nullptr;

// ---- signature text ---------------------------------------------------------

std::string trim(const std::string& s) {
    // Strips only spaces, tabs and newlines; a blank string yields "".
    size_t b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\n");
    return s.substr(b, e - b + 1);
}

// Split at `sep` outside brackets and quotes.
std::vector<std::string> split_top(const std::string& s, char sep) {
    // Brackets of any kind share one depth counter, and quote state suspends both brackets and
    // separators. Example: "a, b=(1, 2), c='x,y'" splits into three pieces.
    std::vector<std::string> out;
    int depth = 0;
    char quote = 0;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            // Inside quotes, an escaping backslash and the character after it are both copied, so
            // an escaped quote does not end the quoted text.
            if (c == '\\' && i + 1 < s.size()) {
                cur += c;
                c = s[++i];
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == sep && depth == 0) {
            out.push_back(cur);
            cur.clear();
            // The separator itself is dropped from the pieces.
            continue;
        }
        cur += c;
    }
    // The last piece is always pushed, so empty input gives one empty piece, which parse skips.
    out.push_back(cur);
    return out;
}

// Position of the first `c` outside brackets and quotes, or npos.
size_t find_top(const std::string& s, char c) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (quote) {
            // Skips the character after a backslash inside quotes, matching split_top's escape
            // rule.
            if (ch == '\\') ++i;
            else if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '(' || ch == '[' || ch == '{') {
            ++depth;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            --depth;
        } else if (ch == c && depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

[[noreturn]] void bad_signature(const char* sig, const char* why) {
    raise(PyExc_SystemError, "invalid signature '%s': %s", sig, why);
}

struct Parsed {
    std::unique_ptr<Signature> sig;
    py::object defaults;
    py::object annotations;
};

// The name is the text before the first '(', the parameter list lies between it and the last ')',
// and a return annotation follows "->" after that ')'. Annotation and default texts are evaluated
// with eval here, once, when the function is made.
Parsed parse(const char* text) {
    std::string s(text);
    size_t open = s.find('(');
    size_t close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        bad_signature(text, "no parameter list");
    Parsed p;
    p.sig = std::make_unique<Signature>();
    Signature& sig = *p.sig;
    sig.name = trim(s.substr(0, open));
    py::dict annotations;
    py::list defaults;
    std::string inner = s.substr(open + 1, close - open - 1);
    for (const std::string& raw : split_top(inner, ',')) {
        std::string piece = trim(raw);
        if (piece.empty()) continue;
        // "**" must be tested before "*", since both start with '*'. With no ':' the find_top
        // result is npos, and npos - 2 wraps to a huge length, so substr takes the rest of the
        // piece.
        if (piece.rfind("**", 0) == 0) {
            sig.varkw = true;
            sig.varkw_name = trim(piece.substr(2, find_top(piece, ':') - 2));
            continue;
        }
        // A bare "*" also lands here, setting varargs with an empty name.
        if (piece[0] == '*') {
            sig.varargs = true;
            sig.varargs_name = trim(piece.substr(1, find_top(piece, ':') - 1));
            continue;
        }
        // Anything after *args or **kwargs is refused, so these functions have no keyword-only
        // parameters.
        if (sig.varargs || sig.varkw) bad_signature(text, "parameter after a collector");
        // '=' is split off before ':' is sought. Example: "x: float = 1.0" gives name x,
        // annotation "float" (Conv::Float) and a default evaluated from "1.0".
        size_t eq = find_top(piece, '=');
        std::string head = eq == std::string::npos ? piece : trim(piece.substr(0, eq));
        size_t colon = find_top(head, ':');
        std::string pname = trim(colon == std::string::npos ? head : head.substr(0, colon));
        std::string annot = colon == std::string::npos ? "" : trim(head.substr(colon + 1));
        Param param{PyUnicode_InternFromString(pname.c_str()), Conv::None};
        if (!param.name) throw_pending();
        if (!annot.empty()) {
            annotations[py::handle(param.name)] = eval(annot.c_str());
            if (annot == "str") param.conv = Conv::Str, sig.has_str = true;
            if (annot == "float") param.conv = Conv::Float, sig.has_float = true;
        }
        if (eq != std::string::npos) {
            defaults.append(eval(trim(piece.substr(eq + 1)).c_str()));
        } else {
            // Defaults must be trailing, which keeps the defaults tuple indexable as i - nreq.
            if (!defaults.empty()) bad_signature(text, "required parameter after a default");
            ++sig.nreq;
        }
        sig.params.push_back(param);
    }
    size_t arrow = s.find("->", close);
    if (arrow != std::string::npos) {
        std::string ret = trim(s.substr(arrow + 2));
        annotations["return"] = eval(ret.c_str());
        sig.result_str = ret == "str";
    }
    // Example: "close(self)" sets only_self, while "close(self, *a)" does not.
    sig.only_self = sig.params.size() == 1 && !sig.varargs && !sig.varkw &&
                    PyUnicode_CompareWithASCIIString(sig.params[0].name, "self") == 0;
    // The two extra slots are the *args tuple and the **kwargs dict that the binder appends to the
    // bound array.
    if (static_cast<Py_ssize_t>(sig.params.size()) + 2 > kMaxParams)
        bad_signature(text, "too many parameters");
    p.defaults = py::tuple(defaults);
    p.annotations = std::move(annotations);
    return p;
}

// ---- binding errors -----------------------------------------------------------

void argtuple_invalid(const Signature& s, Py_ssize_t found) {
    // Builds the host's positional-count message. Example: for f(a, b=1) given 3, found is not
    // below nreq, giving "takes at most 2 positional arguments (3 given)". With no defaults and no
    // *args the wording is "exactly".
    Py_ssize_t np = static_cast<Py_ssize_t>(s.params.size());
    bool exact = s.nreq == np && !s.varargs;
    Py_ssize_t expected;
    const char* more_or_less;
    if (found < s.nreq) {
        expected = s.nreq;
        more_or_less = "at least";
    } else {
        expected = np;
        more_or_less = "at most";
    }
    if (exact) more_or_less = "exactly";
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 s.name.c_str(), more_or_less, expected, expected == 1 ? "" : "s", found);
}

// Parameter names are interned, so an identity check settles the usual case, and a text comparison
// runs only when the keyword is a str.
bool same_name(PyObject* a, PyObject* b) {
    return a == b || (PyUnicode_Check(b) && PyUnicode_Compare(a, b) == 0);
}

// ---- the call -------------------------------------------------------------------

PyObject* fn_vectorcall(PyObject* self_obj, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    // Binds in a fixed order: count checks, then positionals, then keywords or defaults, then
    // collectors, then leftover keywords, then conversions, then the body. Every failure sets a
    // host error and returns null.
    auto* self = reinterpret_cast<FuncObject*>(self_obj);
    const Signature& s = *self->sig;
    Py_ssize_t n = PyVectorcall_NARGS(nargsf);
    Py_ssize_t nk = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;

    // A method taking only self rejects keywords and any count but one before the general binder.
    if (s.only_self) {
        if (nk > 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", s.name.c_str());
            return nullptr;
        }
        if (n != 1) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes exactly one argument (%zd given)",
                         s.name.c_str(), n);
            return nullptr;
        }
    }

    const Py_ssize_t np = static_cast<Py_ssize_t>(s.params.size());
    // Extra positionals are an error unless *args collects them.
    if (n > np && !s.varargs) {
        argtuple_invalid(s, n);
        return nullptr;
    }
    PyObject* vals[kMaxParams];
    bool given[kMaxParams];
    // Marks which keyword names have been consumed. Up to 128 names fit on the stack; more go to a
    // heap array.
    bool used_kw[kMaxParams * 4];
    std::unique_ptr<bool[]> used_heap;
    bool* used = used_kw;
    if (nk > kMaxParams * 4) {
        used_heap.reset(new (std::nothrow) bool[nk]);
        if (!used_heap) {
            PyErr_NoMemory();
            return nullptr;
        }
        used = used_heap.get();
    }
    for (Py_ssize_t k = 0; k < nk; ++k) used[k] = false;

    Py_ssize_t npos = n < np ? n : np;
    for (Py_ssize_t i = 0; i < npos; ++i) {
        vals[i] = args[i];
        given[i] = true;
    }
    Py_ssize_t kw_left = nk;
    // Each parameter not filled by position takes the first unused keyword of its name, and the
    // search stops once every keyword is used. Example: f(a, b) called as f(1) reaches i = 1 with
    // no keyword and reports "exactly 2 positional arguments (1 given)".
    for (Py_ssize_t i = npos; i < np; ++i) {
        Py_ssize_t found = -1;
        for (Py_ssize_t k = 0; k < nk && kw_left > 0; ++k) {
            if (!used[k] && same_name(s.params[i].name, PyTuple_GET_ITEM(kwnames, k))) {
                found = k;
                break;
            }
        }
        if (found >= 0) {
            // Keyword values follow the positionals in args, in kwnames order.
            vals[i] = args[n + found];
            given[i] = true;
            used[found] = true;
            --kw_left;
        } else if (i < s.nreq) {
            argtuple_invalid(s, i);
            return nullptr;
        } else {
            // Defaults are borrowed from the tuple. given stays false, so the conversions below
            // leave them as written.
            vals[i] = PyTuple_GET_ITEM(self->defaults, i - s.nreq);
            given[i] = false;
        }
    }

    // No C++ exception may leave this function: errors return null.
    py::object star_args, star_kw;
    if (s.varargs) {
        // The tuple's slots take a reference, so each borrowed argument is increfed first.
        star_args = py::reinterpret_steal<py::object>(PyTuple_New(n > np ? n - np : 0));
        if (!star_args) return nullptr;
        for (Py_ssize_t i = np; i < n; ++i) {
            Py_INCREF(args[i]);
            PyTuple_SET_ITEM(star_args.ptr(), i - np, args[i]);
        }
    }
    if (s.varkw) {
        star_kw = py::reinterpret_steal<py::object>(PyDict_New());
        if (!star_kw) return nullptr;
    }
    // Leftover keywords are checked one by one: a non-text key, a name already filled by position,
    // and a name with no **kwargs to hold it are each errors. Otherwise the keyword goes into the
    // **kwargs dict.
    if (kw_left > 0) {
        for (Py_ssize_t k = 0; k < nk; ++k) {
            if (used[k]) continue;
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", s.name.c_str());
                return nullptr;
            }
            bool positional = false;
            for (Py_ssize_t i = 0; i < npos; ++i) {
                if (same_name(s.params[i].name, key)) positional = true;
            }
            if (positional) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                             s.name.c_str(), key);
                return nullptr;
            }
            if (!s.varkw) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                             s.name.c_str(), key);
                return nullptr;
            }
            if (PyDict_SetItem(star_kw.ptr(), key, args[n + k]) < 0) return nullptr;
        }
    }

    // Real-number conversions first, then the text checks, each in parameter order.
    // Only the slots in use are touched: zeroing whole arrays costs every call.
    struct Converted {
        // Owns the floats made below. Its destructor releases them on every return path, after the
        // body has run.
        PyObject* obj[kMaxParams];
        Py_ssize_t n = 0;
        ~Converted() {
            for (Py_ssize_t i = 0; i < n; ++i) Py_DECREF(obj[i]);
        }
    } converted;
    if (s.has_float) {
        for (Py_ssize_t i = 0; i < np; ++i) {
            // Exact floats pass unchanged; anything else goes through PyFloat_AsDouble into a new
            // float. Example: int 3 becomes 3.0, and a str raises the host's TypeError.
            if (s.params[i].conv != Conv::Float || !given[i] || PyFloat_CheckExact(vals[i])) continue;
            double d = PyFloat_AsDouble(vals[i]);
            if (d == -1.0 && PyErr_Occurred()) return nullptr;
            PyObject* f = PyFloat_FromDouble(d);
            if (!f) return nullptr;
            converted.obj[converted.n++] = f;
            vals[i] = f;
        }
    }
    if (s.has_str) {
        for (Py_ssize_t i = 0; i < np; ++i) {
            // A text parameter accepts only None or an exact str, with no conversion; subclasses
            // of str are refused.
            if (s.params[i].conv != Conv::Str || !given[i]) continue;
            PyObject* v = vals[i];
            if (v != Py_None && !PyUnicode_CheckExact(v)) {
                PyErr_Format(PyExc_TypeError,
                             "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                             PyUnicode_AsUTF8(s.params[i].name), "str", Py_TYPE(v)->tp_name);
                return nullptr;
            }
        }
    }

    // The buffer holds handles built in place; being trivially destructible, they need no
    // destructor calls.
    static_assert(sizeof(py::handle) == sizeof(PyObject*) && std::is_trivially_destructible_v<py::handle>);
    alignas(py::handle) unsigned char bound_buf[sizeof(py::handle) * kMaxParams];
    py::handle* bound = reinterpret_cast<py::handle*>(bound_buf);
    for (Py_ssize_t i = 0; i < np; ++i) new (&bound[i]) py::handle(vals[i]);
    Py_ssize_t extra = np;
    // The body sees the named parameters in order, then the *args tuple, then the **kwargs dict.
    if (s.varargs) new (&bound[extra++]) py::handle(star_args);
    if (s.varkw) new (&bound[extra++]) py::handle(star_kw);

    try {
        py::object result = self->body(bound);
        // A body returning an empty object counts as returning None.
        if (!result) result = py::none();
        if (s.result_str && result.ptr() != Py_None && !PyUnicode_CheckExact(result.ptr())) {
            PyErr_Format(PyExc_TypeError, "Expected %.16s, got %.200s", "unicode",
                         Py_TYPE(result.ptr())->tp_name);
            return nullptr;
        }
        return result.release().ptr();
    } catch (...) {
        // Turns the escaping C++ exception into a pending host error, since none may leave a
        // vectorcall.
        set_error_from_current();
    }
    return nullptr;
}

// ---- the type ------------------------------------------------------------------

int fn_traverse(PyObject* o, visitproc visit, void* arg) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    // A heap type's instances hold a reference to it, so the collector must see it.
    Py_VISIT(Py_TYPE(o));
    Py_VISIT(f->defaults);
    Py_VISIT(f->dict);
    Py_VISIT(f->annotations);
    Py_VISIT(f->doc);
    Py_VISIT(f->code);
    Py_VISIT(f->module);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    return 0;
}

// The name, qualified name and defaults are read without a check by calls,
// repr and introspection, so a function cleared by the collector keeps them
// until it is freed (cycles through them are broken at their other members).
int fn_clear(PyObject* o) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->code);
    Py_CLEAR(f->module);
    return 0;
}

// Order matters: it is untracked before members are torn down, weak references are cleared while
// the object is whole, and the heap type is released last because the object held it. sig is owned
// and deleted here.
void fn_dealloc(PyObject* o) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    PyTypeObject* tp = Py_TYPE(o);
    PyObject_GC_UnTrack(o);
    if (f->weakreflist) PyObject_ClearWeakRefs(o);
    fn_clear(o);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    delete f->sig;
    PyObject_GC_Del(o);
    Py_DECREF(tp);
}

// Accessed through an instance, it yields a bound method; accessed through the class or None, it
// yields itself.
PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) {
        Py_INCREF(self);
        return self;
    }
    return PyMethod_New(self, obj);
}

PyObject* fn_repr(PyObject* o) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, o);
}

PyObject* get_text_field(PyObject* o, void* which) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    // The getset closure tells the fields apart: null means __name__, non-null means __qualname__.
    PyObject* v = which == nullptr ? f->name : f->qualname;
    Py_INCREF(v);
    return v;
}

int set_text_field(PyObject* o, PyObject* value, void* which) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    // A null value is a deletion, and it is refused like a non-text value.
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__name__ and __qualname__ must be set to a string object");
        return -1;
    }
    PyObject*& slot = which == nullptr ? f->name : f->qualname;
    Py_INCREF(value);
    Py_SETREF(slot, value);
    return 0;
}

PyObject* get_doc(PyObject* o, void*) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    PyObject* v = f->doc ? f->doc : Py_None;
    Py_INCREF(v);
    return v;
}

// Deleting stores null, and get_doc then reports None.
int set_doc(PyObject* o, PyObject* value, void*) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    Py_XINCREF(value);
    Py_XSETREF(f->doc, value);
    return 0;
}

PyObject* get_annotations(PyObject* o, void*) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    // Recreated empty when the collector cleared it. If PyDict_New fails, null is returned with
    // its error set.
    if (!f->annotations) f->annotations = PyDict_New();
    Py_XINCREF(f->annotations);
    return f->annotations;
}

PyObject* get_defaults(PyObject* o, void*) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    // An empty defaults tuple is reported as None, as host functions do.
    if (PyTuple_GET_SIZE(f->defaults) == 0) Py_RETURN_NONE;
    Py_INCREF(f->defaults);
    return f->defaults;
}

// A code object that carries only the parameter list, so that the host's
// introspection (inspect.signature, getfullargspec) sees the real parameters.
PyObject* get_code(PyObject* o, void*) {
    auto* f = reinterpret_cast<FuncObject*>(o);
    if (!f->code) {
        try {
            const Signature& s = *f->sig;
            py::list names;
            for (const Param& p : s.params) names.append(py::handle(p.name));
            // The varnames order is the parameters, then *args, then **kwargs, as the host's code
            // objects lay them out, and the flags mark which collectors exist.
            int flags = CO_OPTIMIZED | CO_NEWLOCALS;
            if (s.varargs) names.append(py::str(s.varargs_name)), flags |= CO_VARARGS;
            if (s.varkw) names.append(py::str(s.varkw_name)), flags |= CO_VARKEYWORDS;
            // An empty code object is filled in with replace() and then cached in f->code until
            // cleared.
            PyCodeObject* empty = PyCode_NewEmpty("oxu_ats", s.name.c_str(), 1);
            if (!empty) throw_pending();
            py::object code = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(empty));
            py::object made = code.attr("replace")(
                py::arg("co_argcount") = s.params.size(), py::arg("co_posonlyargcount") = 0,
                py::arg("co_kwonlyargcount") = 0, py::arg("co_nlocals") = py::len(names),
                py::arg("co_varnames") = py::tuple(names), py::arg("co_flags") = flags,
                py::arg("co_qualname") = py::handle(f->qualname));
            f->code = made.release().ptr();
        } catch (...) {
            set_error_from_current();
            return nullptr;
        }
    }
    Py_INCREF(f->code);
    return f->code;
}

// parse admits no keyword-only parameters, so there are never keyword defaults.
PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

PyGetSetDef fn_getset[] = {
    {"__name__", get_text_field, set_text_field, nullptr, nullptr},
    {"__qualname__", get_text_field, set_text_field, nullptr, reinterpret_cast<void*>(1)},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__annotations__", get_annotations, nullptr, nullptr, nullptr},
    {"__defaults__", get_defaults, nullptr, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef fn_members[] = {
    {"__module__", T_OBJECT, offsetof(FuncObject, module), 0, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FuncObject, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(FuncObject, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(FuncObject, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot fn_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(fn_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(fn_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(fn_clear)},
    {Py_tp_descr_get, reinterpret_cast<void*>(fn_descr_get)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(fn_repr)},
    {Py_tp_getset, fn_getset},
    {Py_tp_members, fn_members},
    {0, nullptr},
};

PyType_Spec fn_spec = {
    "oxu_ats.function",
    sizeof(FuncObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
        Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE |
        Py_TPFLAGS_DISALLOW_INSTANTIATION,
    fn_slots,
};

}  // namespace

PyTypeObject* function_type() {
    // own throws when the type cannot be made, leaving g_type null so a later call tries again.
    if (!g_type) g_type = reinterpret_cast<PyTypeObject*>(own(PyType_FromSpec(&fn_spec)).release().ptr());
    return g_type;
}

BodyFn function_body(PyObject* obj) {
    // Null for anything not of this type, including any call made before the type exists.
    if (!obj || !g_type || Py_TYPE(obj) != g_type) return nullptr;
    return reinterpret_cast<FuncObject*>(obj)->body;
}

// Takes the trimmed name without parsing or evaluating anything.
std::string signature_name(const char* sig) {
    const char* open = std::strchr(sig, '(');
    std::string s = open ? std::string(sig, open - sig) : std::string(sig);
    return trim(s);
}

// qual_prefix, when non-empty, is joined to the name with a dot, e.g. "Cell" and "put" give
// "Cell.put".
py::object make_function(const char* sig_text, BodyFn body, const char* qual_prefix, const char* doc) {
    Parsed parsed = parse(sig_text);
    const std::string qual = qual_prefix && *qual_prefix ? std::string(qual_prefix) + "." + parsed.sig->name
                                                         : parsed.sig->name;
    PyTypeObject* tp = function_type();
    // Nothing may throw until the new object is owned by `result`.
    auto* f = PyObject_GC_New(FuncObject, tp);
    if (!f) throw_pending();
    // Every field is set before ownership passes to result, because fn_dealloc reads them all if a
    // later step throws.
    f->vectorcall = fn_vectorcall;
    f->body = body;
    f->dict = nullptr;
    f->weakreflist = nullptr;
    f->doc = nullptr;
    f->code = nullptr;
    f->defaults = parsed.defaults.release().ptr();
    f->annotations = parsed.annotations.release().ptr();
    // Failures here are checked only once result owns the object, so its release frees the partial
    // object; Py_CLEAR accepts the nulls.
    f->name = PyUnicode_FromString(parsed.sig->name.c_str());
    f->qualname = PyUnicode_FromString(qual.c_str());
    f->module = PyUnicode_FromString("oxu_ats");
    f->sig = parsed.sig.release();
    py::object result = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(f));
    // Tracked only after every pointer field is set, so fn_traverse never reads garbage.
    PyObject_GC_Track(f);
    if (!f->name || !f->qualname || !f->module) throw_pending();
    if (doc) {
        f->doc = PyUnicode_FromString(doc);
        if (!f->doc) throw_pending();
    } else {
        Py_INCREF(Py_None);
        f->doc = Py_None;
    }
    return result;
}

}  // namespace ats
