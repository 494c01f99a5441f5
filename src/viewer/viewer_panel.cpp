// TestDataViewerPanel: construction, the history of started units with its
// cell filter, the summary rows, the done notification, clearing, and the
// import and export commands.
#include "records/records.h"
#include "runtime/function.h"
#include "viewer/kept_history.h"
#include "viewer/viewer_common.h"
#include "viewer/viewer_grid.h"

namespace ats {
namespace {

using namespace viewer;

void post_slice();

records::OwnMember own_summary("TestDataViewerPanel", "_update_uut_summer", true);

py::object cell_text(py::handle uut) { return own(PyObject_Str(getattr(uut, ID("cell_number")).ptr())); }

void redraw_blank_plot(py::handle self) {
    py::object plot = getattr(self, ID("_TestDataViewerPanel__matplot_panel"));
    call_method(plot, ID("clear"));
    call_method(plot, ID("draw"));
}

// A keyboard move in a grid that selects whole rows clears the selection
// without selecting the row moved to, so the handlers, which read the
// selection, would see none. Bound after them, this runs first and makes the
// chosen row the selection. The grid's own selection stands when Control is
// held (the operator is adding or removing rows) and when the grid places
// its first cursor itself, on getting rows: nobody chose a row then.
Py_ssize_t index_of(py::handle n) {
    Py_ssize_t v = PyNumber_AsSsize_t(n.ptr(), PyExc_OverflowError);
    if (v == -1 && PyErr_Occurred()) throw_pending();
    return v;
}

py::object select_chosen_row(Args a) {
    py::handle event = a[0];
    py::object grid = call_method(event, ID("GetEventObject"));
    py::object row = call_method(event, ID("GetRow"));
    Py_ssize_t r = index_of(row);
    if (!is_none(grid) && r >= 0 && r < row_count(grid) && index_of(call_method(grid, ID("GetGridCursorRow"))) >= 0) {
        int selected = PySequence_Contains(selected_rows(grid).ptr(), row.ptr());
        if (selected < 0) throw_pending();
        py::object keys = call(getattr(g(ID("wx")), ID("GetMouseState")));
        if (!selected && !truth(call_method(keys, ID("ControlDown")))) call_method(grid, ID("SelectRow"), {row});
    }
    call_method(event, ID("Skip"));
    return none();
}

// The window's end gives up what the panel kept: its records, which refer
// to the panel through their done notification, are walked again.
py::object forget_on_destroy(Args a) {
    py::handle event = a[0];
    forget_kept(call_method(event, ID("GetEventObject")));
    call_method(event, ID("Skip"));
    return none();
}

py::object row_selector() {
    static PyObject* fn = make_function("_select_chosen_row(event)", select_chosen_row, "TestDataViewerPanel", nullptr)
                              .release()
                              .ptr();
    return ref(fn);
}

py::object init(Args a) {
    py::handle self = a[0], parent = a[1];
    call_kw(getattr(g(ID("_TestDataViewerPanel")), ID("__init__")), {self}, {{ID("parent"), parent}});

    py::object wxm = g(ID("wx"));
    py::object plot = call(g(ID("_MatplotPanel")), {getattr(self, ID("ui_statistics_and_analyze_panel"))});
    py::object flags = own(PyNumber_Or(getattr(wxm, ID("EXPAND")).ptr(), getattr(wxm, ID("ALL")).ptr()));
    call_method(getattr(self, ID("ui_statistics_and_analyze_sizer")), ID("Add"),
                {plot, integer(1), flags, integer(5)});
    setattr(self, ID("_TestDataViewerPanel__matplot_panel"), plot);

    py::object grid_mod = getattr(wxm, ID("grid"));
    py::object select_rows = getattr(getattr(grid_mod, ID("Grid")), ID("GridSelectRows"));
    py::object history = getattr(self, ID("ui_history"));
    py::object assertions = getattr(self, ID("ui_assertions"));
    call_method(history, ID("SetSelectionMode"), {select_rows});
    call_method(assertions, ID("SetSelectionMode"), {select_rows});

    py::object select_cell = getattr(grid_mod, ID("EVT_GRID_SELECT_CELL"));
    call_method(history, ID("Bind"), {select_cell, getattr(self, ID("on_view_uut_detail"))});
    call_method(assertions, ID("Bind"),
                {select_cell, getattr(self, ID("_TestDataViewerPanel__on_select_test_item"))});
    call_method(history, ID("Bind"), {select_cell, row_selector()});
    call_method(assertions, ID("Bind"), {select_cell, row_selector()});

    setattr(self, ID("_uut_list"), py::list());
    static PyObject* forget =
        make_function("_forget_kept(event)", forget_on_destroy, "TestDataViewerPanel", nullptr).release().ptr();
    call_method(self, ID("Bind"), {getattr(wxm, ID("EVT_WINDOW_DESTROY")), forget});
    return none();
}

py::object get_uut_list(Args a) { return getattr(a[0], ID("_uut_list")); }

// The units this panel has subscribed to, by identity, for as long as each
// lives (a map from the unit's address to the unit, holding it weakly): a
// unit appended again, as one kept in the history through a clear is, is not
// subscribed twice. A unit that cannot be held weakly is subscribed each time.
#define FLD_SUBSCRIBED ID("_TestDataViewerPanel__subscribed")

py::object subscribed_units(py::handle self, bool make) {
    PyObject* v = nullptr;
    if (_PyObject_LookupAttr(self.ptr(), FLD_SUBSCRIBED.ptr(), &v) < 0) throw_pending();
    if (v || !make) return py::reinterpret_steal<py::object>(v);
    py::object weakref = own(PyImport_ImportModule("weakref"));
    py::object units = call(getattr(weakref, ID("WeakValueDictionary")));
    setattr(self, FLD_SUBSCRIBED, units);
    return units;
}

bool subscribed_before(py::handle self, py::handle uut) {
    if (!PyType_SUPPORTS_WEAKREFS(Py_TYPE(uut.ptr()))) return false;
    py::object units = subscribed_units(self, false);
    if (!units) return false;
    py::object key = own(PyLong_FromVoidPtr(uut.ptr()));
    return call_method(units, ID("get"), {key}).ptr() == uut.ptr();
}

void note_subscribed(py::handle self, py::handle uut) {
    if (!PyType_SUPPORTS_WEAKREFS(Py_TYPE(uut.ptr()))) return;
    py::object key = own(PyLong_FromVoidPtr(uut.ptr()));
    if (PyObject_SetItem(subscribed_units(self, true).ptr(), key.ptr(), uut.ptr()) < 0) throw_pending();
}

py::object append(Args a) {
    py::handle self = a[0], uut = a[1];
    py::object list = getattr(self, ID("_uut_list"));
    if (PyList_Check(list.ptr())) {
        if (PyList_Append(list.ptr(), uut.ptr()) < 0) throw_pending();
    } else {
        call_method(list, ID("append"), {uut});
    }
    py::object number = cell_text(uut);
    py::object shown = filter_text(self);
    bool listed = is_all(shown) || equal(shown, number);
    bool was_done = false;
    if (listed) {
        was_done = truth(getattr(uut, ID("done")));
        ViewerGrid history(getattr(self, ID("ui_history")));
        Py_ssize_t r = history.rows();
        history.append_rows(1);
        call_method(self, ID("_update_uut_summer"), {uut, integer(r)});
    }
    if (!subscribed_before(self, uut)) {
        call_method(getattr(uut, ID("done_event")), ID("subscribe"), {getattr(self, ID("_uut_done_event_handler"))});
        note_subscribed(self, uut);
    }
    // The test thread may have marked the unit done after its row was
    // written and before the subscription, whose notification is then lost.
    if (listed && !was_done && truth(getattr(uut, ID("done"))))
        call_method(self, ID("_uut_done_event_handler"), {uut});

    py::object filter = getattr(self, ID("ui_cell_filter"));
    py::object items = call_method(filter, ID("GetItems"));
    int present = PySequence_Contains(items.ptr(), number.ptr());
    if (present < 0) throw_pending();
    if (!present) call_method(filter, ID("Append"), {number});
    keep_finished(self, uut);
    return none();
}

py::object extend(Args a) {
    py::object it = own(PyObject_GetIter(a[1].ptr()));
    while (PyObject* u = PyIter_Next(it.ptr())) {
        py::object uut = py::reinterpret_steal<py::object>(u);
        call_method(a[0], ID("append"), {uut});
    }
    if (PyErr_Occurred()) throw_pending();
    return none();
}

const char* verdict_colour(py::handle verdict) {
    py::object assertion = g(ID("Assertion"));
    if (equal(verdict, getattr(assertion, ID("TBD_STR")))) return "white";
    if (equal(verdict, getattr(assertion, ID("OK_STR")))) return "green";
    if (equal(verdict, getattr(assertion, ID("NG_STR")))) return "red";
    return nullptr;
}

py::object update_uut_summer(Args a) {
    py::handle self = a[0], uut = a[1], row = a[2];
    py::object history = getattr(self, ID("ui_history"));
    // Each write finds the grid anew: reading a record may run host code.
    auto put = [&](long col, py::handle value) { ViewerGrid(history).set_text(row, col, value); };
    put(0, moment_text(getattr(uut, ID("begin_time"))));
    put(1, moment_text(getattr(uut, ID("end_time"))));
    // The grid takes text only; a unit started without a serial number shows an empty cell.
    py::object serial = getattr(uut, ID("serial_number"));
    put(2, is_none(serial) ? text("") : serial);
    py::object verdict = getattr(uut, ID("summer"));
    put(3, verdict);
    put(4, call_method(uut, ID("first_ng_item_name")));

    if (const char* colour = verdict_colour(verdict)) ViewerGrid(history).set_colour(row, 3, text(colour));
    // A kept unit rewritten (selected again): its kept texts follow.
    if (is_kept(self, uut)) keep_finished(self, uut);
    return none();
}

bool in_history(py::handle self, py::handle uut) {
    py::object list = getattr(self, ID("_uut_list"));
    if (PyList_CheckExact(list.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) {
            if (PyList_GET_ITEM(list.ptr(), i) == uut.ptr()) return true;
        }
        return false;
    }
    int found = PySequence_Contains(list.ptr(), uut.ptr());
    if (found < 0) throw_pending();
    return found;
}

// The row of `uut` under the current filter, or -1 when it is not shown or
// no longer in the history.
Py_ssize_t shown_row(py::handle self, py::handle uut) {
    py::object shown = filter_text(self);
    py::object list = getattr(self, ID("_uut_list"));
    bool all = is_all(shown);
    py::object number = getattr(uut, ID("cell_number"));
    if (!all && !equal(shown, cell_text(uut))) return -1;
    Py_ssize_t row = 0;
    py::object it = own(PyObject_GetIter(list.ptr()));
    while (PyObject* u = PyIter_Next(it.ptr())) {
        py::object other = py::reinterpret_steal<py::object>(u);
        if (other.ptr() == uut.ptr()) return row;
        if (all || equal(getattr(other, ID("cell_number")), number)) ++row;
    }
    if (PyErr_Occurred()) throw_pending();
    return -1;
}

// Called on the thread that marks the unit done; the grid is touched on the GUI thread only.
py::object uut_done_event_handler(Args a) {
    py::handle self = a[0], uut = a[1];
    py::object wxm = g(ID("wx"));
    if (!truth(call(getattr(wxm, ID("IsMainThread"))))) {
        call(getattr(wxm, ID("CallAfter")), {getattr(self, ID("_uut_done_event_handler")), uut});
        return none();
    }
    Py_ssize_t row = shown_row(self, uut);
    if (row >= 0) call_method(self, ID("_update_uut_summer"), {uut, integer(row)});
    if (in_history(self, uut)) keep_finished(self, uut);
    return none();
}

py::object get_selected_uut(Args a) {
    py::handle self = a[0];
    py::object rows = call_method(getattr(self, ID("ui_history")), ID("GetSelectedRows"));
    Py_ssize_t n = PyObject_Length(rows.ptr());
    if (n < 0) throw_pending();
    if (n == 0) return py::make_tuple(none(), integer(-1));
    py::object r = own(PySequence_GetItem(rows.ptr(), 0));
    py::object list = getattr(self, ID("_uut_list"));
    py::object shown = filter_text(self);
    if (is_all(shown)) return py::make_tuple(own(PyObject_GetItem(list.ptr(), r.ptr())), r);

    py::object number = own(PyNumber_Long(shown.ptr()));
    Py_ssize_t wanted = PyNumber_AsSsize_t(r.ptr(), PyExc_OverflowError);
    if (wanted == -1 && PyErr_Occurred()) throw_pending();
    Py_ssize_t count = 0;
    py::object it = own(PyObject_GetIter(list.ptr()));
    while (PyObject* u = PyIter_Next(it.ptr())) {
        py::object uut = py::reinterpret_steal<py::object>(u);
        if (equal(getattr(uut, ID("cell_number")), number) && ++count == wanted + 1)
            return py::make_tuple(uut, r);
    }
    if (PyErr_Occurred()) throw_pending();
    return py::make_tuple(none(), integer(-1));
}

// The verdict text of kept rows and its colour, read once per rebuild.
struct VerdictLook {
    py::object text, colour;
    bool known = false, plain = false;
};

void look_up(VerdictLook& v, py::handle key) {
    v.text = records::verdict_text(key);
    v.plain = PyUnicode_CheckExact(v.text.ptr());
    const char* colour = verdict_colour(v.text);
    v.colour = colour ? text(colour) : py::object();
    v.known = true;
}

// Row k, just appended, shows the k-th unit of `shown`: a kept unit from its
// kept texts, which are what the panel's own summary would write, written
// at once (through the toolkit's C++ grid when it is its own); any other
// unit, or all of them with a summary of a derived class, by the summary
// itself.
void write_rows(py::handle self, py::handle history, const py::list& shown) {
    const Py_ssize_t n = static_cast<Py_ssize_t>(shown.size());
    if (n == 0) return;
    GridBatch batch(history);
    bool plain_summary = own_summary.holds(self);
    ViewerGrid grid(history);
    bool rows_as_appended = grid.rows() == n;
    VerdictLook looks[3];
    py::handle keys[3] = {ID("OK_STR"), ID("NG_STR"), ID("TBD_STR")};
    // `grid` is read at each call: it is made again after host code ran.
    auto write_row = [&grid](py::handle row, const RowTexts& t, const VerdictLook& v) {
        grid.set_text(row, 0, t.begin);
        grid.set_text(row, 1, t.end);
        grid.set_text(row, 2, t.serial);
        grid.set_text(row, 3, v.text);
        grid.set_text(row, 4, t.first_ng);
        if (v.colour) grid.set_colour(row, 3, v.colour);
    };
    for (Py_ssize_t k = 0; k < n; ++k) {
        py::handle uut = PyList_GET_ITEM(shown.ptr(), k);
        py::object row = own(PyLong_FromSsize_t(k));
        RowTexts t;
        VerdictLook* v = nullptr;
        if (plain_summary && rows_as_appended && kept_texts(self, uut, t)) {
            int which = t.verdict.ptr() == keys[0].ptr() ? 0 : t.verdict.ptr() == keys[1].ptr() ? 1 : 2;
            v = &looks[which];
            if (!v->known) look_up(*v, keys[which]);
        }
        if (!v || !v->plain || !grid.native()) {
            if (v && v->plain) {
                // A grid of a derived class: its own calls, one for each cell.
                write_row(row, t, *v);
            } else {
                call_method(self, ID("_update_uut_summer"), {uut, row});
                keep_finished(self, uut);
            }
            // Host code may have run: everything is read again.
            for (VerdictLook& l : looks) l.known = false;
            plain_summary = own_summary.holds(self);
            grid = ViewerGrid(history);
            rows_as_appended = grid.rows() == n;
            continue;
        }
        write_row(row, t, *v);
    }
}

py::object on_cell_filter_changed(Args a) {
    py::handle self = a[0], event = a[1];
    py::object history = getattr(self, ID("ui_history"));
    delete_all_rows(getattr(self, ID("ui_assertions")));
    delete_all_rows(history);
    call_method(self, ID("_TestDataViewerPanel__clear_single_item_info"));
    redraw_blank_plot(self);

    py::object chosen = call_method(event, ID("GetString"));
    py::object list = getattr(self, ID("_uut_list"));
    py::list shown;
    if (is_all(chosen)) {
        py::object it = own(PyObject_GetIter(list.ptr()));
        while (PyObject* u = PyIter_Next(it.ptr())) shown.append(py::reinterpret_steal<py::object>(u));
    } else {
        py::object number = own(PyNumber_Long(chosen.ptr()));
        py::object it = own(PyObject_GetIter(list.ptr()));
        while (PyObject* u = PyIter_Next(it.ptr())) {
            py::object uut = py::reinterpret_steal<py::object>(u);
            if (equal(getattr(uut, ID("cell_number")), number)) shown.append(uut);
        }
    }
    if (PyErr_Occurred()) throw_pending();
    Py_ssize_t n = static_cast<Py_ssize_t>(shown.size());
    if (n > 0) ViewerGrid(history).append_rows(n);
    write_rows(self, history, shown);
    return none();
}

// What a clear lets go is given up in slices of a few milliseconds between
// the window's events, the first of them at once: a long history's records
// take far longer to free than the window may wait. Each further slice comes
// from a timer, so that the events that came meanwhile are handled first (a
// call posted to the event loop would run with the rest of the queue).
constexpr double kFirstSlice = 0.005, kSlice = 0.005;

py::object let_go_slice(Args) {
    if (let_go_some(kSlice)) post_slice();
    return none();
}

void post_slice() {
    static PyObject* fn =
        make_function("_let_go_slice()", let_go_slice, "TestDataViewerPanel", nullptr).release().ptr();
    call(getattr(g(ID("wx")), ID("CallLater")), {integer(1), fn});
}

py::object clear(Args a) {
    py::handle self = a[0];
    delete_all_rows(getattr(self, ID("ui_assertions")));
    delete_all_rows(getattr(self, ID("ui_history")));
    // Emptied in place: lists handed out by get_uut_list stay live. The
    // units are held until their slice lets them go.
    py::object list = getattr(self, ID("_uut_list"));
    let_go_later(self, list);
    call_method(list, ID("clear"));
    if (let_go_some(kFirstSlice)) post_slice();
    redraw_blank_plot(self);
    return none();
}

py::object on_clear_data(Args a) {
    py::object answer = call(getattr(g(ID("MB")), ID("Confirm")), {text("Are you sure to clear all datas?")});
    if (equal(answer, getattr(g(ID("wx")), ID("YES")))) call_method(a[0], ID("clear"));
    return none();
}

py::object not_implemented_notice(Args) {
    call(getattr(g(ID("MB")), ID("Notice")),
         {text("This function has not been implemented yet."), text("Sorry")});
    return none();
}

const Member kMembers[] = {
    def("__init__(self, parent)", init),
    def("get_uut_list(self) -> _List[UUT]", get_uut_list),
    def("append(self, uut: UUT)", append),
    def("extend(self, uuts: _List[UUT])", extend),
    def("_update_uut_summer(self, uut: UUT, row: int)", update_uut_summer),
    def("_uut_done_event_handler(self, uut: UUT)", uut_done_event_handler),
    def("__get_selected_uut(self) -> _Tuple[_Optional[UUT], int]", get_selected_uut),
    def("on_cell_filter_changed(self, event)", on_cell_filter_changed),
    def("clear(self)", clear),
    def("on_clear_data(self, event)", on_clear_data),
    def("on_import_data(self, event)", not_implemented_notice),
    def("on_export_data(self, event)", not_implemented_notice),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
