"""The toolkit-object helpers: a grid written through the toolkit's C++
reads back the same through its Python layer; anything that is not exactly
the toolkit's own (another class, a derived class overriding the method, an
instance attribute shadowing it, a window already destroyed) is left to the
Python layer."""
import pytest
import wx
import wx.grid

import _wxnative_probe  # built beside the module: a probe that cannot load must fail here

CELLS = [(0, 0, "V1"), (0, 1, "1.5"), (1, 0, "通过"), (1, 1, ""), (2, 2, "a\tb\nc")]


class OverridingGrid(wx.grid.Grid):
    def __init__(self, parent):
        super().__init__(parent)
        self.seen = []

    def SetCellValue(self, row, col, value):
        self.seen.append((row, col, value))
        super().SetCellValue(row, col, value)


class EmptySubclass(wx.grid.Grid):
    pass


@pytest.fixture
def frame(wxapp):
    f = wx.Frame(None)
    yield f
    f.Destroy()


def make(cls, parent):
    grid = cls(parent)
    grid.CreateGrid(3, 3)
    return grid


def read(grid):
    return [(r, c, grid.GetCellValue(r, c)) for r, c, _ in CELLS]


@pytest.mark.parametrize("cls, native", [(wx.grid.Grid, True), (EmptySubclass, True), (OverridingGrid, False)])
def test_cells_written_read_back(frame, cls, native):
    grid = make(cls, frame)
    assert _wxnative_probe.set_cells(grid, CELLS) is native
    assert read(grid) == CELLS
    if cls is OverridingGrid:
        assert grid.seen == CELLS  # the override was called for every cell


def test_instance_attribute_shadows_the_method(frame):
    grid = make(wx.grid.Grid, frame)
    seen = []
    grid.SetCellValue = lambda r, c, v: seen.append((r, c, v))
    assert _wxnative_probe.set_cells(grid, CELLS) is False
    assert seen == CELLS
    assert _wxnative_probe.plain_grid(grid, ["GetCellValue"])


def test_address_only_for_the_named_live_class(frame):
    grid = make(wx.grid.Grid, frame)
    addr = wx.siplib.unwrapinstance(grid)
    assert _wxnative_probe.address(grid, "Grid") == addr
    assert _wxnative_probe.address(grid, "Window") == addr
    assert _wxnative_probe.address(grid, "Gauge") == 0
    assert _wxnative_probe.address(object(), "Window") == 0

    class Lying:
        __class__ = wx.grid.Grid

    assert _wxnative_probe.address(Lying(), "Grid") == 0
    timer = wx.Timer()
    assert _wxnative_probe.address(timer, "Timer") == wx.siplib.unwrapinstance(timer)
    grid.Destroy()
    assert _wxnative_probe.address(grid, "Grid") == 0


@pytest.mark.parametrize("value, expected", [
    ("red", (255, 0, 0, True)), ("white", (255, 255, 255, True)), ("cyan", (0, 255, 255, True)),
    ("gray", None), ("#ff0000", None), ("red:80", None), (wx.RED, None), (None, None),
])
def test_colour_names_as_the_python_layer_takes_them(wxapp, value, expected):
    got = _wxnative_probe.colour(value)
    if value == "gray":
        c = wx.Colour("gray")
        assert got == (c.Red(), c.Green(), c.Blue(), c.IsOk())
    else:
        assert got == expected


def test_a_text_with_a_nul_reads_back_as_through_the_python_layer(frame):
    # The Python layer ends a text at its first NUL; the C++ path must too.
    texts = [(0, 0, "1.25\x00"), (0, 1, "a\x00b"), (0, 2, "\x00x")]
    through_python = make(wx.grid.Grid, frame)
    for r, c, v in texts:
        through_python.SetCellValue(r, c, v)
    grid = make(wx.grid.Grid, frame)
    assert _wxnative_probe.set_cells(grid, texts) is True
    assert [grid.GetCellValue(r, c) for r, c, _ in texts] == \
        [through_python.GetCellValue(r, c) for r, c, _ in texts]
