"""Station workbooks in tmp_path and main windows built from them."""
import os

import pytest
import wx

from frame_kit import end_runs

from oxu_testparameters import write_sheet


@pytest.fixture
def station(wxapp, tmp_path, monkeypatch):
    """Builds windows in tmp_path (the working directory) and destroys every
    top-level window a test leaves behind, also half-built ones."""
    monkeypatch.chdir(tmp_path)
    before = set(wx.GetTopLevelWindows())

    class Station:
        path = tmp_path

        @staticmethod
        def workbook(main=(), cells=None, name="ats_config.xlsx"):
            """Sheet "main" from (key, value) rows; cells maps a number to its rows
            (default: one "cell1" naming a script that need not exist)."""
            path = str(tmp_path / name)
            write_sheet(path, "main", list(main))
            if cells is None:
                cells = {1: []}
            for number, rows in cells.items():
                rows = list(rows)
                if not any(r[0] == "script" for r in rows):
                    rows.insert(0, ("script", "script%d.py" % number))
                write_sheet(path, "cell%d" % number, rows, append=True)
            return path

        @staticmethod
        def frame(main=(), cells=None, **kwargs):
            import oxu_ats
            Station.workbook(main, cells)
            return oxu_ats.ATSFrame(**kwargs)

    yield Station
    for w in wx.GetTopLevelWindows():
        if w not in before:
            w.Destroy()
    wx.GetApp().ProcessPendingEvents()


FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "frame")


@pytest.fixture
def runs(station):
    """Windows whose cells run the given fixture scripts (from
    tests/fixtures/frame); every run is stopped before the windows go."""
    frames = []

    def build(*scripts):
        cells = {n: [("script", os.path.join(FIXTURES, s)), ("show_debug_shell", False)]
                 for n, s in enumerate(scripts, 1)}
        frame = station.frame(main=[("cell_count", len(scripts)), ("column_count", 2)], cells=cells)
        frame.set_shared_obj("stop", False)
        frames.append(frame)
        return frame

    yield build
    for frame in frames:
        end_runs(frame, release=[("stop", True)])


@pytest.fixture
def shown(station):
    """Shown windows of `n` cells running one fixture script (default the
    waiting one); every run is released and every timer stopped before the
    windows go."""
    frames = []

    def build(n, script="fr_wait.py"):
        path = os.path.join(FIXTURES, script)
        cells = {k: [("script", path), ("show_debug_shell", False)] for k in range(1, n + 1)}
        frame = station.frame(main=[("cell_count", n), ("column_count", 2)], cells=cells)
        frame.set_shared_obj("stop", False)
        frame.Show()
        frame.Raise()
        frames.append(frame)
        return frame

    yield build
    for frame in frames:
        end_runs(frame, release=[("stop", True)])
