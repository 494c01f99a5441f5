// CellRunnerBase: run control, run state, dialogs, calls on the GUI thread,
// identity and output; each forwards to the runner's cell at call time.
#include "runtime/runtime.h"

namespace ats {
namespace {

// Looked up on each call, so every forwarder below reaches whichever cell `_cell` holds at that
// moment.
py::object cell_of(py::handle self) { return getattr(self, ID("_cell")); }

// cell.<name>(args...): the cell's result, which some operations discard.
py::object on_cell(Args a, py::handle name, std::initializer_list<py::handle> args = {}) {
    // Arguments go positionally, so the defaults in the signatures below are the values the cell
    // receives when the script omits them.
    return call_method(cell_of(a[0]), name, args);
}

// cell.<name>(function, *args, **kwargs)
py::object forward_call(Args a, py::handle name) {
    // a[1] is the function, a[2] the tuple of extra positional arguments and a[3] the keyword
    // dict; e.g. call_user_function(f, 1, 2, x=3) builds (f, 1, 2) here and calls the cell's
    // method as (f, 1, 2, x=3).
    py::object head = own(PyTuple_Pack(1, a[1].ptr()));
    py::object all = own(PySequence_Concat(head.ptr(), a[2].ptr()));
    return call_star(getattr(cell_of(a[0]), name), all, a[3]);
}

py::object no_ng_item(Args a) { return on_cell(a, ID("no_ng_item")); }
py::object is_ok(Args a) { return on_cell(a, ID("is_ok")); }
py::object get_assertions(Args a) { return on_cell(a, ID("get_assertions"), {a[1]}); }
py::object get_elapse_time(Args a) { return on_cell(a, ID("get_elapse_time")); }

// None passes through unchanged; the cell's update_elapse_begin_time stores the current wall time
// for None and the given value otherwise.
py::object update_elapse_begin_time(Args a) {
    on_cell(a, ID("update_elapse_begin_time"), {a[1]});
    return none();
}
py::object paused(Args a) { return on_cell(a, ID("is_paused")); }
// On the test thread the cell's pause goes on to check_abort, so this call blocks until resume
// sets the pause event, then raises _UserAbortException if the run was aborted meanwhile; from
// other threads it only raises the flag.
py::object pause(Args a) {
    on_cell(a, ID("pause"));
    return none();
}
py::object debug_pause(Args a) {
    on_cell(a, ID("debug_pause"));
    return none();
}
// The description becomes the run's result description; on the test thread this raises
// _UserAbortException at once through check_abort.
py::object abort(Args a) {
    on_cell(a, ID("abort"), {a[1]});
    return none();
}
// The cell raises AttributeError unless this runs on its test thread.
py::object check_abort(Args a) {
    on_cell(a, ID("check_abort"));
    return none();
}
py::object abortable(Args a) { return on_cell(a, ID("abortable"), {a[1]}); }
// On the test thread this is the abort flag alone; elsewhere it is true only once the run is also
// done.
py::object is_aborted(Args a) { return on_cell(a, ID("is_aborted")); }
py::object has_done(Args a) { return on_cell(a, ID("has_done")); }
// The cell's done never returns: it raises _DoneException on the test thread, which _do_run_script
// turns into marking the uut done, and RuntimeError on any other thread.
py::object done(Args a) {
    on_cell(a, ID("done"));
    return none();
}
// The cell waits in check_interval steps and checks abort after each; e.g. seconds 0.35 with
// interval 0.1 gives a count of 3.5, so it sleeps 0.1 at a time until 0.3 s have passed, then
// sleeps the rest up to 0.35 s and checks once more.
py::object sleep(Args a) {
    on_cell(a, ID("sleep"), {a[1], a[2]});
    return none();
}

py::object call_user_function(Args a) { return forward_call(a, ID("call_user_function")); }
py::object call_user_function_delay_wait(Args a) { return forward_call(a, ID("call_user_function_delay_wait")); }
py::object call_user_function_no_wait(Args a) {
    forward_call(a, ID("call_user_function_no_wait"));
    return none();
}

py::object ask_true_or_false(Args a) { return on_cell(a, ID("ask_true_or_false"), {a[1], a[2], a[3]}); }
py::object notice_box(Args a) {
    on_cell(a, ID("notice_box"), {a[1]});
    return none();
}
py::object input_text(Args a) { return on_cell(a, ID("input_text"), {a[1]}); }
py::object get_serial_number(Args a) { return on_cell(a, ID("get_serial_number")); }
py::object set_serial_number(Args a) {
    on_cell(a, ID("set_serial_number"), {a[1]});
    return none();
}
py::object get_cell_name(Args a) { return on_cell(a, ID("get_cell_name")); }

py::object print_(Args a) {
    on_cell(a, ID("print"), {a[1], a[2]});
    return none();
}
py::object debug_print(Args a) {
    on_cell(a, ID("debug_print"), {a[1], a[2]});
    return none();
}
py::object update_percentage(Args a) {
    on_cell(a, ID("update_percentage"), {a[1]});
    return none();
}
py::object increase_percentage(Args a) {
    on_cell(a, ID("increase_percentage"), {a[1]});
    return none();
}
py::object set_prompt(Args a) {
    on_cell(a, ID("set_prompt"), {a[1]});
    return none();
}

const Member kMembers[] = {
    def("no_ng_item(self) -> bool", no_ng_item),
    def("is_ok(self) -> bool", is_ok),
    def("get_assertions(self, category: str = 'all') -> _List[Assertion]", get_assertions),
    def("get_elapse_time(self)", get_elapse_time),
    def("update_elapse_begin_time(self, time=None)", update_elapse_begin_time),
    def("paused(self) -> bool", paused),
    def("pause(self)", pause),
    def("debug_pause(self)", debug_pause),
    def("abort(self, description: str = '')", abort),
    def("check_abort(self)", check_abort),
    def("abortable(self, func)", abortable),
    def("is_aborted(self) -> bool", is_aborted),
    def("has_done(self) -> bool", has_done),
    def("done(self)", done),
    def("sleep(self, seconds: float, check_interval: float = 0.1)", sleep),
    def("call_user_function(self, function: _Callable, *args, **kwargs)", call_user_function),
    def("call_user_function_delay_wait(self, function: _Callable, *args, **kwargs)",
        call_user_function_delay_wait),
    def("call_user_function_no_wait(self, function: _Callable, *args, **kwargs)", call_user_function_no_wait),
    def("ask_true_or_false(self, question: str, true: str = 'Yes', false: str = 'No')",
        ask_true_or_false),
    def("notice_box(self, message)", notice_box),
    def("input_text(self, prompt)", input_text),
    def("get_serial_number(self) -> str", get_serial_number),
    def("set_serial_number(self, serial_number: str)", set_serial_number),
    def("get_cell_name(self)", get_cell_name),
    def("print(self, message, end='\\n')", print_),
    def("debug_print(self, message, end='\\n')", debug_print),
    def("update_percentage(self, percent: float)", update_percentage),
    def("increase_percentage(self, increment: float)", increase_percentage),
    def("set_prompt(self, prompt: str)", set_prompt),
};
ATS_MEMBERS("CellRunnerBase", kMembers);

}  // namespace
}  // namespace ats
