// The viewer's grids and text fields written through the toolkit's C++
// objects, holding the interpreter lock for the whole step instead of giving
// it up at every call through the toolkit's Python layer (while a script
// computes, winning it back takes up to the interpreter's switch interval).
// Where the object or a method the step uses is not the toolkit's own (a
// derived class, an instance attribute, a table of the host's), every call
// goes through its Python method as before, so overrides run.
#pragma once

#include "runtime/runtime.h"

class wxGrid;

namespace ats::viewer {

class ViewerGrid {
public:
    explicit ViewerGrid(py::handle grid);

    bool native() const { return native_ != nullptr; }
    py::handle object() const { return grid_; }

    Py_ssize_t rows();
    void append_rows(Py_ssize_t n);
    // DeleteRows(0, all) when there are rows.
    void delete_all_rows();
    // SetCellValue(row, col, value)
    void set_text(py::handle row, long col, py::handle value);
    // SetCellBackgroundColour(row, col, colour): a colour name or a wx.Colour.
    void set_colour(py::handle row, long col, py::handle colour);
    void begin_batch();
    void end_batch();

private:
    py::object grid_;
    wxGrid* native_ = nullptr;
};

// field.SetValue(value) of a text field.
void set_field_text(py::handle field, py::handle value);

}  // namespace ats::viewer
