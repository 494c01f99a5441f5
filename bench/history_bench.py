"""Times what a long-kept history costs the window: a full garbage
collection, the viewer's cell filter back to "all", one item's analysis with
its plot, Clear Statistics, and the memory of a kept item, for histories
made three ways beside plain-Python records of the same shape
(bench/plain_station.py) handled by the same steps written in plain Python,
in one run:

    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" taskset -c N /usr/bin/python3 bench/history_bench.py [build-dir] [--sizes 1000,20000,40000]

- station: a real window of 8 cells, each running bench/station_script.py
  (125 verdict calls a unit: assert_limits, assert_equal, assert_true), the
  viewer keeping every unit, as a line makes its history
  (bench/station_history.py);
- own class: the same with the script's own unit class as every cell's
  `uut_type`;
- hand-built: units of 125 `Assertion(...)`s appended by hand to a viewer;
- plain: the plain-Python records in a list beside a plain grid.

Every history of one size is made in a process of its own, so that its
memory is measured without reuse of what another freed. Every time is the
minimum of a few repeats but the clear, which is timed once on the GUI
thread; "slice" is the longest the window then spends at once giving the
history back while it idles. The ratio is plain Python / this history:
above 1 it is faster (or smaller). The viewer has the size it opens with on
the screen given (1920x1080 above)."""
import argparse
import gc
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
parser.add_argument("--sizes", default="1000,20000,40000")
parser.add_argument("--kinds", default="station,own,hand,plain",
                    help="histories to make, of station, own, hand, plain")
parser.add_argument("--own-sizes", default=None, help="sizes of the own-class history (default: --sizes)")
parser.add_argument("--repeat", type=int, default=3)
parser.add_argument("--child", choices=("station", "own", "hand", "plain"))
args = parser.parse_args()
sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build, os.path.dirname(os.path.abspath(__file__))]

import wx  # noqa: E402
import wx.grid  # noqa: E402

import oxu_ats  # noqa: E402
import plain_station as plain  # noqa: E402
from viewer_drive import choose  # noqa: E402
from oxu_ats import Assertion, UUT  # noqa: E402
from oxu_handy import Callback  # noqa: E402

ITEMS = 125
CELLS = 8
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


# ---- one history ------------------------------------------------------------

def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def timed_clear(clear):
    """The clear on the GUI thread, then the longest single turn of the event
    loop until the window is idle again (20 turns in a row under 1 ms)."""
    app = wx.GetApp()
    t0 = time.perf_counter()
    clear()
    took = time.perf_counter() - t0
    longest = quiet = 0
    deadline = time.monotonic() + 60
    while quiet < 20 and time.monotonic() < deadline:
        t0 = time.perf_counter()
        app.ProcessPendingEvents()
        app.Yield(True)
        turn = time.perf_counter() - t0
        longest = max(longest, turn)
        quiet = quiet + 1 if turn < 1e-3 else 0
        time.sleep(0.001)
    return took, longest


def filter_time(step):
    """The filter back to "all" after "1", the best of a few."""
    t = []
    for _ in range(args.repeat):
        step("1")
        t0 = time.perf_counter()
        step("all")
        t.append(time.perf_counter() - t0)
    return min(t)


def viewer_figures(panel, n, clear):
    out = {}
    gc.collect()
    out["gc"] = full_collection()
    out["filter"] = filter_time(lambda item: choose(panel, item))
    assert panel.ui_history.GetNumberRows() == n

    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.SelectRow(17)

    def analysis():
        panel._TestDataViewerPanel__on_select_test_item(None)
        wx.GetApp().Yield(True)
    out["analysis"] = best(analysis, args.repeat)
    out["fields"] = [getattr(panel, "ui_single_item_" + s).GetValue() for s in FIELDS]
    units = panel.get_uut_list()
    theirs = check_fields([a for u in units for a in u.assertions if a.name == ITEM])
    assert theirs == out["fields"], (theirs, out["fields"])
    del units
    out["clear"], out["slice"] = timed_clear(clear)
    return out


class NoPlot:
    def subplots(self):
        class Axes:
            def plot(self, x, y):
                pass
        return None, Axes()

    def clear(self):
        pass

    def draw(self):
        pass


def check_fields(found):
    """The nine texts of plain Python's analysis of the same records."""
    class Field:
        def SetValue(self, v):
            self.v = v
    field = {s: Field() for s in FIELDS}
    plain.analyse_item(found, NoPlot(), field)
    return [field[s].v for s in FIELDS]


def child(kind, n):
    app = wx.App(False)  # noqa: F841
    if kind in ("station", "own"):
        import station_history as station
        frame = station.build_station(tempfile.mkdtemp(), cells=8, own_unit_class=kind == "own")
        panel = station.viewer_panel(frame)
        gc.collect()
        before = rss_bytes()
        t0 = time.perf_counter()
        station.run_units(frame, n)
        made = time.perf_counter() - t0
        station.settle(frame)
        gc.collect()
        out = {"mem": (rss_bytes() - before) / (n * ITEMS), "made": made}
        units = panel.get_uut_list()
        out["tracked"] = sum(gc.is_tracked(a) for u in units[:100] for a in u.assertions) / (100 * ITEMS)
        del units
        out.update(viewer_figures(panel, n, frame.clear_statistics))
    else:
        frame = oxu_ats.TestDataViewerFrame(None)
        frame.Show()
        pump()
        panel = frame.test_data_viewer_panel
        history = PlainHistory(frame)
        gc.collect()
        before = rss_bytes()
        if kind == "hand":
            for i in range(n):
                u = module_unit(i)
                panel.append(u)
                u.done = True
            pump()
            gc.collect()
            out = {"mem": (rss_bytes() - before) / (n * ITEMS)}
            out.update(viewer_figures(panel, n, panel.clear))
        else:
            for i in range(n):
                u = plain_unit(i)
                history.units.append(u)
                u.done_event.subscribe(history.write_row)
                history.grid.AppendRows(1)
                history.write_row(u, i)
            pump()
            gc.collect()
            out = {"mem": (rss_bytes() - before) / (n * ITEMS)}
            out["gc"] = full_collection()
            out["filter"] = filter_time(history.show)
            field = {s: getattr(panel, "ui_single_item_" + s) for s in FIELDS}
            plot = panel._TestDataViewerPanel__matplot_panel

            def analysis():
                plain_analysis(history.units, ITEM, plot, field)
                wx.GetApp().Yield(True)
            out["analysis"] = best(analysis, args.repeat)

            def clear():
                history.grid.DeleteRows(0, history.grid.GetNumberRows())
                history.units.clear()
            out["clear"], out["slice"] = timed_clear(clear)
    print(json.dumps(out))
    sys.stdout.flush()
    os._exit(0)


def run_child(kind, n):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), args.build, "--child", kind,
                          "--sizes", str(n), "--repeat", str(args.repeat)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        raise SystemExit("the %s history of %d units failed" % (kind, n))
    return json.loads(out.stdout.strip().splitlines()[-1])


NAMES_OF = {"station": "station", "own": "own class", "hand": "hand-built", "plain": "plain"}


def main():
    if args.child:
        child(args.child, int(args.sizes))
    sizes = [int(s) for s in args.sizes.split(",")]
    own_sizes = sizes if args.own_sizes is None else [int(s) for s in args.own_sizes.split(",")]
    kinds = args.kinds.split(",")
    print("history of %d items a unit; ms, bytes; ratio = plain Python / this history" % ITEMS)
    head = "%6s %-10s | %7s %5s | %7s %5s | %7s %5s | %7s %7s %5s | %6s %5s | %s"
    print(head % ("units", "history", "gc", "ratio", "filter", "ratio", "anal", "ratio",
                  "clear", "slice", "ratio", "B/item", "ratio", "made, walked items"))
    row = "%6d %-10s | %7.1f %5.2f | %7.1f %5.2f | %7.1f %5.2f | %7.1f %7.1f %5.2f | %6.0f %5.2f | %s"
    for n in sizes:
        got = {}
        for kind in ["plain"] + [k for k in kinds if k != "plain"]:
            if kind == "own" and n not in own_sizes:
                continue
            got[kind] = run_child(kind, n)
        p = got["plain"]
        for kind in kinds:
            if kind not in got:
                continue
            m = got[kind]
            extra = ""
            if "made" in m:
                extra = "%.0f s, %.0f%%" % (m["made"], m["tracked"] * 100)
            print(row % (n, NAMES_OF[kind], m["gc"] * 1e3, p["gc"] / m["gc"], m["filter"] * 1e3,
                         p["filter"] / m["filter"], m["analysis"] * 1e3, p["analysis"] / m["analysis"],
                         m["clear"] * 1e3, m["slice"] * 1e3, p["clear"] / m["clear"], m["mem"],
                         p["mem"] / m["mem"], extra), flush=True)


if __name__ == "__main__":
    main()
