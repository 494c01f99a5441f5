// Manual operation: the station's own dialog module, loaded on first use and
// reloaded at every later use, or the built-in dialog standing in for it.
#include "frame/frame_dialogs.h"
#include "runtime/runtime.h"

namespace ats {
namespace {

// __init__(self, parent, message=""): only a non-empty text replaces what
// the layout shows.
py::object dialog_init(Args a) {
    py::handle self = a[0], parent = a[1], message = a[2];
    call(getattr(g(ID("ManualDlg")), ID("__init__")), {self, parent});
    if (PyUnicode_Check(message.ptr()) && PyUnicode_GET_LENGTH(message.ptr()) > 0)
        call_method(getattr(self, ID("ui_message")), ID("SetValue"), {message});
    return none();
}

const char* const kModuleName = "manual_operation_dialog";

// The station's module, imported once and reloaded afterwards, so that an
// edit of its file takes effect without a restart.
py::object load_manual_module(py::handle self) {
    py::object importlib = g(ID("importlib"));
    py::object kept = getattr(self, ID("_manual_module"));
    if (!is_none(kept)) return call(getattr(importlib, ID("reload")), {kept});
    py::object mod = call(getattr(importlib, ID("import_module")), {text(kModuleName)});
    setattr(self, ID("_manual_module"), mod);
    return mod;
}

// Only the station's module itself missing means that no dialog is
// installed; a module that one of its own imports misses is a failure of
// that module, shown like any other.
bool no_module_installed(py::error_already_set& e) {
    if (!e.matches(PyExc_ModuleNotFoundError)) return false;
    py::object name = getattr(e.value(), ID("name"));
    return PyUnicode_Check(name.ptr()) && PyUnicode_CompareWithASCIIString(name.ptr(), kModuleName) == 0;
}

void destroy_quietly(py::handle dlg) {
    if (!dlg) return;
    try {
        call_method(dlg, ID("Destroy"));
    } catch (...) {
    }
}

// Builds, shows and destroys exactly one dialog: the station's, or the
// built-in one with the text of whatever kept the station's from opening.
void show_dialog(py::handle self) {
    py::object dlg;
    py::object message = none();
    try {
        py::object mod = load_manual_module(self);
        py::object cls = getattr(mod, ID("ManualOperationDialog"));
        int derived = PyObject_IsSubclass(cls.ptr(), getattr(g(ID("wx")), ID("Dialog")).ptr());
        if (derived < 0) throw_pending();
        if (!derived) {
            PyErr_SetNone(PyExc_AssertionError);
            throw_pending();
        }
        dlg = call(cls, {self});
        call_method(dlg, ID("ShowModal"));
    } catch (py::error_already_set& e) {
        if (no_module_installed(e)) {
            // The built-in dialog without a message.
        } else if (e.matches(PyExc_Exception)) {
            message = own(PyObject_Str(e.value().ptr()));
        } else {
            destroy_quietly(dlg);
            throw;
        }
    }
    if (!dlg) {
        dlg = call(g(ID("ManualOperationDialog")), {self, message});
        frame::show_then_destroy(dlg, [&] { return call_method(dlg, ID("ShowModal")); });
        return;
    }
    call_method(dlg, ID("Destroy"));
}

// The ticker stays held while the dialog is open; the block is given back
// however the handler ends.
py::object on_show_manual_operation_dialog(Args a) {
    py::handle self = a[0];
    bool hold = truth(getattr(self, ID("_mop_block_ticker")));
    if (hold) call_method(self, ID("block_ticker"));
    try {
        show_dialog(self);
    } catch (...) {
        if (hold) call_method(self, ID("unblock_ticker"));
        throw;
    }
    if (hold) call_method(self, ID("unblock_ticker"));
    return none();
}

const Member kDialogMembers[] = {
    def("__init__(self, parent, message=\"\")", dialog_init),
};
ATS_MEMBERS("ManualOperationDialog", kDialogMembers);

const Member kFrameMembers[] = {
    def("on_show_manual_operation_dialog(self, event)", on_show_manual_operation_dialog),
};
ATS_MEMBERS("ATSFrame", kFrameMembers);

}  // namespace
}  // namespace ats
