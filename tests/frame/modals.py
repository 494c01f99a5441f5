"""Answering the modal dialogs that a window command opens: each dialog is
described when it shows and answered by the next of the given answers."""
import wx

import oxu_touch
import oxu_wxtools


class Modals:
    """Keeps the real wx.FileDialog but records every one built (a native
    dialog is not among the top-level windows), so it can be answered too."""

    def __init__(self, monkeypatch):
        self.seen = []
        self.file_dialogs = []
        made = self.file_dialogs

        class FileDialog(wx.FileDialog):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, **kwargs)
                self.made_with = (args, kwargs)
                self.chosen_path = None
                made.append(self)

            # The native chooser refuses paths in folders that do not exist and
            # may still be loading its folder when a path is set: the path
            # an answer chose is what the dialog gives back.
            def GetPath(self):
                return super().GetPath() if self.chosen_path is None else self.chosen_path

        monkeypatch.setattr(wx, "FileDialog", FileDialog)

        # The box wraps long lines of its label; keep the message as given.
        box_init = oxu_wxtools.MessageBoxDialog.__init__

        def init(box, parent, message, *args, **kwargs):
            box_init(box, parent, message, *args, **kwargs)
            box.given_message = message

        monkeypatch.setattr(oxu_wxtools.MessageBoxDialog, "__init__", init)

    def _current(self):
        for dlg in self.file_dialogs:
            try:
                if dlg.IsModal():
                    return dlg
            except RuntimeError:  # destroyed already
                continue
        for win in wx.GetTopLevelWindows():
            if isinstance(win, wx.Dialog) and win.IsModal():
                return win
        return None

    def run(self, command, *answers, poll_ms=15):
        """Runs `command()`, answering its dialogs in order with `answers`
        (each a callable taking the dialog). A dialog beyond them is
        cancelled and described as unexpected. Returns the descriptions."""
        self.seen = []
        pending = list(answers)
        answered = []
        active = [True]

        def poll():
            if not active[0]:
                return
            dlg = self._current()
            if dlg is not None and not any(dlg is d for d in answered):
                answered.append(dlg)
                if pending:
                    self.seen.append(describe(dlg))
                    pending.pop(0)(dlg)
                else:
                    self.seen.append(("unexpected",) + describe(dlg))
                    dlg.EndModal(wx.ID_CANCEL)
            wx.CallLater(poll_ms, poll)

        wx.CallLater(poll_ms, poll)
        try:
            command()
        finally:
            active[0] = False
        assert not pending, "dialogs that never showed: %d (seen %r)" % (len(pending), self.seen)
        return self.seen


def describe(dlg):
    if isinstance(dlg, wx.FileDialog):
        args, kwargs = dlg.made_with
        return ("file", args, kwargs)
    if isinstance(dlg, oxu_wxtools.MessageBoxDialog):
        return (dlg.GetTitle(), dlg.given_message)
    if isinstance(dlg, oxu_touch.IntegerInputDialog):
        return ("number", dlg.minimum, dlg.maximum, dlg.ui_message.GetLabel())
    return (type(dlg).__name__,)


def close(dlg):
    dlg.EndModal(wx.ID_OK)


def cancel(dlg):
    dlg.EndModal(wx.ID_CANCEL)


def enter_number(number):
    def answer(dlg):
        dlg.ui_entry.SetValue(str(number))
        click(dlg.ui_ok)
    return answer


def save_as(path):
    def answer(dlg):
        dlg.chosen_path = str(path)
        dlg.EndModal(wx.ID_OK)
    return answer


def click(button):
    """Press a button as the operator would: its EVT_BUTTON handlers run."""
    event = wx.CommandEvent(wx.EVT_BUTTON.typeId, button.GetId())
    event.SetEventObject(button)
    button.ProcessWindowEvent(event)
