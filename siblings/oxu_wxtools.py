"""wx helpers of the test station: message boxes, a two-answer question
dialog, window fitting and the editor of the application-parameter
directory.

The boxes are real wx dialogs (wx.Dialog subclasses), so code driving the
station without an operator can end them with EndModal()."""
import wx

from oxu_paratree_editor import ParameterTreeDialog

__all__ = ["MB", "TrueOrFalseDialog", "window_fit_layout", "ParameterTreeDialog",
           "MessageBoxDialog", "fit_to_content", "settle_size"]


def _parent(parent):
    if parent is not None:
        return parent
    win = wx.GetActiveWindow()
    return win if win is not None and win.IsShown() else None


def _text(value):
    return "" if value is None else str(value)


def settle_size(window):
    """Make the client size the last size set on a top-level window before
    it is first shown.

    wxGTK shows a window whose overall size was set last only once the
    window manager has reported its frame: it lays the window out at 2x1
    pixels first (GTK then warns about every tool bar and menu bar it
    cannot fit) and keeps the overall size by taking the frame off the
    client area. With the client size set last it shows the window at once
    at that client size and the manager adds its frame around it."""
    window.SetClientSize(window.GetClientSize())


def fit_to_content(window, min_width=0):
    """Size a top-level window to the content of its sizer, at least
    `min_width` wide, as its smallest size. The window is fitted again when
    it is shown, when the toolkit knows the real text sizes: a size set
    after this one would cancel that, and a client narrower than the
    content wraps its texts into more lines than were measured and cuts off
    the bottom. (A client size is set last, see `settle_size`.)"""
    sizer = window.GetSizer()
    if min_width:
        sizer.SetMinSize((min_width, -1))
    sizer.SetSizeHints(window)


class MessageBoxDialog(wx.Dialog):
    """A modal message box with an icon, the message and its buttons.
    `buttons` is a sequence of (identifier, label); the first is the default."""

    def __init__(self, parent, message, caption, art_id, buttons):
        super().__init__(_parent(parent), title=_text(caption) or wx.GetApp().GetAppName(),
                         style=wx.DEFAULT_DIALOG_STYLE | wx.RESIZE_BORDER)
        root = wx.BoxSizer(wx.VERTICAL)
        top = wx.BoxSizer(wx.HORIZONTAL)
        icon = wx.StaticBitmap(self, bitmap=wx.ArtProvider.GetBitmap(art_id, wx.ART_MESSAGE_BOX))
        top.Add(icon, 0, wx.ALL | wx.ALIGN_TOP, 12)
        self.message = wx.StaticText(self, label=_text(message))
        self.message.Wrap(640)
        font = self.message.GetFont()
        font.SetPointSize(font.GetPointSize() + 1)
        self.message.SetFont(font)
        # GTK sizes the label in its new font only once it is shown: measure
        # the text in that font now, or the box clips its last line.
        dc = wx.ClientDC(self.message)
        dc.SetFont(font)
        self.message.SetMinSize(dc.GetMultiLineTextExtent(self.message.GetLabel()))
        top.Add(self.message, 1, wx.ALL | wx.EXPAND, 12)
        root.Add(top, 1, wx.EXPAND)
        row = wx.BoxSizer(wx.HORIZONTAL)
        row.AddStretchSpacer()
        self.buttons = {}
        for i, (ident, label) in enumerate(buttons):
            b = wx.Button(self, ident, label, size=(110, 36))
            b.Bind(wx.EVT_BUTTON, self.__on_button)
            row.Add(b, 0, wx.ALL, 6)
            self.buttons[ident] = b
            if i == 0:
                b.SetDefault()
                b.SetFocus()
        root.Add(row, 0, wx.EXPAND | wx.ALL, 6)
        # Escape and the title bar's close end the box with its last button.
        self.SetEscapeId(buttons[-1][0])
        self.SetAffirmativeId(buttons[0][0])
        self.SetSizer(root)
        fit_to_content(self, min_width=360)
        self.CentreOnParent()

    def __on_button(self, event):
        self.EndModal(event.GetId())


class MB:
    """Modal message boxes; each returns once the operator has closed it."""

    @staticmethod
    def Error(message, title="Error", parent=None):
        dlg = MessageBoxDialog(parent, message, title, wx.ART_ERROR, [(wx.ID_OK, "OK")])
        try:
            return dlg.ShowModal()
        finally:
            dlg.Destroy()

    @staticmethod
    def Notice(message, title="", parent=None):
        dlg = MessageBoxDialog(parent, message, title or "Notice", wx.ART_INFORMATION,
                               [(wx.ID_OK, "OK")])
        try:
            return dlg.ShowModal()
        finally:
            dlg.Destroy()

    @staticmethod
    def Confirm(message, title="Confirm", parent=None):
        """A yes/no question: wx.YES or wx.NO (closing the box means no)."""
        dlg = MessageBoxDialog(parent, message, title, wx.ART_QUESTION,
                               [(wx.ID_YES, "Yes"), (wx.ID_NO, "No")])
        try:
            return wx.YES if dlg.ShowModal() == wx.ID_YES else wx.NO
        finally:
            dlg.Destroy()


class TrueOrFalseDialog(wx.Dialog):
    """A question with two answers. ShowModal() gives wx.ID_OK exactly when
    the operator chose the `true` answer, wx.ID_CANCEL otherwise (the
    `false` answer, Escape or the close box)."""

    def __init__(self, parent, caption="", question="", true="Yes", false="No"):
        super().__init__(parent, title=_text(caption) or "Question",
                         style=wx.DEFAULT_DIALOG_STYLE | wx.RESIZE_BORDER)
        true = "Yes" if true is None else str(true)
        false = "No" if false is None else str(false)
        root = wx.BoxSizer(wx.VERTICAL)
        self.ui_question = wx.StaticText(self, label=_text(question), style=wx.ALIGN_CENTRE_HORIZONTAL)
        font = self.ui_question.GetFont()
        font.SetPointSize(font.GetPointSize() + 6)
        font.SetWeight(wx.FONTWEIGHT_BOLD)
        self.ui_question.SetFont(font)
        self.ui_question.Wrap(720)
        root.Add(self.ui_question, 1, wx.ALL | wx.EXPAND, 24)
        row = wx.BoxSizer(wx.HORIZONTAL)
        bfont = wx.Font(wx.FontInfo(16).Bold())
        self.ui_true = wx.Button(self, wx.ID_OK, true, size=(180, 64))
        self.ui_false = wx.Button(self, wx.ID_CANCEL, false, size=(180, 64))
        for b, colour in ((self.ui_true, wx.Colour(0, 160, 0)), (self.ui_false, wx.Colour(200, 0, 0))):
            b.SetFont(bfont)
            b.SetForegroundColour(colour)
            b.Bind(wx.EVT_BUTTON, self.__on_answer)
            row.Add(b, 1, wx.ALL, 12)
        root.Add(row, 0, wx.EXPAND | wx.LEFT | wx.RIGHT | wx.BOTTOM, 12)
        self.SetEscapeId(wx.ID_CANCEL)
        self.SetSizer(root)
        fit_to_content(self, min_width=420)
        self.CentreOnParent()

    def __on_answer(self, event):
        self.EndModal(wx.ID_OK if event.GetId() == wx.ID_OK else wx.ID_CANCEL)


def window_fit_layout(window, maximize=False):
    """Lay `window` out to fit its content, keep it on its display and, for a
    top-level window, centre it or maximise it."""
    window.Layout()
    sizer = window.GetSizer()
    if sizer is not None:
        sizer.Fit(window)
    else:
        window.Fit()
    if isinstance(window, wx.TopLevelWindow):
        index = wx.Display.GetFromWindow(window)
        area = wx.Display(index if index != wx.NOT_FOUND else 0).GetClientArea()
        w, h = window.GetSize()
        w, h = min(w, area.width), min(h, area.height)
        window.SetSize((w, h))
        if maximize:
            # Without a window manager (a bare X server) maximising does
            # nothing: take the display's work area by hand as well.
            window.SetSize(area)
            window.Maximize(True)
        else:
            window.CentreOnScreen()
        settle_size(window)
    window.Layout()
