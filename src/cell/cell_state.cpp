// Cell run state and run control: the predicates, pause, resume, abort and
// done, the check points where the test thread obeys them, and the reset.
#include <cmath>

#include "cell/cell_common.h"
#include "runtime/function.h"

namespace ats {
namespace {

using cell::cell_class_attr;

bool field_true(py::handle self, py::handle name) { return truth(getattr(self, name)); }

bool equals(py::handle a, py::handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
    if (r < 0) throw_pending();
    return r == 1;
}

bool state_is(py::handle self, py::handle which) {
    return equals(getattr(self, ID("_state")), cell_class_attr(which));
}

bool on_test_thread(py::handle self) { return truth(call_method(self, ID("is_in_cell_test_thread"))); }

py::object wall_time() { return call(getattr(g(ID("_time")), ID("time"))); }

void wait_seconds(py::handle seconds) { call(getattr(g(ID("_time")), ID("sleep")), {seconds}); }

double as_double(py::handle v) {
    double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw_pending();
    return d;
}

// ---- predicates ---------------------------------------------------------------

py::object is_ready(Args a) { return boolean(state_is(a[0], ID("CellStateStop"))); }
py::object is_running(Args a) { return boolean(state_is(a[0], ID("CellStateBusy"))); }

py::object is_busy(Args a) {
    if (!state_is(a[0], ID("CellStateBusy"))) return boolean(false);
    return boolean(!truth(call_method(a[0], ID("is_paused"))));
}

py::object is_paused(Args a) { return boolean(field_true(a[0], ID("_pause_flag"))); }

py::object is_in_cell_test_thread(Args a) {
    py::object current = call(g(ID("_current_thread")));
    return boolean(current.ptr() == getattr(a[0], ID("_test_thread")).ptr());
}

py::object has_done(Args a) { return boolean(field_true(a[0], ID("_Cell__done_flag"))); }

py::object is_aborted(Args a) {
    py::handle self = a[0];
    bool aborted = field_true(self, ID("_abort_flag"));
    if (on_test_thread(self)) return boolean(aborted);
    return boolean(aborted && truth(call_method(self, ID("has_done"))));
}

// ---- check points -------------------------------------------------------------

py::object check_pause(Args a) {
    py::handle self = a[0];
    if (!truth(call_method(self, ID("is_paused")))) return none();
    py::object event = getattr(self, ID("_pause_event"));
    for (;;) {
        call_method(event, ID("wait"));
        setattr(self, ID("_pause_flag"), boolean(false));
        // A pause requested while this thread was leaving the wait cleared the
        // event before raising the flag; the flag just cleared may have
        // dropped it. The event tells: still clear means paused again.
        if (truth(call_method(event, ID("is_set")))) break;
        setattr(self, ID("_pause_flag"), boolean(true));
    }
    return none();
}

py::object check_abort(Args a) {
    py::handle self = a[0];
    if (!on_test_thread(self)) raise(PyExc_AttributeError, "Not in cell test thread.");
    call_method(self, ID("check_pause"));
    if (field_true(self, ID("_abort_flag"))) {
        py::object type = g(ID("_UserAbortException"));
        raise_obj(type, call(type));
    }
    return none();
}

py::object sleep(Args a) {
    py::handle self = a[0];
    double seconds = as_double(a[1]);
    double interval = as_double(a[2]);
    if (interval == 0.0) raise(PyExc_ZeroDivisionError, "float division");
    double check_count = seconds / interval;
    if (check_count < 1) {
        wait_seconds(a[1]);
        call_method(self, ID("check_abort"));
        return none();
    }
    // The whole-number part as the host takes it: an infinite or NaN count
    // has none and raises (OverflowError, ValueError) instead of looping.
    own(PyLong_FromDouble(check_count));
    double now = as_double(wall_time());
    double end_time = now + seconds;
    double pre_end_time = now + std::trunc(check_count) * interval;
    while (as_double(wall_time()) < pre_end_time) {
        wait_seconds(a[2]);
        call_method(self, ID("check_abort"));
    }
    double t = as_double(wall_time());
    if (t < end_time) {
        wait_seconds(real(end_time - t));
        call_method(self, ID("check_abort"));
    }
    return none();
}

// ---- the wrappers of pausable and abortable ------------------------------------

// A wrapper is the function `wrapper(data, *args)` bound to its data
// (cell, name of the check point, wrapped function): it takes positional
// arguments only, and the host refuses keywords. Host code can bind the
// function to anything, so the data is checked before it is read.
py::object wrapper_body(Args a) {
    py::handle data = a[0];
    if (!PyTuple_Check(data.ptr()) || PyTuple_GET_SIZE(data.ptr()) != 3 ||
        !PyUnicode_Check(PyTuple_GET_ITEM(data.ptr(), 1))) {
        raise(PyExc_TypeError,
              "wrapper() must be bound to the (cell, check point name, function) of pausable or abortable, "
              "not to '%.200s'",
              Py_TYPE(data.ptr())->tp_name);
    }
    py::object self = ref(PyTuple_GET_ITEM(data.ptr(), 0));
    py::object check = ref(PyTuple_GET_ITEM(data.ptr(), 1));
    py::object func = ref(PyTuple_GET_ITEM(data.ptr(), 2));
    call_method(self, check);
    py::object result = call_star(func, a[1], py::handle());
    call_method(self, check);
    return result;
}

py::object make_wrapper(PyObject** cache, const char* owner, py::handle self, py::handle check,
                        py::handle func) {
    // Made once and kept for the process, like a function defined in a body.
    if (!*cache) *cache = make_function("wrapper(data, *args)", wrapper_body, owner, nullptr).release().ptr();
    py::object data = own(PyTuple_Pack(3, self.ptr(), check.ptr(), func.ptr()));
    return own(PyMethod_New(*cache, data.ptr()));
}

PyObject* g_pausable_wrapper = nullptr;
PyObject* g_abortable_wrapper = nullptr;

py::object pausable(Args a) {
    return make_wrapper(&g_pausable_wrapper, "Cell.pausable.<locals>", a[0], ID("check_pause"), a[1]);
}

py::object abortable(Args a) {
    py::object inner =
        make_wrapper(&g_abortable_wrapper, "Cell.abortable.<locals>", a[0], ID("check_abort"), a[1]);
    return call_method(a[0], ID("pausable"), {inner});
}

// ---- run control --------------------------------------------------------------

py::object pause(Args a) {
    py::handle self = a[0];
    // The event is cleared before the flag is raised, so a test thread that
    // sees the flag always finds the event clear.
    call_method(getattr(self, ID("_pause_event")), ID("clear"));
    setattr(self, ID("_pause_flag"), boolean(true));
    if (on_test_thread(self)) call_method(self, ID("check_abort"));
    return none();
}

py::object resume(Args a) {
    call_method(getattr(a[0], ID("_pause_event")), ID("set"));
    return none();
}

py::object abort(Args a) {
    py::handle self = a[0];
    setattr(self, ID("_abort_flag"), boolean(true));
    setattr(self, ID("_result_description"), a[1]);
    call_method(getattr(self, ID("_pause_event")), ID("set"));
    if (on_test_thread(self)) call_method(self, ID("check_abort"));
    return none();
}

py::object debug_pause(Args a) {
    py::object frame = getattr(a[0], ID("_the_frame"));
    if (truth(call_method(frame, ID("is_in_debug_mode")))) call_method(a[0], ID("pause"));
    return none();
}

py::object done(Args a) {
    if (!on_test_thread(a[0])) {
        raise(PyExc_RuntimeError,
              "\"done\" method must be call in Cell testing thread, not it's sub thread or any others.");
    }
    py::object type = g(ID("_DoneException"));
    raise_obj(type, call(type));
}

// ---- forwarders and reset -----------------------------------------------------

py::object block_ticker(Args a) {
    call_method(getattr(a[0], ID("_the_frame")), ID("block_ticker"), {a[1]});
    return none();
}

py::object unblock_ticker(Args a) {
    call_method(getattr(a[0], ID("_the_frame")), ID("unblock_ticker"));
    return none();
}

py::object update_elapse_begin_time(Args a) {
    setattr(a[0], ID("_elapse_begin_time"), is_none(a[1]) ? wall_time() : ref(a[1]));
    return none();
}

py::object reset_state(Args a) {
    py::handle self = a[0];
    setattr(self, ID("_state"), cell_class_attr(ID("CellStateStop")));
    setattr(self, ID("_start_time"), none());
    setattr(self, ID("_elapse_begin_time"), none());
    setattr(self, ID("_pause_flag"), boolean(false));
    setattr(self, ID("_abort_flag"), boolean(false));
    setattr(self, ID("_Cell__done_flag"), boolean(false));
    setattr(self, ID("_result_description"), text(""));
    setattr(self, ID("_exception_object"), none());
    call_method(getattr(self, ID("_ng_items")), ID("clear"));
    py::object category = getattr(self, ID("_assertion_category"));
    call_method(category, ID("clear"));
    if (PyObject_SetItem(category.ptr(), text("all").ptr(), py::list().ptr()) < 0) throw_pending();
    return none();
}

const Member kMembers[] = {
    def("_reset_state(self)", reset_state),
    def("has_done(self)", has_done),
    def("block_ticker(self, timeout: float = -1.0)", block_ticker),
    def("unblock_ticker(self)", unblock_ticker),
    // Annotated float, yet stored as given: the parenthesised annotation asks
    // for no conversion, so None (as the script facade forwards it) means now.
    def("update_elapse_begin_time(self, time: (float) = None)", update_elapse_begin_time),
    def("is_running(self)", is_running),
    def("is_paused(self)", is_paused),
    def("is_busy(self)", is_busy),
    def("is_ready(self)", is_ready),
    def("is_in_cell_test_thread(self)", is_in_cell_test_thread),
    def("check_pause(self)", check_pause),
    def("check_abort(self)", check_abort),
    def("pause(self)", pause),
    def("debug_pause(self)", debug_pause),
    def("resume(self)", resume),
    def("abort(self, description=\"\")", abort),
    def("done(self)", done),
    def("pausable(self, func)", pausable),
    def("abortable(self, func)", abortable),
    def("is_aborted(self)", is_aborted),
    def("sleep(self, seconds: float, check_interval: float = 0.1)", sleep),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace
}  // namespace ats
