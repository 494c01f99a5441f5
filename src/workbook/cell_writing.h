// The cells of the workbooks the station writes (the limits export and the
// unit report): what is read back, by the station or through a spreadsheet
// program, is what was recorded.
//
// Text stays text: the workbook library takes a text beginning with "=" for
// a formula and "#N/A" and the like for error codes. A number is a number
// cell where a spreadsheet keeps and shows it faithfully, else the text of
// every digit, which the limits loader reads back as that number.
#pragma once

#include <vector>

#include "runtime/runtime.h"

namespace ats {
namespace workbook {

// How the limits of a row are written.
enum class Limits {
    // As number cells wherever a spreadsheet shows them faithfully (the report).
    shown,
    // As number cells only where a spreadsheet program's save keeps them
    // exactly, so the workbook can be given back (the limits export).
    read_back,
};

// Writes `values` into row `row` of `sheet`, from column 1. In a row of four
// cells or more, values[1] is the measured value and values[2] and values[3]
// its lower and upper limit. A value of an odd number type (a fraction, a
// decimal, a numpy scalar or 0-d array) is written as the number it converts
// to, a numpy truth value as a truth value, a date or time as a date cell,
// anything else no cell type holds (a list, an array, bytes) as its text.
// A text is written in the form the workbook format has for what a cell
// cannot hold as it is (a control character as "_x001B_"); a text longer
// than a cell holds (32,767 characters) raises ValueError naming its column.
void write_row(py::handle sheet, long long row, const std::vector<py::object>& values, Limits limits);

// True when `name` is a text that a cell keeps and every reader reads back
// as it is, the station's loader and a spreadsheet program's save alike: not
// empty or blank, no character a cell cannot hold as it is, no text that
// reads as one of the format's escapes, not longer than a cell holds.
bool reads_back_as_text(py::handle name);

// The limits of one record of the limits export, as written: `type` is the
// Type cell, which says how the loader reads them. A limit that no cell
// form gives back as the same value leaves them out: `left_out` then says
// why (a text), else it is None.
struct ExportedLimits {
    py::object low, up, type, left_out;
};
ExportedLimits export_limits(py::handle low, py::handle up, py::handle type);

// The text of an exception for a message: its own, else its type's name.
py::object reason_of(py::handle exception);

}  // namespace workbook
}  // namespace ats
