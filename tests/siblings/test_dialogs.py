"""Message boxes, the question dialog, the number dialog, window fitting and
the parameter-tree editor, driven without an operator."""
import json

import pytest
import wx

import oxu_touch
import oxu_wxtools
from oxu_paratree import ParameterDirectory
from oxu_wxtools import MB, ParameterTreeDialog, TrueOrFalseDialog, window_fit_layout
from sibling_helpers import button_labelled, click, on_next_modal
from wxpump import pump


def press(label):
    def action(dlg):
        click(button_labelled(dlg, label))
    return action


@pytest.mark.parametrize("call, answer, expected", [
    (lambda: MB.Confirm("Are you sure to clear all datas?"), "Yes", wx.YES),
    (lambda: MB.Confirm("Are you sure to clear all datas?"), "No", wx.NO),
    (lambda: MB.Confirm("Sure?"), "close", wx.NO),
    (lambda: MB.Error("Script not exists."), "OK", wx.ID_OK),
    (lambda: MB.Notice("This function has not been implemented yet.", "Sorry"), "OK", wx.ID_OK),
    (lambda: MB.Notice(message="saved", title="Cell 1"), "OK", wx.ID_OK),
    (lambda: MB.Notice(None), "close", wx.ID_OK),
])
def test_message_boxes_return_the_operators_answer(host, call, answer, expected):
    def action(dlg):
        if answer == "close":
            dlg.Close()
        else:
            click(dlg.buttons[{"Yes": wx.ID_YES, "No": wx.ID_NO, "OK": wx.ID_OK}[answer]])

    state = on_next_modal(action, oxu_wxtools.MessageBoxDialog)
    assert call() == expected
    assert state["error"] is None and state["dialog"] == "MessageBoxDialog"


@pytest.mark.parametrize("message", [
    "Are you sure to clear statistics data?\nIt's not revertable!",
    "Set a applicable ticker interval.\n\t\t\tIt must be greater than 0.\n\t\t\tThen restart.",
    "A long message that the box wraps " * 12,
])
def test_message_box_shows_its_whole_text(host, message):
    dlg = oxu_wxtools.MessageBoxDialog(host, message, "Confirm", wx.ART_QUESTION,
                                       [(wx.ID_YES, "Yes"), (wx.ID_NO, "No")])
    try:
        dlg.Show()
        pump(timeout=0.1)
        text = dlg.message
        dc = wx.ClientDC(text)
        dc.SetFont(text.GetFont())
        needed = dc.GetMultiLineTextExtent(text.GetLabel())
        assert text.GetSize().width >= needed.width and text.GetSize().height >= needed.height
        assert text.GetLabel().count("\n") >= message.count("\n")
    finally:
        dlg.Destroy()


def test_notice_title_by_position_and_keyword(host):
    titles = []
    for call in (lambda: MB.Notice("m", "Sorry"), lambda: MB.Notice(message="m", title="Cell 2")):
        on_next_modal(lambda d: (titles.append(d.GetTitle()), d.EndModal(wx.ID_OK)),
                      oxu_wxtools.MessageBoxDialog)
        call()
    assert titles == ["Sorry", "Cell 2"]


@pytest.mark.parametrize("kwargs, press_label, expected", [
    ({"question": "LED green?"}, "Yes", wx.ID_OK),
    ({"question": "LED green?"}, "No", wx.ID_CANCEL),
    ({"question": "Fixture closed?", "true": "Closed", "false": "Open"}, "Closed", wx.ID_OK),
    ({"question": "Fixture closed?", "true": "Closed", "false": "Open"}, "Open", wx.ID_CANCEL),
    ({"question": "q", "true": "Yes", "false": "no"}, "escape", wx.ID_CANCEL),
    ({"question": "q", "true": None, "false": None}, "Yes", wx.ID_OK),
])
def test_true_or_false_dialog_ends_with_ok_only_for_the_true_answer(host, kwargs, press_label, expected):
    dlg = TrueOrFalseDialog(host, "Cell 1", **kwargs)
    assert dlg.GetTitle() == "Cell 1"
    assert dlg.ui_question.GetLabel() == kwargs["question"]
    if press_label == "escape":
        on_next_modal(lambda d: d.Close(), TrueOrFalseDialog)
    else:
        on_next_modal(press(press_label), TrueOrFalseDialog)
    assert dlg.ShowModal() == expected
    dlg.Destroy()


@pytest.mark.parametrize("keys, minimum, maximum, expected", [
    ("2", 1, 3, 2),
    ("12", 1, 20, 12),
    ("-5", -10, 10, -5),
    ("3", 3, 3, 3),
])
def test_input_integer_returns_the_number(host, keys, minimum, maximum, expected):
    def action(dlg):
        dlg.ui_entry.SetValue("")
        for k in keys:
            dlg.press(k)
        click(dlg.ui_ok)

    on_next_modal(action, oxu_touch.IntegerInputDialog)
    assert oxu_touch.input_integer(host, minimum=minimum, maximum=maximum,
                                   message="请输入测试工位号（Cell Number）:") == expected


@pytest.mark.parametrize("text", ["0", "4", "", "x", "1.5"])
def test_input_integer_refuses_values_outside_the_bounds(host, text):
    seen = {}

    def action(dlg):
        dlg.ui_entry.SetValue(text)
        click(dlg.ui_ok)
        seen["still_open"] = dlg.IsModal()
        seen["hint"] = dlg.ui_hint.GetLabel()
        click(dlg.ui_cancel)

    on_next_modal(action, oxu_touch.IntegerInputDialog)
    assert oxu_touch.input_integer(host, minimum=1, maximum=3, message="n") is None
    assert seen["still_open"] is True
    assert "1" in seen["hint"] and "3" in seen["hint"]


def test_input_integer_cancel_gives_none(host):
    on_next_modal(lambda d: d.Close(), oxu_touch.IntegerInputDialog)
    assert oxu_touch.input_integer(host, minimum=1, maximum=3, message="n") is None


def test_window_fit_layout_fits_and_keeps_on_screen(host):
    panel = wx.Panel(host)
    big = wx.Panel(panel, size=(5000, 200))
    big.SetMinSize((5000, 200))
    s = wx.BoxSizer(wx.VERTICAL)
    s.Add(big, 1, wx.EXPAND)
    panel.SetSizer(s)
    fs = wx.BoxSizer(wx.VERTICAL)
    fs.Add(panel, 1, wx.EXPAND)
    host.SetSizer(fs)
    window_fit_layout(host)
    area = wx.Display(0).GetClientArea()
    w, h = host.GetSize()
    assert w <= area.width and h >= 200
    window_fit_layout(host, maximize=True)
    pump(timeout=0.2)


@pytest.fixture
def app_config(tmp_path):
    d = tmp_path / "app_config"
    d.mkdir()
    (d / "station.json").write_text(json.dumps({"line": "L3", "scanner": {"baud": 9600}, "on": True}))
    (d / "other.json").write_text(json.dumps({"x": 1}))
    return d


def test_parameter_tree_dialog_saves_what_changed(host, app_config):
    other_mtime = (app_config / "other.json").stat().st_mtime_ns

    def action(dlg):
        assert dlg.get_value(("station", "scanner", "baud")) == 9600
        dlg.set_value(("station", "scanner", "baud"), "115200")
        dlg.set_value(("station", "on"), "false")
        with pytest.raises(ValueError):
            dlg.set_value(("station", "scanner", "baud"), "fast")
        with pytest.raises(ValueError):
            dlg.set_value(("station", "scanner"), "1")
        assert dlg.changed_groups() == ["station"]
        click(dlg.ui_save)

    dlg = ParameterTreeDialog(parent=host, path=str(app_config))
    state = on_next_modal(action, ParameterTreeDialog)
    assert dlg.ShowModal() == wx.ID_OK
    dlg.Destroy()
    assert state["error"] is None
    cfg = ParameterDirectory.load(str(app_config))
    assert cfg.station.scanner.baud == 115200 and cfg.station.on is False and cfg.station.line == "L3"
    assert (app_config / "other.json").stat().st_mtime_ns == other_mtime


def test_parameter_tree_dialog_edit_through_the_controls_then_cancel(host, app_config):
    def action(dlg):
        item = dlg._items[("station", "line")]
        dlg.ui_tree.SelectItem(item)
        pump(timeout=0.05)
        assert dlg.ui_value.GetValue() == "L3"
        dlg.ui_value.SetValue("L9")
        click(dlg.ui_apply)
        assert dlg.get_value(("station", "line")) == "L9"
        click(dlg.ui_cancel)

    dlg = ParameterTreeDialog(parent=host, path=str(app_config))
    state = on_next_modal(action, ParameterTreeDialog)
    assert dlg.ShowModal() == wx.ID_CANCEL
    dlg.Destroy()
    assert state["error"] is None
    assert ParameterDirectory.load(str(app_config)).station.line == "L3"


def test_parameter_tree_dialog_on_a_missing_directory_opens_and_cannot_save(host, tmp_path):
    dlg = ParameterTreeDialog(parent=host, path=str(tmp_path / "absent"))
    assert not dlg.ui_save.IsEnabled()
    assert "absent" in dlg.ui_status.GetLabel()
    on_next_modal(lambda d: click(d.ui_cancel), ParameterTreeDialog)
    assert dlg.ShowModal() == wx.ID_CANCEL
    dlg.Destroy()
    assert not (tmp_path / "absent").exists()
