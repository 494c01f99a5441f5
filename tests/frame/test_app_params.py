"""Application parameters: the window's current object, its reload by
command and after the editor, and what a running script reads."""
import json
import os

import pytest
import wx

import oxu_ats
from oxu_wxtools import ParameterTreeDialog
from modals import click
from wxpump import pump

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "fixtures", "frame")


def write_group(station, group, data, directory="app_config"):
    os.makedirs(station.path / directory, exist_ok=True)
    (station.path / directory / (group + ".json")).write_text(json.dumps(data))


def on_next_editor(action):
    """Runs `action(dialog)` on the parameter editor once it is modal."""
    seen = {}

    def poll():
        for win in wx.GetTopLevelWindows():
            if isinstance(win, ParameterTreeDialog) and win.IsModal():
                seen.update(parent=win.GetParent(), path=win.path)
                action(win)
                return
        wx.CallLater(15, poll)

    wx.CallLater(15, poll)
    return seen


@pytest.mark.parametrize("command", ["reload_app_config", "on_reload_test_parameters"])
def test_missing_directory_gives_none_until_it_exists(station, error_boxes, command):
    frame = station.frame(app_config_dir="params")
    assert frame.app_config is None
    reload = getattr(frame, command)
    args = () if command == "reload_app_config" else (None,)
    with pytest.raises(FileNotFoundError, match="params"):
        reload(*args)
    assert frame.app_config is None
    # Only the menu command tells the operator.
    assert len(error_boxes) == (0 if command == "reload_app_config" else 1)
    write_group(station, "station", {"line": "L4"}, "params")
    assert reload(*args) is None
    assert frame.app_config.get("station.line") == "L4"


def test_failed_reload_keeps_the_object_it_had(station):
    write_group(station, "station", {"line": "L1"})
    frame = station.frame()
    before = frame.app_config
    (station.path / "app_config" / "broken.json").write_text("{not json")
    with pytest.raises(ValueError, match="broken.json"):
        frame.reload_app_config()
    assert frame.app_config is before


@pytest.mark.parametrize("command", ["on_reload_test_parameters", "on_edit_test_parameters"])
def test_failed_reload_command_says_so_and_keeps_the_old_parameters(station, error_boxes, command):
    write_group(station, "station", {"line": "L1"})
    frame = station.frame()
    before = frame.app_config

    def break_a_file(dlg=None):
        # A group file left invalid while the editor was open.
        (station.path / "app_config" / "broken.json").write_text("{not json")
        if dlg is not None:
            dlg.EndModal(wx.ID_CANCEL)

    if command == "on_edit_test_parameters":
        on_next_editor(break_a_file)
    else:
        break_a_file()
    with pytest.raises(ValueError, match="broken.json"):
        getattr(frame, command)(None)
    assert frame.app_config is before
    box, = error_boxes
    assert box.startswith("Cannot reload the application parameters from 'app_config':\nValueError: ")
    assert "broken.json" in box and "is not valid JSON" in box
    assert box.endswith("\nThe scripts keep the parameters loaded before.")


def test_app_config_is_read_only(station):
    frame = station.frame()
    with pytest.raises(AttributeError):
        frame.app_config = object()


@pytest.mark.parametrize("answer, line", [("save", "L9"), ("cancel", "L1")])
def test_editor_gets_window_and_directory_then_reloads_whatever_the_answer(station, answer, line):
    write_group(station, "station", {"line": "L1", "retries": 2})
    frame = station.frame()
    before = frame.app_config

    def edit(dlg):
        dlg.set_value(("station", "line"), "L9")
        if answer == "save":
            click(dlg.ui_save)
        else:
            dlg.EndModal(wx.ID_CANCEL)

    seen = on_next_editor(edit)
    assert frame.on_edit_test_parameters(None) is None
    assert seen == {"parent": frame, "path": "app_config"}
    assert frame.app_config is not before
    assert frame.app_config.get("station.line") == line
    assert frame.app_config.get("station.retries") == 2
    pump(timeout=0.05)
    assert not any(isinstance(w, ParameterTreeDialog) for w in wx.GetTopLevelWindows())


def test_editor_that_fails_to_show_is_destroyed_and_nothing_reloads(station, monkeypatch):
    write_group(station, "station", {"line": "L1"})
    frame = station.frame()
    before = frame.app_config
    built = []

    class Failing(ParameterTreeDialog):
        def ShowModal(self):
            built.append(self)
            raise RuntimeError("no display")

    monkeypatch.setattr(oxu_ats, "_ParaEditorDlg", Failing)
    with pytest.raises(RuntimeError, match="no display"):
        frame.on_edit_test_parameters(None)
    assert frame.app_config is before
    pump(timeout=0.05)
    assert len(built) == 1 and not any(isinstance(w, Failing) for w in wx.GetTopLevelWindows())


def test_running_script_sees_a_reload_at_its_next_read(station):
    write_group(station, "power_supply", {"set_point": 12.0})
    frame = station.frame(cells={1: [("script", os.path.join(FIXTURES, "fr_app_config.py")),
                                     ("show_debug_shell", False)]})
    first = frame.app_config
    frame.set_shared_obj("reloaded", False)
    cell = frame._cells[0]
    frame.start_cell(1, "SN")
    try:
        assert pump(lambda: "first" in frame._shared_objs, timeout=10)
        write_group(station, "power_supply", {"set_point": 13.5})
        frame.reload_app_config()
    finally:
        frame.set_shared_obj("reloaded", True)
    assert pump(lambda: cell.is_ready() and cell._test_thread is None, timeout=10)
    assert cell._exception_object is None, cell.ui_test_output.GetValue()
    held, read_again = frame.get_shared_obj("first"), frame.get_shared_obj("second")
    assert held is first and held.get("power_supply.set_point") == 12.0
    assert read_again is frame.app_config and read_again.get("power_supply.set_point") == 13.5
