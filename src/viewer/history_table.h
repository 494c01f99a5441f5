// The history grid's own table of rows (see history_table.cpp).
#pragma once

#include "runtime/runtime.h"

namespace ats::viewer {

// Puts the table under `grid`, keeping its column labels and widths.
void install_history_table(py::handle grid);

// The rows of `grid`'s table, a list of one tuple of texts per row, when
// the table is still the one installed; else null.
py::object history_rows(py::handle grid);

}  // namespace ats::viewer
