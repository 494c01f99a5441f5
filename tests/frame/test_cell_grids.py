"""A cell's assertion grid and history grid on a shown window: columns wider
than the cell are reached by a scroll bar that stays on screen (not one
that shows only while the pointer moves over the grid), and the grids stay
within their cells."""
import pytest
import wx

from wxpump import pump

NARROW = [("Name", 100), ("Value", 80)]


def columns_width(grid):
    return sum(grid.GetColSize(i) for i in range(grid.GetNumberCols()))


def visible_width(grid):
    return grid.GetGridWindow().GetClientSize().width


@pytest.fixture
def three_cells(station):
    """Three cells side by side, each narrower than the default columns and the
    history's; the third shows two narrow columns only."""
    frame = station.frame(main=[("cell_count", 3), ("column_count", 3)],
                          cells={1: [], 2: [], 3: [("column_info", NARROW)]})
    frame.Show()
    for cell in frame._cells:
        cell.ui_assertions.AppendRows(2)
    assert pump(lambda: all(c.ui_assertions.IsShownOnScreen() for c in frame._cells), timeout=3)
    pump(timeout=0.2)
    return frame


@pytest.mark.parametrize("number, page", [(1, "ui_assertions"), (2, "ui_history_grid")])
def test_columns_wider_than_the_cell_scroll_sideways(three_cells, number, page):
    cell = three_cells._cells[number - 1]
    cell.ui_view_notebook.SetSelection(0 if page == "ui_assertions" else 2)
    grid = getattr(cell, page)
    assert pump(lambda: grid.IsShownOnScreen(), timeout=3)
    pump(timeout=0.1)
    total, visible = columns_width(grid), visible_width(grid)
    assert total > visible
    # The scroll bar takes its own room below the rows: it is on screen.
    assert grid.GetClientSize().height < grid.GetSize().height, "no scroll bar on screen"
    # Its range reaches the right edge of the last column.
    grid.Scroll(grid.GetScrollRange(wx.HORIZONTAL), 0)
    pump(timeout=0.05)
    shown_from = grid.GetViewStart()[0] * grid.GetScrollPixelsPerUnit()[0]
    assert shown_from > 0 and shown_from + visible >= total
    # The grid is no wider than its page, each window up from there lies
    # within its parent's client area.
    assert grid.GetSize().width <= cell.ui_view_notebook.GetClientSize().width
    for window in (cell.ui_view_notebook, cell, three_cells.ui_cell_panel):
        assert wx.Rect(window.GetParent().GetClientSize()).Contains(window.GetRect()), window


def test_columns_that_fit_need_no_scroll_bar(three_cells):
    grid = three_cells._cells[2].ui_assertions
    assert columns_width(grid) < visible_width(grid)
    assert grid.GetClientSize() == grid.GetSize()
