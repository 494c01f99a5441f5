"""Fixtures of the run tests: a station factory and recorders standing in
for the operator's dialogs."""
import sys

import pytest
import wx

import oxu_ats
import oxu_wxtools
from cellrun_kit import Station


@pytest.fixture
def station(wxapp, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    # Script directories appended by the runs stay local to the test.
    monkeypatch.setattr(sys, "path", list(sys.path))
    s = Station(tmp_path)
    yield s
    s.close()


class Operator:
    """Answers the dialogs: the text typed, the question answered."""

    def __init__(self):
        self.typed = "typed text"
        self.accept_text = True
        self.answer_true = True
        self.text_dialogs = []
        self.questions = []
        self.notices = []


@pytest.fixture
def operator(monkeypatch):
    op = Operator()

    class TextEntry(wx.TextEntryDialog):
        # A real dialog, never shown: the operator's typing and button stand in.
        def __init__(self, parent, **kwargs):
            super().__init__(parent, **kwargs)
            op.text_dialogs.append(dict(kwargs, parent=parent))

        def ShowModal(self):
            assert wx.IsMainThread()
            self.SetValue(op.typed)
            return wx.ID_OK if op.accept_text else wx.ID_CANCEL

    class Question(oxu_wxtools.TrueOrFalseDialog):
        def ShowModal(self):
            assert wx.IsMainThread()
            op.questions.append({"question": self.ui_question.GetLabel(), "caption": self.GetTitle(),
                                 "true": self.ui_true.GetLabel(), "false": self.ui_false.GetLabel(),
                                 "parent": self.GetParent()})
            return wx.ID_OK if op.answer_true else wx.ID_CANCEL

    def notice(message, title="", parent=None):
        assert wx.IsMainThread()
        op.notices.append((message, title))
        return wx.ID_OK

    monkeypatch.setattr(wx, "TextEntryDialog", TextEntry)
    monkeypatch.setattr(oxu_ats, "TrueOrFalseDialog", Question)
    monkeypatch.setattr(oxu_wxtools.MB, "Notice", staticmethod(notice))
    return op
