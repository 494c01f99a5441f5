// A test module around the toolkit-object helpers: writes grid cells through
// the toolkit's C++ where the helpers allow it, so that a test can read them
// back through the toolkit's Python layer.
#include <pybind11/pybind11.h>

#include <wx/grid.h>

#include "wxnative/wx_native.h"

namespace py = pybind11;
using namespace ats;

// The helpers' one need of the module's runtime, which this module does not link.
void ats::throw_pending() {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "internal error without an exception");
    throw py::error_already_set();
}

namespace {

// Writes (row, col, text) triples; True when through the C++ object.
bool set_cells(py::handle grid, py::iterable cells) {
    py::object name = py::str("SetCellValue");
    wxGrid* g = wxn::plain_native<wxGrid>(grid, wxn::Class::Grid, {name});
    for (py::handle cell : cells) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(cell);
        if (g) {
            wxString value;
            if (!wxn::to_wx_text(t[2], value)) throw py::type_error("text only");
            g->SetCellValue(t[0].cast<int>(), t[1].cast<int>(), value);
        } else {
            grid.attr("SetCellValue")(t[0], t[1], t[2]);
        }
    }
    return g != nullptr;
}

// The C++ address the helpers find for `obj` as the named class (0: none).
std::uintptr_t address(py::handle obj, const std::string& cls) {
    static const char* names[] = {"Window", "Grid", "Gauge", "TextCtrl", "Timer"};
    for (int i = 0; i < 5; ++i) {
        if (cls == names[i]) return reinterpret_cast<std::uintptr_t>(wxn::native(obj, static_cast<wxn::Class>(i)));
    }
    throw py::value_error(cls);
}

bool plain_grid(py::handle obj, py::iterable names) {
    std::vector<py::object> held;
    for (py::handle n : names) held.push_back(py::reinterpret_borrow<py::object>(n));
    if (held.empty()) return wxn::plain(obj, wxn::Class::Grid, {});
    if (held.size() == 1) return wxn::plain(obj, wxn::Class::Grid, {held[0]});
    return wxn::plain(obj, wxn::Class::Grid, {held[0], held[1]});
}

// A colour name converted as the hot paths convert it, as (r, g, b, ok), or None.
py::object colour(py::handle value) {
    wxColour c;
    if (!wxn::to_wx_colour(value, c)) return py::none();
    return py::make_tuple(c.Red(), c.Green(), c.Blue(), c.IsOk());
}

}  // namespace

PYBIND11_MODULE(_wxnative_probe, m) {
    m.def("set_cells", &set_cells);
    m.def("address", &address);
    m.def("plain_grid", &plain_grid);
    m.def("colour", &colour);
}
