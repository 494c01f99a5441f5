"""Window layout classes: members as the derived classes expect them, and
every event reaching the derived class's handler."""
import pytest
import wx
import wx.grid

import oxu_atsui
from oxu_atsui import AboutDialog, Cell, Frame, ManualOperationDialog, TickerExceptionDialog
from oxu_matplot import MatplotPanel
from sibling_helpers import button_labelled, click, on_next_modal, select_choice
from wxpump import pump

FRAME_HANDLERS = ["on_trigger_initializer", "on_ticker_timer_event", "on_close_app",
                  "on_change_debug_mode", "on_start_all", "on_abort_all", "on_start_ticker",
                  "on_clear_statistics", "on_show_test_data_window", "on_show_manual_operation_dialog",
                  "on_show_about_dialog", "on_edit_test_parameters", "on_reload_test_parameters",
                  "on_export_assertion_config"]
CELL_HANDLERS = ["on_start_cell_test", "on_abort_cell_test", "on_browse_script",
                 "on_refresh_timer_event", "on_blink_timer_event"]
PANEL_HANDLERS = ["on_cell_filter_changed", "on_refresh_statistics_analizer",
                  "on_save_single_uut_test_data", "on_import_data", "on_export_data", "on_clear_data"]
SINGLE_ITEM = ["max", "min", "average", "middle", "variance", "std_deviation", "ok_count",
               "ng_count", "yield"]


def recording(base, handlers):
    """A derived class whose handlers record their calls (and do not skip)."""
    def make(name):
        def handler(self, event):
            self.calls.append((name, event))
        return handler

    ns = {name: make(name) for name in handlers}

    def __init__(self, *args, **kwargs):
        self.calls = []
        base.__init__(self, *args, **kwargs)

    ns["__init__"] = __init__
    return type("Recording" + base.__name__, (base,), ns)


def names(calls):
    return [c[0] for c in calls]


@pytest.fixture
def host(wxapp):
    f = wx.Frame(None)
    yield f
    for w in list(wx.GetTopLevelWindows()):
        if not w.IsBeingDeleted():
            w.Destroy()
    pump(timeout=0.05)


def test_frame_members(host):
    f = Frame(None)
    try:
        assert isinstance(f, wx.Frame)
        assert isinstance(f.ui_cell_panel, wx.Panel) and isinstance(f.ui_statistics_panel, wx.Panel)
        assert isinstance(f.ui_toolbar, wx.ToolBar)
        assert isinstance(f.ui_in_debug_mode, wx.MenuItem) and f.ui_in_debug_mode.IsCheckable()
        assert not f.ui_in_debug_mode.IsChecked()
        for text in (f.ui_ok_count, f.ui_ng_count, f.ui_ok_percent):
            assert isinstance(text, wx.TextCtrl)
            text.SetValue("12")
        for label in (f.ui_ok_count_label, f.ui_ng_count_label):
            label.SetLabel("PASS")
            assert label.GetLabel() == "PASS"
        for timer in (f.ui_initializer_trigger, f.ui_ticker_timer):
            assert isinstance(timer, wx.Timer) and timer.GetOwner() is f and not timer.IsRunning()
        # Every command is on the menu bar and on the tool bar.
        for handler, ident in f.command_ids.items():
            assert f.GetMenuBar().FindItemById(ident) is not None, handler
            if handler != "on_change_debug_mode":
                assert f.ui_toolbar.FindById(ident) is not None, handler
        assert set(f.command_ids) == set(FRAME_HANDLERS) - {"on_trigger_initializer",
                                                             "on_ticker_timer_event", "on_close_app"}
        f.ui_toolbar.Hide()
        f.ui_statistics_panel.Hide()
        f.Layout()
    finally:
        f.Destroy()


@pytest.mark.parametrize("handler", sorted(set(FRAME_HANDLERS) - {
    "on_trigger_initializer", "on_ticker_timer_event", "on_close_app"}))
def test_frame_commands_reach_the_derived_handler(host, handler):
    cls = recording(Frame, FRAME_HANDLERS)
    f = cls(None)
    try:
        event = wx.CommandEvent(wx.EVT_MENU.typeId, f.command_ids[handler])
        f.ProcessEvent(event)
        assert names(f.calls) == [handler]
    finally:
        f.Destroy()


def test_frame_timers_are_one_shot_and_reach_the_derived_handlers(host):
    f = recording(Frame, FRAME_HANDLERS)(None)
    try:
        f.ui_initializer_trigger.StartOnce(0)
        f.ui_ticker_timer.StartOnce(20)
        assert pump(lambda: len(f.calls) >= 2, timeout=3)
        pump(timeout=0.15)
        assert sorted(names(f.calls)) == ["on_ticker_timer_event", "on_trigger_initializer"]
        assert not f.ui_ticker_timer.IsRunning()
    finally:
        f.Destroy()


def test_frame_close_reaches_derived_handler_and_base_closes(host):
    f = recording(Frame, FRAME_HANDLERS)(None)
    f.Close()
    assert names(f.calls) == ["on_close_app"]
    assert not f.IsBeingDeleted()          # the derived handler did not skip
    f.Destroy()
    base = Frame(None)
    base.Show()
    base.Close()                           # the base handler skips: default close destroys
    assert pump(lambda: not base, timeout=2)


def test_debug_tool_mirrors_the_menu_item(host):
    f = recording(Frame, FRAME_HANDLERS)(None)
    try:
        event = wx.CommandEvent(wx.EVT_TOOL.typeId, f._debug_tool_id)
        event.SetInt(1)
        f.ProcessEvent(event)
        assert f.ui_in_debug_mode.IsChecked()
        assert names(f.calls) == ["on_change_debug_mode"]
        f.ui_in_debug_mode.Check(False)
        f.UpdateWindowUI()
        assert not f.ui_toolbar.GetToolState(f._debug_tool_id)
    finally:
        f.Destroy()


HISTORY_LABELS = ["Begin Time", "End Time", "Serial Number", "Result", "Description"]


def test_cell_members(host):
    c = Cell(host)
    assert isinstance(c, wx.Panel)
    for label in (c.ui_cell_name, c.ui_prompt):
        label.SetLabel("Cell 3")
        assert label.GetLabel() == "Cell 3"
    c.ui_prompt.SetBackgroundColour("yellow")
    c.ui_prompt.Refresh()
    assert isinstance(c.ui_view_notebook, wx.Notebook)
    assert isinstance(c.ui_assertions, wx.grid.Grid)
    assert (c.ui_assertions.GetNumberCols(), c.ui_assertions.GetNumberRows()) == (0, 0)
    assert c.ui_history_grid.GetNumberRows() == 0
    assert [c.ui_history_grid.GetColLabelValue(i) for i in range(c.ui_history_grid.GetNumberCols())] \
        == HISTORY_LABELS
    assert c.ui_gauge.GetRange() == 100
    c.ui_gauge.SetValue(100)
    for text in (c.ui_serial_number, c.ui_elapse_time, c.ui_ok_count, c.ui_ng_count, c.ui_ok_percent):
        assert isinstance(text, wx.TextCtrl)
    assert c.ui_test_output.IsMultiLine()
    c.ui_test_output.AppendText("line 1\nline 2\n")
    assert c.ui_test_output.GetValue() == "line 1\nline 2\n"
    assert isinstance(c.ui_start, wx.Button)
    for timer in (c.ui_refresh_timer, c.ui_blink_timer):
        assert isinstance(timer, wx.Timer) and timer.GetOwner() is c
    # The owner adds the assertion columns from index 0.
    for i, (title, width) in enumerate([("Name", 300), ("Value", 200)]):
        c.ui_assertions.AppendCols(1)
        c.ui_assertions.SetColSize(i, width)
        c.ui_assertions.SetColLabelValue(i, title)
    assert c.ui_assertions.GetColLabelValue(1) == "Value"
    assert c.ui_assertions.GetColSize(0) == 300


def test_cell_controls_and_timers_reach_the_derived_handlers(host):
    c = recording(Cell, CELL_HANDLERS)(host)
    click(c.ui_start)
    click(c.ui_abort)
    click(c.ui_browse_script)
    assert names(c.calls) == ["on_start_cell_test", "on_abort_cell_test", "on_browse_script"]
    c.calls.clear()
    c.ui_refresh_timer.StartOnce(10)
    c.ui_blink_timer.StartOnce(30)
    assert pump(lambda: len(c.calls) >= 2, timeout=3)
    pump(timeout=0.1)
    assert names(c.calls) == ["on_refresh_timer_event", "on_blink_timer_event"]


def test_base_cell_handlers_only_skip(host):
    c = Cell(host)
    click(c.ui_start)
    c.on_blink_timer_event(None)
    c.ui_refresh_timer.StartOnce(1)
    pump(timeout=0.1)


def test_destroying_a_cell_stops_its_timers(host):
    c = recording(Cell, CELL_HANDLERS)(host)
    refresh = c.ui_refresh_timer
    refresh.StartOnce(200)
    c.Destroy()
    pump(timeout=0.4)
    assert not refresh.IsRunning()


def test_destroying_a_frame_stops_its_timers_and_its_cells(host):
    f = recording(Frame, FRAME_HANDLERS)(None)
    c = recording(Cell, CELL_HANDLERS)(f.ui_cell_panel)
    timers = [f.ui_initializer_trigger, f.ui_ticker_timer, c.ui_refresh_timer, c.ui_blink_timer]
    for t in timers:
        t.StartOnce(10000)
    f.Destroy()
    assert pump(lambda: not f, timeout=2)
    assert [t.IsRunning() for t in timers] == [False] * 4


def test_viewer_frame_and_panel(host):
    frame_cls = recording(oxu_atsui.TestDataViewerFrame, ["on_close_window"])
    panel_cls = recording(oxu_atsui.TestDataViewerPanel, PANEL_HANDLERS)
    vf = frame_cls(parent=host)
    vp = panel_cls(parent=vf)
    assert isinstance(vf, wx.Frame) and isinstance(vp, wx.Panel)
    assert isinstance(vf.ui_root_sizer, wx.Sizer) and vf.GetSizer() is vf.ui_root_sizer
    vf.ui_root_sizer.Add(vp, 1, wx.EXPAND | wx.ALL, 0)
    assert vp.ui_history.GetNumberCols() == 5 and vp.ui_history.GetNumberRows() == 0
    assert [vp.ui_assertions.GetColLabelValue(i) for i in range(vp.ui_assertions.GetNumberCols())] \
        == ["Name", "Value", "Lower", "Upper", "Unit", "Result"]
    assert vp.ui_assertions.GetNumberRows() == 0
    assert list(vp.ui_cell_filter.GetItems()) == ["all"]
    assert vp.ui_cell_filter.GetStringSelection() == "all"
    assert vp.ui_statistics_analizer.GetSelection() != wx.NOT_FOUND
    for suffix in SINGLE_ITEM:
        ctrl = getattr(vp, "ui_single_item_" + suffix)
        ctrl.SetValue("1.5")
        assert ctrl.GetValue() == "1.5"
    plot = MatplotPanel(vp.ui_statistics_and_analyze_panel)
    vp.ui_statistics_and_analyze_sizer.Add(plot, 1, wx.EXPAND | wx.ALL, 5)
    assert vp.ui_statistics_and_analyze_panel.GetSizer() is vp.ui_statistics_and_analyze_sizer

    vp.ui_cell_filter.Append("2")
    select_choice(vp.ui_cell_filter, 1)
    assert vp.calls[-1][0] == "on_cell_filter_changed" and vp.calls[-1][1].GetString() == "2"
    vp.calls.clear()
    for button in (vp.ui_refresh_statistics_analizer, vp.ui_save_single_uut, vp.ui_import_data,
                   vp.ui_export_data, vp.ui_clear_data):
        click(button)
    select_choice(vp.ui_statistics_analizer, 0)
    assert names(vp.calls) == ["on_refresh_statistics_analizer", "on_save_single_uut_test_data",
                               "on_import_data", "on_export_data", "on_clear_data",
                               "on_refresh_statistics_analizer"]
    vf.Show()
    vf.Close()
    assert names(vf.calls) == ["on_close_window"]
    vf.Hide()


def test_dialogs(host):
    ticker = TickerExceptionDialog(host)
    ticker.ui_exception_trace.SetValue("Traceback\nValueError: x\n")
    assert ticker.ui_exception_trace.GetValue().endswith("ValueError: x\n")
    on_next_modal(lambda d: click(button_labelled(d, "Keep Ticker Running")), TickerExceptionDialog)
    assert ticker.ShowModal() == wx.ID_OK
    on_next_modal(lambda d: click(button_labelled(d, "Stop Ticker")), TickerExceptionDialog)
    assert ticker.ShowModal() != wx.ID_OK
    on_next_modal(lambda d: d.Close(), TickerExceptionDialog)
    assert ticker.ShowModal() != wx.ID_OK
    ticker.Destroy()

    manual = ManualOperationDialog(host)
    assert manual.ui_message.GetValue()            # the layout's own message
    manual.ui_message.SetValue("No module: x")
    on_next_modal(lambda d: d.Close(), ManualOperationDialog)
    manual.ShowModal()
    manual.Destroy()

    about = AboutDialog(host)
    on_next_modal(lambda d: d.EndModal(wx.ID_OK), AboutDialog)
    assert about.ShowModal() == wx.ID_OK
    about.Destroy()


def test_plot_panel(host):
    plot = MatplotPanel(host)
    fig, ax = plot.subplots()
    ax.plot([0, 1, 2], [3.0, 3.2, 3.1])
    plot.draw()
    assert len(fig.axes) == 1 and len(ax.lines) == 1
    fig2, ax2 = plot.subplots()
    assert fig2 is fig and ax2 is not ax and len(fig.axes) == 1   # a new plot replaces the old
    plot.clear()
    plot.draw()
    assert fig.axes == []


def test_module_names(host):
    assert set(oxu_atsui.__all__) >= {"Frame", "Cell", "TestDataViewerFrame", "TestDataViewerPanel",
                                      "ManualOperationDialog", "TickerExceptionDialog", "AboutDialog"}
