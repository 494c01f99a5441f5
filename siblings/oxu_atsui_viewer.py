"""Window layouts of the test-data viewer (re-exported by oxu_atsui)."""
import wx
import wx.grid

from oxu_wxtools import settle_size

__all__ = ["TestDataViewerFrame", "TestDataViewerPanel", "VIEWER_HISTORY_COLUMNS",
           "VIEWER_ASSERTION_COLUMNS", "SINGLE_ITEM_FIELDS", "ANALYZERS"]

VIEWER_HISTORY_COLUMNS = (("Begin Time", 145), ("End Time", 145), ("Serial Number", 150),
                          ("Result", 70), ("First NG Item", 180))
# Same titles and order as the station's default assertion columns.
VIEWER_ASSERTION_COLUMNS = (("Name", 220), ("Value", 110), ("Lower", 90), ("Upper", 90),
                            ("Unit", 70), ("Result", 70))
# (member suffix, label) of the single-item analysis fields.
SINGLE_ITEM_FIELDS = (("max", "Max"), ("min", "Min"), ("average", "Average"),
                      ("middle", "Middle"), ("variance", "Variance"),
                      ("std_deviation", "Std Deviation"), ("ok_count", "OK Count"),
                      ("ng_count", "NG Count"), ("yield", "Yield"))
ANALYZERS = ("Value trend",)


def _skip(event):
    if event is not None:
        event.Skip()


def _grid(parent, columns, min_size):
    grid = wx.grid.Grid(parent)
    grid.CreateGrid(0, len(columns))
    grid.EnableEditing(False)
    grid.SetRowLabelSize(44)
    grid.SetColLabelSize(26)
    grid.SetLabelFont(wx.Font(wx.FontInfo(9).Bold()))
    for i, (label, width) in enumerate(columns):
        grid.SetColLabelValue(i, label)
        grid.SetColSize(i, width)
    grid.SetMinSize(min_size)
    return grid


class TestDataViewerFrame(wx.Frame):
    """Top-level window of the viewer; the owner adds its panel to
    `ui_root_sizer`. A close request goes to `on_close_window`."""

    def __init__(self, parent=None):
        super().__init__(parent, title="Test Data", size=(1400, 900))
        self.SetMinSize((900, 600))
        self.ui_root_sizer = wx.BoxSizer(wx.VERTICAL)
        self.SetSizer(self.ui_root_sizer)
        self.Bind(wx.EVT_CLOSE, self.on_close_window)
        settle_size(self)

    def on_close_window(self, event):
        _skip(event)


class TestDataViewerPanel(wx.Panel):
    """The viewer: history grid with cell filter and commands, the assertion
    grid of one unit, the analysis of one test item (nine result fields, the
    analysis choice, and the host panel and sizer of the plot)."""

    def __init__(self, parent=None):
        super().__init__(parent)
        root = wx.BoxSizer(wx.VERTICAL)
        top = wx.BoxSizer(wx.HORIZONTAL)

        history = wx.StaticBoxSizer(wx.VERTICAL, self, "Tested units")
        hbox = history.GetStaticBox()
        bar = wx.BoxSizer(wx.HORIZONTAL)
        bar.Add(wx.StaticText(hbox, label="Cell:"), 0, wx.ALIGN_CENTER_VERTICAL | wx.RIGHT, 4)
        self.ui_cell_filter = wx.Choice(hbox, choices=["all"])
        self.ui_cell_filter.SetSelection(0)
        self.ui_cell_filter.SetMinSize((90, -1))
        bar.Add(self.ui_cell_filter, 0, wx.ALIGN_CENTER_VERTICAL)
        bar.AddStretchSpacer()
        self.ui_save_single_uut = wx.Button(hbox, label="Save UUT Report...")
        self.ui_import_data = wx.Button(hbox, label="Import...")
        self.ui_export_data = wx.Button(hbox, label="Export...")
        self.ui_clear_data = wx.Button(hbox, label="Clear")
        for b, art in ((self.ui_save_single_uut, wx.ART_FILE_SAVE), (self.ui_import_data, wx.ART_FILE_OPEN),
                       (self.ui_export_data, wx.ART_FILE_SAVE_AS), (self.ui_clear_data, wx.ART_DELETE)):
            b.SetBitmap(wx.ArtProvider.GetBitmap(art, wx.ART_BUTTON))
            bar.Add(b, 0, wx.LEFT | wx.ALIGN_CENTER_VERTICAL, 6)
        history.Add(bar, 0, wx.EXPAND | wx.ALL, 4)
        self.ui_history = _grid(hbox, VIEWER_HISTORY_COLUMNS, (760, 380))
        history.Add(self.ui_history, 1, wx.EXPAND | wx.ALL, 4)
        top.Add(history, 1, wx.EXPAND | wx.ALL, 4)

        detail = wx.StaticBoxSizer(wx.VERTICAL, self, "Test items of the selected unit")
        self.ui_assertions = _grid(detail.GetStaticBox(), VIEWER_ASSERTION_COLUMNS, (700, 380))
        detail.Add(self.ui_assertions, 1, wx.EXPAND | wx.ALL, 4)
        top.Add(detail, 1, wx.EXPAND | wx.ALL, 4)
        root.Add(top, 1, wx.EXPAND)

        analysis = wx.StaticBoxSizer(wx.HORIZONTAL, self, "Single test item analysis")
        abox = analysis.GetStaticBox()
        fields = wx.BoxSizer(wx.VERTICAL)
        chooser = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_statistics_analizer = wx.Choice(abox, choices=list(ANALYZERS))
        self.ui_statistics_analizer.SetSelection(0)
        chooser.Add(self.ui_statistics_analizer, 1, wx.ALIGN_CENTER_VERTICAL)
        self.ui_refresh_statistics_analizer = wx.Button(abox, label="Refresh")
        self.ui_refresh_statistics_analizer.SetBitmap(
            wx.ArtProvider.GetBitmap(getattr(wx, "ART_REFRESH", wx.ART_REDO), wx.ART_BUTTON))
        chooser.Add(self.ui_refresh_statistics_analizer, 0, wx.LEFT | wx.ALIGN_CENTER_VERTICAL, 6)
        fields.Add(chooser, 0, wx.EXPAND | wx.ALL, 4)
        grid = wx.FlexGridSizer(0, 2, 6, 10)
        grid.AddGrowableCol(1)
        for suffix, label in SINGLE_ITEM_FIELDS:
            ctrl = wx.TextCtrl(abox, size=(180, -1), style=wx.TE_READONLY | wx.TE_RIGHT)
            setattr(self, "ui_single_item_" + suffix, ctrl)
            grid.Add(wx.StaticText(abox, label=label + ":"), 0, wx.ALIGN_CENTER_VERTICAL | wx.ALIGN_RIGHT)
            grid.Add(ctrl, 1, wx.EXPAND)
        fields.Add(grid, 0, wx.EXPAND | wx.ALL, 4)
        analysis.Add(fields, 0, wx.EXPAND | wx.ALL, 4)
        self.ui_statistics_and_analyze_panel = wx.Panel(abox)
        self.ui_statistics_and_analyze_panel.SetMinSize((700, 300))
        self.ui_statistics_and_analyze_sizer = wx.BoxSizer(wx.VERTICAL)
        self.ui_statistics_and_analyze_panel.SetSizer(self.ui_statistics_and_analyze_sizer)
        analysis.Add(self.ui_statistics_and_analyze_panel, 1, wx.EXPAND | wx.ALL, 4)
        root.Add(analysis, 1, wx.EXPAND | wx.ALL, 4)
        self.SetSizer(root)

        self.ui_cell_filter.Bind(wx.EVT_CHOICE, self.on_cell_filter_changed)
        self.ui_statistics_analizer.Bind(wx.EVT_CHOICE, self.on_refresh_statistics_analizer)
        self.ui_refresh_statistics_analizer.Bind(wx.EVT_BUTTON, self.on_refresh_statistics_analizer)
        self.ui_save_single_uut.Bind(wx.EVT_BUTTON, self.on_save_single_uut_test_data)
        self.ui_import_data.Bind(wx.EVT_BUTTON, self.on_import_data)
        self.ui_export_data.Bind(wx.EVT_BUTTON, self.on_export_data)
        self.ui_clear_data.Bind(wx.EVT_BUTTON, self.on_clear_data)

    def on_cell_filter_changed(self, event):
        _skip(event)

    def on_refresh_statistics_analizer(self, event):
        _skip(event)

    def on_save_single_uut_test_data(self, event):
        _skip(event)

    def on_import_data(self, event):
        _skip(event)

    def on_export_data(self, event):
        _skip(event)

    def on_clear_data(self, event):
        _skip(event)
