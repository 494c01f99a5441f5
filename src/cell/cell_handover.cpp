// Cell: hand-overs from the test thread to the GUI thread (posted calls and
// waited-for CallUserFunctionInfo records), the GUI-side dialog workers and
// the cell's identity.
#include "runtime/function.h"
#include "runtime/runtime.h"
#include "wxnative/calls.h"

namespace ats {
namespace {

py::object wx_attr(py::handle name) { return getattr(g(ID("wx")), name); }

// wx.CallAfter(fn, *args): runs on the GUI thread in posting order.
void post(std::initializer_list<py::handle> fn_and_args) {
    call(wx_attr(ID("CallAfter")), fn_and_args);
}

bool on_gui_thread() { return wxn::is_main_thread(); }

// CallUserFunctionInfo(function, wait, *args, **kwargs).
py::object make_record(py::handle function, bool wait, py::handle args, py::handle kwargs) {
    Py_ssize_t n = args ? PyTuple_GET_SIZE(args.ptr()) : 0;
    py::object all = own(PyTuple_New(n + 2));
    PyTuple_SET_ITEM(all.ptr(), 0, ref(function).release().ptr());
    PyTuple_SET_ITEM(all.ptr(), 1, boolean(wait).release().ptr());
    for (Py_ssize_t i = 0; i < n; ++i)
        PyTuple_SET_ITEM(all.ptr(), i + 2, ref(PyTuple_GET_ITEM(args.ptr(), i)).release().ptr());
    return call_star(g(ID("CallUserFunctionInfo")), all, kwargs ? kwargs : py::handle(Py_None));
}

// Posts a waitable record and waits for the GUI thread to run it. On the GUI
// thread itself nobody else could run it, so it runs here and now.
py::object run_and_wait(py::handle record) {
    if (on_gui_thread()) {
        call(record);
    } else {
        post({record});
        call_method(record, ID("wait"));
    }
    return getattr(record, ID("result"));
}

py::object call_and_wait(py::handle function, py::handle args, py::handle kwargs) {
    return run_and_wait(make_record(function, true, args, kwargs));
}

py::object cell_name(py::handle self) { return call_method(self, ID("get_cell_name")); }

py::object stripped(py::handle s) { return call_method(s, ID("strip")); }

// Whether a dialog's modal result is the toolkit's OK identifier.
bool answered_ok(py::handle answer) {
    int r = PyObject_RichCompareBool(answer.ptr(), wx_attr(ID("ID_OK")).ptr(), Py_EQ);
    if (r < 0) throw_pending();
    return r == 1;
}

// ---- call-and-wait and posted records ---------------------------------------

py::object call_user_function(Args a) { return call_and_wait(a[1], a[2], a[3]); }

py::object call_user_function_delay_wait(Args a) {
    py::object record = make_record(a[1], true, a[2], a[3]);
    post({record});
    return record;
}

py::object call_user_function_no_wait(Args a) {
    py::object record = make_record(a[1], false, a[2], a[3]);
    post({record});
    return none();
}

// ---- identity ------------------------------------------------------------------

py::object get_cell_name(Args a) {
    return own(PyNumber_Remainder(text("Cell %d").ptr(), getattr(a[0], ID("_number")).ptr()));
}

py::object cell_number(Args a) { return getattr(a[0], ID("_number")); }

py::object get_serial_number(Args a) {
    py::handle self = a[0];
    if (!on_gui_thread()) {
        py::object empty = own(PyTuple_New(0));
        return call_and_wait(getattr(self, ID("get_serial_number")), empty, py::handle());
    }
    py::object value = wxn::text_get_value(getattr(self, ID("ui_serial_number")));
    return stripped(value);
}

py::object set_serial_number(Args a) {
    py::handle self = a[0];
    py::object value = is_none(a[1]) ? text("") : stripped(a[1]);
    post({getattr(getattr(self, ID("ui_serial_number")), ID("SetValue")), value});
    py::object uut = getattr(self, ID("uut"));
    if (!is_none(uut)) setattr(uut, ID("serial_number"), value);
    return none();
}

// ---- dialogs ---------------------------------------------------------------------

py::object do_ask_true_or_false(Args a) {
    py::handle self = a[0];
    py::object head = own(PyTuple_Pack(2, self.ptr(), cell_name(self).ptr()));
    py::object all = own(PySequence_Concat(head.ptr(), a[1].ptr()));
    py::object dlg = call_star(g(ID("TrueOrFalseDialog")), all, a[2]);
    py::object answer;
    try {
        answer = call_method(dlg, ID("ShowModal"));
    } catch (...) {
        call_method(dlg, ID("Destroy"));
        throw;
    }
    call_method(dlg, ID("Destroy"));
    return boolean(answered_ok(answer));
}

py::object ask_true_or_false(Args a) {
    py::handle self = a[0];
    py::object kwargs = own(PyDict_New());
    if (PyDict_SetItem(kwargs.ptr(), ID("question").ptr(), a[1].ptr()) < 0 ||
        PyDict_SetItem(kwargs.ptr(), ID("true").ptr(), a[2].ptr()) < 0 ||
        PyDict_SetItem(kwargs.ptr(), ID("false").ptr(), a[3].ptr()) < 0)
        throw_pending();
    py::object empty = own(PyTuple_New(0));
    return call_and_wait(getattr(self, ID("_do_ask_true_or_false")), empty, kwargs);
}

py::object notice_box(Args a) {
    py::handle self = a[0];
    py::object kwargs = own(PyDict_New());
    if (PyDict_SetItem(kwargs.ptr(), ID("message").ptr(), a[1].ptr()) < 0 ||
        PyDict_SetItem(kwargs.ptr(), ID("title").ptr(), cell_name(self).ptr()) < 0)
        throw_pending();
    py::object empty = own(PyTuple_New(0));
    call_and_wait(getattr(g(ID("MB")), ID("Notice")), empty, kwargs);
    return none();
}

py::object do_input_text(Args a) {
    py::handle self = a[0];
    py::object kwargs = own(PyDict_New());
    long style = PyLong_AsLong(wx_attr(ID("OK")).ptr()) | PyLong_AsLong(wx_attr(ID("CANCEL")).ptr()) |
                 PyLong_AsLong(wx_attr(ID("CENTRE")).ptr());
    if (PyErr_Occurred()) throw_pending();
    if (PyDict_SetItem(kwargs.ptr(), ID("message").ptr(), a[1].ptr()) < 0 ||
        PyDict_SetItem(kwargs.ptr(), ID("caption").ptr(), a[2].ptr()) < 0 ||
        PyDict_SetItem(kwargs.ptr(), ID("style").ptr(), integer(style).ptr()) < 0)
        throw_pending();
    // The caller's further keywords follow; one that repeats a fixed keyword
    // is refused, not silently dropped.
    PyObject *key, *extra;
    Py_ssize_t pos = 0;
    while (PyDict_Next(a[3].ptr(), &pos, &key, &extra)) {
        int repeated = PyDict_Contains(kwargs.ptr(), key);
        if (repeated < 0) throw_pending();
        if (repeated)
            raise(PyExc_TypeError, "TextEntryDialog() got multiple values for keyword argument '%U'", key);
        if (PyDict_SetItem(kwargs.ptr(), key, extra) < 0) throw_pending();
    }
    py::object parent = own(PyTuple_Pack(1, self.ptr()));
    py::object dlg = call_star(wx_attr(ID("TextEntryDialog")), parent, kwargs);
    py::object answer, value;
    try {
        answer = call_method(dlg, ID("ShowModal"));
        value = call_method(dlg, ID("GetValue"));
    } catch (...) {
        call_method(dlg, ID("Destroy"));
        throw;
    }
    call_method(dlg, ID("Destroy"));
    if (answered_ok(answer)) return value;
    return none();
}

py::object input_text(Args a) {
    py::handle self = a[0];
    py::object args = own(PyTuple_Pack(2, a[1].ptr(), cell_name(self).ptr()));
    return call_and_wait(getattr(self, ID("_do_input_text")), args, py::handle());
}

// ---- fire-and-forget display updates ---------------------------------------------

// Texts printed to a cell and not yet shown wait in `_output_waiting`, a
// list [posted, text, ...] (else None or absent), and one posted call shows
// them all in one append: the toolkit lays the whole last line out again at
// each append. The first text of a batch posts that call; `posted` turns
// true once it is posted. A text that joins a batch whose call another
// thread is still posting posts one more, so that each text is shown before
// anything its thread posts after it (the mark that ends a run included).
#define FLD_OUTPUT_WAITING ID("_output_waiting")

py::object waiting_output(py::handle cell) {
    PyObject* v = nullptr;
    if (_PyObject_LookupAttr(cell.ptr(), FLD_OUTPUT_WAITING.ptr(), &v) < 0) throw_pending();
    return py::reinterpret_steal<py::object>(v);
}

// GUI thread: takes the waiting texts and appends them to the output page.
py::object show_output(Args a) {
    py::handle cell = a[0];
    py::object waiting = waiting_output(cell);
    setattr(cell, FLD_OUTPUT_WAITING, none());
    if (!waiting || !PyList_CheckExact(waiting.ptr()) || PyList_GET_SIZE(waiting.ptr()) < 2) return none();
    py::object texts = own(PyList_GetSlice(waiting.ptr(), 1, PY_SSIZE_T_MAX));
    py::object joined = own(PyUnicode_Join(text("").ptr(), texts.ptr()));
    call_method(getattr(cell, ID("ui_test_output")), ID("AppendText"), {joined});
    return none();
}

py::handle show_output_function() {
    static PyObject* fn = nullptr;
    if (!fn) fn = make_function("_show_output(cell)", show_output, "Cell", nullptr).release().ptr();
    return fn;
}

py::object print_(Args a) {
    py::handle self = a[0], message = a[1], end = a[2];
    py::object body;
    if (is_none(message)) body = text("");
    else if (PyUnicode_Check(message.ptr())) body = ref(message);
    else body = own(PyObject_Str(message.ptr()));
    py::object line = own(PyUnicode_Concat(body.ptr(), end.ptr()));
    py::handle show = show_output_function();
    // Made before the field is read: between that read and the append below
    // nothing may let another thread run (an allocation could, through the
    // collector), or the GUI thread could take the batch in between.
    py::object batch = own(PyList_New(2));
    PyList_SET_ITEM(batch.ptr(), 0, ref(Py_False).release().ptr());
    PyList_SET_ITEM(batch.ptr(), 1, ref(line).release().ptr());
    py::object waiting = waiting_output(self);
    if (waiting && PyList_CheckExact(waiting.ptr()) && PyList_GET_SIZE(waiting.ptr()) > 0) {
        if (PyList_Append(waiting.ptr(), line.ptr()) < 0) throw_pending();
        if (PyList_GET_ITEM(waiting.ptr(), 0) != Py_True) post({show, self});
        return none();
    }
    setattr(self, FLD_OUTPUT_WAITING, batch);
    try {
        post({show, self});
    } catch (...) {
        // Not posted: this text goes; texts that joined meanwhile posted
        // their own call. (The error is held by the exception, so a failure
        // here is dropped.)
        if (PyList_SetSlice(batch.ptr(), 1, 2, nullptr) < 0) PyErr_Clear();
        if (PyList_GET_SIZE(batch.ptr()) < 2 && PyObject_SetAttr(self.ptr(), FLD_OUTPUT_WAITING.ptr(), Py_None) < 0)
            PyErr_Clear();
        throw;
    }
    Py_INCREF(Py_True);
    PyList_SetItem(batch.ptr(), 0, Py_True);
    return none();
}

py::object debug_print(Args a) {
    py::handle self = a[0];
    py::object frame = getattr(self, ID("main_frame"));
    if (truth(call_method(frame, ID("is_in_debug_mode")))) call_method(self, ID("print"), {a[1], a[2]});
    return none();
}

// The gauge takes whole numbers only.
py::object whole(py::handle value) { return own(PyNumber_Long(value.ptr())); }

py::object do_increase_percentage(Args a) {
    py::object gauge = getattr(a[0], ID("ui_gauge"));
    py::object value = own(PyNumber_Add(call_method(gauge, ID("GetValue")).ptr(), a[1].ptr()));
    py::object hundred = integer(100);
    int above = PyObject_RichCompareBool(value.ptr(), hundred.ptr(), Py_GT);
    if (above < 0) throw_pending();
    if (above) value = hundred;
    call_method(gauge, ID("SetValue"), {whole(value)});
    return none();
}

py::object increase_percentage(Args a) {
    post({getattr(a[0], ID("_do_increase_percentage")), a[1]});
    return none();
}

py::object update_percentage(Args a) {
    py::object value = ref(a[1]);
    py::object zero = integer(0), hundred = integer(100);
    int below = PyObject_RichCompareBool(value.ptr(), zero.ptr(), Py_LT);
    if (below < 0) throw_pending();
    if (below) {
        value = zero;
    } else {
        int above = PyObject_RichCompareBool(value.ptr(), hundred.ptr(), Py_GT);
        if (above < 0) throw_pending();
        if (above) value = hundred;
    }
    post({getattr(getattr(a[0], ID("ui_gauge")), ID("SetValue")), whole(value)});
    return none();
}

py::object set_prompt(Args a) {
    post({getattr(a[0], ID("_update_prompt")), a[1]});
    return none();
}

const Member kMembers[] = {
    def("call_user_function(self, function: _Callable, *args, **kwargs)", call_user_function),
    def("call_user_function_delay_wait(self, function: _Callable, *args, **kwargs)",
        call_user_function_delay_wait),
    def("call_user_function_no_wait(self, function: _Callable, *args, **kwargs)",
        call_user_function_no_wait),
    def("get_cell_name(self)", get_cell_name),
    prop("cell_number(self) -> int", cell_number),
    def("_do_ask_true_or_false(self, *args, **kwargs)", do_ask_true_or_false),
    def("ask_true_or_false(self, question: str, true: str = 'Yes', false: str = 'no')",
        ask_true_or_false),
    def("notice_box(self, message: str)", notice_box),
    def("_do_input_text(self, prompt: str, title: str, **kwargs)", do_input_text),
    def("input_text(self, prompt)", input_text),
    def("get_serial_number(self) -> str", get_serial_number),
    def("set_serial_number(self, value: str)", set_serial_number),
    def("print(self, message, end='\\n')", print_),
    def("debug_print(self, message, end='\\n')", debug_print),
    def("_do_increase_percentage(self, increment)", do_increase_percentage),
    def("increase_percentage(self, increment)", increase_percentage),
    def("update_percentage(self, percent)", update_percentage),
    def("set_prompt(self, message)", set_prompt),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace
}  // namespace ats
