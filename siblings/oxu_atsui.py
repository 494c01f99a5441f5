"""Window layouts of the test station.

Each class creates its controls as members `ui_...` and binds their events
to handlers `on_...` looked up on the instance when the layout is built, so
a derived class's overrides receive the events. The handlers defined here
only pass the event on (`event.Skip()`). Timers are one-shot timers owned
by the window (`wx.Timer(self)`), armed with `StartOnce(milliseconds)`.
"""
import ctypes
import platform

import wx
import wx.grid

from oxu_atsui_viewer import TestDataViewerFrame, TestDataViewerPanel
from oxu_wxtools import fit_to_content, settle_size

__all__ = ["Frame", "Cell", "TestDataViewerFrame", "TestDataViewerPanel",
           "ManualOperationDialog", "TickerExceptionDialog", "AboutDialog",
           "FRAME_COMMANDS", "PromptLabel", "StateButton", "make_grid", "permanent_scroll_bars",
           "readonly_text"]

APP_NAME = "Tavrin自动化测试系统"


def _skip(event):
    if event is not None:
        event.Skip()


def _font(size, bold=False, mono=False):
    info = wx.FontInfo(size)
    if bold:
        info = info.Bold()
    if mono:
        info = info.Family(wx.FONTFAMILY_TELETYPE)
    return wx.Font(info)


def make_grid(parent, columns=(), min_size=(320, 160)):
    """A read-only grid without rows; `columns` holds (label, width) pairs."""
    grid = wx.grid.Grid(parent)
    grid.CreateGrid(0, len(columns))
    grid.EnableEditing(False)
    grid.SetRowLabelSize(44)
    grid.SetColLabelSize(26)
    grid.SetDefaultCellOverflow(False)
    grid.SetLabelFont(_font(9, bold=True))
    for i, (label, width) in enumerate(columns):
        grid.SetColLabelValue(i, label)
        grid.SetColSize(i, width)
    grid.SetMinSize(min_size)
    return grid


_GTK = []


def _gtk_scrolled_window_calls():
    """(is_scrolled_window, set_overlay_scrolling) from the GTK 3 library wx
    runs on, or None where there is none."""
    if not _GTK:
        calls = None
        if wx.Platform == "__WXGTK__" and hasattr(wx.Window, "GetGtkWidget"):
            try:
                gtk = ctypes.CDLL("libgtk-3.so.0")
                gobject = ctypes.CDLL("libgobject-2.0.so.0")
                gtk.gtk_scrolled_window_get_type.restype = ctypes.c_size_t
                gobject.g_type_check_instance_is_a.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
                gtk.gtk_scrolled_window_set_overlay_scrolling.argtypes = [ctypes.c_void_p, ctypes.c_int]
                kind = gtk.gtk_scrolled_window_get_type()
                calls = (lambda w: gobject.g_type_check_instance_is_a(w, kind) != 0,
                         gtk.gtk_scrolled_window_set_overlay_scrolling)
            except (OSError, AttributeError):
                calls = None
        _GTK.append(calls)
    return _GTK[0]


def permanent_scroll_bars(window):
    """Scroll bars that stay on screen while the content of `window` is larger
    than it. GTK 3 draws overlay indicators instead, shown only while the
    pointer moves over the window, so an operator at the keyboard never sees
    that columns lie past the right edge."""
    calls = _gtk_scrolled_window_calls()
    widget = window.GetGtkWidget() if calls else None
    if widget:
        is_scrolled_window, set_overlay_scrolling = calls
        if is_scrolled_window(int(widget)):
            set_overlay_scrolling(int(widget), 0)


def readonly_text(parent, value="", width=90, font=None, colour=None):
    ctrl = wx.TextCtrl(parent, value=value, size=(width, -1), style=wx.TE_READONLY | wx.TE_CENTRE)
    if font is not None:
        ctrl.SetFont(font)
    if colour is not None:
        ctrl.SetForegroundColour(colour)
    return ctrl


def _bitmap(art_id, size=(24, 24)):
    return wx.ArtProvider.GetBitmap(art_id, wx.ART_TOOLBAR, size)


# The main window's commands: (handler, menu, label, help text, art id,
# accelerator). Menu and tool bar share one identifier per command.
FRAME_COMMANDS = (
    ("on_start_all", "&Test", "Start All", "Start every ready cell", wx.ART_GO_FORWARD, "F5"),
    ("on_abort_all", "&Test", "Abort All", "Abort every running cell", wx.ART_CROSS_MARK, "F6"),
    ("on_show_test_data_window", "&Data", "Test Data", "Show the test data viewer",
     wx.ART_REPORT_VIEW, "Ctrl+D"),
    ("on_clear_statistics", "&Data", "Clear Statistics", "Clear the OK/NG counts and the history",
     wx.ART_DELETE, ""),
    ("on_export_assertion_config", "&Data", "Export Limits", "Export a cell's test items as a limits workbook",
     wx.ART_FILE_SAVE_AS, ""),
    ("on_show_manual_operation_dialog", "T&ools", "Manual Operation", "Operate the station by hand",
     wx.ART_EXECUTABLE_FILE, "Ctrl+M"),
    ("on_start_ticker", "T&ools", "Start Ticker", "Start the periodic ticker function",
     wx.ART_REDO, ""),
    ("on_edit_test_parameters", "T&ools", "Edit Parameters", "Edit the application parameters",
     wx.ART_EDIT, "Ctrl+E"),
    ("on_reload_test_parameters", "T&ools", "Reload Parameters", "Reload the application parameters",
     getattr(wx, "ART_REFRESH", wx.ART_UNDO), "Ctrl+R"),
    ("on_show_about_dialog", "&Help", "About", "About this test station", wx.ART_INFORMATION, ""),
)


class PromptLabel(wx.Window):
    """A large label drawn by itself, so that its background colour shows
    the same on every platform and theme."""

    def __init__(self, parent, label=""):
        super().__init__(parent, style=wx.BORDER_SIMPLE | wx.FULL_REPAINT_ON_RESIZE)
        self._label = label
        self.SetBackgroundStyle(wx.BG_STYLE_PAINT)
        self.Bind(wx.EVT_PAINT, self.__on_paint)

    def SetLabel(self, label):
        self._label = label
        self.Refresh()

    def GetLabel(self):
        return self._label

    def __on_paint(self, event):
        dc = wx.AutoBufferedPaintDC(self)
        dc.SetBackground(wx.Brush(self.GetBackgroundColour()))
        dc.Clear()
        dc.SetFont(self.GetFont())
        dc.SetTextForeground(self.GetForegroundColour())
        width, height = self.GetClientSize()
        lines = str(self._label).split("\n")
        line_height = dc.GetTextExtent("Wg")[1]
        y = max((height - line_height * len(lines)) // 2, 0)
        for line in lines:
            w = dc.GetTextExtent(line)[0]
            dc.DrawText(line, max((width - w) // 2, 4), y)
            y += line_height


class StateButton(wx.Button):
    """A button whose label stays legible on the background colour it is
    given: white on a dark one, black on a light one. (The theme's own label
    colour, grey with a light shadow, fades on green and yellow.)"""

    _light = {}  # colour name given -> whether that colour is light

    def SetBackgroundColour(self, colour):
        # The refresh tick gives the colour it already has ten times a second,
        # and every toolkit call waits its turn while scripts compute: only a
        # change costs the label colour, and a name's lightness is kept.
        changed = super().SetBackgroundColour(colour)
        if changed:
            light = self._light.get(colour) if isinstance(colour, str) else None
            if light is None:
                c = self.GetBackgroundColour()
                light = 299 * c.Red() + 587 * c.Green() + 114 * c.Blue() >= 128000
                if isinstance(colour, str):
                    self._light[colour] = light
            self.SetForegroundColour(wx.BLACK if light else wx.WHITE)
        return changed


class Frame(wx.Frame):
    """The main window: menu bar, tool bar, statistics panel and the panel
    that holds the cells (`ui_cell_panel`, its sizer set by the owner)."""

    def __init__(self, parent):
        super().__init__(parent, title=APP_NAME, size=(1280, 800))
        self.SetMinSize((800, 560))
        self.command_ids = {}
        self.__build_menu_and_toolbar()

        root = wx.BoxSizer(wx.VERTICAL)
        self.ui_statistics_panel = wx.Panel(self)
        self.__build_statistics(self.ui_statistics_panel)
        root.Add(self.ui_statistics_panel, 0, wx.EXPAND)
        root.Add(wx.StaticLine(self), 0, wx.EXPAND)
        self.ui_cell_panel = wx.Panel(self)
        root.Add(self.ui_cell_panel, 1, wx.EXPAND | wx.ALL, 4)
        self.SetSizer(root)

        self.ui_initializer_trigger = wx.Timer(self)
        self.ui_ticker_timer = wx.Timer(self)
        self.Bind(wx.EVT_TIMER, self.on_trigger_initializer, self.ui_initializer_trigger)
        self.Bind(wx.EVT_TIMER, self.on_ticker_timer_event, self.ui_ticker_timer)
        self.Bind(wx.EVT_CLOSE, self.on_close_app)
        self.Bind(wx.EVT_WINDOW_DESTROY, self.__on_destroy)
        settle_size(self)

    def __build_menu_and_toolbar(self):
        menubar = wx.MenuBar()
        menus = {}
        self.ui_toolbar = self.CreateToolBar(wx.TB_HORIZONTAL | wx.TB_FLAT | wx.TB_TEXT | wx.TB_NODIVIDER)
        self.ui_toolbar.SetToolBitmapSize((24, 24))
        last_menu = None
        for handler, menu_title, label, help_text, art, accel in FRAME_COMMANDS:
            if menu_title not in menus:
                menus[menu_title] = wx.Menu()
                menubar.Append(menus[menu_title], menu_title)
            if last_menu is not None and menu_title != last_menu:
                self.ui_toolbar.AddSeparator()
            last_menu = menu_title
            ident = wx.NewIdRef()
            self.command_ids[handler] = ident
            text = label + ("\t" + accel if accel else "")
            item = wx.MenuItem(menus[menu_title], ident, text, help_text)
            item.SetBitmap(wx.ArtProvider.GetBitmap(art, wx.ART_MENU))
            menus[menu_title].Append(item)
            self.ui_toolbar.AddTool(ident, label, _bitmap(art), shortHelp=help_text)
            self.Bind(wx.EVT_MENU, getattr(self, handler), id=ident)

        test_menu = menus["&Test"]
        test_menu.AppendSeparator()
        debug_id = wx.NewIdRef()
        self.command_ids["on_change_debug_mode"] = debug_id
        self.ui_in_debug_mode = test_menu.AppendCheckItem(
            debug_id, "Debug Mode\tCtrl+G", "Show debug output and honour debug pauses")
        self.Bind(wx.EVT_MENU, self.on_change_debug_mode, id=debug_id)
        test_menu.AppendSeparator()
        exit_item = test_menu.Append(wx.ID_EXIT, "E&xit\tCtrl+Q", "Close the test station")
        self.Bind(wx.EVT_MENU, lambda e: self.Close(), exit_item)

        # The tool bar's debug switch mirrors the menu item, which holds the state.
        self.ui_toolbar.AddSeparator()
        self._debug_tool_id = wx.NewIdRef()
        self.ui_toolbar.AddCheckTool(self._debug_tool_id, "Debug Mode", _bitmap(wx.ART_FIND),
                                     shortHelp="Debug mode on/off")
        self.Bind(wx.EVT_TOOL, self.__on_debug_tool, id=self._debug_tool_id)
        self.Bind(wx.EVT_UPDATE_UI, self.__on_debug_tool_ui, id=self._debug_tool_id)
        self.ui_toolbar.Realize()
        self.SetMenuBar(menubar)

    def __build_statistics(self, panel):
        big = _font(20, bold=True)
        row = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_ok_count_label = wx.StaticText(panel, label="OK")
        self.ui_ok_count = readonly_text(panel, "0", 150, big, wx.Colour(0, 140, 0))
        self.ui_ng_count_label = wx.StaticText(panel, label="NG")
        self.ui_ng_count = readonly_text(panel, "0", 150, big, wx.Colour(200, 0, 0))
        percent_label = wx.StaticText(panel, label="Yield")
        self.ui_ok_percent = readonly_text(panel, "0.00%", 170, big)
        row.AddStretchSpacer()
        for label, ctrl in ((self.ui_ok_count_label, self.ui_ok_count),
                            (self.ui_ng_count_label, self.ui_ng_count),
                            (percent_label, self.ui_ok_percent)):
            label.SetFont(_font(16, bold=True))
            row.Add(label, 0, wx.ALIGN_CENTER_VERTICAL | wx.LEFT, 24)
            row.Add(ctrl, 0, wx.ALIGN_CENTER_VERTICAL | wx.LEFT | wx.TOP | wx.BOTTOM, 8)
        row.AddSpacer(16)
        panel.SetSizer(row)

    def __on_debug_tool(self, event):
        self.ui_in_debug_mode.Check(event.IsChecked())
        self.on_change_debug_mode(event)

    def __on_debug_tool_ui(self, event):
        event.Check(self.ui_in_debug_mode.IsChecked())

    def __on_destroy(self, event):
        # While its own destruction runs, this wrapper is already detached
        # (false) and the event carries a new one: stop the timers then too,
        # or an armed one fires into the deleted window.
        if not self or event.GetEventObject() is self:
            self.ui_initializer_trigger.Stop()
            self.ui_ticker_timer.Stop()
        event.Skip()

    # Handlers for the derived window; here they only pass the event on.
    def on_trigger_initializer(self, event):
        _skip(event)

    def on_ticker_timer_event(self, event):
        _skip(event)

    def on_close_app(self, event):
        _skip(event)

    def on_change_debug_mode(self, event):
        _skip(event)

    def on_start_all(self, event):
        _skip(event)

    def on_abort_all(self, event):
        _skip(event)

    def on_start_ticker(self, event):
        _skip(event)

    def on_clear_statistics(self, event):
        _skip(event)

    def on_show_test_data_window(self, event):
        _skip(event)

    def on_show_manual_operation_dialog(self, event):
        _skip(event)

    def on_show_about_dialog(self, event):
        _skip(event)

    def on_edit_test_parameters(self, event):
        _skip(event)

    def on_reload_test_parameters(self, event):
        _skip(event)

    def on_export_assertion_config(self, event):
        _skip(event)


HISTORY_COLUMNS = (("Begin Time", 150), ("End Time", 150), ("Serial Number", 170),
                   ("Result", 90), ("Description", 220))


class Cell(wx.Panel):
    """One test cell: name, prompt, serial number with Start and Abort,
    progress and elapsed time, OK/NG counts, and a notebook holding the
    assertion grid (its columns added by the owner), the output and the
    history of finished runs."""

    def __init__(self, parent):
        super().__init__(parent, style=wx.BORDER_THEME | wx.TAB_TRAVERSAL)
        root = wx.BoxSizer(wx.VERTICAL)

        head = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_cell_name = wx.StaticText(self, label="Cell")
        self.ui_cell_name.SetFont(_font(13, bold=True))
        head.Add(self.ui_cell_name, 1, wx.ALIGN_CENTER_VERTICAL)
        self.ui_browse_script = wx.Button(self, label="Script...", style=wx.BU_EXACTFIT)
        self.ui_browse_script.SetBitmap(wx.ArtProvider.GetBitmap(wx.ART_FILE_OPEN, wx.ART_BUTTON))
        self.ui_browse_script.SetToolTip("Choose the test script")
        head.Add(self.ui_browse_script, 0, wx.ALIGN_CENTER_VERTICAL)
        root.Add(head, 0, wx.EXPAND | wx.ALL, 6)

        self.ui_prompt = PromptLabel(self, label="Ready")
        self.ui_prompt.SetFont(_font(24, bold=True))
        self.ui_prompt.SetBackgroundColour("green")
        self.ui_prompt.SetForegroundColour(wx.BLACK)
        self.ui_prompt.SetMinSize((-1, 60))
        root.Add(self.ui_prompt, 0, wx.EXPAND | wx.LEFT | wx.RIGHT, 6)

        sn = wx.BoxSizer(wx.HORIZONTAL)
        sn_label = wx.StaticText(self, label="SN:")
        sn_label.SetFont(_font(13, bold=True))
        sn.Add(sn_label, 0, wx.ALIGN_CENTER_VERTICAL | wx.RIGHT, 6)
        # Enter (a barcode scanner ends each read with it) acts as Start.
        self.ui_serial_number = wx.TextCtrl(self, style=wx.TE_PROCESS_ENTER)
        self.ui_serial_number.SetFont(_font(14))
        sn.Add(self.ui_serial_number, 1, wx.ALIGN_CENTER_VERTICAL)
        self.ui_start = StateButton(self, label="Start", size=(110, 40))
        self.ui_start.SetFont(_font(13, bold=True))
        self.ui_start.SetBackgroundColour("green")
        sn.Add(self.ui_start, 0, wx.LEFT | wx.ALIGN_CENTER_VERTICAL, 8)
        self.ui_abort = wx.Button(self, label="Abort", size=(90, 40))
        self.ui_abort.SetFont(_font(13, bold=True))
        sn.Add(self.ui_abort, 0, wx.LEFT | wx.ALIGN_CENTER_VERTICAL, 6)
        root.Add(sn, 0, wx.EXPAND | wx.ALL, 6)

        progress = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_gauge = wx.Gauge(self, range=100, size=(-1, 22), style=wx.GA_HORIZONTAL | wx.GA_SMOOTH)
        progress.Add(self.ui_gauge, 1, wx.ALIGN_CENTER_VERTICAL)
        progress.Add(wx.StaticText(self, label="Elapsed"), 0, wx.ALIGN_CENTER_VERTICAL | wx.LEFT, 10)
        self.ui_elapse_time = readonly_text(self, "00:00:00", 100, _font(11, mono=True))
        progress.Add(self.ui_elapse_time, 0, wx.ALIGN_CENTER_VERTICAL | wx.LEFT, 6)
        root.Add(progress, 0, wx.EXPAND | wx.LEFT | wx.RIGHT, 6)

        counts = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_ok_count = readonly_text(self, "0", 80, _font(11, bold=True), wx.Colour(0, 140, 0))
        self.ui_ng_count = readonly_text(self, "0", 80, _font(11, bold=True), wx.Colour(200, 0, 0))
        self.ui_ok_percent = readonly_text(self, "0.00%", 90, _font(11, bold=True))
        for label, ctrl in (("OK", self.ui_ok_count), ("NG", self.ui_ng_count),
                            ("Yield", self.ui_ok_percent)):
            counts.Add(wx.StaticText(self, label=label), 0, wx.ALIGN_CENTER_VERTICAL | wx.RIGHT, 4)
            counts.Add(ctrl, 0, wx.ALIGN_CENTER_VERTICAL | wx.RIGHT, 14)
        root.Add(counts, 0, wx.EXPAND | wx.ALL, 6)

        self.ui_view_notebook = wx.Notebook(self)
        self.ui_assertions = make_grid(self.ui_view_notebook, ())
        self.ui_view_notebook.AddPage(self.ui_assertions, "Test Items")
        self.ui_test_output = wx.TextCtrl(self.ui_view_notebook,
                                          style=wx.TE_MULTILINE | wx.TE_READONLY | wx.HSCROLL | wx.TE_RICH2)
        self.ui_test_output.SetFont(_font(10, mono=True))
        self.ui_view_notebook.AddPage(self.ui_test_output, "Output")
        self.ui_history_grid = make_grid(self.ui_view_notebook, HISTORY_COLUMNS)
        self.ui_view_notebook.AddPage(self.ui_history_grid, "History")
        for grid in (self.ui_assertions, self.ui_history_grid):
            permanent_scroll_bars(grid)
        self.ui_view_notebook.SetMinSize((420, 220))
        root.Add(self.ui_view_notebook, 1, wx.EXPAND | wx.LEFT | wx.RIGHT | wx.BOTTOM, 6)
        self.SetSizer(root)

        self.ui_refresh_timer = wx.Timer(self)
        self.ui_blink_timer = wx.Timer(self)
        self.Bind(wx.EVT_TIMER, self.on_refresh_timer_event, self.ui_refresh_timer)
        self.Bind(wx.EVT_TIMER, self.on_blink_timer_event, self.ui_blink_timer)
        self.ui_start.Bind(wx.EVT_BUTTON, self.on_start_cell_test)
        self.ui_serial_number.Bind(wx.EVT_TEXT_ENTER, self.on_start_cell_test)
        self.ui_abort.Bind(wx.EVT_BUTTON, self.on_abort_cell_test)
        self.ui_browse_script.Bind(wx.EVT_BUTTON, self.on_browse_script)
        self.Bind(wx.EVT_WINDOW_DESTROY, self.__on_destroy)

    def __on_destroy(self, event):
        if event.GetEventObject() is self:
            self.ui_refresh_timer.Stop()
            self.ui_blink_timer.Stop()
        event.Skip()

    def on_start_cell_test(self, event):
        _skip(event)

    def on_abort_cell_test(self, event):
        _skip(event)

    def on_browse_script(self, event):
        _skip(event)

    def on_refresh_timer_event(self, event):
        _skip(event)

    def on_blink_timer_event(self, event):
        _skip(event)


class _TextDialog(wx.Dialog):
    """A resizable dialog: a heading, one multi-line text and a button row."""

    def __init__(self, parent, title, heading, buttons, size=(720, 480), mono=False, wrap=False):
        super().__init__(parent, title=title, size=size,
                         style=wx.DEFAULT_DIALOG_STYLE | wx.RESIZE_BORDER)
        root = wx.BoxSizer(wx.VERTICAL)
        self.ui_heading = wx.StaticText(self, label=heading)
        self.ui_heading.SetFont(_font(12, bold=True))
        root.Add(self.ui_heading, 0, wx.ALL, 10)
        # Prose wraps at the dialog's edge; a traceback keeps its lines.
        sideways = 0 if wrap else wx.HSCROLL
        self.ui_text = wx.TextCtrl(self, style=wx.TE_MULTILINE | wx.TE_READONLY | sideways)
        if mono:
            self.ui_text.SetFont(_font(10, mono=True))
        root.Add(self.ui_text, 1, wx.EXPAND | wx.LEFT | wx.RIGHT, 10)
        row = wx.BoxSizer(wx.HORIZONTAL)
        row.AddStretchSpacer()
        for ident, label in buttons:
            b = wx.Button(self, ident, label, size=(-1, 36))
            b.Bind(wx.EVT_BUTTON, lambda e: self.EndModal(e.GetId()))
            row.Add(b, 0, wx.ALL, 6)
        root.Add(row, 0, wx.EXPAND | wx.ALL, 6)
        self.SetEscapeId(buttons[-1][0])
        self.SetSizer(root)
        self.Layout()
        settle_size(self)
        self.CentreOnParent()


class ManualOperationDialog(_TextDialog):
    """The stand-in manual-operation dialog; `ui_message` says why no user
    dialog is shown."""

    DEFAULT_MESSAGE = ("No manual operation dialog is installed.\n\n"
                       "Provide a module named manual_operation_dialog on the module search path "
                       "with a class ManualOperationDialog derived from wx.Dialog, built with the "
                       "main window as its only argument.")

    def __init__(self, parent):
        super().__init__(parent, "Manual Operation", "Manual operation", [(wx.ID_CLOSE, "Close")],
                         size=(640, 360), wrap=True)
        self.ui_message = self.ui_text
        self.ui_message.SetValue(self.DEFAULT_MESSAGE)


class TickerExceptionDialog(_TextDialog):
    """Shows the ticker function's exception. ShowModal() gives wx.ID_OK when
    the operator keeps the ticker running, wx.ID_CANCEL when it stops."""

    def __init__(self, parent):
        super().__init__(parent, "Ticker Exception", "The ticker function raised an exception:",
                         [(wx.ID_OK, "Keep Ticker Running"), (wx.ID_CANCEL, "Stop Ticker")],
                         size=(820, 520), mono=True)
        self.ui_exception_trace = self.ui_text
        self.ui_heading.SetForegroundColour(wx.Colour(200, 0, 0))


class AboutDialog(wx.Dialog):
    """Name and versions of the test station."""

    def __init__(self, parent):
        super().__init__(parent, title="About")
        root = wx.BoxSizer(wx.VERTICAL)
        name = wx.StaticText(self, label=APP_NAME)
        name.SetFont(_font(18, bold=True))
        root.Add(name, 0, wx.ALL | wx.ALIGN_CENTER, 16)
        info = "Automated test station for production lines\n\nPython %s\n%s" % (
            platform.python_version(), wx.version())
        root.Add(wx.StaticText(self, label=info, style=wx.ALIGN_CENTRE_HORIZONTAL), 0,
                 wx.LEFT | wx.RIGHT | wx.ALIGN_CENTER, 24)
        ok = wx.Button(self, wx.ID_OK, "OK")
        ok.SetDefault()
        root.Add(ok, 0, wx.ALL | wx.ALIGN_CENTER, 16)
        self.SetSizer(root)
        fit_to_content(self)
        self.CentreOnParent()
