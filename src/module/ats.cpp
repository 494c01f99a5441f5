// The module entry of oxu_ats: create and execute steps of the load.
#include "cell/cell_common.h"
#include "module/class_table.h"
#include "runtime/fast.h"
#include "runtime/runtime.h"
#include "runtime/state.h"

namespace ats {

// A function-local static gives one ModuleState per process, built on first call and shared by
// creation, execution and every `g()` lookup made through `module_dict`.
ModuleState& state() {
    static ModuleState s;
    return s;
}

namespace {

// One import statement. `names` empty: `import module [as alias]` (a dotted
// module without alias binds its top package). Otherwise `from module import
// a [as b], ...`, written "a:b c".
struct Import {
    // Dotted module name, passed as is to the import machinery.
    const char* module;
    // Names separated by single spaces; "a:b" imports a and binds it as b, and a plain "a" binds
    // it under its own name.
    const char* names;
    // Read only when `names` is empty.
    const char* alias;
};

// The entries are run in this order; the same module may appear in several entries, and each entry
// binds only its own names. The user-interface ManualOperationDialog is bound as ManualDlg, the
// base whose `__init__` is called by `dialog_init` in frame_manual.cpp.
const Import kImports[] = {
    {"abc", "ABC abstractmethod", nullptr},
    {"datetime", "", "_dt"},
    {"importlib", "", nullptr},
    {"math", "inf:_inf", nullptr},
    {"numpy", "", "_np"},
    {"openpyxl", "Workbook:_Book load_workbook", nullptr},
    {"os.path", "", nullptr},
    {"queue", "Queue:_Queue", nullptr},
    {"sys", "", nullptr},
    {"threading", "Lock:_Lock Thread:_Thread Event:_Event current_thread:_current_thread", nullptr},
    {"time", "", "_time"},
    {"wx", "", nullptr},
    {"wx.grid", "", nullptr},
    {"wx.py.shell", "", nullptr},
    {"typing", "List:_List Callable:_Callable Union:_Union ClassVar:_ClassVar Optional:_Optional",
     nullptr},
    {"typing", "Tuple:_Tuple", nullptr},
    {"oxu_atsui", "Frame:_Frame Cell:_Cell", nullptr},
    {"oxu_atsui", "TickerExceptionDialog AboutDialog ManualOperationDialog:ManualDlg", nullptr},
    {"oxu_atsui", "TestDataViewerFrame:_TestDataViewerFrame TestDataViewerPanel:_TestDataViewerPanel",
     nullptr},
    {"oxu_handy", "Callback:_Callback format_exception:_format_exception", nullptr},
    {"oxu_handy", "timestamp:_timestamp timestamp_as_filename:_timestamp_as_filename", nullptr},
    {"oxu_matplot", "MatplotPanel:_MatplotPanel", nullptr},
    {"oxu_paratree", "ParameterDirectory:_ParameterDirectory", nullptr},
    {"oxu_testparameters", "BookParameters SheetParameters Parameter", nullptr},
    {"oxu_touch", "input_integer", nullptr},
    {"oxu_wxtools", "TrueOrFalseDialog window_fit_layout MB", nullptr},
    {"oxu_wxtools", "ParameterTreeDialog:_ParaEditorDlg", nullptr},
};

void bind_name(const std::string& name, py::handle value) {
    // Every import and every built value ends up as a global of the module through this call.
    if (PyDict_SetItemString(state().module_dict, name.c_str(), value.ptr()) < 0) throw_pending();
}

void run_import(const Import& imp) {
    PyObject* globals = state().module_dict;
    std::string names = imp.names;
    if (names.empty()) {
        // With no fromlist the call returns the top package: for "os.path" it returns os.
        py::object top = own(PyImport_ImportModuleLevel(imp.module, globals, nullptr, nullptr, 0));
        std::string mod = imp.module;
        if (imp.alias) {
            // `import a.b as c` binds the submodule itself.
            py::object m = mod.find('.') == std::string::npos ? top : own(PyImport_ImportModule(imp.module));
            bind_name(imp.alias, m);
        } else {
            // Without an alias the top package is bound under its own name: "wx.grid" binds wx, as
            // `import wx.grid` does.
            bind_name(mod.substr(0, mod.find('.')), top);
        }
        return;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // The names are split at each space and then at the first colon: "Workbook:_Book
    // load_workbook" gives (Workbook, _Book) and (load_workbook, load_workbook).
    while (start < names.size()) {
        size_t sp = names.find(' ', start);
        std::string one = names.substr(start, sp == std::string::npos ? std::string::npos : sp - start);
        size_t colon = one.find(':');
        if (colon == std::string::npos) pairs.emplace_back(one, one);
        else pairs.emplace_back(one.substr(0, colon), one.substr(colon + 1));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    py::list fromlist;
    for (const auto& p : pairs) fromlist.append(py::str(p.first));
    // A non-empty fromlist makes the call return the named module itself, so a dotted module also
    // yields its own attributes.
    py::object m = own(PyImport_ImportModuleLevel(imp.module, globals, nullptr, fromlist.ptr(), 0));
    for (const auto& p : pairs) {
        py::str key(p.first);
        PyObject* v = PyObject_GetAttr(m.ptr(), key.ptr());
        if (!v) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending();
            PyErr_Clear();
            // A missing name becomes an ImportError in the style of a from-import; any other error
            // from the attribute lookup is raised as it is.
            raise(PyExc_ImportError, "cannot import name %S", key.ptr());
        }
        bind_name(p.second, py::reinterpret_steal<py::object>(v));
    }
}

// The load after the module object exists; throws on the first failure.
void load() {
    // The imports run first, so every later step can find these names among the module's globals.
    for (const Import& imp : kImports) run_import(imp);
    fast::capture_standard();
    cell::capture_toolkit();

    bind_name("_DefaultColumnInfo",
         eval("[('Name', 300), ('Value', 200), ('Lower', 200), ('Upper', 200), ('Unit', 200), "
              "('Result', 200)]"));
    // The classes are built one after another in this order, and a failure in any step stops the
    // load.
    build_class(kManualOperationDialog);
    bind_name("_default_ats_config_path", py::str("ats_config.xlsx"));
    for (const ClassSpec* spec :
         {&kAssertion, &kTestItem, &kUUT, &kTestDataViewerPanel, &kTestDataViewerFrame, &kDoneException,
          &kUserAbortException, &kNGException, &kCallUserFunctionInfo, &kStatistics,
          &kStatisticsUpdateEvent, &kCellRunnerBase}) {
        build_class(*spec);
    }
    py::object wx = g(ID("wx"));
    py::object evt_type = call_method(wx, ID("NewEventType"));
    // The event type is created and bound, with its binder, before Cell and ATSFrame are built.
    bind_name("_EVT_STATISTICS_UPDATE_EVENT", evt_type);
    bind_name("EVT_STATISTICS_UPDATE_EVENT", call(getattr(wx, ID("PyEventBinder")), {evt_type, py::int_(1)}));
    build_class(kCell);
    build_class(kATSFrame);
}

// -1 means that no interpreter has created the module yet.
int64_t g_main_interpreter = -1;

PyObject* copy_spec_attr(PyObject* spec, PyObject* module, const char* from, const char* to, bool allow_none) {
    PyObject* value = PyObject_GetAttrString(spec, from);
    if (!value) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
        PyErr_Clear();
        return module;
    }
    int r = 0;
    if (allow_none || value != Py_None) r = PyObject_SetAttrString(module, to, value);
    Py_DECREF(value);
    return r < 0 ? nullptr : module;
}

PyObject* module_create(PyObject* spec, PyModuleDef*) {
    int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    // The first creation records its interpreter; any other interpreter then gets an ImportError,
    // and the recorded one gets the module it already has.
    if (g_main_interpreter == -1) {
        g_main_interpreter = current;
    } else if (current != g_main_interpreter) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one "
                        "interpreter per process.");
        return nullptr;
    }
    ModuleState& st = state();
    // A repeated creation returns the existing module with a new reference for the caller.
    if (st.module) {
        Py_INCREF(st.module);
        return st.module;
    }
    PyObject* name = PyObject_GetAttrString(spec, "name");
    if (!name) return nullptr;
    PyObject* module = PyModule_NewObject(name);
    Py_DECREF(name);
    if (!module) return nullptr;
    // An attribute missing from the spec is skipped; `__path__` is also left out when the spec
    // holds None, so only a spec with search locations gives the module a path.
    if (!copy_spec_attr(spec, module, "loader", "__loader__", true) ||
        !copy_spec_attr(spec, module, "origin", "__file__", true) ||
        !copy_spec_attr(spec, module, "parent", "__package__", true) ||
        !copy_spec_attr(spec, module, "submodule_search_locations", "__path__", false)) {
        Py_DECREF(module);
        return nullptr;
    }
    // One reference stays with the module state and the other goes to the caller.
    Py_INCREF(module);
    st.module = module;
    st.module_dict = PyModule_GetDict(module);
    return module;
}

void forget_failed_load() {
    ModuleState& st = state();
    reset_classes();
    PyObject* m = st.module;
    // The fields are cleared before the reference is dropped, so the state never points at a
    // module that the decrement may free.
    st.module = nullptr;
    st.module_dict = nullptr;
    st.initialised = false;
    Py_XDECREF(m);
}

int module_exec(PyObject* module) {
    ModuleState& st = state();
    // After a successful load, further executions do nothing.
    if (st.initialised) return 0;
    if (module != st.module) {
        PyErr_SetString(PyExc_ImportError, "oxu_ats: unexpected module object");
        return -1;
    }
    PyObject* modules = PyImport_GetModuleDict();
    bool added = false;
    try {
        // The binding library builds its state on first need, which may be the
        // destructor of an error at the recursion limit: there its set-up would
        // raise out of a destructor and end the process. Build it now.
        py::detail::get_internals();
        // The module is put into sys.modules under "oxu_ats" before the load, and only if the name
        // is free, so an import of oxu_ats made during the load finds this object.
        PyObject* existing = PyDict_GetItemString(modules, "oxu_ats");
        if (!existing) {
            if (PyDict_SetItemString(modules, "oxu_ats", module) < 0) throw_pending();
            added = true;
        }
        load();
        st.initialised = true;
        return 0;
    } catch (...) {
        // Any exception from the load, C++ or Python, becomes the pending Python error that the -1
        // return reports.
        set_error_from_current();
    }
    // A failed load leaves no module behind for a later import to find.
    if (added) {
        PyObject *type, *value, *tb;
        // The pending error is set aside while the entry is removed, and it is restored afterwards
        // whatever the removal does.
        PyErr_Fetch(&type, &value, &tb);
        // Only an entry that this call added, and that still holds this module, is removed.
        if (PyDict_GetItemString(modules, "oxu_ats") == module &&
            PyDict_DelItemString(modules, "oxu_ats") < 0)
            PyErr_Clear();
        PyErr_Restore(type, value, tb);
    }
    forget_failed_load();
    return -1;
}

// Creation runs before execution; both go through the single ModuleState.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_create, reinterpret_cast<void*>(module_create)},
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

// The module keeps no per-module state: its size is 0, and its state lives in the static
// ModuleState.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "oxu_ats", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace ats

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_oxu_ats() {
    // Multi-phase initialisation hands back only the definition; the import machinery then calls
    // the create and exec slots.
    return PyModuleDef_Init(&ats::kModuleDef);
}
