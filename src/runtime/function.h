// The module's own function object type.
#pragma once

#include "runtime/runtime.h"

namespace ats {

// Make a function object from a signature text and a body. `qual_prefix` is
// the qualified name of the class ("Cell"), `name_override` replaces the name
// parsed from the signature (used for nothing but tests of the type).
// Defaults and annotations are evaluated now, in the module namespace.
py::object make_function(const char* sig, BodyFn body, const char* qual_prefix, const char* doc);

// The plain name parsed from a signature text ("start" of "start(self)").
std::string signature_name(const char* sig);

PyTypeObject* function_type();

// The body of one of the module's function objects; null for anything else.
BodyFn function_body(PyObject* obj);

}  // namespace ats
