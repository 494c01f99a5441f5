// ATSFrame application parameters: the loaded directory object, its reload
// and the parameter-tree editor.
#include "frame/frame_dialogs.h"
#include "runtime/runtime.h"

namespace ats {
namespace {

py::object get_app_config(Args a) { return getattr(a[0], ID("_ATSFrame__app_config")); }

// Loads without testing whether the directory exists: a loader error leaves
// the current object in place, since the assignment does not happen.
py::object reload_app_config(Args a) {
    py::handle self = a[0];
    py::object dir = getattr(self, ID("_ATSFrame__app_config_dir"));
    py::object loaded = call(getattr(g(ID("_ParameterDirectory")), ID("load")), {dir});
    setattr(self, ID("_ATSFrame__app_config"), loaded);
    return none();
}

// A reload that fails keeps the former parameters: the operator is told, or
// would believe the new ones in force; the error then goes on as before.
void reload_telling_the_operator(py::handle self) {
    try {
        call_method(self, ID("reload_app_config"));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        py::object dir = getattr(self, ID("_ATSFrame__app_config_dir"));
        py::object message = own(PyUnicode_FromFormat(
            "Cannot reload the application parameters from %R:\n%s: %S\nThe scripts keep the "
            "parameters loaded before.",
            dir.ptr(), Py_TYPE(e.value().ptr())->tp_name, e.value().ptr()));
        call_method(g(ID("MB")), ID("Error"), {message});
        throw;
    }
}

// The editor writes what the operator changed before it closes; the
// directory is reloaded whether the operator saved or cancelled.
py::object on_edit_test_parameters(Args a) {
    py::handle self = a[0];
    py::object dir = getattr(self, ID("_ATSFrame__app_config_dir"));
    py::object dlg = call_kw(g(ID("_ParaEditorDlg")), {}, {{ID("parent"), self}, {ID("path"), dir}});
    frame::show_then_destroy(dlg, [&] { return call_method(dlg, ID("ShowModal")); });
    reload_telling_the_operator(self);
    return none();
}

py::object on_reload_test_parameters(Args a) {
    reload_telling_the_operator(a[0]);
    return none();
}

const Member kMembers[] = {
    prop("app_config(self)", get_app_config),
    def("reload_app_config(self)", reload_app_config),
    def("on_edit_test_parameters(self, event)", on_edit_test_parameters),
    def("on_reload_test_parameters(self, event)", on_reload_test_parameters),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
