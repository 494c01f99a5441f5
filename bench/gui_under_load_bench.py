"""Times the window's GUI work while test scripts compute, in one run: a real
station window of 8 cells, its GUI work timed with the other threads idle and
with 2 and 8 threads running a pure-Python loop, beside the toolkit's own
floor for the same rows under the same load (a plain wx.grid.Grid written
through the toolkit's Python layer):

    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" /usr/bin/python3 bench/gui_under_load_bench.py [build-dir] [--loads 0,2,8] [--repeat 5]

Figures (median of the repeats, ms): the refresh tick of 100 queued rows;
the end-of-run tick of a 125-item unit; the viewer's repaint of its history
grid; the viewer's cell filter back to "all" at 2,000 and 20,000 kept units;
Test Data shown; Clear Statistics (confirmed) at 2,000 kept units; one item's
analysis with its plot. The computing threads are held while a figure is set
up, and run while it is timed; "script progress" is how many loop passes the
threads made in the timed spans, against one thread alone with the GUI idle.
--switch-interval sets the interpreter's switch interval of this process
only, to measure what that would give."""
import argparse
import os
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
parser.add_argument("--loads", default="0,2,8")
parser.add_argument("--repeat", type=int, default=5)
parser.add_argument("--sizes", default="2000,20000")
parser.add_argument("--switch-interval", type=float, default=None)
args = parser.parse_args()
sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build]

import wx  # noqa: E402
import wx.grid  # noqa: E402

import oxu_ats  # noqa: E402
from oxu_ats import Assertion, UUT  # noqa: E402
from oxu_testparameters import write_sheet  # noqa: E402
from viewer_drive import choose  # noqa: E402

CELLS = 8
ITEMS = 125
NAMES = ["Item %03d" % k for k in range(ITEMS)]
SCRIPT = '''from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        pass

    def cleanup(self):
        pass
'''


# ---- computing threads --------------------------------------------------------

class Load:
    """n threads in a pure-Python loop, held on an event between timed spans."""

    def __init__(self, n):
        self.go = threading.Event()
        self.alive = True
        self.counts = [0] * n
        self.threads = [threading.Thread(target=self.loop, args=(i,), daemon=True) for i in range(n)]
        for t in self.threads:
            t.start()

    def loop(self, i):
        counts, go = self.counts, self.go
        while self.alive:
            if not go.is_set():
                go.wait()
                continue
            n = 0
            while n < 20000:  # one pass: a pure-Python inner loop
                n += 1
            counts[i] += 1

    def passes(self):
        return sum(self.counts)

    def run(self):
        self.go.set()
        time.sleep(0.02)  # let them all reach the loop

    def hold(self):
        self.go.clear()
        time.sleep(0.01)

    def stop(self):
        self.alive = False
        self.go.set()
        for t in self.threads:
            t.join()


def solo_rate():
    """Loop passes a second of one thread alone, the GUI idle."""
    load = Load(1)
    load.run()
    p0, t0 = load.passes(), time.perf_counter()
    time.sleep(0.5)
    rate = (load.passes() - p0) / (time.perf_counter() - t0)
    load.stop()
    return rate


# ---- the station ----------------------------------------------------------------

def pump(n=3):
    app = wx.GetApp()
    for _ in range(n):
        app.ProcessPendingEvents()
        app.Yield(True)


def build_station(tmp):
    script = os.path.join(tmp, "script.py")
    with open(script, "w") as f:
        f.write(SCRIPT)
    cfg = os.path.join(tmp, "ats_config.xlsx")
    write_sheet(cfg, "main", [("cell_count", CELLS)])
    for n in range(1, CELLS + 1):
        write_sheet(cfg, "cell%d" % n, [("script", script), ("show_debug_shell", False)], append=True)
    os.chdir(tmp)
    frame = oxu_ats.ATSFrame(config_file=cfg, app_config_dir=os.path.join(tmp, "no_app_config"))
    frame.SetSize((1920, 1040))
    frame.Show()
    pump(10)
    return frame


def unit(i):
    u = UUT("SN%07d" % i, i % CELLS + 1)
    for k in range(ITEMS):
        if k % 10 == 9:
            u.append_assertion(Assertion(NAMES[k], "rev-%d" % (i % 3), unit="", result="pass"))
        else:
            u.append_assertion(Assertion(NAMES[k], 5.0 + ((i * 7 + k) % 101 - 50) / 400.0, 4.9, 5.1, "V"))
    return u


def fill_viewer(panel, units):
    panel.clear()
    for u in units:
        panel.append(u)
        u.done = True
    pump()


# ---- timing -------------------------------------------------------------------

class Timer:
    def __init__(self, load, repeat):
        self.load, self.repeat = load, repeat
        self.timed = 0.0
        self.passes = 0

    def median(self, fn, setup=None, after=None):
        times = []
        for _ in range(self.repeat):
            if setup:
                setup()
            p0 = self.load.passes() if self.load else 0
            if self.load:
                self.load.run()
            t0 = time.perf_counter()
            fn()
            t = time.perf_counter() - t0
            if self.load:
                self.load.hold()
                self.passes += self.load.passes() - p0
            self.timed += t
            times.append(t)
            if after:
                after()
        return statistics.median(times)


def tick_setup(cell, records, finished):
    def setup():
        grid = cell.ui_assertions
        if grid.GetNumberRows():
            grid.DeleteRows(0, grid.GetNumberRows())
        cell._reset_state()
        cell._state = oxu_ats.Cell.CellStateBusy
        cell._start_time = time.time()
        cell._Cell__uut = cell.uut_type(serial_number="SN", cell_number=cell.cell_number)
        for a in records:
            cell._assertion_queue.put(a)
        cell._Cell__done_flag = finished
        pump(1)
    return setup


def floor_rows(grid, rows):
    """The toolkit's own cost of rows: one batch of SetCellValue and
    SetCellBackgroundColour calls through its Python layer."""
    def draw():
        grid.BeginBatch()
        base = grid.GetNumberRows()
        grid.AppendRows(len(rows))
        for r, (texts, colour) in enumerate(rows):
            for c, t in enumerate(texts):
                grid.SetCellValue(base + r, c, t)
                grid.SetCellBackgroundColour(base + r, c, colour)
        grid.EndBatch()
    return draw


def clear_grid(grid):
    def clear():
        if grid.GetNumberRows():
            grid.DeleteRows(0, grid.GetNumberRows())
        pump(1)
    return clear


def repaint(window):
    window.Refresh()
    window.Update()


def measure(frame, load, repeat, units, sizes):
    tm = Timer(load, repeat)
    cell = frame._cells[0]
    viewer = frame._ATSFrame__test_data_viewer
    panel = viewer.test_data_viewer_panel
    out = {}

    # The cells' ticks and their floor on a plain grid of the same columns.
    records = [Assertion("item%d" % i, 0.5 + i % 7, 1.0, 6.0, "V") for i in range(ITEMS)]
    stop_timers = lambda: (cell.ui_refresh_timer.Stop(), cell.ui_blink_timer.Stop())  # noqa: E731
    out["tick100"] = tm.median(lambda: cell.on_refresh_timer_event(None),
                               tick_setup(cell, records[:100], False), stop_timers)
    assert cell.ui_assertions.GetNumberRows() == 100
    out["end125"] = tm.median(lambda: cell.on_refresh_timer_event(None),
                              tick_setup(cell, records, True), stop_timers)
    assert cell.ui_assertions.GetNumberRows() == ITEMS

    floor_frame = wx.Frame(frame, size=cell.ui_assertions.GetSize())
    floor = wx.grid.Grid(floor_frame)
    floor.CreateGrid(0, 6)
    floor_frame.Show()
    pump(2)
    rows = [([a.name, str(a.value), str(a.lower), str(a.upper), a.unit, a.result],
             "red" if a.is_ng() else "white") for a in records]
    out["floor100"] = tm.median(floor_rows(floor, rows[:100]), clear_grid(floor))
    out["floor125"] = tm.median(floor_rows(floor, rows), clear_grid(floor))

    # The viewer, shown, with the kept units.
    fill_viewer(panel, units[:sizes[0]])
    frame.on_show_test_data_window(None)
    pump(5)
    out["repaint"] = tm.median(lambda: repaint(panel.ui_history), lambda: pump(1))
    hist_floor = wx.grid.Grid(panel)
    hist_floor.CreateGrid(0, 5)
    hist_floor.SetSize(panel.ui_history.GetSize())
    floor_rows(hist_floor, [(["2026-01-01 00:00:00", "2026-01-01 00:01:00", "SN%07d" % i, "OK", ""], "green")
                            for i in range(sizes[0])])()
    pump(2)
    out["repaint_floor"] = tm.median(lambda: repaint(hist_floor), lambda: pump(1))
    hist_floor.Hide()

    for n in sizes:
        if panel.ui_history.GetNumberRows() != n:
            fill_viewer(panel, units[:n])
        if "1" not in panel.ui_cell_filter.GetItems():
            panel.ui_cell_filter.Append("1")
        out["filter%d" % n] = tm.median(lambda: choose(panel, "all"), lambda: (choose(panel, "1"), pump(1)))
        assert panel.ui_history.GetNumberRows() == n
    fill_viewer(panel, units[:sizes[0]])

    def hide():
        viewer.Hide()
        pump(2)
    out["shown"] = tm.median(lambda: (frame.on_show_test_data_window(None), viewer.Update()), hide)
    frame.on_show_test_data_window(None)
    pump(3)

    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.SelectRow(17)
    out["analysis"] = tm.median(lambda: panel._TestDataViewerPanel__on_select_test_item(None), lambda: pump(1))

    out["clear"] = tm.median(frame.clear_statistics, lambda: fill_viewer(panel, units[:sizes[0]]))
    viewer.Hide()
    floor_frame.Destroy()
    hist_floor.Destroy()
    pump(2)
    return out, tm


ROWS = [
    ("end-of-run tick, 125-item unit", "end125", "floor125"),
    ("refresh tick, 100 rows", "tick100", "floor100"),
    ("viewer repaint (history grid)", "repaint", "repaint_floor"),
    ("filter back to \"all\", %d units", "filter%d", None),
    ("filter back to \"all\", %d units", "filter%d", None),
    ("Test Data shown", "shown", None),
    ("Clear Statistics, %d units", "clear", None),
    ("one item's analysis with its plot", "analysis", None),
]


def main():
    if args.switch_interval is not None:
        sys.setswitchinterval(args.switch_interval)
    app = wx.App(False)  # noqa: F841  (kept for the run)
    loads = [int(x) for x in args.loads.split(",")]
    sizes = [int(x) for x in args.sizes.split(",")]
    print("build: %s; switch interval %.4f s; median of %d (ms)" % (args.build, sys.getswitchinterval(), args.repeat))
    rate = solo_rate()
    with tempfile.TemporaryDirectory() as tmp:
        frame = build_station(tmp)
        units = [unit(i) for i in range(max(sizes))]
        results, progress = {}, {}
        for n in loads:
            load = Load(n) if n else None
            out, tm = measure(frame, load, args.repeat, units, sizes)
            results[n] = out
            if load:
                load.stop()
                progress[n] = tm.passes / (tm.timed * rate) if tm.timed else 0.0
        head = "%-36s" % "GUI work" + "".join(
            "%14s%12s" % ("%d threads" % n if n else "idle", "floor") for n in loads)
        print(head)
        size_rows = iter(sizes)
        for label, key, floor_key in ROWS:
            if "%d" in key:
                s = next(size_rows)
                label, key = label % s, key % s
            elif "%d" in label:
                label = label % sizes[0]
            line = "%-36s" % label
            for n in loads:
                r = results[n]
                line += "%14.1f%12s" % (r[key] * 1e3, "%.1f" % (r[floor_key] * 1e3) if floor_key else "")
            print(line)
        for n in loads:
            if n:
                print("script progress with %d threads: %.2f of one thread's idle rate (all threads together)" %
                      (n, progress[n]))
        for cell in frame._cells:
            cell.ui_refresh_timer.Stop()
            cell.ui_blink_timer.Stop()
        frame.Destroy()


if __name__ == "__main__":
    main()
