"""The load of the module: names, classes, repeated and failed imports."""
import os
import subprocess
import sys
import textwrap

import pytest

import oxu_ats

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build"))
SIBLINGS = os.path.join(ROOT, "siblings")

IMPORTED = [
    "ABC", "abstractmethod", "_dt", "importlib", "_inf", "_np", "_Book", "load_workbook", "os",
    "_Queue", "sys", "_Lock", "_Thread", "_Event", "_current_thread", "_time", "wx",
    "_List", "_Callable", "_Union", "_ClassVar", "_Optional", "_Tuple", "_Frame", "_Cell",
    "TickerExceptionDialog", "AboutDialog", "ManualDlg", "_TestDataViewerFrame",
    "_TestDataViewerPanel", "_Callback", "_format_exception", "_timestamp",
    "_timestamp_as_filename", "_MatplotPanel", "_ParameterDirectory", "BookParameters",
    "SheetParameters", "Parameter", "input_integer", "TrueOrFalseDialog", "window_fit_layout",
    "MB", "_ParaEditorDlg",
]
CLASSES = [
    "ManualOperationDialog", "Assertion", "TestItem", "UUT", "TestDataViewerPanel",
    "TestDataViewerFrame", "_DoneException", "_UserAbortException", "_NGException",
    "CallUserFunctionInfo", "Statistics", "StatisticsUpdateEvent", "CellRunnerBase", "Cell",
    "ATSFrame",
]
OWN_NAMES = (IMPORTED + ["_DefaultColumnInfo", "ManualOperationDialog", "_default_ats_config_path"]
             + CLASSES[1:13] + ["_EVT_STATISTICS_UPDATE_EVENT", "EVT_STATISTICS_UPDATE_EVENT",
                                "Cell", "ATSFrame"])


def run_python(code):
    """Runs code in a fresh interpreter with the module on its path."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([BUILD, SIBLINGS]))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=120)


def test_namespace_holds_the_names_in_load_order():
    names = [n for n in vars(oxu_ats) if not (n.startswith("__") and n.endswith("__"))]
    assert names == OWN_NAMES
    assert oxu_ats.__doc__ is None
    assert not hasattr(oxu_ats, "__all__")


def test_imported_names_are_the_libraries_own():
    import abc, datetime, math, numpy, openpyxl, queue, threading, time, typing
    import wx, wx.grid, wx.py.shell
    m = oxu_ats
    assert (m.ABC, m.abstractmethod) == (abc.ABC, abc.abstractmethod)
    assert m._dt is datetime and m._np is numpy and m._time is time and m.os is os
    assert m._inf == math.inf and m._Book is openpyxl.Workbook
    assert m._Queue is queue.Queue and m._Thread is threading.Thread
    assert m._Event is threading.Event and m._current_thread is threading.current_thread
    assert m.wx is wx and m.wx.grid is wx.grid and m._Tuple is typing.Tuple


def test_module_level_objects():
    info = oxu_ats._DefaultColumnInfo
    assert type(info) is list
    assert info == [("Name", 300), ("Value", 200), ("Lower", 200), ("Upper", 200),
                    ("Unit", 200), ("Result", 200)]
    assert oxu_ats.Cell.DefaultColumnInfo is info
    assert oxu_ats._default_ats_config_path == "ats_config.xlsx"
    assert isinstance(oxu_ats._EVT_STATISTICS_UPDATE_EVENT, int)
    import wx
    assert isinstance(oxu_ats.EVT_STATISTICS_UPDATE_EVENT, wx.PyEventBinder)
    assert oxu_ats.EVT_STATISTICS_UPDATE_EVENT.typeId == oxu_ats._EVT_STATISTICS_UPDATE_EVENT


def test_classes_bases_metaclasses_and_names():
    import abc, wx, oxu_atsui
    m = oxu_ats
    bases = {
        "ManualOperationDialog": (oxu_atsui.ManualOperationDialog,),
        "TestDataViewerPanel": (oxu_atsui.TestDataViewerPanel,),
        "TestDataViewerFrame": (oxu_atsui.TestDataViewerFrame,),
        "_DoneException": (Exception,), "_UserAbortException": (Exception,),
        "_NGException": (Exception,), "StatisticsUpdateEvent": (wx.PyCommandEvent,),
        "CellRunnerBase": (abc.ABC,), "Cell": (oxu_atsui.Cell,), "ATSFrame": (oxu_atsui.Frame,),
    }
    for name in CLASSES:
        cls = getattr(m, name)
        assert cls.__bases__ == bases.get(name, (object,)), name
        assert cls.__module__ == "oxu_ats" and cls.__qualname__ == name
        assert type(cls) is type(cls.__bases__[0]) if name in bases else type(cls) is type
    assert type(m.CellRunnerBase) is abc.ABCMeta
    assert type(m.Cell) is type(wx.Panel)
    assert m.ATSFrame.TickerBlocker.__qualname__ == "ATSFrame.TickerBlocker"
    assert m.ATSFrame.TickerBlocker.__module__ == "oxu_ats"
    assert m.ATSFrame.TickerBlocker.__bases__ == (object,)
    assert m.CallUserFunctionInfo.__doc__ == "此类保存需要在UI线程中执行的函数的相关内容"
    for name in ("Assertion", "UUT", "Cell", "ATSFrame", "CellRunnerBase"):
        assert getattr(m, name).__doc__ is None


def test_instances_accept_further_attributes():
    s = oxu_ats.Statistics()
    s.extra = 1
    assert s.extra == 1


def test_star_import_gives_public_names_only():
    ns = {}
    exec("from oxu_ats import *", ns)
    public = {n for n in OWN_NAMES if not n.startswith("_")}
    assert public == {n for n in ns if n != "__builtins__"}
    assert {"CellRunnerBase", "wx", "MB"} <= set(ns)
    assert "_DefaultColumnInfo" not in ns and "_NGException" not in ns


def test_import_without_application_and_repeated_import():
    r = run_python("""
        import sys, wx
        import oxu_ats
        assert wx.GetApp() is None and len(wx.GetTopLevelWindows()) == 0
        evt = oxu_ats._EVT_STATISTICS_UPDATE_EVENT
        import oxu_ats as again
        assert again is oxu_ats
        del sys.modules["oxu_ats"]
        import oxu_ats as third
        assert third is oxu_ats and third._EVT_STATISTICS_UPDATE_EVENT == evt
        import threading
        assert threading.active_count() == 1
        print("ok")
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"


def test_missing_sibling_module_fails_and_a_later_import_loads_again():
    r = run_python("""
        import sys
        sys.modules["oxu_touch"] = None
        try:
            import oxu_ats
        except ModuleNotFoundError as e:
            print("refused", e.name)
        assert "oxu_ats" not in sys.modules
        del sys.modules["oxu_touch"]
        import oxu_ats
        print(oxu_ats.ATSFrame.__name__, oxu_ats.Cell.__module__)
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split("\n")[:2] == ["refused oxu_touch", "ATSFrame oxu_ats"]


def test_failed_load_run_by_hand_leaves_no_module_behind():
    r = run_python("""
        import importlib.util, sys
        spec = importlib.util.find_spec("oxu_ats")
        sys.modules["oxu_touch"] = None
        half = importlib.util.module_from_spec(spec)
        try:
            spec.loader.exec_module(half)
        except ImportError as e:
            print("refused", e.name)
        assert "oxu_ats" not in sys.modules
        del sys.modules["oxu_touch"]
        import oxu_ats
        assert oxu_ats is not half and oxu_ats.Cell.__name__ == "Cell"
        print("ok")
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["refused", "oxu_touch", "ok"]


def test_sibling_without_a_name_fails_with_cannot_import_name():
    r = run_python("""
        import sys, types
        sys.modules["oxu_touch"] = types.ModuleType("oxu_touch")
        try:
            import oxu_ats
        except ImportError as e:
            print(type(e).__name__, e)
        assert "oxu_ats" not in sys.modules
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ImportError cannot import name input_integer"


def test_second_interpreter_is_refused():
    r = run_python("""
        import _xxsubinterpreters as interpreters
        import oxu_ats
        sub = interpreters.create()
        try:
            interpreters.run_string(sub, "import oxu_ats")
        except interpreters.RunFailedError as e:
            print(e)
        import sys
        assert sys.modules["oxu_ats"] is oxu_ats and oxu_ats.Cell.__name__ == "Cell"
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == ("<class 'ImportError'>: Interpreter change detected - this module can only "
                                "be loaded into one interpreter per process.")
