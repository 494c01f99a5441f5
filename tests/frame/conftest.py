"""Station workbooks in tmp_path and main windows built from them."""
import pytest
import wx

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
