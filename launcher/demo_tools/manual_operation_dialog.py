"""The demo station's manual-operation dialog: the operator switches the
fixture's simulated relay K1 by hand. Its state is kept among the window's
shared objects as "fixture_relay_closed", where the functional test of
cell 4 reads it. Edits to this file take effect at the next opening."""
import wx

RELAY = "fixture_relay_closed"
CONNECTED = "The unit is connected to the tester."
DISCONNECTED = "The unit is disconnected: functional tests fail."


def relay_closed(frame):
    try:
        return bool(frame.get_shared_obj(RELAY))
    except KeyError:
        return True  # the fixture closes its relay when it is powered


class ManualOperationDialog(wx.Dialog):
    def __init__(self, parent):
        super().__init__(parent, title="Manual Operation - Demo Fixture",
                         style=wx.DEFAULT_DIALOG_STYLE)
        self.frame = parent
        root = wx.BoxSizer(wx.VERTICAL)
        box = wx.StaticBoxSizer(wx.VERTICAL, self, "Fixture relay K1")
        pane = box.GetStaticBox()
        self.ui_relay = wx.ToggleButton(pane, label="", size=(260, 64))
        self.ui_relay.SetFont(wx.Font(wx.FontInfo(16).Bold()))
        self.ui_relay.Bind(wx.EVT_TOGGLEBUTTON, self.on_toggle)
        box.Add(self.ui_relay, 0, wx.ALL | wx.ALIGN_CENTER, 12)
        # Sized for the longer of its two texts, so neither is cut off.
        self.ui_state = wx.StaticText(pane, label=DISCONNECTED)
        box.Add(self.ui_state, 0, wx.LEFT | wx.RIGHT | wx.BOTTOM, 12)
        root.Add(box, 0, wx.EXPAND | wx.ALL, 12)
        close = wx.Button(self, wx.ID_CLOSE, "Close")
        close.Bind(wx.EVT_BUTTON, lambda e: self.EndModal(wx.ID_CLOSE))
        self.SetEscapeId(wx.ID_CLOSE)
        root.Add(close, 0, wx.ALL | wx.ALIGN_RIGHT, 12)
        self.SetSizerAndFit(root)
        self.SetMinSize((max(self.GetSize()[0], 460), -1))
        self.Fit()
        self.show_state(relay_closed(parent))
        self.CentreOnParent()

    def switch(self, closed):
        """Switch the relay (what the button does)."""
        self.frame.set_shared_obj(RELAY, bool(closed))
        self.show_state(closed)

    def on_toggle(self, event):
        self.switch(not relay_closed(self.frame))

    def show_state(self, closed):
        self.ui_relay.SetValue(closed)
        self.ui_relay.SetLabel("Closed - click to open" if closed else "Open - click to close")
        self.ui_relay.SetForegroundColour(wx.Colour(0, 130, 0) if closed else wx.Colour(200, 0, 0))
        self.ui_state.SetLabel(CONNECTED if closed else DISCONNECTED)
        self.Layout()
