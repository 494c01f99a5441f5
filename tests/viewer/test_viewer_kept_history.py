"""A long history kept by the viewer: the records of finished units are not
walked by the collector while kept, are walked again when something that
could close a cycle is stored in them or when they are let go, and the rows,
analysis and plot read exactly as the records give them."""
import datetime
import gc
import time
import weakref

import numpy as np
import pytest
import wx

import oxu_ats
from childrun import run_child
from oxu_ats import Assertion, UUT


def finished_unit(cell=1, serial="SN", values=(1.0, 2.0), names=None, ng=False):
    uut = UUT(serial, cell)
    names = names or ["item%d" % i for i in range(len(values))]
    for name, v in zip(names, values):
        uut.append_assertion(Assertion(name, v, 0, 1 if ng else 10, "V"))
    uut.done = True
    return uut


def end_window(frame):
    """Destroys a window; the toolkit deletes it once the loop is idle."""
    frame.Destroy()
    for _ in range(3):
        wx.GetApp().Yield(True)


def kept(panel, *units):
    for u in units:
        panel.append(u)
    return units


def parts(uut):
    """The unit and the parts of it the history lets rest."""
    return {"unit": uut, "assertion": uut.assertions[0], "assertions": uut.assertions,
            "done_event": uut.done_event}


@pytest.mark.parametrize("part", ["unit", "assertion", "assertions", "done_event"])
def test_kept_finished_records_rest_and_are_walked_again_when_let_go(panel, part):
    uut, = kept(panel, finished_unit())
    obj = parts(uut)[part]
    assert not gc.is_tracked(obj)
    panel.clear()
    assert gc.is_tracked(obj)


def test_a_running_unit_rests_once_it_ends(panel):
    uut = UUT("SN", 1)
    uut.append_assertion(Assertion("a", 1, 0, 2))
    panel.append(uut)
    assert gc.is_tracked(uut.assertions[0])
    uut.done = True
    assert not gc.is_tracked(uut.assertions[0]) and not gc.is_tracked(uut)


@pytest.mark.parametrize("make, rests", [
    (lambda: Assertion("a", [1, 2], 0, 5, "V", result=True), False),  # a list as the value
    # An array is never walked (not even one of objects), resting or not.
    (lambda: Assertion("a", np.array([1.0]), result=True), True),
    (lambda: Assertion("a", (1, "x"), result=True), True),            # a tuple of plain values
    (lambda: Assertion("a", np.float64(2.5), 0, 5), True),            # a value the collector never walks
], ids=["list", "array", "tuple", "numpy-scalar"])
def test_only_records_of_plain_values_rest(panel, make, rests):
    uut = UUT("SN", 1)
    uut.append_assertion(make())
    uut.done = True
    panel.append(uut)
    assert gc.is_tracked(uut.assertions[0]) is not rests
    if not rests:
        assert gc.is_tracked(uut.assertions) and gc.is_tracked(uut)


def test_records_of_a_derived_class_are_walked(panel):
    class Mine(Assertion):
        pass
    uut = UUT("SN", 1)
    uut.append_assertion(Mine("a", 1, 0, 2))
    uut.append_assertion(Assertion("b", 1, 0, 2))
    uut.done = True
    panel.append(uut)
    mine, plain = uut.assertions
    assert gc.is_tracked(mine) and not gc.is_tracked(plain)
    assert gc.is_tracked(uut.assertions)


@pytest.mark.parametrize("store, target", [
    (lambda u, a: a.update(value=[1]), "assertion"),
    (lambda u, a: a.update(lower={}, upper=5), "assertion"),
    (lambda u, a: a.set_elapse_time([0.5]), "assertion"),
    (lambda u, a: setattr(a, "report_needed", {"x": 1}), "assertion"),
    (lambda u, a: a.__init__("again", [1]), "assertion"),
    (lambda u, a: setattr(u, "cell_number", [1]), "unit"),
], ids=["update-value", "update-lower", "elapse-time", "report-needed", "init-again", "cell-number"])
def test_a_container_stored_through_the_records_own_members_makes_them_walked(panel, store, target):
    uut, = kept(panel, finished_unit())
    a = uut.assertions[0]
    obj = a if target == "assertion" else uut
    assert not gc.is_tracked(obj)
    store(uut, a)
    assert gc.is_tracked(obj)


def test_plain_values_stored_keep_a_record_resting(panel):
    uut, = kept(panel, finished_unit())
    a = uut.assertions[0]
    a.update(value=3.5, lower=1, upper=9)
    a.set_unit("mV")
    a.report_needed = False
    uut.serial_number = "SN2"
    assert not gc.is_tracked(a) and not gc.is_tracked(uut)
    assert (a.value, a.lower, a.upper, a.unit, a.report_needed, a.result) == (3.5, 1, 9, "mV", False, "OK")


@pytest.mark.parametrize("let_go", ["clear", "destroy"])
@pytest.mark.parametrize("close", ["unit-in-assertion", "runner-in-unit", "removed-unit", "list-item"])
def test_a_cycle_through_a_kept_record_is_collected_once_let_go(wxapp, let_go, close):
    frame = oxu_ats.TestDataViewerFrame(None)
    panel = frame.test_data_viewer_panel
    uut, = kept(panel, finished_unit())
    a = uut.assertions[0]
    assert not gc.is_tracked(a)

    class Runner:
        pass
    runner = Runner()
    runner.uut = uut
    if close == "unit-in-assertion":
        a.owner = uut               # a plain store: not seen until let go
    elif close == "runner-in-unit":
        a.runner = runner
        uut.runner = runner
    elif close == "removed-unit":
        a.owner = uut
        panel.get_uut_list().remove(uut)
    else:
        uut.assertions.append([uut])
    watch = [weakref.ref(uut), weakref.ref(a), weakref.ref(runner)]
    del uut, a, runner
    if let_go == "clear":
        panel.clear()
    else:
        end_window(frame)
        del frame, panel
    gc.collect()
    assert [w() for w in watch] == [None, None, None]
    if let_go == "clear":
        end_window(frame)


def test_the_viewer_window_is_collected_after_its_end(wxapp):
    frame = oxu_ats.TestDataViewerFrame(None)
    panel = frame.test_data_viewer_panel
    kept(panel, finished_unit(), finished_unit(2))
    assert not gc.is_tracked(panel.get_uut_list()[0])
    watch = weakref.ref(panel)
    end_window(frame)
    del frame, panel
    gc.collect()
    assert watch() is None


def test_walked_again_then_cleared_and_kept_again_runs_cleanly():
    # Each record is tracked again exactly once: tracking twice ends the process.
    out = run_child("""
        import gc, wx, oxu_ats
        from oxu_ats import Assertion, UUT
        app = wx.App(False)
        frame = oxu_ats.TestDataViewerFrame(None)
        panel = frame.test_data_viewer_panel
        units = []
        for i in range(50):
            u = UUT("SN%d" % i, i % 3 + 1)
            for k in range(5):
                u.append_assertion(Assertion("i%d" % k, k, 0, 9))
            u.done = True
            panel.append(u)
            units.append(u)
        units[0].assertions[0].update(value=[1])
        units[1].assertions.append(units[2].assertions[0])
        panel.ui_history.SelectRow(1)
        panel.on_view_uut_detail(None)
        panel.extend(units[:10])
        gc.collect()
        panel.clear()
        panel.extend(units)
        frame.Destroy()
        for _ in range(3):
            app.Yield(True)
        del frame, panel
        gc.collect()
        print(all(gc.is_tracked(a) for u in units for a in u.assertions), all(gc.is_tracked(u) for u in units))
    """)
    assert out == ["True True"]


# ---- rows, order, texts and colours under filter changes --------------------------

def moment(t):
    return datetime.datetime.fromtimestamp(t).isoformat(" ")[:19]


def expected_rows(panel, item, shown):
    """The rows as the records read; a running unit's end time is the moment
    its row was written, so any second of the rebuild will do for it."""
    units = [u for u in panel.get_uut_list() if item == "all" or u.cell_number == int(item)]
    colours = {Assertion.TBD_STR: "white", Assertion.OK_STR: "green", Assertion.NG_STR: "red"}
    rows = []
    for k, u in enumerate(units):
        end = moment(u.end_time)
        if not u.done and k < len(shown) and shown[k][0][1] in {moment(t) for t in rebuilt}:
            end = shown[k][0][1]
        rows.append(([moment(u.begin_time), end, u.serial_number or "", u.summer, u.first_ng_item_name()],
                     colours.get(u.summer)))
    return rows


rebuilt = []


def choose_timed(helpers, panel, item):
    rebuilt[:] = [time.time()]
    helpers.choose(panel, item)
    rebuilt.append(time.time())
    return shown_rows(panel)


def shown_rows(panel):
    grid = panel.ui_history
    out = []
    for r in range(grid.GetNumberRows()):
        colour = grid.GetCellBackgroundColour(r, 3)
        named = {tuple(wx.Colour(n)): n for n in ("white", "green", "red")}.get(tuple(colour), str(colour))
        out.append(([grid.GetCellValue(r, c) for c in range(5)], named))
    return out


def history_of_four_cells():
    units = []
    for i in range(12):
        cell = [1, 2, 1, 3][i % 4]
        if i % 5 == 4:
            u = UUT("RUN%d" % i, cell)
            u.append_assertion(Assertion("a", 1, 0, 2))
        else:
            u = finished_unit(cell, "SN%02d" % i, (1.0, 5.0), ["volt", "curr"], ng=i % 3 == 0)
        units.append(u)
    return units


def change_ok_text(panel, units):
    Assertion.OK_STR = "PASS"


def change_serial(panel, units):
    units[1].serial_number = "RENAMED"


def finish_running(panel, units):
    units[4].done = True
    wx.GetApp().ProcessPendingEvents()


def rejudge(panel, units):
    units[0].assertions[0].update(value=1.0, lower=2.0)
    units[2].assertions[1].set_unit("mV")


@pytest.mark.parametrize("between", [None, change_ok_text, change_serial, finish_running, rejudge],
                         ids=["as-kept", "ok-text", "serial", "running-ends", "rejudged"])
def test_filter_changes_show_every_row_as_the_records_read(panel, helpers, between):
    units = history_of_four_cells()
    for u in units:
        panel.append(u)
    ok = Assertion.OK_STR
    try:
        for item in ("1", "all", "3"):
            shown = choose_timed(helpers, panel, item)
            assert shown == expected_rows(panel, item, shown), item
        if between:
            between(panel, units)
        for item in ("all", "2", "1", "all"):
            shown = choose_timed(helpers, panel, item)
            assert shown == expected_rows(panel, item, shown), item
    finally:
        Assertion.OK_STR = ok


def test_grid_calls_on_the_history_work_as_on_a_grid_of_texts(panel):
    grid = panel.ui_history
    labels = [grid.GetColLabelValue(c) for c in range(grid.GetNumberCols())]
    assert grid.GetNumberCols() == 5 and all(labels)
    grid.AppendRows(3)
    grid.SetCellValue(1, 2, "x")
    grid.SetCellBackgroundColour(1, 3, "red")
    grid.InsertRows(0, 1)
    assert (grid.GetNumberRows(), grid.GetCellValue(2, 2), grid.GetCellBackgroundColour(2, 3)) == (4, "x", wx.Colour("red"))
    grid.DeleteRows(0, 2)
    assert (grid.GetNumberRows(), grid.GetCellValue(0, 2), grid.GetCellBackgroundColour(0, 3)) == (2, "x", wx.Colour("red"))
    grid.ClearGrid()
    assert grid.GetCellValue(0, 2) == "" and grid.GetNumberRows() == 2
    grid.SetColLabelValue(0, "Start")
    assert grid.GetColLabelValue(0) == "Start"
    grid.DeleteRows(0, grid.GetNumberRows())
    assert grid.GetNumberRows() == 0


# ---- analysis and plot ---------------------------------------------------------------

def test_analysis_fields_and_plot_data_over_a_filtered_history(panel, helpers):
    units = []
    for i in range(40):
        units.append(finished_unit(i % 2 + 1, "SN%d" % i, (4.0 + (i * 7 % 11) / 10.0, 1.0), ["volt", "curr"]))
    for u in units:
        panel.append(u)
    helpers.choose(panel, "2")
    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.SelectRow(0)
    panel._TestDataViewerPanel__on_select_test_item(None)

    values = [u.assertions[0].value for u in units if u.cell_number == 2]
    ok = sum(1 for u in units if u.cell_number == 2 and u.assertions[0].is_ok())
    array = np.sort(np.array(values))
    fields = {s: getattr(panel, "ui_single_item_" + s).GetValue()
              for s in ("max", "min", "middle", "average", "variance", "std_deviation", "ok_count", "ng_count", "yield")}
    assert fields == {"max": str(array[-1]), "min": str(array[0]), "middle": str(array[len(array) // 2]),
                      "average": str(np.mean(array)), "variance": str(np.var(array)),
                      "std_deviation": str(np.std(array)), "ok_count": str(ok), "ng_count": str(len(values) - ok),
                      "yield": "%.02f%%" % (ok / len(values) * 100)}
    figure = panel._TestDataViewerPanel__matplot_panel.figure
    (axes,) = figure.axes
    (line,) = axes.lines
    assert list(line.get_xdata()) == list(range(len(values)))
    assert list(line.get_ydata()) == values


def test_the_plot_panel_leaves_the_library_settings_as_they_were(panel):
    import matplotlib
    plot = panel._TestDataViewerPanel__matplot_panel
    before = dict(matplotlib.rcParams)
    _, axes = plot.subplots()
    axes.plot(list(range(5000)), [i % 7 for i in range(5000)])
    plot.draw()
    assert dict(matplotlib.rcParams) == before
