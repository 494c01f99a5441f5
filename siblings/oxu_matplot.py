"""A plot panel on matplotlib's wx backend."""
import matplotlib
import numpy as np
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
        self._blank = None

    def subplots(self, *args, **kwargs):
        """A fresh plot: the figure is cleared, then (figure, axes) as
        matplotlib's Figure.subplots gives them."""
        self.figure.clear()
        axes = self.figure.subplots(*args, **kwargs)
        return self.figure, axes

    def clear(self):
        self.figure.clear()

    def draw(self):
        # An empty figure looks the same each time: the picture of the last
        # one of this size is shown again, without the plot library's work
        # (which takes its turns with the scripts' threads).
        blank = self._blank_key()
        if blank is not None and self._blank is not None and self._blank[0] == blank:
            self.canvas.bitmap = self._blank[1]
            self.canvas._isDrawn = True
            self.figure.stale = False
            self.canvas.Refresh()
            return
        # A line of many thousand points is rasterized in pieces, which the
        # plot library offers for long paths: about twice as fast, the same
        # picture but for a few edge pixels where two pieces meet.
        for axes in self.figure.axes:
            for line in axes.lines:
                if "draw" not in vars(line):
                    line.draw = _ColumnReducedDraw(line)
        if matplotlib.rcParams["agg.path.chunksize"] == 0:
            with matplotlib.rc_context({"agg.path.chunksize": 1000}):
                self.canvas.draw()
        else:
            self.canvas.draw()
        if blank is not None and getattr(self.canvas, "_isDrawn", False):
            self._blank = (blank, self.canvas.bitmap)
        self.canvas.Refresh()

    def _blank_key(self):
        """What the picture of an empty figure depends on; None when the
        figure holds more than its background."""
        figure = self.figure
        if figure.get_children() != [figure.patch]:
            return None
        patch = figure.patch
        return (tuple(self.canvas.GetSize()), figure.dpi, patch.get_visible(), patch.get_facecolor(),
                patch.get_edgecolor(), patch.get_linewidth())


class _ColumnReducedDraw:
    """Draws a solid line of far more points than its axes have pixel
    columns from the points that make its picture: in each column the first
    and the last point and the lowest and the highest, in their order. The
    line is drawn through every extreme and enters and leaves each column
    where it did, so it looks the same; its data stay as they were given."""

    def __init__(self, line):
        self.line = line

    def __call__(self, renderer):
        line = self.line
        kept = _column_points(line)
        if kept is None:
            return type(line).draw(line, renderer)
        x, y = line.get_data(orig=True)
        line.set_data(kept[:, 0], kept[:, 1])
        try:
            return type(line).draw(line, renderer)
        finally:
            line.set_data(x, y)


def _column_points(line, factor=4):
    """The points of `line` kept by the column reduction, or None when the
    line is drawn as it is (short, marked, dashed, not finite, or not
    running left to right on the screen)."""
    xy = line.get_xydata()
    n = len(xy)
    axes = line.axes
    if axes is None or n < 1000 or line.get_linestyle() not in ("-", "solid"):
        return None
    if line.get_marker() not in (None, "", " ", "None", "none"):
        return None
    columns = max(1.0, axes.bbox.width)
    if n < factor * columns or not np.isfinite(xy).all():
        return None
    px = line.get_transform().transform(xy)[:, 0]
    if not np.isfinite(px).all() or (np.diff(px) < 0).any():
        return None
    column = np.floor(px).astype(np.int64)
    starts = np.flatnonzero(np.diff(column)) + 1
    starts = np.concatenate(([0], starts))
    ends = np.concatenate((starts[1:], [n])) - 1
    if len(starts) * factor > n:
        return None
    # Within each column, by height: the lowest first, the highest last.
    order = np.lexsort((xy[:, 1], column))
    keep = np.unique(np.concatenate((starts, ends, order[starts], order[ends])))
    return xy[keep]
