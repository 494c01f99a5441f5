"""Manual operation: the station's manual_operation_dialog module, loaded on
first use and reloaded later, the built-in dialog standing in for it, and
the ticker held while the dialog is open."""
import os
import shutil
import sys
import time

import pytest
import wx

import oxu_ats
import oxu_atsui
from wxpump import pump

MODULE = "manual_operation_dialog"
UNTOUCHED = oxu_atsui.ManualOperationDialog.DEFAULT_MESSAGE

USER_DIALOG = '''
import wx

class ManualOperationDialog(wx.Dialog):
    def __init__(self, parent):
        super().__init__(parent, title=%r)
        self.parent_given = parent
'''


@pytest.fixture
def manual(tmp_path, monkeypatch):
    """A directory on the module search path for the station's module;
    `write(source)` (re)writes it."""
    where = tmp_path / "mop"
    where.mkdir()
    # Only this test's module may be found (a station opened earlier in the
    # session may have left its directory on the path).
    monkeypatch.setattr(sys, "path", [p for p in sys.path
                                      if not os.path.exists(os.path.join(p or ".", MODULE + ".py"))])
    monkeypatch.syspath_prepend(str(where))
    sys.modules.pop(MODULE, None)

    def write(source):
        path = where / (MODULE + ".py")
        path.write_text(source)
        # An edit within the same second must not be taken for the cached one.
        shutil.rmtree(where / "__pycache__", ignore_errors=True)
        stamp = time.time() + len(source)
        os.utime(path, (stamp, stamp))

    yield write
    sys.modules.pop(MODULE, None)


def use(frame, during=None):
    """Runs the command once; the dialog that opens is described, `during()`
    is called while it is open, and it is closed. Returns the descriptions."""
    seen = []
    active = [True]

    def poll():
        if not active[0]:
            return
        for win in wx.GetTopLevelWindows():
            if isinstance(win, wx.Dialog) and win.IsModal():
                entry = {"class": type(win), "title": win.GetTitle(), "parent": win.GetParent()}
                if isinstance(win, oxu_ats.ManualOperationDialog):
                    entry["message"] = win.ui_message.GetValue()
                if during is not None:
                    entry["during"] = during()
                seen.append(entry)
                win.EndModal(wx.ID_OK)
                return
        wx.CallLater(15, poll)

    wx.CallLater(15, poll)
    try:
        assert frame.on_show_manual_operation_dialog(None) is None
    finally:
        active[0] = False
    pump(timeout=0.05)
    # One dialog per use, destroyed before the handler returned.
    assert not any(isinstance(w, wx.Dialog) for w in wx.GetTopLevelWindows())
    return seen


def test_no_module_opens_the_built_in_dialog_untouched(station, manual):
    frame = station.frame()
    seen = use(frame)
    assert [(s["class"], s["message"], s["parent"]) for s in seen] == [
        (oxu_ats.ManualOperationDialog, UNTOUCHED, frame)]
    assert frame._manual_module is None


@pytest.mark.parametrize("source, message", [
    pytest.param("import wx\nclass ManualOperationDialog:\n    pass\n", UNTOUCHED, id="not-a-dialog"),
    pytest.param("import wx\nRelay = 1\n",
                 "module 'manual_operation_dialog' has no attribute 'ManualOperationDialog'",
                 id="no-class"),
    pytest.param("ManualOperationDialog = 5\n", "issubclass() arg 1 must be a class", id="not-a-class"),
    # The module is there; what it imports is not.
    pytest.param("import no_such_relay_driver\n", "No module named 'no_such_relay_driver'",
                 id="missing-import"),
    pytest.param("from no_such_package.relays import Board\n", "No module named 'no_such_package'",
                 id="missing-package"),
    pytest.param("import wx\nclass ManualOperationDialog(wx.Dialog):\n"
                 "    def __init__(self, parent):\n        raise ValueError('relay board offline')\n",
                 "relay board offline", id="constructor-raises"),
])
def test_module_that_fails_gives_the_built_in_dialog_with_the_failure(station, manual, source,
                                                                        message):
    manual(source)
    frame = station.frame()
    seen = use(frame)
    assert [(s["class"], s["message"]) for s in seen] == [(oxu_ats.ManualOperationDialog, message)]


def test_syntax_error_is_shown_and_the_corrected_file_is_used_next_time(station, manual):
    manual("import wx\nclass ManualOperationDialog(wx.Dialog:\n    pass\n")
    frame = station.frame()
    first = use(frame)
    assert first[0]["class"] is oxu_ats.ManualOperationDialog
    assert "manual_operation_dialog.py, line 2" in first[0]["message"]
    assert frame._manual_module is None
    manual(USER_DIALOG % "Relays")
    second = use(frame)
    assert [(s["class"].__name__, s["title"], s["parent"]) for s in second] == [
        ("ManualOperationDialog", "Relays", frame)]
    assert second[0]["class"].__module__ == MODULE
    assert frame._manual_module is sys.modules[MODULE]


def test_edit_between_two_uses_takes_effect_without_a_restart(station, manual):
    manual(USER_DIALOG % "Relays v1")
    frame = station.frame()
    assert [s["title"] for s in use(frame)] == ["Relays v1"]
    module = frame._manual_module
    manual(USER_DIALOG % "Relays v2, edited")
    assert [s["title"] for s in use(frame)] == ["Relays v2, edited"]
    assert frame._manual_module is module


@pytest.mark.parametrize("source, message", [
    ("import wx\nraise RuntimeError('half-edited')\n", "half-edited"),
    ("import wx\nimport no_such_relay_driver\n", "No module named 'no_such_relay_driver'"),
    (None, UNTOUCHED),  # the file is gone: no dialog is installed any more
])
def test_failed_reload_keeps_the_module_and_shows_the_error(station, manual, source, message):
    manual(USER_DIALOG % "Relays")
    frame = station.frame()
    use(frame)
    module = frame._manual_module
    if source is None:
        os.remove(module.__file__)
    else:
        manual(source)
    seen = use(frame)
    assert [(s["class"], s["message"]) for s in seen] == [(oxu_ats.ManualOperationDialog, message)]
    assert frame._manual_module is module


def test_user_dialog_whose_show_fails_is_destroyed_without_a_second_dialog(station, manual):
    manual(USER_DIALOG % "Relays" + "    def ShowModal(self):\n        raise OSError('relay port busy')\n")
    frame = station.frame()
    assert use(frame) == []


@pytest.mark.parametrize("block", [True, False])
def test_ticker_is_held_only_while_the_dialog_is_open(station, manual, block):
    manual(USER_DIALOG % "Relays")
    frame = station.frame(main=[("mop_block_ticker", block)])
    seen = use(frame, during=frame.is_ticker_blocked)
    assert [s["during"] for s in seen] == [block]
    assert frame.is_ticker_blocked() is False


def test_ticker_given_back_when_the_dialog_fails(station, manual):
    manual(USER_DIALOG % "Relays" + "    def ShowModal(self):\n        raise OSError('relay port busy')\n")
    frame = station.frame()
    frame.block_ticker()  # a block of someone else stays
    use(frame)
    assert frame._ticker_lock_count == 1


@pytest.mark.parametrize("block", [True, False])
def test_ticker_function_runs_while_the_dialog_is_open_only_unblocked(station, manual, block):
    manual(USER_DIALOG % "Relays")
    station.workbook(main=[("run_ticker", True), ("ticker_interval", 20), ("mop_block_ticker", block)])

    class Ticking(oxu_ats.ATSFrame):
        ticks = 0

        def ticker_function(self):
            Ticking.ticks += 1

    frame = Ticking()
    try:
        assert pump(lambda: Ticking.ticks >= 2, timeout=5)

        def while_open():
            before = Ticking.ticks
            pump(timeout=0.2)
            return Ticking.ticks - before

        ran = [s["during"] for s in use(frame, during=while_open)]
        assert (ran == [0]) if block else (len(ran) == 1 and ran[0] >= 2)
        before = Ticking.ticks
        assert pump(lambda: Ticking.ticks > before, timeout=5)
    finally:
        frame.stop_ticker()
        frame.ui_ticker_timer.Stop()


def test_window_override_of_the_block_is_used_and_given_back_on_any_exit(station, manual):
    # An exception that is not an ordinary error leaves the handler.
    manual(USER_DIALOG % "Relays" + "    def ShowModal(self):\n        raise Stop()\n\n"
           "class Stop(BaseException):\n    pass\n")
    station.workbook()

    class Counting(oxu_ats.ATSFrame):
        calls = []

        def block_ticker(self, timeout=-1.0):
            self.calls.append(("block", timeout))

        def unblock_ticker(self):
            self.calls.append(("unblock",))

    frame = Counting()
    with pytest.raises(BaseException) as raised:
        frame.on_show_manual_operation_dialog(None)
    assert type(raised.value).__name__ == "Stop"
    assert Counting.calls == [("block", -1.0), ("unblock",)]
    pump(timeout=0.05)
    assert not any(isinstance(w, wx.Dialog) for w in wx.GetTopLevelWindows())


class Text(str):
    pass


@pytest.mark.parametrize("args, shown", [
    ((), UNTOUCHED),
    (("",), UNTOUCHED),
    ((5,), UNTOUCHED),
    ((None,), UNTOUCHED),
    (("Relay board offline",), "Relay board offline"),
    ((Text("derived text"),), "derived text"),
])
def test_built_in_dialog_shows_only_a_non_empty_text(station, args, shown):
    frame = station.frame()
    dlg = oxu_ats.ManualOperationDialog(frame, *args)
    try:
        assert isinstance(dlg, oxu_atsui.ManualOperationDialog)
        assert dlg.GetParent() is frame
        assert dlg.ui_message.GetValue() == shown
    finally:
        dlg.Destroy()


def line_ends_beyond_the_edge(text_ctrl):
    """Positions of the text whose line runs past the control's right edge."""
    width = text_ctrl.GetClientSize().width
    value = text_ctrl.GetValue()
    ends = [i for i, ch in enumerate(value) if ch == "\n"] + [len(value)]
    return [i for i in ends if text_ctrl.PositionToCoords(i).x > width]


@pytest.mark.parametrize("message", [
    pytest.param(None, id="no-module"),  # the built-in dialog's own text
    pytest.param("No module named 'serial' (while importing manual_operation_dialog from "
                 "/opt/station/line3/manual_operation_dialog.py, line 4: import "
                 "serial.tools.list_ports as ports)", id="long-failure"),
])
def test_built_in_dialog_text_wraps_within_the_dialog(station, manual, message):
    frame = station.frame()
    frame.Show()
    texts = {}

    def during():
        dlg = next(w for w in wx.GetTopLevelWindows()
                   if isinstance(w, oxu_ats.ManualOperationDialog) and w.IsModal())
        pump(timeout=0.1)
        texts["beyond"] = line_ends_beyond_the_edge(dlg.ui_message)
        text = dlg.ui_message
        texts["rows"] = text.PositionToCoords(0).y, text.PositionToCoords(text.GetLastPosition()).y

    if message is not None:
        manual("raise RuntimeError(%r)\n" % message)
    use(frame, during)
    assert texts["beyond"] == []
    first, last = texts["rows"]
    assert last > first  # wrapped onto further lines rather than cut off
