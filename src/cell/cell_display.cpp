// Cell display: the refresh tick that shows the queued assertions and ends a
// finished run, the blink tick of the prompt, and the rows of both grids.
#include <cstring>

#include "cell/cell_common.h"
#include "records/assertion.h"
#include "records/records.h"
#include "runtime/fast.h"
#include "wxnative/calls.h"

namespace ats {
namespace {

using cell::cell_class_attr;

constexpr int kBatch = 100;

py::object wx_call(py::handle self, py::handle control, py::handle method,
                   std::initializer_list<py::handle> args = {}) {
    return call_method(getattr(self, control), method, args);
}

// ---- prompt and blink -----------------------------------------------------------

// _update_prompt(self, prompt: str = None, bg_color=None)
py::object update_prompt(Args a) {
    py::object prompt_ctrl = getattr(a[0], ID("ui_prompt"));
    if (!is_none(a[1])) wxn::window_set_label(prompt_ctrl, a[1]);
    if (!is_none(a[2])) wxn::window_set_background(prompt_ctrl, a[2]);
    wxn::window_refresh(prompt_ctrl);
    return none();
}

py::object on_blink_timer_event(Args a) {
    py::handle self = a[0];
    if (truth(call_method(self, ID("has_done")))) return none();
    py::object last = getattr(self, ID("_blink_color"));
    int gray = PyObject_RichCompareBool(last.ptr(), text("gray").ptr(), Py_EQ);
    if (gray < 0) throw_pending();
    bool yellow = gray || truth(call_method(self, ID("is_paused")));
    py::object color = text(yellow ? "yellow" : "gray");
    setattr(self, ID("_blink_color"), color);
    call_method_kw(self, ID("_update_prompt"), {}, {{ID("bg_color"), color}});
    wxn::timer_start_once(getattr(self, ID("ui_blink_timer")), integer(1000));
    return none();
}

// ---- assertion rows -------------------------------------------------------------

py::object fetch_an_assertion(Args a) {
    py::object queue = getattr(a[0], ID("_assertion_queue"));
    py::object item;
    if (fast::queue_get(queue.ptr(), item)) return item;
    return call_method(queue, ID("get"));
}

// str(value). The text of a real number depends on its value only, and a
// run shows the same limits on row after row: their texts are kept.
py::object text_of(py::handle value) {
    if (!PyFloat_CheckExact(value.ptr())) return own(PyObject_Str(value.ptr()));
    struct Slot {
        double value;
        PyObject* text;
    };
    static Slot slots[64] = {};
    double d = PyFloat_AS_DOUBLE(value.ptr());
    unsigned long long bits;
    std::memcpy(&bits, &d, sizeof bits);
    Slot& slot = slots[(bits ^ (bits >> 29) ^ (bits >> 47)) & 63];
    if (slot.text && std::memcmp(&slot.value, &d, sizeof d) == 0) return ref(slot.text);
    py::object made = own(PyObject_Str(value.ptr()));
    Py_XSETREF(slot.text, made.inc_ref().ptr());
    slot.value = d;
    return made;
}

// The text of one column: the assertion's attribute named by the column
// (its third element, else its title, lower-cased), else its "get_%s" method.
py::object column_text(py::handle assertion, py::handle entry) {
    py::object items = own(PySequence_List(entry.ptr()));
    Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    if (n < 2) raise(PyExc_ValueError, "not enough values to unpack (expected at least 2, got %zd)", n);
    py::handle source = PyList_GET_ITEM(items.ptr(), n > 2 ? 2 : 0);
    py::object name = call_method(source, ID("lower"));
    py::object value;
    if (assertion_reads_purely(assertion, name)) {
        value = getattr(assertion, name);
    } else if (cell::has_attr(assertion, name)) {
        value = getattr(assertion, name);
    } else {
        py::object method = own(PyUnicode_Format(text("get_%s").ptr(), own(PyTuple_Pack(1, name.ptr())).ptr()));
        value = call_method(assertion, method);
    }
    return text_of(value);
}

// Appends the assertion's row; `scroll` false leaves the scrolling to the
// caller, which draws a whole batch and scrolls once after it.
void draw_row(py::handle self, py::handle assertion, bool scroll) {
    py::object grid = getattr(self, ID("ui_assertions"));
    py::object row = wxn::grid_number_rows(grid);
    wxn::grid_append_rows(grid, integer(1));
    py::object column_info = call_method(getattr(self, ID("_Cell__cell_config")), ID("get"),
                                         {text("column_info"), cell_class_attr(ID("DefaultColumnInfo"))});
    py::object it = own(PyObject_GetIter(column_info.ptr()));
    long long i = 0;
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object entry = py::reinterpret_steal<py::object>(raw);
        py::object col = integer(i++);
        wxn::grid_set_cell_value(grid, row, col, column_text(assertion, entry));
        wxn::grid_set_cell_background(grid, row, col, assertion_is_ng(assertion) ? ID("red") : ID("white"));
    }
    if (PyErr_Occurred()) throw_pending();
    if (scroll) wxn::grid_make_cell_visible(grid, row, integer(0));
}

py::object show_an_assertion(Args a) {
    draw_row(a[0], a[1], true);
    return none();
}

// ---- history rows ---------------------------------------------------------------

py::object local_time_text(py::handle t) {
    py::object dt = getattr(g(ID("_dt")), ID("datetime"));
    py::object moment = call_method(dt, ID("fromtimestamp"), {t});
    py::object iso = call_method(moment, ID("isoformat"), {text(" ")});
    return own(PySequence_GetSlice(iso.ptr(), 0, 19));
}

// _append_to_history(self, sn: str, result, color)
py::object append_to_history(Args a) {
    py::handle self = a[0];
    py::object begin = local_time_text(getattr(self, ID("_start_time")));
    py::object end = local_time_text(getattr(getattr(self, ID("uut")), ID("end_time")));
    py::object description = getattr(self, ID("_result_description"));
    py::handle texts[5] = {begin, end, a[1], a[2], description};
    py::object grid = getattr(self, ID("ui_history_grid"));
    py::object row = wxn::grid_number_rows(grid);
    wxn::grid_append_rows(grid, integer(1));
    for (int c = 0; c < 5; ++c) wxn::grid_set_cell_value(grid, row, integer(c), texts[c]);
    wxn::grid_set_cell_background(grid, row, integer(3), a[3]);
    return none();
}

// ---- refresh tick ---------------------------------------------------------------

// Errors of a tick go to the cell's output as a traceback; the tick goes on.
void report(py::handle self, py::error_already_set& e) {
    py::object message;
    try {
        message = cell::format_error(e, 0);
    } catch (py::error_already_set&) {
        message = own(PyObject_Str(e.value().ptr()));
    }
    try {
        call_method_kw(self, ID("print"), {message}, {{ID("end"), text("")}});
    } catch (py::error_already_set&) {
        // The cell's print failed: write to the output control directly.
        try {
            wx_call(self, ID("ui_test_output"), ID("AppendText"), {message});
        } catch (py::error_already_set&) {
        }
    }
}

// A row that fails to draw fails the same way for every assertion of the
// run: its error is reported once per run (per unit).
void report_row_error(py::handle self, py::error_already_set& e) {
    py::object uut = getattr(self, ID("_Cell__uut"));
    py::object reported = cell::has_attr(self, ID("_Cell__row_error_uut"))
                              ? getattr(self, ID("_Cell__row_error_uut"))
                              : none();
    if (!is_none(uut) && reported.ptr() == uut.ptr()) return;
    setattr(self, ID("_Cell__row_error_uut"), uut);
    report(self, e);
}

bool queue_empty(py::handle queue) {
    bool empty;
    if (fast::queue_empty(queue.ptr(), empty)) return empty;
    return truth(call_method(queue, ID("empty")));
}

records::OwnMember own_fetch("Cell", "_fetch_an_assertion", true);
records::OwnMember own_show("Cell", "_show_an_assertion", true);

// Shows queued assertions, at most `limit` (no limit when negative). With
// the class's own row drawing, the grid lays itself out once for the whole
// batch: its rows are drawn in one batch of the grid and the last one is
// scrolled into view after it, as drawing them one by one would leave it.
void show_queued(py::handle self, int limit) {
    py::object queue = getattr(self, ID("_assertion_queue"));
    py::object grid;
    if (own_show.holds(self)) {
        grid = getattr(self, ID("ui_assertions"));
        wxn::grid_begin_batch(grid);
    }
    bool drawn = false;
    auto end_batch = [&] {
        wxn::grid_end_batch(grid);
        py::object rows = wxn::grid_number_rows(grid);
        if (drawn && truth(rows))
            wxn::grid_make_cell_visible(grid, own(PyNumber_Subtract(rows.ptr(), integer(1).ptr())), integer(0));
    };
    try {
        for (int shown = 0; !queue_empty(queue) && (limit < 0 || shown < limit); ++shown) {
            py::object assertion = own_fetch.holds(self) ? fetch_an_assertion(&self)
                                                         : call_method(self, ID("_fetch_an_assertion"));
            cell::guard(
                [&] {
                    if (!grid) {
                        call_method(self, ID("_show_an_assertion"), {assertion});
                        return;
                    }
                    drawn = true;
                    draw_row(self, assertion, false);
                },
                [&](py::error_already_set& e) { report_row_error(self, e); });
        }
    } catch (...) {
        if (grid) end_batch();
        throw;
    }
    if (grid) end_batch();
}

// True when the keyboard focus is in the serial-number field of a cell other
// than `self`: the operator is typing there, and a run ending elsewhere must
// not take the keys (they would go into the wrong cell's field).
bool other_serial_field_has_focus(py::handle self) {
    py::object focus = wxn::find_focus();
    if (is_none(focus)) return false;
    for (py::object w = wxn::window_parent(focus); !is_none(w); w = wxn::window_parent(w)) {
        int r = PyObject_IsInstance(w.ptr(), g(ID("Cell")).ptr());
        if (r < 0) throw_pending();
        if (r) return w.ptr() != self.ptr() && getattr(w, ID("ui_serial_number")).ptr() == focus.ptr();
    }
    return false;
}

// Whether the run's thread has posted updates that the GUI thread has not
// drawn yet (see the test body's mark in cell_start.cpp).
bool handovers_pending(py::handle self) {
    py::object thread = getattr(self, ID("_test_thread"));
    return !is_none(thread) && cell::has_attr(thread, ID("_handovers_pending")) &&
           truth(getattr(thread, ID("_handovers_pending")));
}

// Steps 2 to 6 of the end of a run: state, result, prompt, history, serial field.
void wrap_up(py::handle self, py::handle thread) {
    setattr(self, ID("_state"), cell_class_attr(ID("CellStateStop")));
    py::object result, color;
    if (truth(call_method(self, ID("is_aborted")))) {
        result = text("Aborted");
        color = text("cyan");
    } else if (!is_none(getattr(self, ID("_exception_object")))) {
        result = text("Exception Aborted");
        color = text("cyan");
    } else {
        bool ok = truth(call_method(self, ID("is_ok")));
        result = getattr(getattr(self, ID("uut")), ID("summer"));
        color = text(ok ? "green" : "red");
        wxn::gauge_set_value(getattr(self, ID("ui_gauge")), integer(100));
        call_method(self, ID("_update_statistics"), {boolean(ok)});
    }
    py::object description = getattr(self, ID("_result_description"));
    int empty = PyObject_RichCompareBool(description.ptr(), text("").ptr(), Py_EQ);
    if (empty < 0) throw_pending();
    call_method(self, ID("_update_prompt"), {empty ? result : description, color});
    call_method(self, ID("_append_to_history"), {call_method(self, ID("get_serial_number")), result, color});
    if (getattr(self, ID("_test_thread")).ptr() != thread.ptr()) return;  // a new run holds the field
    py::object serial = getattr(self, ID("ui_serial_number"));
    wxn::text_set_value(serial, text(""));
    wxn::window_enable(serial);
    if (!other_serial_field_has_focus(self)) wxn::window_set_focus(serial);
}

void end_run(py::handle self) {
    // The thread of the run being ended. A nested event loop in the steps
    // below (a dialog of an override) may run a start: the new run then owns
    // the cell's state, serial field and thread, and only the old thread,
    // already finished, is joined.
    py::object thread = getattr(self, ID("_test_thread"));
    cell::guard([&] { show_queued(self, -1); }, [&](py::error_already_set& e) { report(self, e); });
    cell::guard([&] { wrap_up(self, thread); }, [&](py::error_already_set& e) { report(self, e); });
    bool restarted = getattr(self, ID("_test_thread")).ptr() != thread.ptr();
    // Whatever failed above, the cell is ready again and its thread joined.
    if (!restarted) {
        cell::guard(
            [&] {
                setattr(self, ID("_state"), cell_class_attr(ID("CellStateStop")));
                wxn::window_enable(getattr(self, ID("ui_serial_number")));
            },
            [&](py::error_already_set& e) { report(self, e); });
    }
    cell::guard(
        [&] {
            if (!is_none(thread)) call_method(thread, ID("join"));
        },
        [&](py::error_already_set& e) { report(self, e); });
    if (!restarted) setattr(self, ID("_test_thread"), none());
}

// The toolkit's button class and its own label accessors, as the load found
// them (owned).
struct ToolkitButton {
    PyObject* type = nullptr;
    PyObject* get_label = nullptr;
    PyObject* set_label = nullptr;
};

ToolkitButton& toolkit_button() {
    static ToolkitButton b;
    return b;
}

// Exactly the toolkit's button, as `wx.Button` names it now, with the label
// accessors the load found and none of its own in its instance dictionary:
// only then is skipping SetLabel what the generic call would show.
bool plain_button(py::handle button) {
    const ToolkitButton& b = toolkit_button();
    PyTypeObject* t = Py_TYPE(button.ptr());
    if (!b.type || reinterpret_cast<PyObject*>(t) != b.type) return false;
    if (getattr(g(ID("wx")), ID("Button")).ptr() != b.type) return false;
    PyObject** slot = _PyObject_GetDictPtr(button.ptr());
    if (slot && *slot && PyDict_GET_SIZE(*slot) != 0) return false;
    // Compared by identity only: the accessors found are held above.
    return _PyType_Lookup(t, ID("GetLabel").ptr()) == b.get_label &&
           _PyType_Lookup(t, ID("SetLabel").ptr()) == b.set_label;
}

void show_button(py::handle self) {
    const char *color = "green", *label = "Start";
    if (truth(call_method(self, ID("is_busy")))) {
        color = "yellow";
        label = "Pause";
    } else if (truth(call_method(self, ID("is_running")))) {
        color = "yellow";
        label = "Resume";
    }
    py::object button = getattr(self, ID("ui_start"));
    wxn::window_set_background(button, text(color));
    // A toolkit button lays itself out again on every label it is given,
    // so a plain one keeps a label it already shows.
    if (plain_button(button)) {
        py::object shown = wxn::window_get_label(button);
        if (PyUnicode_Check(shown.ptr()) && PyUnicode_CompareWithASCIIString(shown.ptr(), label) == 0) return;
    }
    wxn::window_set_label(button, text(label));
}

long long floor_div(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
long long floor_mod(long long a, long long b) { return a - floor_div(a, b) * b; }

// "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60) for a whole number s.
// Machine arithmetic where it cannot overflow, the host's beyond that.
py::object elapsed_text(py::handle s) {
    constexpr long long kSafe = 1LL << 62;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(s.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw_pending();
    if (!overflow && v > -kSafe && v < kSafe) {
        char buf[64];
        snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", floor_div(v, 3600), floor_mod(floor_div(v, 60), 60),
                 floor_mod(v, 60));
        return text(buf);
    }
    py::object sixty = integer(60);
    py::object hours = own(PyNumber_FloorDivide(s.ptr(), integer(3600).ptr()));
    py::object minutes = own(PyNumber_FloorDivide(s.ptr(), sixty.ptr()));
    minutes = own(PyNumber_Remainder(minutes.ptr(), sixty.ptr()));
    py::object seconds = own(PyNumber_Remainder(s.ptr(), sixty.ptr()));
    py::object parts = own(PyTuple_Pack(3, hours.ptr(), minutes.ptr(), seconds.ptr()));
    return own(PyUnicode_Format(text("%02d:%02d:%02d").ptr(), parts.ptr()));
}

void show_elapsed(py::handle self) {
    py::object elapsed = call_method(self, ID("get_elapse_time"));
    py::object whole = own(PyNumber_Long(elapsed.ptr()));
    wxn::text_set_value(getattr(self, ID("ui_elapse_time")), elapsed_text(whole));
}

py::object on_refresh_timer_event(Args a) {
    py::handle self = a[0];
    auto to_output = [&](py::error_already_set& e) { report(self, e); };
    cell::guard([&] { show_queued(self, kBatch); }, to_output);
    bool finished = false;
    cell::guard([&] { finished = truth(call_method(self, ID("has_done"))) && !handovers_pending(self); },
                to_output);
    if (finished) {
        end_run(self);
    } else {
        wxn::timer_start_once(getattr(self, ID("ui_refresh_timer")), integer(100));
    }
    cell::guard([&] { show_button(self); }, to_output);
    cell::guard([&] { show_elapsed(self); }, to_output);
    return none();
}

const Member kMembers[] = {
    def("_update_prompt(self, prompt: str = None, bg_color=None)", update_prompt),
    def("on_blink_timer_event(self, event)", on_blink_timer_event),
    def("_fetch_an_assertion(self)", fetch_an_assertion),
    def("_show_an_assertion(self, assertion)", show_an_assertion),
    def("_append_to_history(self, sn: str, result, color)", append_to_history),
    def("on_refresh_timer_event(self, event)", on_refresh_timer_event),
};
ATS_MEMBERS("Cell", kMembers);

}  // namespace
namespace cell {

void capture_toolkit() {
    ToolkitButton& b = toolkit_button();
    Py_CLEAR(b.type);
    Py_CLEAR(b.get_label);
    Py_CLEAR(b.set_label);
    py::object button = getattr(g(ID("wx")), ID("Button"));
    if (!PyType_Check(button.ptr())) return;
    PyTypeObject* t = reinterpret_cast<PyTypeObject*>(button.ptr());
    PyObject* get = _PyType_Lookup(t, ID("GetLabel").ptr());
    PyObject* set = _PyType_Lookup(t, ID("SetLabel").ptr());
    PyErr_Clear();
    if (!get || !set) return;
    b.get_label = py::reinterpret_borrow<py::object>(get).release().ptr();
    b.set_label = py::reinterpret_borrow<py::object>(set).release().ptr();
    b.type = button.release().ptr();
}

}  // namespace cell
}  // namespace ats
