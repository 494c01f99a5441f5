// ATSFrame construction: sheet "main", the title, the cells and their grid,
// the application parameters, the window timers and the window's own fields.
#include "frame/frame_common.h"
#include "runtime/runtime.h"

#include <string>

namespace ats {
namespace {

const char* const kDefaultTitle = "Tavrin自动化测试系统";

// A title that is false, such as "" or None, gives the default title.
py::object make_title(py::handle title) {
    if (!truth(title)) return text(kDefaultTitle);
    if (truth(call_method(title, ID("startswith"), {text("@")}))) {
        return own(PySequence_GetSlice(title.ptr(), 1, PY_SSIZE_T_MAX));
    }
    return own(PyNumber_Add(text("Tavrin自动化测试系统 - ").ptr(), title.ptr()));
}

py::object book_get(py::handle book, py::handle key, py::handle dflt) {
    return call_method(book, ID("get"), {key, dflt});
}

// A value of sheet "main" that the window cannot use stops the start-up,
// naming the workbook, the sheet, the key and what the value must be.
[[noreturn]] void refuse_setting(PyObject* error, py::handle book, py::handle key, py::handle value,
                                 const char* must) {
    // %U needs workbook_name to return a str.
    raise(error, "%U, sheet 'main': the value of the key %R cannot be used (%R). It must be %s",
          cell::workbook_name(book).ptr(), key.ptr(), value.ptr(), must);
}

// Far more cells (and columns) than any station has, and still a grid a
// window lays out; a typo such as 10**15 would build cells without end.
constexpr long long kMostCells = 100;

void check_count(py::handle book, py::handle key, py::handle value) {
    // Anything with __index__ counts as whole, so True passes as 1. A float such as 2.0 or a text
    // such as "3" is refused with TypeError.
    bool whole = PyIndex_Check(value.ptr());
    if (whole) {
        py::object n = own(PyNumber_Index(value.ptr()));
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) throw_pending();
        // A whole value out of range, such as 0, 101, or 10**20 (which overflows long long), is
        // refused with ValueError.
        if (!overflow && v >= 1 && v <= kMostCells) return;
    }
    refuse_setting(whole ? PyExc_ValueError : PyExc_TypeError, book, key, value,
                   "a whole number from 1 to 100, with Type int.");
}

// The ticker's period by the window's one rule (frame::ticker_ms); a value
// the rule refuses stops the start-up naming the key.
void check_ticker_interval(py::handle book, py::handle value) {
    std::string must = std::string(frame::kTickerPeriodRule) + ", with Type int.";
    try {
        // The result is discarded; this only validates. A period that rounds to 0 or less passes
        // here and later simply starts no ticker.
        frame::ticker_ms(value, "ticker_interval");
    } catch (py::error_already_set& e) {
        // A value round() cannot take, such as a text, raises TypeError there and is reported as
        // TypeError.
        if (e.matches(PyExc_TypeError))
            refuse_setting(PyExc_TypeError, book, ID("ticker_interval"), value, must.c_str());
        // nan raises ValueError when rounded, inf raises OverflowError, and 3e9 exceeds INT_MAX.
        // All three are reported as ValueError.
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_OverflowError))
            refuse_setting(PyExc_ValueError, book, ID("ticker_interval"), value, must.c_str());
        // Any other error propagates unchanged.
        throw;
    }
}

// __init__(self, parent=None, title="", config_file=..., app_config_dir: str="app_config")
py::object frame_init(Args a) {
    py::handle self = a[0], parent = a[1], title = a[2], config_file = a[3], app_config_dir = a[4];

    // The base frame is initialised before any window call below, such as Hide, SetTitle or Bind.
    call(getattr(g(ID("_Frame")), ID("__init__")), {self, parent});
    setattr(self, ID("_manual_module"), none());

    py::object book = call(g(ID("BookParameters")), {config_file});
    call_method_kw(book, ID("load_sheet"), {text("main")}, {{ID("settings"), text("main")}});

    setattr(self, ID("_mop_block_ticker"), book_get(book, ID("mop_block_ticker"), boolean(true)));

    // The toolbar is hidden unless show_toolbar is true. The statistics panel is shown unless
    // show_statistics_panel is false.
    if (!truth(book_get(book, ID("show_toolbar"), boolean(false))))
        call_method(getattr(self, ID("ui_toolbar")), ID("Hide"));
    if (!truth(book_get(book, ID("show_statistics_panel"), boolean(true))))
        call_method(getattr(self, ID("ui_statistics_panel")), ID("Hide"));

    py::object cell_count = book_get(book, ID("cell_count"), integer(1));
    check_count(book, ID("cell_count"), cell_count);
    py::object column = book_get(book, ID("column_count"), integer(1));
    check_count(book, ID("column_count"), column);
    // The column count is clamped to the cell count: 3 cells with column_count 4 give a grid of 3
    // columns.
    int lt = PyObject_RichCompareBool(cell_count.ptr(), column.ptr(), Py_LT);
    if (lt < 0) throw_pending();
    if (lt) column = cell_count;

    call_method(self, ID("SetTitle"), {make_title(title)});

    setattr(self, ID("_ticker_locker"), call(g(ID("_Lock"))));
    setattr(self, ID("_ticker_lock_count"), integer(0));

    py::object cell_panel = getattr(self, ID("ui_cell_panel"));
    // n cannot overflow here, since check_count has already limited it to at most 100.
    Py_ssize_t n = PyNumber_AsSsize_t(cell_count.ptr(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) throw_pending();
    py::list cells;
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Cells are numbered from 1. Each gets the panel, the frame, its number and the shared
        // book.
        cells.append(call(g(ID("Cell")), {cell_panel, self, integer(i + 1), book}));
    }
    setattr(self, ID("_cells"), cells);

    py::object wxm = g(ID("wx"));
    // With 0 rows the sizer derives the rows from the columns: 5 cells in 3 columns give 2 rows.
    py::object grid = call(getattr(wxm, ID("GridSizer")), {integer(0), column, integer(0), integer(0)});
    py::object flags = own(PyNumber_Or(getattr(wxm, ID("EXPAND")).ptr(), getattr(wxm, ID("ALL")).ptr()));
    for (py::handle cell : cells) {
        call_method(grid, ID("Add"), {cell, integer(1), flags, integer(0)});
        // The cell is passed as the event source, so this handler is bound to statistics updates
        // from that cell.
        call_method(self, ID("Bind"),
                    {g(ID("EVT_STATISTICS_UPDATE_EVENT")),
                     getattr(self, ID("_update_statistics_event_handler")), cell});
    }
    call_method(cell_panel, ID("SetSizer"), {grid});
    call_method(grid, ID("Fit"), {cell_panel});

    call_kw(g(ID("window_fit_layout")), {self}, {{ID("maximize"), boolean(true)}});
    // A scanner's first read goes into the first cell's serial-number field.
    if (n > 0) call_method(getattr(cells[0], ID("ui_serial_number")), ID("SetFocus"));

    // The name is the mangled form of the ATSFrame class's __app_config_dir, so Python code of
    // that class reads it as self.__app_config_dir.
    setattr(self, ID("_ATSFrame__app_config_dir"), app_config_dir);
    py::object exists = call(getattr(getattr(g(ID("os")), ID("path")), ID("exists")), {app_config_dir});
    // When the directory does not exist, the application parameters are None instead of loaded.
    if (truth(exists)) {
        setattr(self, ID("_ATSFrame__app_config"),
                call(getattr(g(ID("_ParameterDirectory")), ID("load")), {app_config_dir}));
    } else {
        setattr(self, ID("_ATSFrame__app_config"), none());
    }

    py::object debug = book_get(book, ID("startup_in_debug_mode"), boolean(false));
    setattr(self, ID("_in_debug_mode"), debug);
    if (truth(debug)) call_method(getattr(self, ID("ui_in_debug_mode")), ID("Check"), {boolean(true)});

    // A one-shot timer of 0 ms fires the initializer trigger once the event loop runs, after
    // construction ends.
    call_method(getattr(self, ID("ui_initializer_trigger")), ID("StartOnce"), {integer(0)});

    setattr(self, ID("_in_ticker"), boolean(false));
    py::object run_ticker = book_get(book, ID("run_ticker"), boolean(false));
    setattr(self, ID("_run_ticker"), run_ticker);
    py::object interval = book_get(book, ID("ticker_interval"), integer(100));
    // The interval is checked even when run_ticker is false, so a bad value always stops the
    // start-up.
    check_ticker_interval(book, interval);
    // The raw value is stored: 500.0 stays 500.0 here and is armed as 500 ms.
    setattr(self, ID("_ticker_interval"), interval);
    if (truth(run_ticker)) {
        py::object ms = frame::ticker_ms(interval, "ticker_interval");
        // A period that rounds to 0 ms or less gives None and arms no ticker.
        if (!is_none(ms)) call_method(getattr(self, ID("ui_ticker_timer")), ID("StartOnce"), {ms});
    }

    setattr(self, ID("_statistics"), call(g(ID("Statistics"))));
    setattr(self, ID("_frame_thread"), call(g(ID("_current_thread"))));
    setattr(self, ID("_shared_objs"), py::dict());
    setattr(self, ID("_ATSFrame__test_data_viewer"), call(g(ID("TestDataViewerFrame")), {self}));

    py::object start_event = call(g(ID("_Callback")));
    setattr(self, ID("_ATSFrame__cell_start_event"), start_event);
    // The start callback is created and subscribed last, after the cells and every field above
    // exist.
    call_method(start_event, ID("subscribe"), {getattr(self, ID("_ATSFrame__on_start_cell_text"))});
    return none();
}

const Member kMembers[] = {
    def("__init__(self, parent=None, title=\"\", config_file=_default_ats_config_path, "
        "app_config_dir: str = \"app_config\")",
        frame_init),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
