"""A viewer window per test and units with a given verdict."""
import pytest
import wx

import oxu_ats
from oxu_ats import Assertion, UUT


@pytest.fixture
def viewer(wxapp):
    frame = oxu_ats.TestDataViewerFrame(None)
    yield frame
    frame.Destroy()
    wx.GetApp().ProcessPendingEvents()


@pytest.fixture
def panel(viewer):
    return viewer.test_data_viewer_panel


def make_unit(cell, verdict=None, serial="SN", name="item"):
    """A unit of `cell`: open (None), or done OK / NG."""
    uut = UUT(serial, cell)
    if verdict is not None:
        uut.append_assertion(Assertion(name, 1, 0, 2 if verdict else 0))
        uut.done = True
    return uut


def choose(panel, item):
    """Select a filter item the way the operator does: the choice's event."""
    choice = panel.ui_cell_filter
    choice.SetStringSelection(item)
    event = wx.CommandEvent(wx.wxEVT_CHOICE, choice.GetId())
    event.SetEventObject(choice)
    event.SetString(item)
    event.SetInt(choice.GetSelection())
    choice.GetEventHandler().ProcessEvent(event)


def rows(panel):
    grid = panel.ui_history
    return [[grid.GetCellValue(r, c) for c in range(5)] for r in range(grid.GetNumberRows())]


@pytest.fixture
def helpers():
    class H:
        pass
    H.make_unit = staticmethod(make_unit)
    H.choose = staticmethod(choose)
    H.rows = staticmethod(rows)
    return H
