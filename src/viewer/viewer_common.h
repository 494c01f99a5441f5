// Helpers shared by the files of TestDataViewerPanel: the filter, grid rows,
// and reads of the records that the history scans make per unit and per
// assertion.
#pragma once

#include <vector>

#include "runtime/runtime.h"

namespace ats::viewer {

// The host's `x == y`.
bool equal(py::handle x, py::handle y);

// The filter's selected item ("all" or a cell number as text).
py::object filter_text(py::handle panel);
bool is_all(py::handle filter_item);

// Local date and time to the second: "2024-03-05 14:07:09".
py::object moment_text(py::handle seconds);

Py_ssize_t row_count(py::handle grid);
void delete_all_rows(py::handle grid);
// grid.GetSelectedRows() as the host list it returns.
py::object selected_rows(py::handle grid);

// a, b = pair: exactly two values, as the host unpacks them.
void unpack_pair(py::handle pair, py::object& first, py::object& second);

// BeginBatch / EndBatch around many row and cell updates of one grid.
class GridBatch {
public:
    explicit GridBatch(py::handle grid);
    ~GridBatch();
    GridBatch(const GridBatch&) = delete;
    GridBatch& operator=(const GridBatch&) = delete;

private:
    py::object grid_;
};

// ---- record reads -------------------------------------------------------------
// Each gives what the member named in its comment gives; the stored field is
// read instead of the call only where that cannot change the result.

py::object unit_assertions(py::handle uut);    // uut.assertions
py::object unit_cell_number(py::handle uut);   // uut.cell_number
py::object assertion_value(py::handle a);      // a.value
bool assertion_is_ok(py::handle a);            // truth of a.is_ok()
bool assertion_is_ng(py::handle a);            // truth of a.is_ng()

// The numeric values of an item in collection order: the objects, and
// each one converted while it is at hand, as a real and as a whole number.
struct Numbers {
    py::list objects;
    std::vector<double> reals;
    std::vector<long long> wholes;   // truth values as 1 and 0
    bool any_real = false, any_whole = false;  // truth values count as neither
    bool reals_fit = true, wholes_fit = true;  // every conversion exact so far
    bool all_exact = true;                     // no value of a derived class

    void add(py::handle v);
};

// Over a list of assertions: counts those whose is_ok() is true as OK, of
// the others those whose is_ng() is true as NG, and adds every `value` that
// is a whole or real number (truth values included) to `values`.
void tally(py::handle items, long long& ok, long long& ng, Numbers& values);

// Appends to `out` every assertion of the units that the panel's filter
// shows whose `name` equals `name`: history order first, recording order
// within a unit.
void collect_by_name(py::handle panel, py::handle name, py::handle out);

}  // namespace ats::viewer
