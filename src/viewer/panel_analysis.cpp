// TestDataViewerPanel: analysis of one test item over the shown history.
#include <vector>

#include "viewer/viewer_common.h"
#include "viewer/viewer_grid.h"

namespace ats {
namespace {

using namespace viewer;

const char* const kResultFields[] = {
    "ui_single_item_max",      "ui_single_item_min",           "ui_single_item_average",
    "ui_single_item_middle",   "ui_single_item_variance",      "ui_single_item_std_deviation",
    "ui_single_item_ok_count", "ui_single_item_ng_count",      "ui_single_item_yield",
};

void set_field(py::handle self, py::handle field, py::handle value) { set_field_text(getattr(self, field), value); }

py::object str_of(py::handle v) { return own(PyObject_Str(v.ptr())); }

py::object clear_single_item_info(Args a) {
    for (const char* name : kResultFields) {
        py::object field = own(PyObject_GetAttrString(a[0].ptr(), name));
        set_field_text(field, text(""));
    }
    return none();
}

// __get_all_assertions_by_name(self, name: str) -> _List[Assertion]
py::object get_all_assertions_by_name(Args a) {
    py::handle self = a[0], name = a[1];
    py::list found;
    collect_by_name(self, name, found);
    return std::move(found);
}

// numpy and its array constructor as the interpreter had them at the first
// analysis; null when that constructor was not numpy's own.
struct RealNumpy {
    PyObject* module = nullptr;
    PyObject* array = nullptr;
};

const RealNumpy& real_numpy() {
    static RealNumpy real = [] {
        RealNumpy r;
        PyObject* m = PyImport_ImportModule("numpy");
        PyObject* array = m ? PyObject_GetAttrString(m, "array") : nullptr;
        if (array && PyCFunction_Check(array)) {
            r.module = m;  // kept for the process
            r.array = array;
        } else {
            Py_XDECREF(array);
            Py_XDECREF(m);
        }
        PyErr_Clear();
        return r;
    }();
    return real;
}

// numpy's array() of the machine values, as one of its C type (format).
template <class T>
py::object array_of(const RealNumpy& real, std::vector<T>& items, const char* format) {
    Py_buffer view{};
    view.buf = items.data();
    view.len = static_cast<Py_ssize_t>(items.size() * sizeof(T));
    view.readonly = 1;
    view.itemsize = sizeof(T);
    view.format = const_cast<char*>(format);
    view.ndim = 1;
    Py_ssize_t shape = static_cast<Py_ssize_t>(items.size()), stride = sizeof(T);
    view.shape = &shape;
    view.strides = &stride;
    py::object memory = own(PyMemoryView_FromBuffer(&view));
    py::object made = call(real.array, {memory});
    // The copy is numpy's own; nothing may keep reading the vector.
    call_method(memory, ID("release"));
    return made;
}

// `_np.array(values)`: the values as one numeric array of their widest kind
// (truth values alone stay truth values, with whole numbers they become
// whole numbers, and any real number makes every element real). When `_np`
// is numpy with its own array() and every value is exactly a host number
// converted without loss, the array is made from the conversions made while
// collecting, which gives the same array.
py::object numeric_array(py::handle np, Numbers& values) {
    py::object array = getattr(np, ID("array"));
    const RealNumpy& real = real_numpy();
    if (real.array && np.ptr() == real.module && array.ptr() == real.array && values.all_exact) {
        static_assert(sizeof(long) == sizeof(long long), "numpy's int64 is a long here");
        if (values.any_real) {
            if (values.reals_fit) return array_of(real, values.reals, "d");
        } else if (values.any_whole) {
            if (values.wholes_fit) return array_of(real, values.wholes, "l");
        } else {
            std::vector<unsigned char> truths(values.wholes.begin(), values.wholes.end());
            return array_of(real, truths, "?");
        }
    }
    return call(array, {values.objects});
}

// __analyze_single_test_item(self, assertions: _List[Assertion])
py::object analyze_single_test_item(Args a) {
    py::handle self = a[0];
    py::object items = PyList_CheckExact(a[1].ptr()) ? ref(a[1]) : own(PySequence_List(a[1].ptr()));
    if (PyList_GET_SIZE(items.ptr()) == 0) {
        call_method(self, ID("_TestDataViewerPanel__clear_single_item_info"));
        return none();
    }
    long long ok = 0, ng = 0;
    Numbers values;
    tally(items, ok, ng, values);
    set_field(self, ID("ui_single_item_ok_count"), str_of(integer(ok)));
    set_field(self, ID("ui_single_item_ng_count"), str_of(integer(ng)));
    double yield = 0;
    if (ok + ng > 0) yield = static_cast<double>(ok) / static_cast<double>(ok + ng) * 100;
    py::object yield_text = own(PyUnicode_Format(ID("%.02f%%").ptr(), py::make_tuple(real(yield)).ptr()));
    set_field(self, ID("ui_single_item_yield"), yield_text);

    py::object plot = getattr(self, ID("_TestDataViewerPanel__matplot_panel"));
    const Py_ssize_t n = static_cast<Py_ssize_t>(values.reals.size());
    if (n > 0) {
        py::object np = g(ID("_np"));
        py::object sorted = numeric_array(np, values);
        call_method(sorted, ID("sort"));
        py::object largest = own(PyObject_GetItem(sorted.ptr(), own(PyLong_FromSsize_t(n - 1)).ptr()));
        py::object smallest = own(PyObject_GetItem(sorted.ptr(), integer(0).ptr()));
        py::object middle = own(PyObject_GetItem(sorted.ptr(), own(PyLong_FromSsize_t(n / 2)).ptr()));
        set_field(self, ID("ui_single_item_max"), str_of(largest));
        set_field(self, ID("ui_single_item_min"), str_of(smallest));
        set_field(self, ID("ui_single_item_middle"), str_of(middle));
        set_field(self, ID("ui_single_item_average"), str_of(call(getattr(np, ID("mean")), {sorted})));
        set_field(self, ID("ui_single_item_variance"), str_of(call(getattr(np, ID("var")), {sorted})));
        set_field(self, ID("ui_single_item_std_deviation"), str_of(call(getattr(np, ID("std")), {sorted})));

        py::object figure, axes;
        unpack_pair(call_method(plot, ID("subplots")), figure, axes);
        // Plain positions, like the values beside them: a list of whole numbers.
        py::object positions = own(PyList_New(n));
        for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(positions.ptr(), i, own(PyLong_FromSsize_t(i)).release().ptr());
        call_method(axes, ID("plot"), {positions, values.objects});
    } else {
        for (py::handle field : {ID("ui_single_item_std_deviation"), ID("ui_single_item_variance"),
                                 ID("ui_single_item_average"), ID("ui_single_item_middle"),
                                 ID("ui_single_item_min"), ID("ui_single_item_max")})
            set_field(self, field, text(""));
        call_method(plot, ID("clear"));
    }
    call_method(plot, ID("draw"));
    return none();
}

// __on_select_test_item(self, _event): the grid's selection, not the event's cell.
py::object on_select_test_item(Args a) {
    py::handle self = a[0];
    py::object rows = selected_rows(getattr(self, ID("ui_assertions")));
    Py_ssize_t count = PyObject_Length(rows.ptr());
    if (count < 0) throw_pending();
    if (count == 0) return none();
    py::object k = own(PySequence_GetItem(rows.ptr(), 0));
    py::object uut, row;
    unpack_pair(call_method(self, ID("_TestDataViewerPanel__get_selected_uut")), uut, row);
    if (is_none(uut)) return none();
    py::object assertion = own(PyObject_GetItem(getattr(uut, ID("assertions")).ptr(), k.ptr()));
    py::object same_item = call_method(self, ID("_TestDataViewerPanel__get_all_assertions_by_name"),
                                       {getattr(assertion, ID("name"))});
    call_method(self, ID("_TestDataViewerPanel__analyze_single_test_item"), {same_item});
    return none();
}

// The analysis choice has nothing to change yet: its selection is only read.
py::object on_refresh_statistics_analizer(Args a) {
    call_method(getattr(a[0], ID("ui_statistics_analizer")), ID("GetSelection"));
    return none();
}

const Member kMembers[] = {
    def("__get_all_assertions_by_name(self, name: str) -> _List[Assertion]", get_all_assertions_by_name),
    def("__clear_single_item_info(self)", clear_single_item_info),
    def("__analyze_single_test_item(self, assertions: _List[Assertion])", analyze_single_test_item),
    def("__on_select_test_item(self, _event)", on_select_test_item),
    def("on_refresh_statistics_analizer(self, event)", on_refresh_statistics_analizer),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
