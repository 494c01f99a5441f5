// Process-wide state of the module: it is loaded at most once per process.
#pragma once

#include <Python.h>

namespace ats {

struct ModuleState {
    PyObject* module = nullptr;       // owned while the load runs and after it succeeded
    PyObject* module_dict = nullptr;  // borrowed from module
    bool initialised = false;
};

ModuleState& state();

}  // namespace ats
