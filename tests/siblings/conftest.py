"""A shown top-level window that the dialogs under test take as parent."""
import pytest
import wx

from wxpump import pump


@pytest.fixture
def host(wxapp):
    f = wx.Frame(None, title="host")
    f.Show()
    yield f
    f.Destroy()
    pump(timeout=0.05)
