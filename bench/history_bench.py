"""Times what a long-kept history costs the window: a full garbage
collection, the viewer's cell filter back to "all", one item's analysis with
its plot, and the memory of a kept item, each against plain-Python records of
the same shape (bench/plain_station.py) and the same steps written in plain
Python, in one run:

    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" taskset -c N /usr/bin/python3 bench/history_bench.py [build-dir] [--sizes 1000,20000,40000]

Each unit has 125 finished items of four cells; every time is the minimum of
a few repeats. The ratio is plain Python / module: above 1 the module is
faster (or smaller)."""
import argparse
import gc
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
parser.add_argument("--sizes", default="1000,20000,40000")
parser.add_argument("--repeat", type=int, default=3)
parser.add_argument("--memory-child", choices=("module", "plain"))
args = parser.parse_args()
sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build, os.path.dirname(os.path.abspath(__file__))]

import wx  # noqa: E402
import wx.grid  # noqa: E402

import oxu_ats  # noqa: E402
import plain_station as plain  # noqa: E402
from oxu_ats import Assertion, UUT  # noqa: E402
from oxu_handy import Callback  # noqa: E402

ITEMS = 125
CELLS = 4
NAMES = ["Item %03d" % k for k in range(ITEMS)]
ITEM = NAMES[17]
FIELDS = ("max", "min", "average", "middle", "variance", "std_deviation", "ok_count", "ng_count", "yield")


def fill(unit, A, i):
    """125 finished items: measured values, a few outside their limits, some texts."""
    for k in range(ITEMS):
        if k % 10 == 9:
            unit.append_assertion(A(NAMES[k], "rev-%d" % (i % 3), unit="", result="pass"))
        else:
            unit.append_assertion(A(NAMES[k], 5.0 + ((i * 7 + k) % 101 - 50) / 400.0, 4.9, 5.1, "V"))
    return unit


class PlainUnit(plain.PyUUT):
    """The plain unit with the done notification the viewer subscribes to."""

    def __init__(self, serial_number="", cell_number=1):
        super().__init__(serial_number, cell_number)
        self.done_event = Callback()

    @property
    def assertions(self):
        return self._PyUUT__assertions

    @property
    def cell_number(self):
        return self._PyUUT__cell_number

    def append_assertion(self, a):
        self._PyUUT__assertions.append(a)


def module_unit(i):
    u = fill(UUT("SN%07d" % i, i % CELLS + 1), Assertion, i)
    return u


def plain_unit(i):
    u = fill(PlainUnit("SN%07d" % i, i % CELLS + 1), plain.PyAssertion, i)
    u.done = True
    return u


def best(fn, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def full_collection():
    return best(gc.collect, args.repeat)


def pump():
    app = wx.GetApp()
    for _ in range(3):
        app.Yield(True)


# ---- the plain-Python viewer --------------------------------------------------

def moment(t):
    import datetime
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


class PlainHistory:
    """The history grid and its filter written in plain Python."""

    def __init__(self, parent):
        self.grid = wx.grid.Grid(parent)
        self.grid.CreateGrid(0, 5)
        self.units = []

    def write_row(self, u, row):
        g = self.grid
        g.SetCellValue(row, 0, moment(u._PyUUT__begin_time))
        g.SetCellValue(row, 1, moment(u._PyUUT__end_time))
        g.SetCellValue(row, 2, u._PyUUT__serial_number)
        verdict = u.summer
        g.SetCellValue(row, 3, verdict)
        g.SetCellValue(row, 4, next((a.get_name() for a in u.assertions if a.is_ng()), ""))
        colour = {"TBD": "white", "OK": "green", "NG": "red"}.get(verdict)
        if colour:
            g.SetCellBackgroundColour(row, 3, colour)

    def show(self, item):
        g = self.grid
        if g.GetNumberRows():
            g.DeleteRows(0, g.GetNumberRows())
        shown = self.units if item == "all" else [u for u in self.units if u.cell_number == int(item)]
        g.BeginBatch()
        g.AppendRows(len(shown))
        for k, u in enumerate(shown):
            self.write_row(u, k)
        g.EndBatch()


def plain_analysis(units, name, plot, field):
    plain.analyse_item([a for u in units for a in u.assertions if a.name == name], plot, field)


class FilterEvent:
    def __init__(self, item):
        self.item = item

    def GetString(self):
        return self.item


def choose(panel, item):
    panel.ui_cell_filter.SetStringSelection(item)
    panel.on_cell_filter_changed(FilterEvent(item))


# ---- memory -------------------------------------------------------------------

def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_child(kind, n):
    """In a process of its own, so that nothing freed before is reused: the
    resident memory a kept item adds, with the history shown as a station
    shows it (the module's viewer, or the plain grid beside plain records)."""
    app = wx.App(False)
    frame = oxu_ats.TestDataViewerFrame(None)
    frame.Show()
    pump()
    panel = frame.test_data_viewer_panel
    history = PlainHistory(frame)
    gc.collect()
    before = rss_bytes()
    for i in range(n):
        if kind == "module":
            u = module_unit(i)
            panel.append(u)
            u.done = True
        else:
            u = plain_unit(i)
            history.units.append(u)
            u.done_event.subscribe(history.write_row)
            history.grid.AppendRows(1)
            history.write_row(u, i)
    pump()
    gc.collect()
    print((rss_bytes() - before) / (n * ITEMS))
    os._exit(0)


def kept_bytes_per_item(kind, n):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), args.build, "--memory-child", kind,
                          "--sizes", str(n)], capture_output=True, text=True, check=True)
    return float(out.stdout.split()[-1])


# ---- one size -----------------------------------------------------------------

def measure(frame, n):
    panel = frame.test_data_viewer_panel
    out = {}

    # The module's history, kept by the viewer as a station keeps it.
    panel.clear()
    choose(panel, "all")
    gc.collect()
    for i in range(n):
        u = module_unit(i)
        panel.append(u)
        u.done = True
    gc.collect()
    out["gc"] = full_collection()

    choose(panel, "1")
    t = []
    for _ in range(args.repeat):
        choose(panel, "1")
        t0 = time.perf_counter()
        choose(panel, "all")
        t.append(time.perf_counter() - t0)
    out["filter"] = min(t)
    assert panel.ui_history.GetNumberRows() == n

    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.SelectRow(17)

    def analysis():
        panel._TestDataViewerPanel__on_select_test_item(None)
    out["analysis"] = best(analysis, args.repeat)
    mine = [getattr(panel, "ui_single_item_" + s).GetValue() for s in FIELDS]
    panel.clear()
    gc.collect()

    # Plain-Python records of the same shape, kept in a plain list.
    history = PlainHistory(frame)
    for i in range(n):
        u = plain_unit(i)
        history.units.append(u)
        u.done_event.subscribe(history.write_row)
    gc.collect()
    out["gc_py"] = full_collection()

    history.show("1")
    t = []
    for _ in range(args.repeat):
        history.show("1")
        t0 = time.perf_counter()
        history.show("all")
        t.append(time.perf_counter() - t0)
    out["filter_py"] = min(t)

    field = {s: getattr(panel, "ui_single_item_" + s) for s in FIELDS}
    plot = panel._TestDataViewerPanel__matplot_panel
    out["analysis_py"] = best(lambda: plain_analysis(history.units, ITEM, plot, field), args.repeat)
    theirs = [field[s].GetValue() for s in FIELDS]
    assert theirs == mine, (theirs, mine)
    history.grid.Destroy()
    del history
    gc.collect()

    out["mem"] = kept_bytes_per_item("module", n)
    out["mem_py"] = kept_bytes_per_item("plain", n)
    return out


def main():
    if args.memory_child:
        memory_child(args.memory_child, int(args.sizes))
    app = wx.App(False)
    sizes = [int(s) for s in args.sizes.split(",")]
    frame = oxu_ats.TestDataViewerFrame(None)
    frame.Show()
    pump()
    print("history of %d items a unit, %d cells; ms, bytes; ratio = plain Python / module" % (ITEMS, CELLS))
    head = "%8s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s"
    print(head % ("units", "gc mod", "gc py", "ratio", "filt mod", "filt py", "ratio",
                  "anal mod", "anal py", "ratio", "B/item m", "B/item py", "ratio"))
    row = "%8d | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %9.0f %9.0f %6.2f"
    for n in sizes:
        m = measure(frame, n)
        print(row % (n, m["gc"] * 1e3, m["gc_py"] * 1e3, m["gc_py"] / m["gc"],
                     m["filter"] * 1e3, m["filter_py"] * 1e3, m["filter_py"] / m["filter"],
                     m["analysis"] * 1e3, m["analysis_py"] * 1e3, m["analysis_py"] / m["analysis"],
                     m["mem"], m["mem_py"], m["mem_py"] / m["mem"]), flush=True)
    frame.Destroy()


if __name__ == "__main__":
    main()
