"""The plot panel with long lines: drawn in pieces, from the points that
make each pixel column's picture, looking as the whole line does."""
import matplotlib
import numpy as np
import pytest
import wx
from matplotlib.backends.backend_agg import FigureCanvasAgg, RendererAgg
from matplotlib.figure import Figure

from oxu_matplot import MatplotPanel

N = 20000
SHAPES = {
    "sawtooth": 5.0 + ((np.arange(N) * 7 + 17) % 101 - 50) / 400.0,
    "noise": 5.0 + np.random.default_rng(1).normal(0, 0.03, N),
    "drift": 5.0 + np.sin(np.arange(N) / 3000.0) * 0.1 + np.random.default_rng(2).normal(0, 0.0005, N),
}


@pytest.fixture
def panel(wxapp):
    frame = wx.Frame(None, size=(1240, 420))
    plot = MatplotPanel(frame)
    sizer = wx.BoxSizer(wx.VERTICAL)
    sizer.Add(plot, 1, wx.EXPAND)
    frame.SetSizer(sizer)
    frame.Show()
    frame.Layout()
    for _ in range(3):
        wx.GetApp().Yield(True)
    yield plot
    frame.Destroy()
    wx.GetApp().ProcessPendingEvents()


@pytest.fixture
def paths(monkeypatch):
    """Vertex counts of the paths drawn, with the pieces setting at each."""
    drawn = []
    original = RendererAgg.draw_path

    def draw_path(self, gc, path, transform, rgbFace=None):
        drawn.append((len(path.vertices), matplotlib.rcParams["agg.path.chunksize"]))
        return original(self, gc, path, transform, rgbFace)

    monkeypatch.setattr(RendererAgg, "draw_path", draw_path)
    return drawn


def whole_line_picture(plot, x, y):
    """The same plot drawn by the plot library alone from every point."""
    w, h = plot.canvas.GetSize()
    fig = Figure(figsize=(w / plot.figure.dpi, h / plot.figure.dpi), dpi=plot.figure.dpi)
    fig.set_layout_engine("tight")
    canvas = FigureCanvasAgg(fig)
    fig.subplots().plot(x, y)
    with matplotlib.rc_context({"agg.path.chunksize": 1000}):
        canvas.draw()
    return np.asarray(canvas.buffer_rgba())[:, :, :3].astype(int)


def extents(picture):
    """The top and bottom tinted row of each pixel column (-1 when none)."""
    inked = (255 * 3 - picture.sum(axis=2)) > 90
    top = np.where(inked.any(axis=0), inked.argmax(axis=0), -1)
    bottom = np.where(inked.any(axis=0), inked.shape[0] - 1 - inked[::-1].argmax(axis=0), -1)
    return top, bottom


def reaches_as_far(mine, theirs):
    """Each column's extreme is within a pixel of the other picture's in that
    column or a neighbour (a spike one pixel wide may tint either)."""
    padded = np.pad(theirs, 1, mode="edge")
    near = np.stack([padded[:-2], padded[1:-1], padded[2:]])
    return bool(((mine >= near.min(axis=0) - 1) & (mine <= near.max(axis=0) + 1)).all())


@pytest.mark.parametrize("shape", sorted(SHAPES))
def test_a_long_line_is_drawn_from_its_column_extremes_and_looks_the_same(panel, paths, shape):
    x, y = list(range(N)), list(SHAPES[shape])
    _, axes = panel.subplots()
    axes.plot(x, y)
    panel.draw()
    line = axes.lines[0]
    columns = int(axes.bbox.width) + 2
    longest = max(n for n, _ in paths)
    assert longest <= 4 * columns < N
    assert list(line.get_xdata()) == x and list(line.get_ydata()) == y
    mine = np.asarray(panel.canvas.buffer_rgba())[:, :, :3].astype(int)
    whole = whole_line_picture(panel, x, y)
    assert mine.shape == whole.shape
    top, bottom = extents(mine)
    wtop, wbottom = extents(whole)
    assert (top >= 0).sum() > 0.8 * columns
    # Every extreme kept: each column reaches as high and as low.
    assert reaches_as_far(top, wtop) and reaches_as_far(wtop, top)
    assert reaches_as_far(bottom, wbottom) and reaches_as_far(wbottom, bottom)
    differing = (np.abs(mine - whole).max(axis=2) > 96).mean()
    assert differing < 0.01, differing


@pytest.mark.parametrize("style", [{"marker": "o"}, {"linestyle": "--"}, {}])
def test_lines_drawn_whole_where_the_picture_needs_every_point(panel, paths, style):
    _, axes = panel.subplots()
    n = 3000 if style else 500
    axes.plot(range(n), SHAPES["noise"][:n], **style)
    panel.draw()
    line_paths = [v for v, _ in paths if v >= n]
    assert line_paths, paths
    if not style:
        assert line_paths == [n]


@pytest.mark.parametrize("chosen, drawn_with", [(0, 1000), (500, 500)])
def test_long_paths_are_rasterized_in_pieces_unless_the_user_chose(panel, paths, chosen, drawn_with):
    with matplotlib.rc_context({"agg.path.chunksize": chosen}):
        before = dict(matplotlib.rcParams)
        _, axes = panel.subplots()
        axes.plot(range(N), SHAPES["sawtooth"])
        panel.draw()
        assert dict(matplotlib.rcParams) == before
    assert paths and {c for _, c in paths} == {drawn_with}


def test_an_empty_figure_shows_its_background_again(panel):
    _, axes = panel.subplots()
    axes.plot(range(10), range(10))
    panel.draw()
    plotted = panel.canvas.bitmap
    panel.clear()
    panel.draw()
    blank = panel.canvas.bitmap
    assert blank is not plotted and panel.figure.axes == []
    picture = np.asarray(panel.canvas.get_renderer().buffer_rgba())
    assert (picture[:, :, :3] == 255).all()
    _, axes = panel.subplots()
    axes.plot(range(10), range(10))
    panel.draw()
    assert panel.canvas.bitmap is not blank
    panel.clear()
    panel.draw()
    assert panel.canvas.bitmap is blank
