// Helpers shared by the files of ATSFrame.
#pragma once

#include <climits>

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

// The one rule for a ticker period, at every arming and every entry that
// takes one: the whole milliseconds the toolkit's timer is armed with (a C
// int), or None for a period that rounds to 0 ms or less, which starts no
// ticker. A longer period raises OverflowError (`who` names the entry) with
// the rule's text; one without a whole number raises from the rounding.
constexpr const char* kTickerPeriodRule =
    "a number of milliseconds up to 2147483647 (one that rounds to 0 ms or less starts no ticker)";

inline py::object ticker_ms(py::handle interval, const char* who) {
    py::object ms = whole_ms(interval);
    if (compare(ms, integer(0), Py_LE)) return none();
    if (compare(ms, integer(INT_MAX), Py_GT))
        raise(PyExc_OverflowError, "%s: the interval cannot be used (%R). It must be %s.", who, interval.ptr(),
              kTickerPeriodRule);
    return ms;
}

// `message` on the process's standard error, for what an operator's box
// shows that must also reach the log.
inline void to_stderr(py::handle message) {
    py::object err = py::module_::import("sys").attr("stderr");
    if (is_none(err)) return;
    call_method(err, ID("write"), {message});
    call_method(err, ID("flush"));
}

}  // namespace ats::frame
