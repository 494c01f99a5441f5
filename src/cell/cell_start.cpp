// Cell: the Start and Abort buttons, the start of a run on the GUI thread and
// the test thread's body that loads the script, runs its runner and turns the
// way the script ended into the run's outcome.
#include <exception>
#include <optional>

#include "cell/cell_common.h"
#include "runtime/function.h"
#include "runtime/runtime.h"

namespace ats {
namespace {

using Failure = std::optional<py::error_already_set>;

// Runs `f`; any error it throws comes back as a Python error, so that the
// callers can tell the ways a run ends apart and still finish their steps.
template <class F>
Failure guarded(F&& f) {
    try {
        f();
        return std::nullopt;
    } catch (py::error_already_set& e) {
        return e;
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return py::error_already_set();
}

[[noreturn]] void rethrow(const py::error_already_set& e) { throw e; }

void post(std::initializer_list<py::handle> fn_and_args) {
    call(getattr(g(ID("wx")), ID("CallAfter")), fn_and_args);
}

void print_traceback(py::handle cell, py::error_already_set& err, int skip_level) {
    call_method(cell, ID("print"), {cell::format_error(err, skip_level), text("")});
}

bool matches(const py::error_already_set& err, py::handle name) { return err.matches(g(name)); }

// ---- buttons and start requests ------------------------------------------------

py::object on_start_cell_test(Args a) {
    py::object sn = call_method(getattr(a[0], ID("ui_serial_number")), ID("GetValue"));
    call_method(a[0], ID("_handle_start_request"), {sn});
    return none();
}

py::object on_abort_cell_test(Args a) {
    call_method(a[0], ID("abort"), {text("Passitive Abort")});
    return none();
}

py::object on_browse_script(Args) { return none(); }

// What `start` posts: a start request that only starts. A second `start`
// made before the first was handled finds the cell running by then and must
// not pause or resume the run that the first one started.
// Host code can reach the function through the event loop's queue and call
// it with anything: it takes a cell only.
py::object handle_posted_start(Args a) {
    py::handle cell = a[0], sn = a[1];
    PyTypeObject* cell_class = created_class("Cell");
    if (!cell_class || !PyObject_TypeCheck(cell.ptr(), cell_class))
        raise(PyExc_TypeError, "_handle_posted_start() takes a Cell, not '%.200s'", Py_TYPE(cell.ptr())->tp_name);
    if (truth(call_method(cell, ID("is_ready")))) call_method(cell, ID("_handle_start_request"), {sn});
    return none();
}

py::object posted_start_function() {
    static PyObject* fn = nullptr;
    if (!fn)
        fn = make_function("_handle_posted_start(cell, serial_number: str)", handle_posted_start, "Cell", nullptr)
                      .release()
                      .ptr();
    return ref(fn);
}

py::object start(Args a) {
    if (truth(call_method(a[0], ID("is_running")))) return none();
    post({posted_start_function(), a[0], a[1]});
    return none();
}

py::object handle_start_request(Args a) {
    py::handle self = a[0];
    if (truth(call_method(self, ID("is_ready")))) call_method(self, ID("_do_start"), {a[1]});
    else if (truth(call_method(self, ID("is_paused")))) call_method(self, ID("resume"));
    else call_method(self, ID("pause"));
    return none();
}

py::object clear_last_test_data(Args a) {
    py::handle self = a[0];
    call_method(getattr(self, ID("ui_gauge")), ID("SetValue"), {integer(0)});
    call_method(getattr(self, ID("ui_test_output")), ID("Clear"));
    py::object grid = getattr(self, ID("ui_assertions"));
    py::object rows = call_method(grid, ID("GetNumberRows"));
    if (truth(rows)) call_method(grid, ID("DeleteRows"), {integer(0), rows});
    return none();
}

// A start that failed after the cell became busy: without a test thread
// nothing would ever end the run, so the cell goes back to ready and shows
// the error; with one, the refresh tick ends the run as usual.
void recover_failed_start(py::handle self, py::error_already_set& err) {
    py::object thread = getattr(self, ID("_test_thread"));
    bool started = !is_none(thread) && !is_none(getattr(thread, ID("ident")));
    if (started) {
        call_method(getattr(self, ID("ui_refresh_timer")), ID("StartOnce"), {integer(100)});
        return;
    }
    setattr(self, ID("_test_thread"), Py_None);
    setattr(self, ID("_state"), cell::cell_class_attr(ID("CellStateStop")));
    setattr(self, ID("_exception_object"), err.value());
    call_method(getattr(self, ID("ui_serial_number")), ID("Enable"));
    print_traceback(self, err, 0);
    call_method(self, ID("_update_prompt"), {text("Exception Aborted"), text("cyan")});
}

py::object do_start(Args a) {
    py::handle self = a[0], sn = a[1];
    if (!is_none(sn)) {
        py::object field = getattr(self, ID("ui_serial_number"));
        post({getattr(field, ID("SetValue")), call_method(sn, ID("strip"))});
    }
    call_method(self, ID("_clear_last_test_data"));
    call_method(self, ID("_reset_state"));

    py::object script = getattr(self, ID("script"));
    py::object path = getattr(g(ID("os")), ID("path"));
    if (!truth(call_method(path, ID("exists"), {script}))) {
        call_method(g(ID("MB")), ID("Error"), {text("Script not exists.")});
        return none();
    }
    if (!truth(call_method(path, ID("isfile"), {script}))) {
        call_method(g(ID("MB")), ID("Error"), {text("Script is not a file.")});
        return none();
    }

    call_method(getattr(self, ID("ui_serial_number")), ID("Disable"));
    setattr(self, ID("_state"), cell::cell_class_attr(ID("CellStateBusy")));
    Failure failed = guarded([&] {
        setattr(self, ID("_start_time"), call_method(g(ID("_time")), ID("time")));
        py::object uut = call_kw(getattr(self, ID("uut_type")), {},
                                 {{ID("serial_number"), sn}, {ID("cell_number"), getattr(self, ID("cell_number"))}});
        setattr(self, ID("_Cell__uut"), uut);
        call_method(self, ID("_run_script"), {script});
    });
    if (failed) {
        recover_failed_start(self, *failed);
        rethrow(*failed);
    }

    call_method(getattr(self, ID("ui_refresh_timer")), ID("StartOnce"), {integer(100)});
    call_method(self, ID("_update_prompt"), {text("Running")});
    call_method(self, ID("on_blink_timer_event"), {Py_None});
    py::object notify = getattr(getattr(self, ID("main_frame")), ID("cell_start_event"));
    call(notify, {self});
    return none();
}

// ---- the test thread ----------------------------------------------------------------

py::object run_script(Args a) {
    py::handle self = a[0];
    py::object args = own(PyTuple_Pack(1, a[1].ptr()));
    py::object thread = call_kw(g(ID("_Thread")), {},
                                {{ID("target"), getattr(self, ID("_do_run_script"))}, {ID("args"), args}});
    setattr(self, ID("_test_thread"), thread);
    call_method(thread, ID("start"));
    return none();
}

py::object make_uut_done(Args a) {
    py::handle self = a[0];
    Failure failed = guarded([&] { setattr(getattr(self, ID("uut")), ID("done"), Py_True); });
    if (failed) {
        if (!failed->matches(PyExc_Exception)) rethrow(*failed);
        print_traceback(self, *failed, 0);
    }
    return none();
}

// The script's module, imported on the cell's first run and reloaded (in
// place) on later runs while `reload_cell_runner` holds.
py::object load_script_module(py::handle self, py::handle script) {
    py::object module = getattr(self, ID("_cell_runner_module"));
    if (is_none(module)) {
        py::object parts = call_method(getattr(g(ID("os")), ID("path")), ID("split"), {script});
        py::object directory = ref(PyTuple_GET_ITEM(parts.ptr(), 0));
        py::object file_name = ref(PyTuple_GET_ITEM(parts.ptr(), 1));
        py::object name = ref(PyList_GET_ITEM(
            call_method(file_name, ID("split"), {text("."), integer(1)}).ptr(), 0));
        py::object search_path = getattr(g(ID("sys")), ID("path"));
        int present = PySequence_Contains(search_path.ptr(), directory.ptr());
        if (present < 0) throw_pending();
        if (!present) call_method(search_path, ID("append"), {directory});
        module = call_method(g(ID("importlib")), ID("import_module"), {name});
        setattr(self, ID("_cell_runner_module"), module);
        return module;
    }
    py::object config = getattr(self, ID("cell_config"));
    if (truth(call_method(config, ID("get"), {ID("reload_cell_runner"), Py_True})))
        call_method(g(ID("importlib")), ID("reload"), {module});
    return module;
}

// The prompt, gauge, serial-number and output updates that a run posted
// are drawn before its end: the refresh tick ends the run only once a mark
// posted after all of them has run on the GUI thread (posted calls run in
// the order posted), and a tick may come due before they have.
py::object handovers_drawn(Args a) {
    setattr(a[0], ID("_handovers_pending"), Py_False);
    return none();
}

void mark_handovers(py::handle thread) {
    static PyObject* fn = nullptr;
    if (!fn) fn = make_function("_handovers_drawn(thread)", handovers_drawn, "Cell", nullptr).release().ptr();
    Failure failed = guarded([&] {
        setattr(thread, ID("_handovers_pending"), Py_True);
        post({fn, thread});
    });
    // Without the mark nothing would end the run.
    if (failed) guarded([&] { setattr(thread, ID("_handovers_pending"), Py_False); });
}

py::object do_run_script(Args a) {
    py::handle self = a[0], script = a[1];
    setattr(call(g(ID("_current_thread"))), ID("cell_proxy"), self);
    py::object runner;

    Failure ended = guarded([&] {
        py::object class_name = getattr(self, ID("runner_class_name"));
        py::object module = load_script_module(self, script);
        if (!cell::has_attr(module, class_name))
            raise(PyExc_ValueError, "Class \"%S\" not found in script \"%S\".", class_name.ptr(), script.ptr());
        py::object cls = getattr(module, class_name);
        int derived = PyObject_IsSubclass(cls.ptr(), g(ID("CellRunnerBase")).ptr());
        if (derived < 0) throw_pending();
        if (!derived) raise(PyExc_TypeError, "Class \"%S\" is not derived from CellRunnerBase.", class_name.ptr());
        runner = call(cls);
        call_method(runner, ID("run"));
        setattr(getattr(self, ID("uut")), ID("done"), Py_True);
    });

    if (ended) {
        py::error_already_set& e = *ended;
        // Anything that is not one of the three control-flow exceptions ends
        // the run as an error, exit requests and other exceptions outside the
        // ordinary base included: the cell must not stay busy for ever.
        Failure report = guarded([&] {
            if (matches(e, ID("_UserAbortException"))) {
            } else if (matches(e, ID("_NGException"))) {
                setattr(self, ID("_result_description"), own(PyObject_Str(e.value().ptr())));
                call_method(self, ID("_make_uut_done"));
            } else if (matches(e, ID("_DoneException"))) {
                call_method(self, ID("_make_uut_done"));
            } else {
                print_traceback(self, e, 1);
                setattr(self, ID("_exception_object"), e.value());
            }
        });
        if (report) setattr(self, ID("_exception_object"), report->value());
    }

    if (runner) {
        Failure cleanup = guarded([&] { call_method(runner, ID("cleanup")); });
        if (cleanup) {
            guarded([&] {
                py::object message = own(PyUnicode_FromFormat("Cleanup fail: %S.", cleanup->value().ptr()));
                post({getattr(g(ID("MB")), ID("Error")), message});
            });
        }
    }
    // The error's traceback holds the script's frames and through them the
    // runner: let both go now, so that no finaliser runs after the done flag.
    ended.reset();
    runner = py::object();
    mark_handovers(call(g(ID("_current_thread"))));
    setattr(self, ID("_Cell__done_flag"), Py_True);
    return none();
}

const Member kMembers[] = {
    def("start(self, serial_number: str = '')", start),
    def("_clear_last_test_data(self)", clear_last_test_data),
    def("_do_start(self, serial_number: str)", do_start),
    def("_handle_start_request(self, serial_number: str = '')", handle_start_request),
    def("on_start_cell_test(self, event)", on_start_cell_test),
    def("on_abort_cell_test(self, event)", on_abort_cell_test),
    def("on_browse_script(self, event)", on_browse_script),
    def("_make_uut_done(self)", make_uut_done),
    def("_do_run_script(self, script: str)", do_run_script),
    def("_run_script(self, script)", run_script),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace
}  // namespace ats
