"""A history made the way a station makes it: a real window of cells, each
running bench/station_script.py (125 verdict calls a unit) on its test
thread, the viewer keeping every unit. The refresh tick that ends a run is
called as soon as the run is done instead of waiting for its timer, so a
long history is made in minutes; everything else is the window's own."""
import importlib
import os
import sys

import wx

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "station_script.py")


def build_station(workdir, cells=4, own_unit_class=False):
    """The main window of a station in `workdir` with `cells` cells running
    the benchmark's script; with `own_unit_class` every cell builds its units
    from the script's own unit class (`uut_type`)."""
    import oxu_ats
    from oxu_testparameters import write_sheet
    os.chdir(workdir)
    path = os.path.join(workdir, "ats_config.xlsx")
    write_sheet(path, "main", [("cell_count", cells), ("column_count", 2), ("run_ticker", False)])
    for n in range(1, cells + 1):
        write_sheet(path, "cell%d" % n, [("script", SCRIPT), ("show_debug_shell", False),
                                         ("reload_cell_runner", False), ("stop_if_ng", False)], append=True)
    frame = oxu_ats.ATSFrame(config_file=path)
    if own_unit_class:
        if HERE not in sys.path:
            sys.path.append(HERE)
        script = importlib.import_module("station_script")
        for cell in frame._cells:
            cell.uut_type = script.StationUUT
    frame.Show()
    frame.on_show_test_data_window(None)
    pump()
    return frame


def viewer_panel(frame):
    return frame._ATSFrame__test_data_viewer.test_data_viewer_panel


def pump():
    app = wx.GetApp()
    app.ProcessPendingEvents()
    app.Yield(True)


def run_units(frame, count, first=0):
    """Tests `count` units, serials SN<first> on, every cell testing one at a
    time: each cell is started, the window's posted calls run while the
    scripts record, and each run is ended by its refresh tick."""
    cells = list(frame._cells)
    i = first
    end = first + count
    rounds = 0
    while i < end:
        started = []
        for cell in cells:
            if i >= end:
                break
            serial = "SN%07d" % i
            cell.start(serial)
            started.append((cell, serial))
            i += 1
        # The start request runs; its refresh timer may end the run already.
        while any(not started_with(cell, serial) for cell, serial in started):
            pump()
        for cell, _ in started:
            thread = cell._test_thread
            if thread is not None:
                thread.join()
        for cell, _ in started:
            # A tick that finds calls of the run still to be shown leaves the
            # run to a later one.
            while not cell.is_ready():
                cell.ui_refresh_timer.Stop()
                cell.ui_blink_timer.Stop()
                cell.on_refresh_timer_event(None)
                if not cell.is_ready():
                    pump()
        pump()
        rounds += 1
        if rounds % 50 == 0:
            pump()
    pump()
    return i


def started_with(cell, serial):
    uut = cell.uut
    return uut is not None and uut.serial_number == serial


def settle(frame):
    """Stops the timers of the ended runs, so the window stays quiet."""
    for cell in frame._cells:
        cell.ui_refresh_timer.Stop()
        cell.ui_blink_timer.Stop()
