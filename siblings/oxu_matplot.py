"""A plot panel on matplotlib's wx backend."""
import matplotlib
import wx
from matplotlib.backends.backend_wxagg import FigureCanvasWxAgg, NavigationToolbar2WxAgg
from matplotlib.figure import Figure

__all__ = ["MatplotPanel"]


class MatplotPanel(wx.Panel):
    """A panel holding one matplotlib figure and its navigation tool bar.

    `subplots()` clears the figure and gives (figure, axes) for a new plot;
    `clear()` empties the figure; `draw()` shows the figure's current state."""

    def __init__(self, parent, toolbar=True, dpi=96):
        super().__init__(parent)
        self.figure = Figure(dpi=dpi)
        self.figure.set_layout_engine("tight")
        self.canvas = FigureCanvasWxAgg(self, wx.ID_ANY, self.figure)
        self.canvas.SetMinSize((200, 150))
        sizer = wx.BoxSizer(wx.VERTICAL)
        sizer.Add(self.canvas, 1, wx.EXPAND)
        self.toolbar = None
        if toolbar:
            self.toolbar = NavigationToolbar2WxAgg(self.canvas)
            self.toolbar.Realize()
            sizer.Add(self.toolbar, 0, wx.EXPAND)
        self.SetSizer(sizer)

    def subplots(self, *args, **kwargs):
        """A fresh plot: the figure is cleared, then (figure, axes) as
        matplotlib's Figure.subplots gives them."""
        self.figure.clear()
        axes = self.figure.subplots(*args, **kwargs)
        return self.figure, axes

    def clear(self):
        self.figure.clear()

    def draw(self):
        # A line of many thousand points is rasterized in pieces, which the
        # plot library offers for long paths: about twice as fast, the same
        # picture but for a few edge pixels where two pieces meet.
        if matplotlib.rcParams["agg.path.chunksize"] == 0:
            with matplotlib.rc_context({"agg.path.chunksize": 1000}):
                self.canvas.draw()
        else:
            self.canvas.draw()
        self.canvas.Refresh()
