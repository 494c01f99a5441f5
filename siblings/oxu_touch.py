"""Touch-friendly input dialogs: a whole number entered on a large keypad."""
import wx

from oxu_wxtools import fit_to_content

__all__ = ["IntegerInputDialog", "input_integer"]


class IntegerInputDialog(wx.Dialog):
    """Asks for a whole number within [minimum, maximum]. OK is refused (the
    dialog stays open and says why) while the entry is not such a number."""

    def __init__(self, parent, minimum=0, maximum=100, message="", caption="Input a number"):
        super().__init__(parent, title=caption, style=wx.DEFAULT_DIALOG_STYLE)
        if minimum > maximum:
            raise ValueError("minimum %r is above maximum %r" % (minimum, maximum))
        self.minimum, self.maximum = int(minimum), int(maximum)
        self.value = None
        big = wx.Font(wx.FontInfo(18).Bold())
        root = wx.BoxSizer(wx.VERTICAL)
        self.ui_message = wx.StaticText(self, label=message or "")
        self.ui_message.SetFont(wx.Font(wx.FontInfo(13)))
        root.Add(self.ui_message, 0, wx.ALL, 12)
        self.ui_entry = wx.TextCtrl(self, style=wx.TE_RIGHT | wx.TE_PROCESS_ENTER)
        self.ui_entry.SetFont(big)
        root.Add(self.ui_entry, 0, wx.EXPAND | wx.LEFT | wx.RIGHT, 12)
        self.ui_hint = wx.StaticText(self, label="%d ... %d" % (self.minimum, self.maximum))
        root.Add(self.ui_hint, 0, wx.ALL, 12)
        pad = wx.GridSizer(4, 3, 6, 6)
        for key in ("7", "8", "9", "4", "5", "6", "1", "2", "3", "-", "0", "\u232b"):
            b = wx.Button(self, label=key, size=(84, 60))
            b.SetFont(big)
            b.Bind(wx.EVT_BUTTON, lambda e, k=key: self.press(k))
            if key == "-" and self.minimum >= 0:
                b.Disable()
            pad.Add(b, 0, wx.EXPAND)
        root.Add(pad, 0, wx.ALIGN_CENTER | wx.LEFT | wx.RIGHT, 12)
        row = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_ok = wx.Button(self, wx.ID_OK, "OK", size=(-1, 56))
        self.ui_cancel = wx.Button(self, wx.ID_CANCEL, "Cancel", size=(-1, 56))
        for b in (self.ui_cancel, self.ui_ok):
            b.SetFont(wx.Font(wx.FontInfo(14)))
            row.Add(b, 1, wx.ALL, 6)
        root.Add(row, 0, wx.EXPAND | wx.ALL, 6)
        self.ui_ok.Bind(wx.EVT_BUTTON, self.__on_ok)
        self.ui_entry.Bind(wx.EVT_TEXT_ENTER, self.__on_ok)
        self.SetEscapeId(wx.ID_CANCEL)
        self.ui_ok.SetDefault()
        if self.minimum == self.maximum:
            self.ui_entry.SetValue(str(self.minimum))
        self.SetSizer(root)
        fit_to_content(self)
        self.CentreOnParent()
        self.ui_entry.SetFocus()

    def press(self, key):
        """A keypad key: a digit, "-" or the back-space key."""
        text = self.ui_entry.GetValue()
        if key == "\u232b":
            text = text[:-1]
        elif key == "-":
            text = text[1:] if text.startswith("-") else "-" + text
        else:
            text += key
        self.ui_entry.SetValue(text)
        self.ui_entry.SetInsertionPointEnd()

    def check(self):
        """The entered number, or None (with the reason shown) when invalid."""
        text = self.ui_entry.GetValue().strip()
        try:
            value = int(text)
        except ValueError:
            self.__hint("Please enter a whole number from %d to %d." % (self.minimum, self.maximum))
            return None
        if not self.minimum <= value <= self.maximum:
            self.__hint("%d is out of range: %d ... %d." % (value, self.minimum, self.maximum))
            return None
        return value

    def __hint(self, text):
        self.ui_hint.SetLabel(text)
        self.ui_hint.SetForegroundColour(wx.RED)
        wx.Bell()
        self.Layout()

    def __on_ok(self, event):
        value = self.check()
        if value is not None:
            self.value = value
            self.EndModal(wx.ID_OK)


def input_integer(parent, minimum=0, maximum=100, message="", caption="Input a number"):
    """A whole number within the bounds, or None when the operator cancels."""
    dlg = IntegerInputDialog(parent, minimum=minimum, maximum=maximum, message=message,
                             caption=caption)
    try:
        return dlg.value if dlg.ShowModal() == wx.ID_OK else None
    finally:
        dlg.Destroy()
