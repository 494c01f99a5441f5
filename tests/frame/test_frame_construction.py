"""ATSFrame construction: sheet "main", title, cells and their grid, timers,
application parameters, debug mode and the window's own fields."""
import threading

import pytest
import wx

import oxu_ats
from childrun import spawn
from oxu_ats import ATSFrame, Cell, Statistics

FIELDS = ["_manual_module", "_mop_block_ticker", "_ticker_locker", "_ticker_lock_count",
          "_cells", "_ATSFrame__app_config_dir", "_ATSFrame__app_config", "_in_debug_mode",
          "_in_ticker", "_run_ticker", "_ticker_interval", "_statistics", "_frame_thread",
          "_shared_objs", "_ATSFrame__test_data_viewer", "_ATSFrame__cell_start_event"]


@pytest.mark.parametrize("title, shown", [
    ("", "Tavrin自动化测试系统"),
    ("@Line 3", "Line 3"),
    ("@", ""),
    ("Line 3", "Tavrin自动化测试系统 - Line 3"),
    ("L@ne", "Tavrin自动化测试系统 - L@ne"),
])
def test_title_rule(station, title, shown):
    assert station.frame(title=title).GetTitle() == shown


def test_empty_main_sheet_gives_defaults(station):
    frame = station.frame()
    assert frame.get_cell_count() == 1
    assert frame.ui_cell_panel.GetSizer().GetCols() == 1
    assert not frame.ui_toolbar.IsShown()
    assert frame.ui_statistics_panel.IsShown()
    assert frame.is_in_debug_mode() is False
    assert not frame.ui_in_debug_mode.IsChecked()
    assert frame._run_ticker is False and frame._ticker_interval == 100
    assert not frame.ui_ticker_timer.IsRunning()
    assert frame._mop_block_ticker is True
    assert frame._in_ticker is False
    assert frame._manual_module is None
    assert frame._ticker_lock_count == 0
    assert not frame._ticker_locker.locked()


def test_fields_in_construction_order(station):
    frame = station.frame()
    assert [n for n in vars(frame) if n in FIELDS] == FIELDS
    assert isinstance(frame._statistics, Statistics)
    assert (frame._statistics.get_ok(), frame._statistics.get_ng()) == (0, 0)
    assert frame._frame_thread is threading.current_thread()
    assert frame._shared_objs == {}
    viewer = frame._ATSFrame__test_data_viewer
    assert isinstance(viewer, oxu_ats.TestDataViewerFrame)
    assert viewer.GetParent() is frame and not viewer.IsShown()
    assert frame.cell_start_event is frame._ATSFrame__cell_start_event


@pytest.mark.parametrize("cells, columns, used_columns, rows", [
    (5, 2, 2, 3),
    (2, 4, 2, 1),
    (3, 3, 3, 1),
    (4, 1, 1, 4),
])
def test_cells_fill_the_grid_row_by_row(station, cells, columns, used_columns, rows):
    frame = station.frame(main=[("cell_count", cells), ("column_count", columns)])
    sizer = frame.ui_cell_panel.GetSizer()
    assert isinstance(sizer, wx.GridSizer)
    assert sizer.GetCols() == used_columns
    assert (sizer.GetVGap(), sizer.GetHGap()) == (0, 0)
    assert sizer.GetEffectiveRowsCount() == rows
    items = list(sizer.GetChildren())
    assert [i.GetWindow() for i in items] == frame._cells
    for item in items:
        assert item.GetProportion() == 1
        assert item.GetFlag() & (wx.EXPAND | wx.ALL) == wx.EXPAND | wx.ALL
        assert item.GetBorder() == 0
    assert [c._number for c in frame._cells] == list(range(1, cells + 1))
    assert all(type(c) is Cell and c.GetParent() is frame.ui_cell_panel for c in frame._cells)
    assert all(c.main_frame is frame for c in frame._cells)


def test_cells_take_their_sheets_from_the_one_workbook(station):
    frame = station.frame(main=[("cell_count", 3)],
                          cells={1: [("script", "a.py")], 2: [("script", "b.py")]})
    one, two, three = frame._cells
    assert one.script == str(station.path / "a.py")
    assert two.script == str(station.path / "b.py")
    # A cell without a sheet of its own uses "cell1".
    assert three.cell_config is one.cell_config


@pytest.mark.parametrize("main, toolbar, statistics", [
    ([("show_toolbar", True)], True, True),
    ([("show_toolbar", False), ("show_statistics_panel", False)], False, False),
    ([("show_statistics_panel", True)], False, True),
])
def test_toolbar_and_statistics_panel(station, main, toolbar, statistics):
    frame = station.frame(main=main)
    assert frame.ui_toolbar.IsShown() is toolbar
    assert frame.ui_statistics_panel.IsShown() is statistics


def test_startup_in_debug_mode_checks_the_menu_item(station):
    frame = station.frame(main=[("startup_in_debug_mode", True)])
    assert frame.is_in_debug_mode() is True
    assert frame.ui_in_debug_mode.IsChecked()


@pytest.mark.parametrize("run, interval, armed", [
    (True, 50, True),
    (True, 0, False),
    (False, 50, False),
    (True, 62.5, True),  # a period typed as a real number arms the timer rounded
])
def test_ticker_timer_armed_only_when_running_with_an_interval(station, run, interval, armed):
    frame = station.frame(main=[("run_ticker", run), ("ticker_interval", interval)])
    assert frame._run_ticker is run and frame._ticker_interval == interval
    assert frame.ui_ticker_timer.IsRunning() is armed
    if armed:
        assert frame.ui_ticker_timer.GetInterval() == round(interval)


def test_initializer_trigger_is_armed_once(station):
    frame = station.frame()
    timer = frame.ui_initializer_trigger
    assert timer.IsRunning() and timer.IsOneShot()


def test_mop_block_ticker_setting(station):
    assert station.frame(main=[("mop_block_ticker", False)])._mop_block_ticker is False


def test_missing_app_config_dir_gives_nothing(station):
    frame = station.frame(app_config_dir="no_such_dir")
    assert frame._ATSFrame__app_config_dir == "no_such_dir"
    assert frame._ATSFrame__app_config is None


def test_existing_app_config_dir_is_loaded(station):
    (station.path / "app_config").mkdir()
    (station.path / "app_config" / "station.json").write_text('{"line": "L7"}')
    frame = station.frame()
    assert frame._ATSFrame__app_config_dir == "app_config"
    assert frame._ATSFrame__app_config.get("station.line") == "L7"


def test_app_config_path_that_is_a_file_fails(station):
    (station.path / "app_config").write_text("not a directory")
    with pytest.raises(NotADirectoryError):
        station.frame()


def test_app_config_dir_must_be_text(station):
    station.workbook()
    with pytest.raises(TypeError, match="app_config_dir"):
        ATSFrame(app_config_dir=5)


def test_workbook_errors_reach_the_host(station):
    with pytest.raises(FileNotFoundError):
        ATSFrame(config_file="missing.xlsx")
    from oxu_testparameters import write_sheet
    write_sheet(str(station.path / "no_main.xlsx"), "cell1", [("script", "s.py")])
    with pytest.raises(ValueError):
        ATSFrame(config_file="no_main.xlsx")


def test_config_file_default_taken_when_the_class_was_made(station, monkeypatch):
    monkeypatch.setattr(oxu_ats, "_default_ats_config_path", "elsewhere.xlsx")
    station.workbook(main=[("cell_count", 2)])
    assert ATSFrame().get_cell_count() == 2


def test_derived_window_handler_receives_statistics(station):
    class Derived(ATSFrame):
        seen = []

        def _update_statistics_event_handler(self, event):
            self.seen.append(event.get_result())

    station.workbook()
    frame = Derived()
    cell = frame._cells[0]
    cell.GetEventHandler().ProcessEvent(
        oxu_ats.StatisticsUpdateEvent(oxu_ats._EVT_STATISTICS_UPDATE_EVENT, cell.GetId(), True))
    assert Derived.seen == [True]


# Counts and periods the window cannot use, each as the workbook holds it
# (a value whose row has no Type keeps the spreadsheet's own cell).
@pytest.mark.parametrize("key, value, type_name", [
    ("cell_count", 10 ** 15, "int"),  # a typo: would build cells without end
    ("cell_count", 101, "int"),
    ("cell_count", 0, "int"),
    ("cell_count", -1, "int"),
    ("cell_count", 1e308, "float"),
    ("cell_count", "2", None),
    ("column_count", -1, "int"),
    ("column_count", 0, "int"),
    ("column_count", 10 ** 15, "int"),
    ("ticker_interval", 1e30, "float"),
    ("ticker_interval", 2 ** 31, "int"),
    ("ticker_interval", "100", None),
    ("ticker_interval", "100 ms", "str"),
])
def test_counts_and_periods_the_window_cannot_use_are_refused(station, key, value, type_name):
    station.workbook(main=[{"name": key, "value": value, "type": type_name}])
    if key == "cell_count":
        # In a process of its own under a limit of its memory: a count let
        # through builds cells until the memory runs out, which must fail
        # the test, not take the machine.
        done = spawn("""
            import os, resource, wx
            from oxu_ats import ATSFrame
            with open("/proc/self/statm") as f:
                used = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
            resource.setrlimit(resource.RLIMIT_AS, (used + (512 << 20), resource.RLIM_INFINITY))
            app = wx.App(False)
            try:
                ATSFrame()
            except (ValueError, TypeError) as e:
                print(e)
            os._exit(0)
        """, timeout=120)
        text = done.stdout.strip()
    else:
        with pytest.raises((ValueError, TypeError)) as info:
            ATSFrame()
        text = str(info.value)
    assert text.startswith("Workbook 'ats_config.xlsx', sheet 'main': the value of the key '%s' "
                           "cannot be used (%r). It must be " % (key, value)), text


@pytest.mark.parametrize("main, columns, interval, beyond", [
    ([("cell_count", 2), ("column_count", 100)], 2, None, 101),
    ([("run_ticker", True), ("ticker_interval", 2 ** 31 - 1)], 1, 2 ** 31 - 1, 2 ** 31),
])
def test_counts_and_periods_at_their_bounds_are_taken(station, main, columns, interval, beyond):
    frame = station.frame(main=main)
    assert frame.ui_cell_panel.GetSizer().GetCols() == columns
    timer = frame.ui_ticker_timer
    assert (timer.GetInterval() if timer.IsRunning() else None) == interval
    key = main[-1][0]
    station.workbook(main=main[:-1] + [(key, beyond)])
    with pytest.raises(ValueError, match="the key '%s'" % key):
        ATSFrame()
