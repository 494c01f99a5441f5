"""The demo station's application parameters and manual-operation dialog, as
an operator uses them: an edit in the parameter editor changes what the
next run reads, and the fixture relay switched by hand reaches a script."""
import os
import sys

import pytest
import wx

import oxu_ats
from oxu_wxtools import ParameterTreeDialog
from wxpump import destroy_station, pump

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "launcher"))

import build_demo  # noqa: E402
import oxu_launcher  # noqa: E402


@pytest.fixture
def demo(wxapp, tmp_path, monkeypatch):
    """The demo station opened by the launcher; the module search path and
    the station's dialog module are put back afterwards."""
    monkeypatch.setattr(sys, "path", list(sys.path))
    monkeypatch.chdir(tmp_path)
    sys.modules.pop("manual_operation_dialog", None)
    frame = oxu_launcher.open_station(build_demo.build(str(tmp_path / "demo_station")))
    yield frame
    destroy_station(frame)
    sys.modules.pop("manual_operation_dialog", None)


def run_cell(frame, number):
    cell = frame._cells[number - 1]
    before = cell.uut
    frame.start_cell(number, "DEMO-%d" % number)
    assert pump(lambda: cell.uut is not before and cell.is_ready() and cell._test_thread is None,
                timeout=20), cell.ui_test_output.GetValue()
    assert cell._exception_object is None, cell.ui_test_output.GetValue()
    return cell.uut


def answer_modal(cls, action):
    def poll():
        for win in wx.GetTopLevelWindows():
            if isinstance(win, cls) and win.IsModal():
                action(win)
                return
        wx.CallLater(15, poll)
    wx.CallLater(15, poll)


def vout_limits(uut):
    return sorted({(a.lower, a.upper) for a in uut.assertions if a.name.startswith("Vout")})


def test_parameter_edit_changes_the_next_power_supply_run(demo):
    assert [round(x, 3) for x in vout_limits(run_cell(demo, 1))[0]] == [11.4, 12.6]

    def edit(dlg):
        dlg.set_value(("power_supply", "nominal_voltage"), "5.0")
        dlg.set_value(("power_supply", "tolerance_percent"), "2.0")
        save = dlg.ui_save
        save.ProcessWindowEvent(wx.CommandEvent(wx.EVT_BUTTON.typeId, save.GetId()))

    answer_modal(ParameterTreeDialog, edit)
    demo.on_edit_test_parameters(None)
    assert demo.app_config.get("power_supply.nominal_voltage") == 5.0
    uut = run_cell(demo, 1)
    assert [round(x, 3) for x in vout_limits(uut)[0]] == [4.9, 5.1]
    assert all(4.5 < a.value < 5.5 for a in uut.assertions if a.name.startswith("Vout"))


def test_relay_switched_by_hand_reaches_the_functional_test(demo):
    assert run_cell(demo, 4).assertions[0].result == "OK"
    shown = []

    def switch(closed):
        def action(dlg):
            shown.append((type(dlg).__module__, dlg.ui_relay.GetValue()))
            dlg.switch(closed)
            dlg.EndModal(wx.ID_CLOSE)
        return action

    answer_modal(wx.Dialog, switch(False))
    demo.on_show_manual_operation_dialog(None)
    uut = run_cell(demo, 4)
    assert uut.summer == "NG" and uut.first_ng_item_name() == "Fixture contact"
    assert uut.assertions[0].value == "open"

    answer_modal(wx.Dialog, switch(True))
    demo.on_show_manual_operation_dialog(None)
    assert run_cell(demo, 4).assertions[0].result == "OK"
    # The station's own dialog both times, showing the state it found.
    assert shown == [("manual_operation_dialog", True), ("manual_operation_dialog", False)]
    assert not demo.is_ticker_blocked()
