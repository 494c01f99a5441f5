"""Helpers of the cell's engine tests: a real ATSFrame built from a workbook
in tmp_path, and a test thread of the test's own carrying a cell."""
import os
import threading
import time

import pytest

from wxpump import destroy_station as destroy, pump

import oxu_ats
from oxu_testparameters import write_sheet

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "cell_engine")
SCRIPT = os.path.join(FIXTURES, "ok_script.py")


def write_station(path, cells=({},), main=None, cell_sheets=None):
    """Writes a configuration workbook: sheet "main" with `main` (cell_count
    from `cells` unless given) and one sheet "cell%d" per entry of `cells`
    (a mapping of settings; `script` defaults to the fixture script and
    `show_debug_shell` to False). `cell_sheets` names the sheets to write
    when some cells are to have none."""
    main = dict(main or {})
    main.setdefault("cell_count", len(cells))
    write_sheet(path, "main", list(main.items()))
    numbers = cell_sheets if cell_sheets is not None else range(1, len(cells) + 1)
    for n in numbers:
        settings = dict(cells[n - 1] if n - 1 < len(cells) else {})
        settings.setdefault("script", SCRIPT)
        settings.setdefault("show_debug_shell", False)
        rows = [(k, v) for k, v in settings.items() if v is not None]
        write_sheet(path, "cell%d" % n, rows, append=True)
    return str(path)


def write_limits(path, items, extra_sheets=()):
    """A limits workbook: first sheet holds `items` as (name, low, up[, unit])."""
    rows = [dict(name=i[0], desc=i[0], value=None, low=i[1], up=i[2],
                 unit=i[3] if len(i) > 3 else None, type="float") for i in items]
    write_sheet(path, "limits", rows)
    for name, more in extra_sheets:
        write_sheet(path, name, [dict(name=i[0], desc=i[0], low=i[1], up=i[2]) for i in more],
                    append=True)
    return str(path)


def station_factory(tmp_path, monkeypatch):
    """Returns (build, frames): build(cells=..., main=...) builds an ATSFrame
    in tmp_path, which becomes the working directory."""
    monkeypatch.chdir(tmp_path)
    frames = []

    def build(cells=({},), main=None, cell_sheets=None, **frame_kw):
        cfg = write_station(tmp_path / "ats_config.xlsx", cells, main, cell_sheets)
        frame = oxu_ats.ATSFrame(config_file=cfg, app_config_dir=str(tmp_path / "no_app_config"),
                                 **frame_kw)
        frames.append(frame)
        return frame

    return build, frames


class RunThread(threading.Thread):
    """A test thread of the test's own, set as the cell's run thread: runs
    `body(cell)` and keeps what it returned or raised. With `finish` it ends
    as a run does: the unit marked done when the body returned, the outcome
    stored in the cell, the done flag set last."""

    def __init__(self, cell, body, finish=False):
        super().__init__()
        self.cell_proxy = cell
        self.body = body
        self.finish = finish
        self.result = None
        self.error = None
        self.ended = threading.Event()

    @staticmethod
    def mark_done(cell):
        try:
            cell.uut.done = True
        except ValueError:
            pass

    def run(self):
        cell = self.cell_proxy
        try:
            self.result = self.body(cell)
            if self.finish:
                cell.uut.done = True
        except oxu_ats._UserAbortException as e:
            self.error = e
        except oxu_ats._NGException as e:
            self.error = e
            cell._result_description = str(e)
            self.mark_done(cell)
        except oxu_ats._DoneException as e:
            self.error = e
            self.mark_done(cell)
        except Exception as e:  # noqa: BLE001 - the run's outcome
            self.error = e
            if self.finish:
                cell._exception_object = e
        finally:
            self.ended.set()
            if self.finish:
                cell._Cell__done_flag = True


def begin_run(cell, serial_number="SN1"):
    """Puts a ready cell into the state a start leaves it in, without a
    script: reset, busy, start time, a new unit."""
    cell._reset_state()
    cell._state = oxu_ats.Cell.CellStateBusy
    cell._start_time = time.time()
    cell._Cell__uut = cell.uut_type(serial_number=serial_number, cell_number=cell._number)


def on_test_thread(cell, body, finish=False, start=True):
    """Runs `body(cell)` on a new RunThread set as the cell's run thread."""
    t = RunThread(cell, body, finish)
    cell._test_thread = t
    if start:
        t.start()
    return t


def run_to_end(cell, body, timeout=5.0):
    """A whole run of `body` on a test thread, ended by the cell's own
    refresh and blink ticks; returns the thread once the cell is ready."""
    begin_run(cell)
    t = on_test_thread(cell, body, finish=True)
    cell.ui_refresh_timer.StartOnce(100)
    cell.on_blink_timer_event(None)
    assert pump(lambda: cell.is_ready(), timeout), "run did not end"
    return t


@pytest.fixture
def station(tmp_path, wxapp, monkeypatch):
    """station(cells=..., main=...) builds an ATSFrame from a workbook in
    tmp_path; every frame built is destroyed afterwards."""
    build, frames = station_factory(tmp_path, monkeypatch)
    yield build
    for f in frames:
        destroy(f)


@pytest.fixture
def cell(station):
    """The one cell of a fresh station."""
    return station()._cells[0]


def wait_until(cond, timeout=3.0):
    """Waits (without pumping) until cond() holds; False on timeout."""
    deadline = time.monotonic() + timeout
    while not cond():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True
