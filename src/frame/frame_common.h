// Helpers shared by the files of ATSFrame.
#pragma once

#include "cell/cell_common.h"
#include "runtime/runtime.h"

namespace ats::frame {

using cell::assertion_failed;
using cell::compare;
using cell::guard;


// The trace of `e` as the window's handlers show it: `_format_exception(n)`
// joined with "".
inline py::object format_error(py::error_already_set& e, int skip_level) {
    return cell::format_error(e, skip_level, true);
}

inline py::object wx_attr(py::handle name) { return getattr(g(ID("wx")), name); }

// The toolkit's timer takes whole milliseconds only; a real number of them
// (a computed period such as 0.5 * 1000, or a period typed as float in the
// workbook) is rounded.
inline py::object whole_ms(py::handle interval) {
    if (PyLong_Check(interval.ptr())) return ref(interval);
    py::object rounded = call(py::module_::import("builtins").attr("round"), {interval});
    return own(PyNumber_Long(rounded.ptr()));
}

}  // namespace ats::frame
