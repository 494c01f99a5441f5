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
// to, a numpy truth value as a truth value, what the library cannot hold as
// its text.
void write_row(py::handle sheet, long long row, const std::vector<py::object>& values, Limits limits);

}  // namespace workbook
}  // namespace ats
