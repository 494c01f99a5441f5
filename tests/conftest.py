"""Test set-up: the built module and the sibling modules on the module path,
one wx.App for the session, and a helper that pumps the event loop."""
import os
import sys
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build"))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
for p in (os.path.join(ROOT, "siblings"), BUILD):
    if p not in sys.path:
        sys.path.insert(0, p)


@pytest.fixture(scope="session")
def wxapp():
    import wx
    app = wx.GetApp() or wx.App(False)
    yield app


from wxpump import pump  # noqa: E402  (also importable as conftest.pump)


@pytest.fixture
def pumper(wxapp):
    return pump


@pytest.fixture
def error_boxes(monkeypatch):
    """Texts of the error boxes shown, in order; the boxes return at once."""
    import oxu_wxtools
    shown = []
    monkeypatch.setattr(oxu_wxtools.MB, "Error", staticmethod(lambda message, *a, **k: shown.append(message)))
    return shown
