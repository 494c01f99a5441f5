// Helpers shared by the files of ATSFrame.
#pragma once

#include "cell/cell_common.h"
#include "runtime/runtime.h"

namespace ats::frame {

using cell::assertion_failed;
using cell::format_error;
using cell::guard;

// The host's `a <op> b` taken for its truth (Py_GT, Py_EQ, ...).
inline bool compare(py::handle a, py::handle b, int op) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (r < 0) throw_pending();
    return r == 1;
}

inline py::object wx_attr(py::handle name) { return getattr(g(ID("wx")), name); }

}  // namespace ats::frame
