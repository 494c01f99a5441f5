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
py::object assertion_get_unit(py::handle a);  // a.get_unit()
void assertion_set_unit(py::handle a, py::handle unit);  // a.set_unit(unit)
// Exactly an Assertion of the class as made, every member it is read and
// written by its own: its fields are the values its storage holds.
bool assertion_is_plain_record(py::handle a);
// True when reading `name` of `a` is one of the class's own properties,
// which only read fields: reading it once is reading it twice.
bool assertion_reads_purely(py::handle a, py::handle name);

}  // namespace ats
