// Reads of an assertion's verdict and name used by the unit's scans: the
// stored field when the object is exactly an Assertion with its own members,
// else the call through the object.
#pragma once

#include "runtime/runtime.h"

namespace ats {

bool assertion_is_ng(py::handle a);   // truth of a.is_ng()
bool assertion_is_tbd(py::handle a);  // truth of a.is_tbd()
py::object assertion_get_name(py::handle a);  // a.get_name()
py::object assertion_name(py::handle a);      // a.name

}  // namespace ats
