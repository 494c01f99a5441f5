"""Times the test-data viewer over a shift-long history: the analysis of one
test item against the same steps written in plain Python over the same
records, in one run; the drawing of its plot; the listing of a unit's
assertions; and the saving of a unit's report.

    taskset -c N /usr/bin/python3 bench/viewer_bench.py [build-dir] [--sizes 1000,10000,100000]

Needs a display (a virtual one does). Each unit has 50 assertions; every
figure is the minimum of several repeats. The analysis is timed with a plot
panel that draws nothing, the drawing on its own."""
import argparse
import os
import resource
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
parser.add_argument("--sizes", default="1000,10000,100000")
args = parser.parse_args()
sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build]

import numpy as np  # noqa: E402
import wx  # noqa: E402

import oxu_ats  # noqa: E402
from oxu_ats import Assertion, UUT  # noqa: E402
import plain_station as plain  # noqa: E402

ITEMS = 50
FIELDS = plain.ANALYSIS_FIELDS


def best(fn, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def best_of_both(first, second, repeats):
    """Minimum times of two functions run in turn, so that both see the same
    load of a shared machine."""
    a, b = [], []
    for _ in range(repeats):
        a.append(best(first, 1))
        b.append(best(second, 1))
    return min(a), min(b)


def make_unit(i, cells=4):
    """A finished unit of 50 items: measured values, a few outside the limits,
    some text values and one undecided item."""
    uut = UUT("SN%06d" % i, i % cells + 1)
    for k in range(ITEMS):
        name = NAMES[k]
        if k % 10 == 9:
            uut.append_assertion(Assertion(name, "rev-%d" % (i % 3), unit="", result="pass"))
        elif k == ITEMS - 1:
            uut.append_assertion(Assertion(name))
        else:
            uut.append_assertion(Assertion(name, 5.0 + ((i * 7 + k) % 101 - 50) / 400.0, 4.9, 5.1, "V"))
    return uut


NAMES = ["Item %02d" % k for k in range(ITEMS)]


class QuietPlot:
    """Stands in for the plot panel while the analysis is timed."""

    class Axes:
        def plot(self, x, y):
            pass

    def subplots(self):
        return None, self.Axes()

    def clear(self):
        pass

    def draw(self):
        pass


def python_analysis(panel, name, plot):
    """The same steps in plain Python, over the same panel and records."""
    shown = panel.ui_cell_filter.GetStringSelection()
    if shown == "all":
        units = panel._uut_list
    else:
        number = int(shown)
        units = [u for u in panel._uut_list if u.cell_number == number]
    found = [a for u in units for a in u.assertions if a.name == name]
    field = {s: getattr(panel, "ui_single_item_" + s) for s in FIELDS}
    plain.analyse_item(found, plot, field)


def module_analysis(panel, name):
    found = panel._TestDataViewerPanel__get_all_assertions_by_name(name)
    panel._TestDataViewerPanel__analyze_single_test_item(found)


def field_texts(panel):
    return [getattr(panel, "ui_single_item_" + s).GetValue() for s in FIELDS]


def rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def bench_analysis(frame, sizes):
    panel = frame.test_data_viewer_panel
    real_plot = panel._TestDataViewerPanel__matplot_panel
    panel._TestDataViewerPanel__matplot_panel = QuietPlot()
    history = panel.get_uut_list()
    name = NAMES[17]
    print("analysis of one item, %d assertions a unit (ms; Python / module)" % ITEMS)
    print("%9s %6s %12s %12s %8s %14s %14s %9s" % ("units", "filter", "module", "python", "ratio",
                                                   "module us/unit", "python us/unit", "rss MB"))
    panel.ui_cell_filter.Append(["1", "2", "3", "4"])
    for n in sizes:
        while len(history) < n:
            history.append(make_unit(len(history)))
        repeats = 7 if n <= 10000 else 3
        for shown in ("all", "1"):
            panel.ui_cell_filter.SetStringSelection(shown)
            module_analysis(panel, name)
            mine = field_texts(panel)
            python_analysis(panel, name, QuietPlot())
            assert field_texts(panel) == mine, (field_texts(panel), mine)
            t_mod, t_py = best_of_both(lambda: module_analysis(panel, name),
                                       lambda: python_analysis(panel, name, QuietPlot()), repeats)
            print("%9d %6s %12.2f %12.2f %8.2f %14.3f %14.3f %9.0f" % (
                n, shown, t_mod * 1e3, t_py * 1e3, t_py / t_mod, t_mod / n * 1e6, t_py / n * 1e6, rss_mb()))
    panel.ui_cell_filter.SetStringSelection("all")
    panel._TestDataViewerPanel__matplot_panel = real_plot
    return history


def bench_plot(panel, history, sizes):
    print("plot drawing of one item (subplots, plot, draw; ms)")
    name = NAMES[17]
    plot = panel._TestDataViewerPanel__matplot_panel
    for n in sizes:
        values = [a.value for u in history[:n] for a in u.assertions if a.name == name]

        def draw():
            _, axes = plot.subplots()
            axes.plot(np.arange(len(values)), values)
            plot.draw()
        print("%9d units %10.2f" % (n, best(draw, 5) * 1e3))


def bench_detail_and_report(wxapp):
    frame = oxu_ats.TestDataViewerFrame(None)
    panel = frame.test_data_viewer_panel
    panel.append(make_unit(0))
    panel.ui_history.SelectRow(0)
    t = best(lambda: panel.on_view_uut_detail(None), 30)
    assert panel.ui_assertions.GetNumberRows() == ITEMS
    print("detail listing of a %d-assertion unit: %.2f ms" % (ITEMS, t * 1e3))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "report.xlsx")
        t = best(lambda: oxu_ats.TestDataViewerPanel._TestDataViewerPanel__generate_test_report(
            panel.get_uut_list()[0], path), 10)
    print("report save of a %d-assertion unit: %.2f ms" % (ITEMS, t * 1e3))
    frame.Destroy()


def main():
    app = wx.App(False)
    sizes = [int(s) for s in args.sizes.split(",")]
    frame = oxu_ats.TestDataViewerFrame(None)
    frame.Show()
    history = bench_analysis(frame, sizes)
    bench_plot(frame.test_data_viewer_panel, history, [s for s in sizes if s <= 10000])
    bench_detail_and_report(app)
    frame.Destroy()


if __name__ == "__main__":
    main()
