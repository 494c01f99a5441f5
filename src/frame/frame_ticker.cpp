// ATSFrame's ticker: turning it on and off, the timer handler that runs the
// ticker function once per period, and the blocks that hold it off, with the
// scope guard ATSFrame.TickerBlocker.
#include "frame/frame_common.h"

namespace ats {
namespace {

using frame::compare;
using frame::wx_attr;

// Holds the window's ticker mutex; never while anything waits or runs user code.
class TickerLock {
public:
    explicit TickerLock(py::handle self) : lock_(getattr(self, ID("_ticker_locker"))) {
        call_method(lock_, ID("acquire"));
    }
    TickerLock(const TickerLock&) = delete;
    TickerLock& operator=(const TickerLock&) = delete;
    ~TickerLock() {
        if (!lock_) return;
        PyObject* r = PyObject_CallMethodNoArgs(lock_.ptr(), ID("release").ptr());
        if (r) Py_DECREF(r);
        else PyErr_WriteUnraisable(lock_.ptr());
    }
    void release() {
        py::object lock = std::move(lock_);
        call_method(lock, ID("release"));
    }

private:
    py::object lock_;
};

bool blocked(py::handle self) { return compare(getattr(self, ID("_ticker_lock_count")), integer(0), Py_GT); }

bool in_ticker(py::handle self) { return truth(getattr(self, ID("_in_ticker"))); }

// Every arming goes through the window's one rule for a period: one that
// rounds to 0 ms or less arms nothing, so the ticker halts.
void arm_timer(py::handle self) {
    py::object ms = frame::ticker_ms(getattr(self, ID("_ticker_interval")), "ticker_interval");
    if (!is_none(ms)) call_method(getattr(self, ID("ui_ticker_timer")), ID("StartOnce"), {ms});
}

double as_double(py::handle v) {
    double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw_pending();
    return d;
}

double wall_time() { return as_double(call(getattr(g(ID("_time")), ID("time")))); }

void add_to_count(py::handle self, long long delta) {
    py::object count = getattr(self, ID("_ticker_lock_count"));
    setattr(self, ID("_ticker_lock_count"), own(PyNumber_Add(count.ptr(), integer(delta).ptr())));
}

// ---- on and off ----------------------------------------------------------------

py::object on_start_ticker(Args a) {
    py::handle self = a[0];
    py::object interval = getattr(self, ID("_ticker_interval"));
    bool usable = true;
    // A period the rule refuses is the arming's to report, below.
    frame::guard([&] { usable = !is_none(frame::ticker_ms(interval, "ticker_interval")); },
                 [](py::error_already_set&) {});
    if (usable) {
        setattr(self, ID("_run_ticker"), boolean(true));
        frame::guard([&] { arm_timer(self); },
                     [&](py::error_already_set& e) {
                         py::object kind = getattr(e.type(), ID("__name__"));
                         call_method(g(ID("MB")), ID("Error"),
                                     {own(PyUnicode_FromFormat("The ticker cannot be started with an interval "
                                                               "of %S ms:\n%S: %S",
                                                               interval.ptr(), kind.ptr(), e.value().ptr()))});
                     });
    } else {
        call_method(g(ID("MB")), ID("Error"),
                    {text("Set a applicable ticker interval in file \"ats_config.xlsx\".\n"
                          "\t\t\tIt must be greater than 0.\n"
                          "\t\t\tAfter setting the interval parameter, you must restart this "
                          "application to apply it.")});
    }
    return none();
}

py::object start_ticker(Args a) {
    py::handle self = a[0], interval = a[1];
    // One that cannot be compared fails with the comparison's TypeError.
    compare(interval, integer(0), Py_GT);
    // A period the timer cannot take fails here, on the caller's thread,
    // before anything has changed.
    py::object ms = frame::ticker_ms(interval, "start_ticker()");
    if (is_none(ms)) {
        raise(PyExc_AssertionError, "start_ticker(): the interval cannot be used (%R). It must be %s.",
              interval.ptr(), frame::kTickerPeriodRule);
    }
    setattr(self, ID("_run_ticker"), boolean(true));
    setattr(self, ID("_ticker_interval"), interval);
    // The timer is only touched on the GUI thread.
    py::object timer = getattr(self, ID("ui_ticker_timer"));
    call(wx_attr(ID("CallAfter")), {getattr(timer, ID("StartOnce")), ms});
    return none();
}

py::object stop_ticker(Args a) {
    setattr(a[0], ID("_run_ticker"), boolean(false));
    return none();
}

py::object ticker_function(Args a) {
    setattr(a[0], ID("_run_ticker"), boolean(false));
    return none();
}

// ---- the timer handler ------------------------------------------------------------

void show_ticker_exception(py::handle self, py::error_already_set& e) {
    py::object trace = frame::format_error(e, 1);
    py::object dlg = call(g(ID("TickerExceptionDialog")), {self});
    call_method(getattr(dlg, ID("ui_exception_trace")), ID("SetValue"), {trace});
    bool keep_going = compare(call_method(dlg, ID("ShowModal")), wx_attr(ID("ID_OK")), Py_EQ);
    call_method(dlg, ID("Destroy"));
    if (keep_going) arm_timer(self);
}

void clear_in_ticker(py::handle self) { setattr(self, ID("_in_ticker"), boolean(false)); }

py::object on_ticker_timer_event(Args a) {
    py::handle self = a[0];
    if (!truth(getattr(self, ID("_run_ticker")))) return none();
    // A shot that arrives in an event loop nested in a run (its exception
    // dialog, a dialog of the ticker function) belongs to no run: the run
    // in progress re-arms the timer itself, or stops the ticker.
    if (in_ticker(self)) return none();
    {
        // The test of the count and the raising of the flag are one step, so
        // a block either is seen here or waits for this run.
        TickerLock held(self);
        if (blocked(self)) {
            held.release();
            arm_timer(self);
            return none();
        }
        setattr(self, ID("_in_ticker"), boolean(true));
    }
    try {
        frame::guard(
            [&] {
                call_method(self, ID("ticker_function"));
                arm_timer(self);
            },
            [&](py::error_already_set& e) { show_ticker_exception(self, e); });
    } catch (...) {
        // The flag falls however the handler ends; the error goes on.
        try {
            clear_in_ticker(self);
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable(ref(self));
        }
        throw;
    }
    clear_in_ticker(self);
    return none();
}

// ---- blocking ---------------------------------------------------------------------

py::object block_ticker(Args a) {
    py::handle self = a[0];
    double timeout = as_double(a[1]);
    // The run being waited for would be this very thread's caller.
    if (in_ticker(self) && truth(call_method(self, ID("is_in_ui_thread")))) {
        raise(PyExc_RuntimeError,
              "block_ticker() cannot wait on the GUI thread while the ticker function runs: "
              "the ticker function cannot end while its own thread waits.");
    }
    {
        TickerLock held(self);
        add_to_count(self, 1);
    }
    double end = timeout > 0 ? wall_time() + timeout : as_double(g(ID("_inf")));
    py::object step = real(0.05);
    while (in_ticker(self) && wall_time() <= end) call(getattr(g(ID("_time")), ID("sleep")), {step});
    if (in_ticker(self)) {
        call_method(self, ID("unblock_ticker"));
        raise(PyExc_TimeoutError, "Wait for ticker ending timeout.");
    }
    return none();
}

py::object unblock_ticker(Args a) {
    py::handle self = a[0];
    TickerLock held(self);
    if (!blocked(self)) frame::assertion_failed();
    add_to_count(self, -1);
    return none();
}

py::object is_ticker_blocked(Args a) {
    TickerLock held(a[0]);
    return boolean(blocked(a[0]));
}

py::object ticker_blocker(Args a) {
    py::object blocker_class = getattr(g(ID("ATSFrame")), ID("TickerBlocker"));
    return call(blocker_class, {a[0], a[1]});
}

// ---- ATSFrame.TickerBlocker -------------------------------------------------------

py::object blocker_init(Args a) {
    setattr(a[0], ID("_frame"), a[1]);
    setattr(a[0], ID("_timeout"), a[2]);
    return none();
}

py::object blocker_enter(Args a) {
    call_method(getattr(a[0], ID("_frame")), ID("block_ticker"), {getattr(a[0], ID("_timeout"))});
    return none();
}

py::object blocker_exit(Args a) {
    call_method(getattr(a[0], ID("_frame")), ID("unblock_ticker"));
    return none();
}

const Member kMembers[] = {
    def("block_ticker(self, timeout: float = -1.0)", block_ticker),
    def("unblock_ticker(self)", unblock_ticker),
    def("is_ticker_blocked(self) -> bool", is_ticker_blocked),
    def("ticker_blocker(self, timeout=-1)", ticker_blocker),
    def("stop_ticker(self)", stop_ticker),
    def("ticker_function(self)", ticker_function,
        "如果需要在后台周期性执行一些任务，可以在子类中改写此函数。\n\t\t"
        "注意：此函数不该执行耗时任务，以免造成用户操作界面响应迟钝。"),
    def("on_ticker_timer_event(self, event)", on_ticker_timer_event),
    def("start_ticker(self, interval)", start_ticker),
    def("on_start_ticker(self, event)", on_start_ticker),
};
ATS_MEMBERS("ATSFrame", kMembers);

const Member kBlockerMembers[] = {
    def("__init__(self, frame, timeout=-1)", blocker_init),
    def("__enter__(self)", blocker_enter),
    def("__exit__(self, exc_type, exc_val, exc_tb)", blocker_exit),
};
ATS_MEMBERS("ATSFrame.TickerBlocker", kBlockerMembers);

}  // namespace
}  // namespace ats
