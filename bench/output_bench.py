"""Times a burst of prints to a cell's output page, from the script's last
print to the end of its run, and the longest wait of the window's ticker
(every 50 ms) meanwhile, against plain Python posting one append per print
(as the cell did before it joined what waits):

    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" taskset -c 2 /usr/bin/python3 bench/output_bench.py [build-dir]

- 20,000 progress dots printed with `end=""` (one ever-longer line);
- 100,000 short lines at once.

Measured here (taskset, xvfb, the window shown), the module before it joined
what waits and after: 20,000 dots ended their run 38.3 s after the script,
the ticker waiting 38.4 s at a time; after, 0.15 s and 0.08 s. 100,000 lines:
2.0 s and 3.0 s before, 0.55 s and 0.08 s after.

The ratio is plain Python time / module time: above 1 the module is faster."""
import argparse
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SCRIPT = '''
import time
import wx
from oxu_ats import CellRunnerBase

class CellRunner(CellRunnerBase):
    def run(self):
        end = "\\n" if self.cell_config.get("lines") else ""
        page = self._cell.ui_test_output
        if self.cell_config.get("plain"):
            for i in range(self.cell_config.get("count")):
                wx.CallAfter(page.AppendText, "." + end)
        else:
            for i in range(self.cell_config.get("count")):
                self.print(".", end=end)
        self.set_shared_obj("printed", time.monotonic())
        self.assert_true("printed", True)

    def cleanup(self):
        pass
'''

CASES = [("20,000 dots, no line ends", 20000, False), ("100,000 lines at once", 100000, True)]


def pump(until, timeout=600.0):
    import wx
    app = wx.GetApp()
    deadline = time.monotonic() + timeout
    while not until():
        if time.monotonic() > deadline:
            raise RuntimeError("no end within %d s" % timeout)
        app.ProcessPendingEvents()
        wx.SafeYield(None, True)
        time.sleep(0.005)


def longest_wait(ticks, started, ended):
    marks = [started] + [t for t in ticks if t > started] + [ended]
    return max(b - a for a, b in zip(marks, marks[1:]))


def burst(oxu_ats, directory, count, lines, plain):
    """(run end after the last print, longest ticker wait) of a cell whose
    script prints `count` times, through the cell or (`plain`) posting one
    append of the cell's output page per print itself."""
    from oxu_testparameters import write_sheet

    class Window(oxu_ats.ATSFrame):
        def ticker_function(self):
            self.ticks.append(time.monotonic())

    script = os.path.join(directory, "burst.py")
    with open(script, "w") as f:
        f.write(SCRIPT)
    cfg = os.path.join(directory, "ats_config.xlsx")
    write_sheet(cfg, "main", [("cell_count", 1), ("column_count", 1), ("run_ticker", True),
                              ("ticker_interval", 50)])
    write_sheet(cfg, "cell1", [("script", script), ("show_debug_shell", False), ("count", count),
                               ("lines", lines), ("plain", plain)], append=True)
    frame = Window(config_file=cfg, app_config_dir=os.path.join(directory, "none"))
    frame.ticks = []
    frame.Show()
    cell = frame._cells[0]
    cell._handle_start_request("SN")
    started = time.monotonic()
    pump(lambda: cell.is_ready() and cell._test_thread is None)
    ended = time.monotonic()
    result = ended - frame.get_shared_obj("printed"), longest_wait(frame.ticks, started, ended)
    for c in frame._cells:
        c.ui_refresh_timer.Stop()
        c.ui_blink_timer.Stop()
    frame.ui_ticker_timer.Stop()
    frame.Destroy()
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default=os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build")))
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no display: the output page needs one (run under xvfb-run)")
        return
    sys.path[:0] = [os.path.join(ROOT, "siblings"), args.build]
    import wx
    import oxu_ats
    app = wx.App(False)  # noqa: F841  (kept for the windows' life)
    print("%-28s %-22s %12s %14s %7s" % ("burst", "figure", "module", "plain Python", "ratio"))
    with tempfile.TemporaryDirectory() as directory:
        for label, count, lines in CASES:
            m_end, m_wait = burst(oxu_ats, directory, count, lines, False)
            p_end, p_wait = burst(oxu_ats, directory, count, lines, True)
            for figure, m, p in (("run end after script", m_end, p_end), ("longest ticker wait", m_wait, p_wait)):
                print("%-28s %-22s %10.2f s %12.2f s %7.1f" % (label, figure, m, p, p / m))


if __name__ == "__main__":
    main()
