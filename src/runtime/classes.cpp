// The class builder: member registry and class creation from a table.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "module/class_table.h"
#include "runtime/function.h"
#include "runtime/runtime.h"
#include "runtime/state.h"

namespace ats {
namespace {

using Registry = std::map<std::string, std::vector<const Member*>>;

// Maps a class qualname to its member pointers in registration order. Several registrars for the
// same class append to one list.
Registry& registry() {
    static Registry r;  // filled by static registrars before the load runs
    return r;
}

// A member as the load placed it in the class namespace; for a property
// also the getter it was made with.
struct CreatedMember {
    // This is the key created_member matches, for example `_UUT__done` for a member declared as
    // `__done`.
    std::string name;  // as stored (mangled)
    PyObject* object;  // owned
    PyObject* getter;  // owned, or null
};

// build_class appends one record per call. A class built twice before reset_classes has two
// records, and lookups return the first.
struct Created {
    std::string qualname;
    PyObject* type;  // owned
    std::vector<CreatedMember> members;
};

std::vector<Created>& created() {
    static std::vector<Created> c;
    return c;
}

std::string member_name(const Member& m) {
    // Attr and Nested entries store the bare name in `sig`, while the other kinds carry a full
    // signature whose name is parsed out.
    if (m.kind == MemberKind::Attr || m.kind == MemberKind::Nested) return m.sig;
    return signature_name(m.sig);
}

std::vector<std::string> words(const char* s) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = s; *p; ++p) {
        // Runs of spaces, tabs and newlines act as one separator. For example, "a  b\n" gives
        // ["a", "b"].
        if (*p == ' ' || *p == '\t' || *p == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// `__x` in class C is stored as `_C__x` (leading underscores of C dropped).
std::string mangle(const std::string& cls, const std::string& name) {
    // Examples: ("UUT", "__done") becomes "_UUT__done", and ("_Priv", "__x") becomes "_Priv__x".
    // "__init__", "_x" and any name under a class made only of underscores are left unchanged.
    if (name.size() < 3 || name.compare(0, 2, "__") != 0) return name;
    if (name.size() >= 4 && name.compare(name.size() - 2, 2, "__") == 0) return name;
    size_t b = cls.find_first_not_of('_');
    if (b == std::string::npos) return name;
    return "_" + cls.substr(b) + name;
}

py::object calculate_metaclass(const py::tuple& bases) {
    // Starts from type and keeps the most derived metaclass among the bases' types. No bases gives
    // type, and two unrelated metaclasses raise TypeError.
    PyObject* winner = reinterpret_cast<PyObject*>(&PyType_Type);
    for (py::handle b : bases) {
        PyObject* t = reinterpret_cast<PyObject*>(Py_TYPE(b.ptr()));
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(winner), reinterpret_cast<PyTypeObject*>(t)))
            continue;
        if (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(t), reinterpret_cast<PyTypeObject*>(winner))) {
            winner = t;
            continue;
        }
        raise(PyExc_TypeError,
              "metaclass conflict: the metaclass of a derived class must be a (non-strict) "
              "subclass of the metaclasses of all its bases");
    }
    return ref(winner);
}

py::object make_member(const Member& m, const std::string& qualname) {
    switch (m.kind) {
        case MemberKind::Attr:
            return eval(m.text);
        case MemberKind::Method:
            return make_function(m.sig, m.body, qualname.c_str(), m.text);
        case MemberKind::Static:
            return own(PyStaticMethod_New(make_function(m.sig, m.body, qualname.c_str(), m.text).ptr()));
        case MemberKind::Abstract:
            // The decorator is the module's global `abstractmethod` as bound at build time.
            return call(g(ID("abstractmethod")), {make_function(m.sig, m.body, qualname.c_str(), m.text)});
        case MemberKind::Property: {
            py::object get = make_function(m.sig, m.body, qualname.c_str(), m.text);
            py::object prop = call(reinterpret_cast<PyObject*>(&PyProperty_Type), {get});
            if (m.setter) {
                py::object set = make_function(m.setter_sig, m.setter, qualname.c_str(), nullptr);
                // property.setter returns a new property that holds both functions. The getter
                // recorded for this member is read later from the fget of that final object.
                prop = call_method(prop, ID("setter"), {set});
            }
            return prop;
        }
        case MemberKind::Nested: {
            std::string inner = qualname + "." + m.sig;
            // The nested class is built recursively under "Outer.Inner". Because that name
            // contains a dot, it is not bound in the module's dictionary.
            const ClassSpec* spec = find_nested_spec(inner.c_str());
            if (!spec) raise(PyExc_SystemError, "no class table for %s", inner.c_str());
            return build_class(*spec);
        }
    }
    raise(PyExc_SystemError, "unknown member kind");
}

}  // namespace

Registrar::Registrar(const char* class_qualname, const Member* members, std::size_t count) {
    auto& list = registry()[class_qualname];
    // Only pointers to the table's elements are kept, so each table must live for the whole
    // process, as the static Member arrays do.
    for (std::size_t i = 0; i < count; ++i) list.push_back(&members[i]);
}

PyTypeObject* created_class(const char* qualname) {
    for (const Created& c : created()) {
        if (c.qualname == qualname) return reinterpret_cast<PyTypeObject*>(c.type);
    }
    return nullptr;
}

// Returns borrowed references. A class or name that is not found gives null and leaves `*getter`
// untouched.
PyObject* created_member(const char* qualname, const char* name, PyObject** getter) {
    for (const Created& c : created()) {
        if (c.qualname != qualname) continue;
        for (const CreatedMember& m : c.members) {
            if (m.name != name) continue;
            if (getter) *getter = m.getter;
            return m.object;
        }
        return nullptr;
    }
    return nullptr;
}

void reset_classes() {
    for (Created& c : created()) {
        // Releases every reference the records own and empties the list, so created_class finds
        // nothing until classes are built again.
        Py_XDECREF(c.type);
        for (CreatedMember& m : c.members) {
            Py_XDECREF(m.object);
            Py_XDECREF(m.getter);
        }
    }
    created().clear();
}

py::object build_class(const ClassSpec& spec) {
    const std::string qualname = spec.qualname;
    const size_t dot = qualname.rfind('.');
    const std::string name = dot == std::string::npos ? qualname : qualname.substr(dot + 1);

    // Bases as the module binds them at this moment.
    py::list base_list;
    {
        std::string all = spec.bases;
        size_t start = 0;
        while (start < all.size()) {
            size_t comma = all.find(',', start);
            // The bases text is split on commas, leading spaces are trimmed, and each piece is
            // evaluated. For example, "Base, _ABC" evaluates "Base" and "_ABC", and blank pieces
            // are skipped.
            std::string one = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            size_t b = one.find_first_not_of(' ');
            if (b != std::string::npos) base_list.append(eval(one.substr(b).c_str()));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    py::tuple bases(base_list);
    py::object meta = calculate_metaclass(bases);

    py::object ns = call_method(meta, ID("__prepare__"), {py::str(name), bases});
    // `__module__` is fixed for every class, nested ones included.
    ns[py::str("__module__")] = py::str("oxu_ats");
    ns[py::str("__qualname__")] = py::str(qualname);
    if (spec.doc) ns[py::str("__doc__")] = py::str(spec.doc);

    // Members in declaration order; a declared name nobody registered is left out.
    std::map<std::string, const Member*> by_name;
    auto it = registry().find(qualname);
    if (it != registry().end()) {
        for (const Member* m : it->second) {
            std::string n = member_name(*m);
            // A name registered twice for one class, even from different tables, raises
            // SystemError.
            if (!by_name.emplace(n, m).second)
                raise(PyExc_SystemError, "%s.%s is declared twice", qualname.c_str(), n.c_str());
        }
    }
    size_t placed = 0;
    struct Made {
        std::string name;
        py::object object, getter;
    };
    std::vector<Made> made_members;
    // Members are placed in the order the spec lists them, and listed names with no registered
    // member are skipped. A registered member missing from the list is caught below.
    for (const std::string& n : words(spec.order)) {
        auto m = by_name.find(n);
        if (m == by_name.end()) continue;
        py::object made = make_member(*m->second, qualname);
        py::object getter;
        if (m->second->kind == MemberKind::Property) getter = getattr(made, "fget");
        ns[py::str(mangle(name, n))] = made;
        made_members.push_back({mangle(name, n), made, getter});
        ++placed;
    }
    if (placed != by_name.size()) {
        for (const auto& kv : by_name) {
            bool listed = false;
            for (const std::string& n : words(spec.order)) listed = listed || n == kv.first;
            if (!listed)
                raise(PyExc_SystemError, "%s.%s is not in the class's member order", qualname.c_str(),
                      kv.first.c_str());
        }
    }

    // The records are kept only after the metaclass call succeeds. The release() calls then hand
    // the made objects' references to those records, with a null getter for anything that is not a
    // property.
    py::object cls = call(meta, {py::str(name), bases, ns});
    std::vector<CreatedMember> members;
    for (Made& m : made_members) members.push_back({m.name, m.object.release().ptr(), m.getter.release().ptr()});
    // inc_ref gives the record its own reference while the caller keeps the returned one.
    created().push_back({qualname, cls.inc_ref().ptr(), std::move(members)});
    // Only top-level classes are bound in the module dictionary.
    if (dot == std::string::npos) {
        if (PyDict_SetItemString(state().module_dict, name.c_str(), cls.ptr()) < 0) throw_pending();
    }
    return cls;
}

}  // namespace ats
