// Toolkit calls of the hot paths: each makes the call through the toolkit's
// C++ while keeping the interpreter lock when the object is exactly the
// toolkit's own for that method and its arguments are ones the Python layer
// takes as they are (exact texts, colour names, whole numbers); otherwise it
// makes the ordinary Python call, so an override is called and any other
// argument is converted (or refused) as before. The decision is taken at
// each call: host code run in between may have changed it. GUI thread only.
#pragma once

#include "runtime/runtime.h"

namespace ats::wxn {

// wx.grid.Grid
py::object grid_number_rows(py::handle grid);  // GetNumberRows()
void grid_append_rows(py::handle grid, py::handle count);
void grid_set_cell_value(py::handle grid, py::handle row, py::handle col, py::handle value);
void grid_set_cell_background(py::handle grid, py::handle row, py::handle col, py::handle colour);
void grid_make_cell_visible(py::handle grid, py::handle row, py::handle col);
void grid_begin_batch(py::handle grid);
void grid_end_batch(py::handle grid);

// wx.Window
void window_set_background(py::handle window, py::handle colour);  // SetBackgroundColour(colour)
void window_set_label(py::handle window, py::handle label);
py::object window_get_label(py::handle window);
void window_refresh(py::handle window);  // Refresh()
void window_enable(py::handle window);   // Enable()
void window_set_focus(py::handle window);

// wx.TextCtrl.SetValue(value) and GetValue(), wx.Gauge.SetValue(value), wx.Timer.StartOnce(ms)
void text_set_value(py::handle ctrl, py::handle value);
py::object text_get_value(py::handle ctrl);
void gauge_set_value(py::handle gauge, py::handle value);
void timer_start_once(py::handle timer, py::handle milliseconds);

// wx.IsMainThread(); from any thread.
bool is_main_thread();

// window.GetId()
py::object window_id(py::handle window);
// window.GetEventHandler().ProcessEvent(event), synchronously; its result.
py::object process_event(py::handle window, py::handle event);

// wx.Window.FindFocus(): the window that has the keyboard focus (its Python
// object, as the toolkit's Python layer gives it), or None.
py::object find_focus();
// window.GetParent(), or None.
py::object window_parent(py::handle window);

}  // namespace ats::wxn
