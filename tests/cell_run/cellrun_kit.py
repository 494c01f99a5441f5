"""Helpers of the run tests: stations built from workbooks in tmp_path, the
cell's buttons, and waiting for a run to end while the event loop runs."""
import os

import wx

import oxu_ats
from oxu_testparameters import write_sheet
from wxpump import destroy_station as destroy, pump  # noqa: F401  (used by the tests too)

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "cell_run")


def fixture(name):
    return os.path.join(FIXTURES, name)


def write_station(path, cells, main=None):
    """A configuration workbook: sheet "main" and one sheet per cell, each a
    mapping of settings (`script` names a fixture by base name unless it is
    a path; the shell page is left out)."""
    main = dict(main or {})
    main.setdefault("cell_count", len(cells))
    main.setdefault("column_count", len(cells))
    write_sheet(path, "main", list(main.items()))
    for n, settings in enumerate(cells, 1):
        settings = dict(settings)
        script = settings.get("script", "cr_pass.py")
        if not os.path.isabs(script):
            script = fixture(script)
        settings["script"] = script
        settings.setdefault("show_debug_shell", False)
        write_sheet(path, "cell%d" % n, list(settings.items()), append=True)
    return str(path)


def press(button):
    """A real click event of `button`, handled at once."""
    event = wx.CommandEvent(wx.wxEVT_BUTTON, button.GetId())
    event.SetEventObject(button)
    button.GetEventHandler().ProcessEvent(event)


def press_start(cell, serial_number=None):
    if serial_number is not None:
        cell.ui_serial_number.SetValue(serial_number)
    press(cell.ui_start)


def press_abort(cell):
    press(cell.ui_abort)


def finished(cell):
    return cell.is_ready() and cell.has_done() and cell._test_thread is None


def run_to_end(cell, timeout=10.0):
    """Pumps until the run of `cell` has been wrapped up and the cell is ready."""
    assert pump(lambda: cell.is_running() or finished(cell), timeout=2.0), "the run never began"
    assert pump(lambda: finished(cell), timeout=timeout), "the run never ended"
    pump(timeout=0.05)


def output(cell):
    return cell.ui_test_output.GetValue()


def history(cell):
    g = cell.ui_history_grid
    return [tuple(g.GetCellValue(r, c) for c in range(5)) for r in range(g.GetNumberRows())]


def prompt(cell):
    return cell.ui_prompt.GetLabel(), cell.ui_prompt.GetBackgroundColour()


def colour(name):
    return wx.Colour(name)


class Station:
    """Builds windows from workbooks in tmp_path (the working directory)."""

    def __init__(self, tmp_path):
        self.path = tmp_path
        self.frames = []

    def frame(self, *cells, main=None):
        cells = cells or ({},)
        cfg = write_station(self.path / "ats_config.xlsx", cells, main)
        frame = oxu_ats.ATSFrame(config_file=cfg, app_config_dir=str(self.path / "no_app_config"))
        self.frames.append(frame)
        pump(timeout=0.05)
        return frame

    def cell(self, **settings):
        return self.frame(settings)._cells[0]

    def close(self):
        for f in self.frames:
            destroy(f)


def shared(frame, name, default=None):
    """The window's shared object `name`, or `default` while none is stored."""
    try:
        return frame.get_shared_obj(name)
    except KeyError:
        return default
