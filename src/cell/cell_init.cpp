// Cell construction: the configuration sheet, the panel parts that depend on
// it, the first values of the fields, the limits workbook, and the accessors
// of the cell's configuration.
#include "cell/cell_common.h"
#include "records/records.h"

namespace ats {
namespace {

using cell::cell_class_attr;
using cell::path_of;
using cell::workbook_name;

py::object sheet_get(py::handle sheet, py::handle key) { return call_method(sheet, ID("get"), {key}); }
py::object sheet_get(py::handle sheet, py::handle key, py::handle dflt) {
    return call_method(sheet, ID("get"), {key, dflt});
}

bool is_instance(py::handle obj, py::handle cls) {
    int r = PyObject_IsInstance(obj.ptr(), cls.ptr());
    if (r < 0) throw_pending();
    return r == 1;
}

py::object abspath(py::handle path) {
    return call(getattr(getattr(g(ID("os")), ID("path")), ID("abspath")), {path});
}

py::object percent_format(const char* fmt, py::handle value) {
    py::object args = own(PyTuple_Pack(1, value.ptr()));
    return own(PyUnicode_Format(text(fmt).ptr(), args.ptr()));
}

// A name of the parameter-workbook module (the module itself is imported
// once the system's own namespace is bound).
py::object workbook_module_attr(const char* name) {
    py::object module = own(PyImport_ImportModule("oxu_testparameters"));
    return getattr(module, name);
}

// The sheet of `book` whose name differs from `name` only in letter case or
// blanks around it, else None. A sheet so named was meant for the cell; taking
// another sheet in its place would test units with the wrong script.
py::object near_miss_sheet(py::handle book, py::handle name) {
    if (!hasattr(book, ID("sheet_names"))) return none();
    py::object wanted = call_method(name, ID("casefold"));
    py::object it = own(PyObject_GetIter(getattr(book, ID("sheet_names")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object sheet = py::reinterpret_steal<py::object>(raw);
        if (!PyUnicode_Check(sheet.ptr())) continue;
        py::object folded = call_method(call_method(sheet, ID("strip")), ID("casefold"));
        if (cell::compare(folded, wanted, Py_EQ)) return sheet;
    }
    if (PyErr_Occurred()) throw_pending();
    return none();
}

[[noreturn]] void refuse_near_miss(py::handle book, py::handle name, py::handle sheet) {
    py::object message = own(PyUnicode_FromFormat(
        "%U has no sheet '%U' but a sheet %R: rename it '%U' (letter case and blanks "
        "count in sheet names)",
        workbook_name(book).ptr(), name.ptr(), sheet.ptr(), name.ptr()));
    raise_obj(workbook_module_attr("ParameterError"), message);
}

bool book_lacks(py::handle book, const char* name) {
    if (!hasattr(book, ID("sheet_names"))) return false;
    int has = PySequence_Contains(getattr(book, ID("sheet_names")).ptr(), text(name).ptr());
    if (has < 0) throw_pending();
    return has == 0;
}

// The sheet "cell%d" of a workbook, else the sheet of cell 1 (see the
// fallback rule below), else the configuration as it was given.
py::object resolve_sheet(py::handle config, py::handle number) {
    py::object name = percent_format("cell%d", number);
    py::object cfg = ref(config);
    py::object missing = none();  // what the book lacks, said when it is refused
    if (is_none(cfg)) cfg = g(ID("_default_ats_config_path"));
    if (PyUnicode_Check(cfg.ptr())) cfg = call(g(ID("BookParameters")), {cfg});
    if (is_instance(cfg, g(ID("BookParameters")))) {
        if (truth(call_method(cfg, ID("has_sheet"), {name}))) {
            cfg = call_method(cfg, ID("get_sheet_parameters"), {name});
        } else {
            py::object book = cfg;
            try {
                cfg = call_method_kw(book, ID("load_sheet"), {name}, {{ID("settings"), text("cell")}});
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_ValueError)) throw;
                py::object similar = near_miss_sheet(book, name);
                if (!is_none(similar)) refuse_near_miss(book, name, similar);
                // A cell without a sheet of its own shares the sheet of cell 1;
                // cell 1 without one keeps the book, which is refused below.
                bool first = PyUnicode_CompareWithASCIIString(name.ptr(), "cell1") == 0;
                if (first) {
                    missing = own(PyUnicode_FromFormat(
                        "%U has no sheet 'cell1', the sheet of cell 1 and of every cell "
                        "without a sheet of its own: add it.",
                        workbook_name(book).ptr()));
                } else if (book_lacks(book, "cell1")) {
                    missing = own(PyUnicode_FromFormat(
                        "%U has no sheet '%U' and no sheet 'cell1' for cell %S to use "
                        "instead: add one of them.",
                        workbook_name(book).ptr(), name.ptr(), number.ptr()));
                } else {
                    cfg = call_method(book, ID("get_sheet_parameters"), {text("cell1")});
                }
            }
        }
    }
    if (!is_instance(cfg, g(ID("SheetParameters")))) {
        py::object type_name = getattr(ref(reinterpret_cast<PyObject*>(Py_TYPE(cfg.ptr()))), ID("__name__"));
        py::object refusal = own(PyUnicode_FromFormat(
            "Argument \"parameter_book\" must be a string for an excel file name, or an object "
            "of BookParameters, or an object of SheetParameters, not a \"%U\".",
            type_name.ptr()));
        py::object error = call(ref(PyExc_TypeError), {refusal});
        // The refusal keeps its text; the note says what to fix.
        if (!is_none(missing)) call_method(error, ID("add_note"), {missing});
        raise_obj(PyExc_TypeError, error);
    }
    return cfg;
}

// "Workbook 'ats_config.xlsx', sheet 'cell2'", or "Sheet 'cell2'" for a sheet
// that keeps no path.
py::object sheet_place(py::handle sheet) {
    py::object name = hasattr(sheet, ID("name")) ? getattr(sheet, ID("name")) : ref(sheet);
    py::object path = path_of(sheet);
    return is_none(path) ? own(PyUnicode_FromFormat("Sheet %R", name.ptr()))
                         : own(PyUnicode_FromFormat("Workbook %R, sheet %R", path.ptr(), name.ptr()));
}

// A text typed into a sheet without the blanks around it (a trailing blank
// is invisible in a spreadsheet and would name another file or class).
py::object stripped(py::handle value) {
    return PyUnicode_Check(value.ptr()) ? call_method(value, ID("strip")) : ref(value);
}

// The cell's test script from its sheet, made absolute; a sheet without one
// is refused naming the workbook, the sheet and the key.
py::object script_of(py::handle sheet, py::handle number) {
    py::object script = sheet_get(sheet, ID("script"));
    if (is_none(script)) {
        py::object place = sheet_place(sheet);
        raise(PyExc_TypeError,
              "%U (the sheet of cell %S) has no value for the key 'script': add a row whose Variable "
              "Name is script and whose Default Value is the file of the cell's test script",
              place.ptr(), number.ptr());
    }
    return abspath(stripped(script));
}

// (title, width, *rest) = entry, with the host's unpacking error for short entries.
void split_column(py::handle entry, py::object& title, py::object& width) {
    py::object items = own(PySequence_List(entry.ptr()));
    Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    if (n < 2) raise(PyExc_ValueError, "not enough values to unpack (expected at least 2, got %zd)", n);
    title = ref(PyList_GET_ITEM(items.ptr(), 0));
    width = ref(PyList_GET_ITEM(items.ptr(), 1));
}

// The assertion grid's columns from the sheet's column_info. A value that
// cannot be used keeps its error, with a note naming the place and the form.
void add_columns(py::handle self, py::handle sheet) {
    py::object column_info = sheet_get(sheet, ID("column_info"), cell_class_attr(ID("DefaultColumnInfo")));
    py::object grid = getattr(self, ID("ui_assertions"));
    try {
        py::object it = own(PyObject_GetIter(column_info.ptr()));
        long long i = 0;
        while (PyObject* raw = PyIter_Next(it.ptr())) {
            py::object entry = py::reinterpret_steal<py::object>(raw);
            py::object title, width;
            split_column(entry, title, width);
            call_method(grid, ID("AppendCols"), {integer(1)});
            call_method(grid, ID("SetColSize"), {integer(i), width});
            call_method(grid, ID("SetColLabelValue"), {integer(i), title});
            ++i;
        }
        if (PyErr_Occurred()) throw_pending();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
        py::object note = own(PyUnicode_FromFormat(
            "%U: the value of the key 'column_info' cannot be used (%R). It must be a list of "
            "entries, each a title and a width in pixels, optionally followed by the name of what "
            "the column shows, such as [('Test Item', 260), ('Value', 80, 'value')], with Type list.",
            sheet_place(sheet).ptr(), column_info.ptr()));
        call_method(e.value(), ID("add_note"), {note});
        throw;
    }
}

// The box of a limits workbook that cannot be loaded, and the same text on
// standard error; cells may share one workbook, so the error's text is
// prefixed with the cell and the place that names the file.
void post_load_failure(py::handle error_text, py::handle filename, py::handle sheet, py::handle number) {
    // Pieces joined by the host: the message carries non-ASCII text.
    py::list parts;
    parts.append(text("加载测试项目参数设置文件失败：\n"));
    parts.append(own(PyUnicode_FromFormat("Cell %S (%U, key 'assertion_config_file'): ", number.ptr(),
                                          sheet_place(sheet).ptr())));
    parts.append(error_text);
    parts.append(text("\n请检查文件“"));
    parts.append(filename);
    parts.append(text("”。"));
    py::object msg = call_method(text(""), ID("join"), {parts});
    py::object err = py::module_::import("sys").attr("stderr");
    if (!is_none(err)) {
        call_method(err, ID("write"), {own(PyUnicode_Concat(msg.ptr(), text("\n").ptr()))});
        call_method(err, ID("flush"));
    }
    call(getattr(g(ID("wx")), ID("CallAfter")), {getattr(g(ID("MB")), ID("Error")), msg});
}

// __init__(self, parent, the_frame, number=1, cell_config=None)
py::object cell_init(Args a) {
    py::handle self = a[0], parent = a[1], the_frame = a[2], number = a[3], config = a[4];

    records::super_init("Cell", self, {parent});

    setattr(self, ID("_the_frame"), the_frame);
    setattr(self, ID("_number"), number);
    call_method(getattr(self, ID("ui_cell_name")), ID("SetLabel"), {percent_format("Cell %d", number)});

    setattr(self, ID("_state"), cell_class_attr(ID("CellStateStop")));
    setattr(self, ID("_Cell__uut_type"), g(ID("UUT")));
    setattr(self, ID("_Cell__uut"), none());

    py::object sheet = resolve_sheet(config, number);
    setattr(self, ID("_Cell__cell_config"), sheet);

    if (truth(sheet_get(sheet, ID("show_debug_shell"), boolean(true)))) {
        py::object notebook = getattr(self, ID("ui_view_notebook"));
        py::object shell_mod = getattr(getattr(getattr(g(ID("wx")), ID("py")), ID("shell")), ID("Shell"));
        py::object shell = call(shell_mod, {notebook});
        call_method(notebook, ID("AddPage"), {shell, text("Debug Shell")});
    }

    add_columns(self, sheet);

    setattr(self, ID("_start_time"), none());
    setattr(self, ID("_elapse_begin_time"), none());
    setattr(self, ID("_pause_flag"), boolean(false));
    setattr(self, ID("_abort_flag"), boolean(false));
    setattr(self, ID("_Cell__done_flag"), boolean(false));
    setattr(self, ID("_result_description"), text(""));
    py::object pause_event = call(g(ID("_Event")));
    setattr(self, ID("_pause_event"), pause_event);
    call_method(pause_event, ID("set"));
    setattr(self, ID("_exception_object"), none());
    setattr(self, ID("_ng_items"), py::list());
    setattr(self, ID("_test_thread"), none());
    setattr(self, ID("_assertion_queue"), call(g(ID("_Queue"))));
    py::dict category;
    category[text("all")] = py::list();
    setattr(self, ID("_assertion_category"), category);
    setattr(self, ID("_blink_color"), text("green"));
    setattr(self, ID("_statistics"), call(g(ID("Statistics"))));
    setattr(self, ID("_cell_runner_module"), none());

    setattr(self, ID("_Cell__script"), script_of(sheet, number));
    setattr(self, ID("_Cell__cell_runner_class_name"),
            stripped(sheet_get(sheet, ID("runner_class_name"), text("CellRunner"))));

    setattr(self, ID("_assertion_configs"), none());
    py::object filename = sheet_get(sheet, ID("assertion_config_file"));
    if (PyUnicode_Check(filename.ptr())) {
        py::object name = stripped(filename);
        cell::guard(
            [&] {
                py::object loader = cell_class_attr(ID("load_assertion_configs"));
                setattr(self, ID("_assertion_configs"), call(loader, {name}));
            },
            [&](py::error_already_set& e) {
                post_load_failure(own(PyObject_Str(e.value().ptr())), name, sheet, number);
            });
    }
    return none();
}

py::object get_main_frame(Args a) { return getattr(a[0], ID("_the_frame")); }
py::object get_cell_config(Args a) { return getattr(a[0], ID("_Cell__cell_config")); }
py::object get_uut(Args a) { return getattr(a[0], ID("_Cell__uut")); }
py::object get_uut_type(Args a) { return getattr(a[0], ID("_Cell__uut_type")); }
py::object get_script(Args a) { return getattr(a[0], ID("_Cell__script")); }
py::object get_runner_class_name(Args a) { return getattr(a[0], ID("_Cell__cell_runner_class_name")); }

py::object set_uut_type(Args a) {
    int r = PyObject_IsSubclass(a[1].ptr(), g(ID("UUT")).ptr());
    if (r < 0) throw_pending();
    if (!r) cell::assertion_failed();
    setattr(a[0], ID("_Cell__uut_type"), a[1]);
    return none();
}

py::object set_script(Args a) {
    setattr(a[0], ID("_Cell__script"), abspath(a[1]));
    return none();
}

py::object set_runner_class_name(Args a) {
    if (!PyUnicode_Check(a[1].ptr())) cell::assertion_failed();
    setattr(a[0], ID("_Cell__cell_runner_class_name"), a[1]);
    return none();
}

// load_assertion_configs(filename: str): the first sheet of a limits
// workbook as a map from test-item name to its limit record.
py::object load_assertion_configs(Args a) {
    py::handle filename = a[0];
    py::object first;
    {
        py::object wb;
        try {
            wb = call_kw(g(ID("load_workbook")), {filename}, {{ID("read_only"), boolean(true)}});
        } catch (py::error_already_set& e) {
            // A file of another format under an .xlsx name: say so, naming it.
            if (!e.matches(workbook_module_attr("OTHER_FORMAT_ERRORS"))) throw;
            py::object message = call(workbook_module_attr("unreadable_workbook"), {filename, e.value()});
            raise_obj(workbook_module_attr("ParameterError"), message);
        }
        // A read-only workbook keeps its file open until closed.
        try {
            py::object names = getattr(wb, ID("sheetnames"));
            first = own(PySequence_GetItem(names.ptr(), 0));
        } catch (...) {
            try {
                call_method(wb, ID("close"));
            } catch (py::error_already_set&) {
            }
            throw;
        }
        call_method(wb, ID("close"));
    }
    py::object book = call(g(ID("BookParameters")), {filename});
    call_method_kw(book, ID("load_sheet"), {first}, {{ID("limits"), boolean(true)}});
    py::object sheet = call_method(book, ID("get_sheet_parameters"), {first});
    py::dict configs;
    py::object names = own(PyObject_GetIter(getattr(sheet, ID("parameter_names")).ptr()));
    while (PyObject* raw = PyIter_Next(names.ptr())) {
        py::object name = py::reinterpret_steal<py::object>(raw);
        configs[name] = call_method(sheet, ID("get_parameter"), {name});
    }
    if (PyErr_Occurred()) throw_pending();
    // Rows are kept under their exact names ("Vout" and "Vout " are two
    // items); a row whose name has blanks at its ends is also found under
    // the name without them when no row has that name, as a hand-typed
    // "Vout " row always was.
    py::object unblanked = call(workbook_module_attr("unblanked_names"), {configs});
    if (PyDict_Merge(configs.ptr(), unblanked.ptr(), 0) < 0) throw_pending();
    return std::move(configs);
}

// set_assertion_config_file(self, filename: str)
py::object set_assertion_config_file(Args a) {
    py::handle self = a[0], filename = a[1];
    if (is_none(filename) || PyUnicode_GET_LENGTH(filename.ptr()) == 0) {
        setattr(self, ID("_assertion_configs"), none());
        return none();
    }
    py::object configs = call(cell_class_attr(ID("load_assertion_configs")), {filename});
    setattr(self, ID("_assertion_configs"), configs);
    return none();
}

py::object export_assertion_config(Args a) {
    py::object uut = getattr(a[0], ID("uut"));
    if (is_none(uut)) cell::assertion_failed();
    py::list records;
    // A running unit's test thread may append meanwhile: one copy of the list,
    // taken at once, is the state exported.
    py::object assertions = own(PySequence_List(getattr(uut, ID("assertions")).ptr()));
    py::object it = own(PyObject_GetIter(assertions.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object assertion = py::reinterpret_steal<py::object>(raw);
        records.append(call_method(assertion, ID("export_config")));
    }
    if (PyErr_Occurred()) throw_pending();
    return std::move(records);
}

const Member kMembers[] = {
    attr("CellStateStop", "0"),
    attr("CellStateBusy", "1"),
    attr("DefaultColumnInfo", "_DefaultColumnInfo"),
    def("__init__(self, parent, the_frame, number=1, cell_config=None)", cell_init),
    prop("cell_config(self)", get_cell_config),
    staticmethod("load_assertion_configs(filename: str)", load_assertion_configs),
    def("set_assertion_config_file(self, filename: str)", set_assertion_config_file),
    prop("runner_class_name(self) -> str", get_runner_class_name,
         "runner_class_name(self, value: str)", set_runner_class_name),
    prop("script(self) -> str", get_script, "script(self, script_path: str)", set_script),
    prop("uut_type(self)", get_uut_type, "uut_type(self, value)", set_uut_type),
    prop("uut(self) -> UUT", get_uut),
    def("export_assertion_config(self)", export_assertion_config),
    prop("main_frame(self)", get_main_frame),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace
}  // namespace ats
