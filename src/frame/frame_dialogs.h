// Modal dialogs of the main window's commands.
#pragma once

#include "runtime/runtime.h"

namespace ats::frame {

// Runs `show()` with the dialog `dlg`, then destroys the dialog, also when
// `show` throws (its error goes on; a failing Destroy does not hide it).
template <class F>
auto show_then_destroy(py::handle dlg, F&& show) -> decltype(show()) {
    try {
        auto result = show();
        call_method(dlg, ID("Destroy"));
        return result;
    } catch (...) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        try {
            call_method(dlg, ID("Destroy"));
        } catch (...) {
        }
        PyErr_Restore(type, value, tb);
        throw;
    }
}

}  // namespace ats::frame
