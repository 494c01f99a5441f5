"""Driving modal dialogs and controls from tests without an operator."""
import time

import wx


def find_modal(cls=wx.Dialog):
    for win in wx.GetTopLevelWindows():
        if isinstance(win, cls) and win.IsModal():
            return win
    return None


def on_next_modal(action, cls=wx.Dialog, timeout=5.0, poll_ms=30):
    """Run `action(dialog)` on the next modal dialog of class `cls` once it
    shows. A dialog the action leaves open is ended with wx.ID_CANCEL after
    `timeout`, so a faulty dialog fails the test instead of hanging it.
    Returns a dict: "dialog" (the class name seen), "error"."""
    state = {"dialog": None, "error": None}
    deadline = time.monotonic() + timeout

    def poll():
        dlg = find_modal(cls)
        if dlg is None:
            if time.monotonic() < deadline:
                wx.CallLater(poll_ms, poll)
            return
        state["dialog"] = type(dlg).__name__
        try:
            action(dlg)
        except BaseException as e:  # reported by the test
            state["error"] = e
        wx.CallLater(int(timeout * 1000), lambda: dlg and dlg.IsModal() and dlg.EndModal(wx.ID_CANCEL))

    wx.CallLater(poll_ms, poll)
    return state


def click(button):
    """Press a button as the operator would: its EVT_BUTTON handlers run."""
    event = wx.CommandEvent(wx.EVT_BUTTON.typeId, button.GetId())
    event.SetEventObject(button)
    button.ProcessWindowEvent(event)


def button_labelled(window, label):
    for child in window.GetChildren():
        if isinstance(child, wx.Button) and child.GetLabel() == label:
            return child
        found = button_labelled(child, label)
        if found is not None:
            return found
    return None


def select_choice(choice, index):
    """Select item `index` of a wx.Choice and send its EVT_CHOICE."""
    choice.SetSelection(index)
    event = wx.CommandEvent(wx.EVT_CHOICE.typeId, choice.GetId())
    event.SetEventObject(choice)
    event.SetInt(index)
    event.SetString(choice.GetString(index))
    choice.ProcessWindowEvent(event)
