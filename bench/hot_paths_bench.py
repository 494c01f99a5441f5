"""Times the station's hot paths against plain-Python versions of the same
steps (bench/plain_station.py), in one run, on one CPU:

    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 bench/hot_paths_bench.py [--cpu N] [--repeat R] [build-dir]

- one recorded step through the script interface (a runner's assert_limits:
  cell, limits workbook, Assertion, UUT, assertion queue, categories, NG test);
- an Assertion built and judged; UUT.append_assertion; UUT.summer and
  UUT.is_ok over 1,000 assertions;
- a refresh tick drawing 100 queued rows, and the end-of-run tick drawing
  1,000, against the toolkit's own cost of the same rows in one batch on a
  plain grid of the same columns.

Each figure is the minimum over the repeats; the process pins itself to one
CPU (the last it may use, unless --cpu says otherwise). The ratio is plain
Python time / module time: above 1 the module is faster. Without a display
the grid rows are left out."""
import argparse
import os
import sys
import threading
import time
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import plain_station as plain  # noqa: E402

ITEM = "Supply voltage"


def best(fn, number, repeat):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def best_with_setup(setup, fn, repeat):
    """Minimum time of fn() over `repeat` runs, each after its own untimed setup()."""
    times = []
    for _ in range(repeat):
        setup()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


# ---- records ----------------------------------------------------------------

def bench_records(A, U, repeat):
    build = best(lambda: A("vbat", 3.3, 3.0, 3.6, "V"), 20000, repeat)

    items = [A("item%d" % i, i, 0, 2000, "V") for i in range(1000)]

    def fill():
        u = U("SN", 1)
        for a in items:
            u.append_assertion(a)

    # The unit's own construction is taken off: the row is the append.
    empty = best(lambda: U("SN", 1), 2000, repeat)
    append = (best(fill, 50, repeat) - empty) / len(items)

    full = U("SN", 1)
    for a in items:
        full.append_assertion(a)
    full.done = True
    assert full.summer == "OK" and full.is_ok is True
    summer = best(lambda: full.summer, 300, repeat)
    is_ok = best(lambda: full.is_ok, 300, repeat)
    return {"build": build, "append": append, "summer": summer, "is_ok": is_ok}


# ---- the script path ----------------------------------------------------------

STEPS = 2000


def drain(q):
    with q.mutex:
        q.queue.clear()


def step_loop(runner):
    def steps():
        for _ in range(STEPS):
            runner.assert_limits(ITEM, 5.02, 4.9, 5.1, "V")
    return steps


def runner_for(cell, runner_cls):
    me = threading.current_thread()
    me.cell_proxy = cell
    try:
        return runner_cls()
    finally:
        del me.cell_proxy


def bench_step_module(oxu_ats, frame, repeat):
    cell = make_cell(oxu_ats, frame)

    class CellRunner(oxu_ats.CellRunnerBase):
        def run(self):
            pass

        def cleanup(self):
            pass

    runner = runner_for(cell, CellRunner)

    def setup():
        cell._reset_state()
        cell._Cell__uut = cell.uut_type(serial_number="SN", cell_number=1)
        drain(cell._assertion_queue)

    t = best_with_setup(setup, step_loop(runner), repeat) / STEPS
    assert cell.uut.assertions[-1].lower == 4.0 and cell.uut.summer == "TBD" and cell.no_ng_item()
    setup()
    cell.Destroy()
    return t


def bench_step_plain(oxu_testparameters, repeat):
    cell = plain.PyCell(sheet(oxu_testparameters), limits(oxu_testparameters))
    runner = runner_for(cell, plain.PyRunner)

    def setup():
        cell.begin()
        drain(cell._assertion_queue)

    t = best_with_setup(setup, step_loop(runner), repeat) / STEPS
    assert cell.uut.summer == "TBD" and not cell._ng_items
    return t


def sheet(oxu_testparameters):
    P = oxu_testparameters.Parameter
    rows = [P("script", "script", "no_script.py"), P("show_debug_shell", "show_debug_shell", False)]
    return oxu_testparameters.SheetParameters("cell1", rows)


def limits(oxu_testparameters):
    P = oxu_testparameters.Parameter
    configs = {"item%d" % i: P("item%d" % i, "item%d" % i, None, 0.0, 1.0, "V", "float") for i in range(40)}
    configs[ITEM] = P(ITEM, ITEM, None, 4.0, 6.0, "V", "float")
    return configs


def make_cell(oxu_ats, frame):
    import oxu_testparameters
    cell = oxu_ats.Cell(frame, None, 1, sheet(oxu_testparameters))
    cell._assertion_configs = limits(oxu_testparameters)
    frame.GetSizer().Add(cell, 1, 0x2000)  # wx.EXPAND
    frame.Layout()
    return cell


# ---- the grids ----------------------------------------------------------------

def grid_rows(oxu_ats, n):
    A = oxu_ats.Assertion
    return [A("item%d" % i, 0.5 + i % 7, 1.0, 6.0, "V") for i in range(n)]


def bench_grid(oxu_ats, frame, repeat):
    import wx
    import oxu_atsui
    app = wx.GetApp()
    cell = make_cell(oxu_ats, frame)
    frame.Show()
    app.Yield()
    grid = cell.ui_assertions

    columns = [tuple(e[:2]) for e in oxu_ats.Cell.DefaultColumnInfo]
    floor_frame = wx.Frame(None, size=frame.GetSize())
    floor_frame.SetSizer(wx.BoxSizer(wx.VERTICAL))
    floor_grid = oxu_atsui.make_grid(floor_frame, columns)
    floor_frame.GetSizer().Add(floor_grid, 1, wx.EXPAND)
    floor_frame.Show()
    floor_grid.SetSize(grid.GetSize())
    app.Yield()

    def clear(g):
        if g.GetNumberRows():
            g.DeleteRows(0, g.GetNumberRows())
        app.Yield()

    figures = {}
    for key, n, finished in (("tick", 100, False), ("drain", 1000, True)):
        records = grid_rows(oxu_ats, n)
        floor_rows = [([a.name, str(a.value), str(a.lower), str(a.upper), a.unit, a.result],
                       "red" if a.is_ng() else "white") for a in records]

        def setup_module():
            clear(grid)
            cell._reset_state()
            cell._state = oxu_ats.Cell.CellStateBusy
            cell._start_time = time.time()
            cell._Cell__uut = cell.uut_type(serial_number="SN", cell_number=1)
            for a in records:
                cell._assertion_queue.put(a)
            cell._Cell__done_flag = finished

        def tick():
            cell.on_refresh_timer_event(None)
            cell.ui_refresh_timer.Stop()

        module = floor = None
        for _ in range(repeat):  # interleaved, so that both see the same load
            m = best_with_setup(setup_module, tick, 1)
            assert grid.GetNumberRows() == n and grid.GetCellValue(n - 1, 0) == "item%d" % (n - 1)
            f = best_with_setup(lambda: clear(floor_grid), lambda: plain.draw_rows(floor_grid, floor_rows), 1)
            module = m if module is None else min(module, m)
            floor = f if floor is None else min(floor, f)
        figures[key] = (module, floor)
    cell.ui_blink_timer.Stop()
    floor_frame.Destroy()
    return figures


# ---- the report -----------------------------------------------------------------

def pin(cpu):
    allowed = sorted(os.sched_getaffinity(0))
    cpu = allowed[-1] if cpu is None else cpu
    os.sched_setaffinity(0, {cpu})
    return cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
    ap.add_argument("--cpu", type=int, default=None)
    ap.add_argument("--repeat", type=int, default=15)
    args = ap.parse_args()
    cpu = pin(args.cpu)
    sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build]
    import oxu_ats
    import oxu_testparameters

    rows = []

    def row(label, module, python, unit="us"):
        scale = 1e6 if unit == "us" else 1e3
        rows.append((label, module * scale, python * scale, unit, python / module))

    # Module and plain Python take turns, a few repeats each, so that both see
    # the same load; the best of each is kept.
    rounds, inner = max(1, args.repeat // 3), 3
    mod, py = {}, {}
    for _ in range(rounds):
        for store, A, U in ((mod, oxu_ats.Assertion, oxu_ats.UUT), (py, plain.PyAssertion, plain.PyUUT)):
            for k, v in bench_records(A, U, inner).items():
                store[k] = min(v, store.get(k, v))

    display = bool(os.environ.get("DISPLAY"))
    frame = app = None
    if display:
        import wx
        app = wx.App(False)
        frame = wx.Frame(None, size=(1280, 800))
        frame.SetSizer(wx.BoxSizer(wx.VERTICAL))
    else:
        # The cell is a window: without a display the script path runs on
        # no toolkit at all, and the grid rows are left out.
        print("no display: the script path and the grid rows need one (run under xvfb-run)")
        return

    step_m = step_p = None
    for _ in range(rounds):
        m = bench_step_module(oxu_ats, frame, inner)
        p = bench_step_plain(oxu_testparameters, inner)
        step_m = m if step_m is None else min(step_m, m)
        step_p = p if step_p is None else min(step_p, p)
    row("recorded step through the script interface", step_m, step_p)
    row("Assertion built and judged", mod["build"], py["build"])
    row("UUT.append_assertion", mod["append"], py["append"])
    row("UUT.summer over 1,000 assertions", mod["summer"], py["summer"])
    row("UUT.is_ok over 1,000 assertions", mod["is_ok"], py["is_ok"])
    grids = bench_grid(oxu_ats, frame, args.repeat)
    row("refresh tick, 100 rows (vs toolkit floor)", *grids["tick"], unit="ms")
    row("end-of-run tick, 1,000 rows (vs toolkit floor)", *grids["drain"], unit="ms")
    frame.Destroy()

    print("cpu %d, minimum of %d repeats" % (cpu, args.repeat))
    print("%-48s %12s %14s %7s" % ("path", "module", "plain Python", "ratio"))
    for label, m, p, unit, ratio in rows:
        print("%-48s %9.3f %s %11.3f %s %7.2f" % (label, m, unit, p, unit, ratio))


if __name__ == "__main__":
    main()
