// Quick reads of one stored attribute over many instances of one class.
//
// The history scans read one or two stored fields of hundreds of thousands
// of records. The host keeps an instance's attributes either in a values
// array, for which the instances of a class share one key table (the
// position of a field in it is found once, then read directly), or in the
// instance's own dictionary. A read gives exactly what the generic attribute
// lookup finds in that storage; where that cannot be told (another layout,
// a position not yet known) `peek` says so and the caller takes the generic
// lookup. The records a scan reaches next can be fetched ahead.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace ats::viewer {

class StoredField {
public:
    explicit StoredField(py::handle name) : name_(name.ptr()) {}

    // True when the instance's own storage was read without running host
    // code: `*value` is then the stored object (borrowed) or null when the
    // instance has no such attribute. The caller has made sure that the
    // class itself has no attribute of this name, so the generic lookup
    // reads that storage too.
    bool peek(PyObject* obj, PyObject** value);

    // 1 when the instance's own storage has an attribute `name`, 0 when it
    // has none, -1 when that cannot be told this way (without host code).
    static int instance_has(PyObject* obj, PyObject* name);

    // True when the instance keeps its attributes in a values array: any
    // lookup in them compares exact texts only, so runs no host code.
    static bool in_values(PyObject* obj);

    // Starts fetching what `peek(obj)` will read (the object must be alive).
    static void prefetch_object(PyObject* obj);
    // The values array, or the dictionary holding the attributes; then,
    // once that dictionary has arrived, its values.
    static void prefetch_values(PyObject* obj);
    static void prefetch_dict_values(PyObject* obj);

private:
    bool learn(PyObject* obj, PyObject** values, const void* keys);

    PyObject* name_;
    const void* keys_ = nullptr;  // the key table the position belongs to
    Py_ssize_t index_ = -1;
};

// ---- inline definitions -------------------------------------------------------

// The layout of instance storage that this relies on is the one of the host
// this module is built for; any other reads nothing quickly.
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
#define ATS_INLINE_VALUES 1
#else
#define ATS_INLINE_VALUES 0
#endif

namespace stored_field_detail {

#if ATS_INLINE_VALUES
// Before the object header: the values array, then the dictionary made from
// it once someone asked for the instance's __dict__ (the array is then gone).
inline PyObject** values_of(PyObject* obj) {
    if (!(Py_TYPE(obj)->tp_flags & Py_TPFLAGS_MANAGED_DICT)) return nullptr;
    PyObject** pre = reinterpret_cast<PyObject**>(obj);
    if (pre[-3] != nullptr) return nullptr;
    return reinterpret_cast<PyObject**>(pre[-4]);
}

// The instance's own dictionary when it has one (an exact dict), else null.
inline PyObject* dict_of(PyObject* obj) {
    if (!(Py_TYPE(obj)->tp_flags & Py_TPFLAGS_MANAGED_DICT)) return nullptr;
    PyObject* dict = reinterpret_cast<PyObject**>(obj)[-3];
    return dict && PyDict_CheckExact(dict) ? dict : nullptr;
}

inline const void* keys_of(PyObject* obj) {
    PyTypeObject* t = Py_TYPE(obj);
    if (!(t->tp_flags & Py_TPFLAGS_HEAPTYPE)) return nullptr;
    return reinterpret_cast<PyHeapTypeObject*>(t)->ht_cached_keys;
}

// The bytes before the array: [-1] its prefix size, [-2] the number of
// attributes set, [-2 - k] the position of the k-th one set.
template <class Fn>
void each_set_position(PyObject** values, Fn&& fn) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    int used = bytes[-2];
    for (int k = 1; k <= used; ++k) fn(static_cast<Py_ssize_t>(bytes[-2 - k]));
}
#endif

}  // namespace stored_field_detail

#if ATS_INLINE_VALUES
// Learns the position from this instance: the one set position that holds
// what the generic lookup gives. Another field holding the same object
// leaves it open for a later instance.
[[gnu::noinline]] inline bool StoredField::learn(PyObject* obj, PyObject** values, const void* keys) {
    keys_ = keys;
    index_ = -1;
    PyObject* found = PyObject_GenericGetAttr(obj, name_);
    if (!found) {
        PyErr_Clear();
        return false;
    }
    Py_ssize_t at = -1;
    int matches = 0;
    stored_field_detail::each_set_position(values, [&](Py_ssize_t i) {
        if (values[i] == found) {
            at = i;
            ++matches;
        }
    });
    Py_DECREF(found);
    if (matches != 1) return false;
    index_ = at;
    return true;
}
#else
inline bool StoredField::learn(PyObject*, PyObject**, const void*) { return false; }
#endif

inline bool StoredField::peek(PyObject* obj, PyObject** value) {
#if ATS_INLINE_VALUES
    using namespace stored_field_detail;
    PyObject** values = values_of(obj);
    if (!values) {
        // The attributes live in a dictionary. One that still shares the
        // class's key table keeps the values array; another table of shared
        // keys holds exact texts only, so a lookup in it runs no host code.
        // A dictionary of any other keys is left to the generic lookup: the
        // comparison of a key may run host code, which may even free the
        // dictionary or the instance.
        PyObject* dict = dict_of(obj);
        if (!dict) return false;
        auto* d = reinterpret_cast<PyDictObject*>(dict);
        if (!d->ma_values) return false;
        if (static_cast<const void*>(d->ma_keys) == keys_of(obj)) {
            values = reinterpret_cast<PyObject**>(d->ma_values);
        } else {
            *value = PyDict_GetItemWithError(dict, name_);
            if (!*value && PyErr_Occurred()) throw_pending();
            return true;
        }
    }
    const void* keys = keys_of(obj);
    if (!keys) return false;
    if (keys != keys_ || index_ < 0) {
        if (!learn(obj, values, keys)) return false;
    }
    *value = values[index_];
    return true;
#else
    (void)obj;
    (void)value;
    return false;
#endif
}

inline int StoredField::instance_has(PyObject* obj, PyObject* name) {
#if ATS_INLINE_VALUES
    if (stored_field_detail::values_of(obj)) return -1;
    PyObject* dict = stored_field_detail::dict_of(obj);
    // Only a dictionary of shared keys, whose lookup runs no host code.
    if (!dict || !reinterpret_cast<PyDictObject*>(dict)->ma_values) return -1;
    PyObject* v = PyDict_GetItemWithError(dict, name);
    if (!v && PyErr_Occurred()) throw_pending();
    return v ? 1 : 0;
#else
    (void)obj;
    (void)name;
    return -1;
#endif
}

inline bool StoredField::in_values(PyObject* obj) {
#if ATS_INLINE_VALUES
    return stored_field_detail::values_of(obj) != nullptr;
#else
    (void)obj;
    return false;
#endif
}

inline void StoredField::prefetch_object(PyObject* obj) {
    // The header and, just before it, where the values array is found.
    __builtin_prefetch(obj);
    __builtin_prefetch(reinterpret_cast<char*>(obj) - 32);
}

inline void StoredField::prefetch_values(PyObject* obj) {
#if ATS_INLINE_VALUES
    if (!(Py_TYPE(obj)->tp_flags & Py_TPFLAGS_MANAGED_DICT)) return;
    PyObject** pre = reinterpret_cast<PyObject**>(obj);
    __builtin_prefetch(pre[-4] ? pre[-4] : pre[-3]);
#else
    (void)obj;
#endif
}

inline void StoredField::prefetch_dict_values(PyObject* obj) {
#if ATS_INLINE_VALUES
    if (PyObject* dict = stored_field_detail::dict_of(obj)) {
        auto* d = reinterpret_cast<PyDictObject*>(dict);
        __builtin_prefetch(d->ma_values ? static_cast<void*>(d->ma_values) : static_cast<void*>(d->ma_keys));
    }
#else
    (void)obj;
#endif
}

}  // namespace ats::viewer
