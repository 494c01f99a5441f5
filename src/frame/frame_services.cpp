// ATSFrame services to cells and scripts: starting a cell, the window-wide
// statistics, debug mode, the GUI-thread test, verdict texts, shared objects,
// the viewer and the hand-over of each started unit to it.
#include "runtime/runtime.h"
#include "wxnative/calls.h"

namespace ats {
namespace {

// The attribute is read under the spelling Python gives an ATSFrame member named with two leading
// underscores, so Python code in ATSFrame that writes `self.__test_data_viewer` is the code that
// sets it.
py::object viewer_of(py::handle self) { return getattr(self, ID("_ATSFrame__test_data_viewer")); }

py::object cell_start_event(Args a) { return getattr(a[0], ID("_ATSFrame__cell_start_event")); }

// The viewer takes the unit once the current event has been handled.
py::object on_start_cell_text(Args a) {
    // The unit is read from the cell now, so the viewer gets the unit the cell held when the event
    // ran, even if the cell takes another one before the queued call runs.
    py::object uut = getattr(a[1], ID("uut"));
    py::object append = getattr(viewer_of(a[0]), ID("append"));
    // CallAfter queues the bound `append` with its argument on the GUI event loop instead of
    // calling it here.
    call(getattr(g(ID("wx")), ID("CallAfter")), {append, uut});
    return none();
}

py::object on_show_test_data_window(Args a) {
    py::object viewer = viewer_of(a[0]);
    call_method(viewer, ID("Show"));
    // Shown already, it may lie behind the main window or be iconized: the
    // operator who chose it wants to see it.
    if (truth(call_method(viewer, ID("IsIconized")))) call_method(viewer, ID("Iconize"), {boolean(false)});
    // Raise runs whether or not the viewer was iconized, so a visible viewer hidden behind the
    // main window also comes to the front.
    call_method(viewer, ID("Raise"));
    return none();
}

py::object set_shared_obj(Args a) {
    py::object objs = getattr(a[0], ID("_shared_objs"));
    // A name set again replaces the object stored before; a failure of the container's assignment
    // is turned into the pending Python error.
    if (PyObject_SetItem(objs.ptr(), a[1].ptr(), a[2].ptr()) < 0) throw_pending();
    return none();
}

py::object get_shared_obj(Args a) {
    py::object objs = getattr(a[0], ID("_shared_objs"));
    // A name never set fails with whatever the container's lookup raises, a KeyError if
    // `_shared_objs` is a dict.
    return own(PyObject_GetItem(objs.ptr(), a[1].ptr()));
}

py::object get_ok_str(Args) { return getattr(g(ID("Assertion")), ID("OK_STR")); }

py::object set_ok_str(Args a) {
    // The text is stored on the Assertion class itself rather than on this window, so every later
    // read of `Assertion.OK_STR` sees it; the OK count's label is then set to the same text.
    setattr(g(ID("Assertion")), ID("OK_STR"), a[1]);
    call_method(getattr(a[0], ID("ui_ok_count_label")), ID("SetLabel"), {a[1]});
    return none();
}

py::object get_ng_str(Args) { return getattr(g(ID("Assertion")), ID("NG_STR")); }

py::object set_ng_str(Args a) {
    // As with the OK text, the class attribute changes for all readers, and the NG count's label
    // follows it.
    setattr(g(ID("Assertion")), ID("NG_STR"), a[1]);
    call_method(getattr(a[0], ID("ui_ng_count_label")), ID("SetLabel"), {a[1]});
    return none();
}

py::object is_in_ui_thread(Args a) {
    py::object current = call(g(ID("_current_thread")));
    py::object frame_thread = getattr(a[0], ID("_frame_thread"));
    // Thread objects are compared by identity, so the answer is true only on the thread stored in
    // `_frame_thread`.
    return boolean(current.ptr() == frame_thread.ptr());
}

py::object is_in_debug_mode(Args a) { return getattr(a[0], ID("_in_debug_mode")); }

py::object on_change_debug_mode(Args a) {
    // The flag copies the menu item's checked state at the time of the event; `is_in_debug_mode`
    // returns whatever object was stored here.
    py::object checked = call_method(getattr(a[0], ID("ui_in_debug_mode")), ID("IsChecked"));
    setattr(a[0], ID("_in_debug_mode"), checked);
    return none();
}

// The viewer's units, in their order, whose runs are still under way: they
// are counted when they end, after the clear, so they stay listed.
py::list units_under_way(py::handle self, py::handle viewer) {
    py::list running;
    // The cells are copied into a list first, so the loop works on a snapshot of `_cells`.
    py::object cells = own(PySequence_List(getattr(self, ID("_cells")).ptr()));
    for (py::handle cell : cells) {
        if (!truth(call_method(cell, ID("is_running")))) continue;
        py::object uut = getattr(cell, ID("uut"));
        // A running cell that holds no unit adds nothing to the list.
        if (!is_none(uut)) running.append(uut);
    }
    py::list kept;
    // With nothing running, the viewer is not asked for its list at all.
    if (running.empty()) return kept;
    // The viewer's order wins and units are matched by identity, not equality: with viewer [A, B,
    // C] and running [C, A], the result is [A, C]; a running unit the viewer does not list is
    // dropped.
    py::object listed = own(PySequence_List(call_method(viewer, ID("get_uut_list")).ptr()));
    for (py::handle uut : listed) {
        for (py::handle r : running) {
            if (r.ptr() == uut.ptr()) {
                kept.append(uut);
                break;
            }
        }
    }
    return kept;
}

py::object clear_statistics(Args a) {
    py::handle self = a[0];
    py::object viewer = viewer_of(self);
    // The running units are collected before anything is cleared, because the viewer's list is
    // emptied below.
    py::list kept = units_under_way(self, viewer);
    py::object cells = getattr(self, ID("_cells"));
    py::object it = own(PyObject_GetIter(cells.ptr()));
    // PyIter_Next returns null both at the end and on an error, so the check after the loop tells
    // the two apart.
    while (PyObject* c = PyIter_Next(it.ptr())) {
        py::object cell = py::reinterpret_steal<py::object>(c);
        call_method(cell, ID("clear_statistics"));
    }
    if (PyErr_Occurred()) throw_pending();
    call_method(getattr(self, ID("_statistics")), ID("clear"));
    call_method(viewer, ID("clear"));
    for (py::handle uut : kept) call_method(viewer, ID("append"), {uut});
    // A None event makes the handler redraw the three counts without counting a result.
    call_method(self, ID("_update_statistics_event_handler"), {none()});
    return none();
}

py::object update_statistics_event_handler(Args a) {
    py::handle self = a[0], event = a[1];
    py::object stats = getattr(self, ID("_statistics"));
    // Only a real event adds its result to the totals before the counts are shown.
    if (!is_none(event)) call_method(stats, ID("increase"), {call_method(event, ID("get_result"))});
    py::object ok = own(PyObject_Str(call_method(stats, ID("get_ok")).ptr()));
    py::object ng = own(PyObject_Str(call_method(stats, ID("get_ng")).ptr()));
    // The value is formatted with Python's % operator: an OK percentage of 87.5 is shown as
    // "87.50%".
    py::object percent = own(PyUnicode_Format(text("%.02f%%").ptr(),
                                              call_method(stats, ID("get_ok_percent")).ptr()));
    wxn::text_set_value(getattr(self, ID("ui_ok_count")), ok);
    wxn::text_set_value(getattr(self, ID("ui_ng_count")), ng);
    wxn::text_set_value(getattr(self, ID("ui_ok_percent")), percent);
    return none();
}

py::object get_cell_count(Args a) {
    Py_ssize_t n = PyObject_Length(getattr(a[0], ID("_cells")).ptr());
    // PyObject_Length returns -1 when `_cells` has no length, and that error is raised here.
    if (n < 0) throw_pending();
    return integer(n);
}

py::object start_cell(Args a) {
    py::handle self = a[0], number = a[1], serial = a[2];
    // Both bounds use Python comparison, so 0 < number <= count must hold: with 4 cells, 1 to 4
    // pass, while 0, 5 or a negative number raise AssertionError.
    int within = PyObject_RichCompareBool(integer(0).ptr(), number.ptr(), Py_LT);
    if (within < 0) throw_pending();
    if (within) {
        py::object count = call_method(self, ID("get_cell_count"));
        within = PyObject_RichCompareBool(number.ptr(), count.ptr(), Py_LE);
        if (within < 0) throw_pending();
    }
    if (!within) {
        PyErr_SetNone(PyExc_AssertionError);
        throw_pending();
    }
    // Cell numbers count from 1, so cell number 3 is `_cells[2]`.
    py::object index = own(PyNumber_Subtract(number.ptr(), integer(1).ptr()));
    py::object cell = own(PyObject_GetItem(getattr(self, ID("_cells")).ptr(), index.ptr()));
    // The serial number is passed on as given, None included.
    call_method(cell, ID("start"), {serial});
    return none();
}

const Member kMembers[] = {
    prop("cell_start_event(self)", cell_start_event),
    def("__on_start_cell_text(self, cell: Cell)", on_start_cell_text),
    def("on_show_test_data_window(self, event)", on_show_test_data_window),
    def("set_shared_obj(self, name: str, obj)", set_shared_obj),
    def("get_shared_obj(self, name)", get_shared_obj),
    prop("ok_str(self)", get_ok_str, "ok_str(self, ok: str)", set_ok_str),
    prop("ng_str(self)", get_ng_str, "ng_str(self, ng: str)", set_ng_str),
    def("is_in_ui_thread(self) -> bool", is_in_ui_thread),
    def("is_in_debug_mode(self) -> bool", is_in_debug_mode),
    def("on_change_debug_mode(self, event)", on_change_debug_mode),
    def("clear_statistics(self)", clear_statistics),
    def("_update_statistics_event_handler(self, event: StatisticsUpdateEvent)",
        update_statistics_event_handler),
    def("get_cell_count(self) -> int", get_cell_count),
    def("start_cell(self, cell_number: int, serial_number: str = None)", start_cell),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
