"""The editor of the application-parameter directory (see oxu_paratree):
a tree of the groups and their parameters, an editor for the selected value,
and Save, which writes every changed group file before the dialog closes."""
import copy
import json

import wx

from oxu_paratree import ParameterDirectory

__all__ = ["ParameterTreeDialog", "parse_value", "format_value"]


def format_value(value):
    """The text shown for a parameter value in the editor."""
    if isinstance(value, str):
        return value
    return json.dumps(value, ensure_ascii=False)


def parse_value(text, like):
    """Parse `text` into a value of the same kind as `like` (the value being
    replaced): text stays text, numbers and flags must parse as such, other
    kinds (lists, null) are JSON. Raises ValueError."""
    if isinstance(like, str):
        return text
    stripped = text.strip()
    if isinstance(like, bool):
        low = stripped.lower()
        if low in ("true", "yes", "on", "1"):
            return True
        if low in ("false", "no", "off", "0"):
            return False
        raise ValueError("%r is not true or false" % text)
    if isinstance(like, int):
        try:
            return int(stripped)
        except ValueError:
            raise ValueError("%r is not a whole number" % text) from None
    if isinstance(like, float):
        try:
            return float(stripped)
        except ValueError:
            raise ValueError("%r is not a number" % text) from None
    try:
        value = json.loads(stripped)
    except ValueError as e:
        raise ValueError("%r is not a JSON value: %s" % (text, e)) from None
    if isinstance(value, dict):
        raise ValueError("A group cannot be entered as a value")
    return value


def _kind(value):
    if isinstance(value, bool):
        return "bool"
    if value is None:
        return "null"
    return {str: "text", int: "int", float: "float", list: "list"}.get(type(value), type(value).__name__)


class ParameterTreeDialog(wx.Dialog):
    """Views and edits the parameter directory at `path`. ShowModal() gives
    wx.ID_OK after a successful save, wx.ID_CANCEL when the operator left
    without saving (nothing is written then)."""

    def __init__(self, parent=None, path="app_config", title="Application Parameters"):
        super().__init__(parent, title="%s - %s" % (title, path), size=(960, 640),
                         style=wx.DEFAULT_DIALOG_STYLE | wx.RESIZE_BORDER | wx.MAXIMIZE_BOX)
        self.path = path
        self._saved = {}
        self._groups = {}
        self._error = None
        try:
            self._saved = ParameterDirectory.read_groups(path)
        except (OSError, ValueError) as e:
            self._error = str(e)
        self._groups = copy.deepcopy(self._saved)
        self._selected = None

        root = wx.BoxSizer(wx.VERTICAL)
        split = wx.BoxSizer(wx.HORIZONTAL)
        self.ui_tree = wx.TreeCtrl(self, style=wx.TR_DEFAULT_STYLE | wx.TR_HIDE_ROOT
                                   | wx.TR_FULL_ROW_HIGHLIGHT | wx.TR_HAS_BUTTONS)
        self.ui_tree.SetMinSize((360, 420))
        split.Add(self.ui_tree, 1, wx.EXPAND | wx.ALL, 8)

        box = wx.StaticBoxSizer(wx.VERTICAL, self, "Parameter")
        pane = box.GetStaticBox()
        grid = wx.FlexGridSizer(0, 2, 8, 8)
        grid.AddGrowableCol(1)
        self.ui_name = wx.StaticText(pane, label="")
        self.ui_kind = wx.StaticText(pane, label="")
        for label, ctrl in (("Name:", self.ui_name), ("Type:", self.ui_kind)):
            grid.Add(wx.StaticText(pane, label=label), 0, wx.ALIGN_CENTER_VERTICAL)
            grid.Add(ctrl, 1, wx.EXPAND)
        box.Add(grid, 0, wx.EXPAND | wx.ALL, 8)
        box.Add(wx.StaticText(pane, label="Value:"), 0, wx.LEFT | wx.RIGHT, 8)
        self.ui_value = wx.TextCtrl(pane, style=wx.TE_MULTILINE)
        self.ui_value.SetMinSize((420, 160))
        box.Add(self.ui_value, 1, wx.EXPAND | wx.ALL, 8)
        self.ui_apply = wx.Button(pane, label="Apply")
        self.ui_revert = wx.Button(pane, label="Revert")
        brow = wx.BoxSizer(wx.HORIZONTAL)
        brow.AddStretchSpacer()
        brow.Add(self.ui_revert, 0, wx.RIGHT, 8)
        brow.Add(self.ui_apply, 0)
        box.Add(brow, 0, wx.EXPAND | wx.ALL, 8)
        split.Add(box, 1, wx.EXPAND | wx.TOP | wx.RIGHT | wx.BOTTOM, 8)
        root.Add(split, 1, wx.EXPAND)

        self.ui_status = wx.StaticText(self, label="")
        root.Add(self.ui_status, 0, wx.EXPAND | wx.LEFT | wx.RIGHT, 16)
        buttons = wx.StdDialogButtonSizer()
        self.ui_save = wx.Button(self, wx.ID_OK, "Save")
        self.ui_cancel = wx.Button(self, wx.ID_CANCEL, "Cancel")
        buttons.AddButton(self.ui_save)
        buttons.AddButton(self.ui_cancel)
        buttons.Realize()
        root.Add(buttons, 0, wx.EXPAND | wx.ALL, 8)
        self.SetSizer(root)

        self.ui_tree.Bind(wx.EVT_TREE_SEL_CHANGED, self.__on_select)
        self.ui_apply.Bind(wx.EVT_BUTTON, self.__on_apply)
        self.ui_revert.Bind(wx.EVT_BUTTON, self.__on_revert)
        self.ui_save.Bind(wx.EVT_BUTTON, self.__on_save)
        self.SetEscapeId(wx.ID_CANCEL)

        self.__fill_tree()
        self.__show_selected()
        if self._error is not None:
            self.__status(self._error, error=True)
            self.ui_save.Disable()
        else:
            self.__status("%d parameter groups in %s" % (len(self._groups), path))
        self.CentreOnParent()

    # -- model ------------------------------------------------------------
    def __node(self, keys):
        node = self._groups
        for k in keys:
            node = node[k]
        return node

    def get_value(self, keys):
        """The current (possibly edited) value at the key path `keys`."""
        return self.__node(tuple(keys))

    def set_value(self, keys, text):
        """Set the parameter at the key path `keys` (group first) from the
        text `text`, parsed like the value it replaces. Raises ValueError."""
        keys = tuple(keys)
        if len(keys) < 2:
            raise ValueError("A parameter path needs a group and a name")
        parent = self.__node(keys[:-1])
        old = parent[keys[-1]]
        if isinstance(old, dict):
            raise ValueError("%s is a group, not a value" % ".".join(keys))
        parent[keys[-1]] = parse_value(text, old)
        self.__mark(keys)

    def changed_groups(self):
        return [g for g in self._groups if self._groups[g] != self._saved.get(g)]

    def save(self):
        """Write every changed group file; returns the files written."""
        if self._error is not None:
            raise OSError(self._error)
        written = []
        for group in self.changed_groups():
            written.append(ParameterDirectory.write_group(self.path, group, self._groups[group]))
            self._saved[group] = copy.deepcopy(self._groups[group])
        return written

    # -- view -------------------------------------------------------------
    def __fill_tree(self):
        self.ui_tree.DeleteAllItems()
        self._items = {}
        root = self.ui_tree.AddRoot("")

        def add(parent, keys, data):
            for key, value in data.items():
                path = keys + (key,)
                label = key if isinstance(value, dict) else "%s = %s" % (key, format_value(value))
                item = self.ui_tree.AppendItem(parent, label, data=path)
                self._items[path] = item
                if isinstance(value, dict):
                    add(item, path, value)

        add(root, (), self._groups)
        self.ui_tree.ExpandAll()

    def __mark(self, keys):
        item = self._items.get(keys)
        if item is None:
            return
        value = self.__node(keys)
        self.ui_tree.SetItemText(item, "%s = %s" % (keys[-1], format_value(value)))
        group = keys[0]
        saved = self._saved.get(group, {})
        try:
            node = saved
            for k in keys[1:]:
                node = node[k]
            changed = node != value or type(node) is not type(value)
        except (KeyError, TypeError):
            changed = True
        self.ui_tree.SetItemBold(item, changed)
        self.ui_tree.SetItemTextColour(item, wx.BLUE if changed else wx.NullColour)

    def __status(self, text, error=False):
        self.ui_status.SetLabel(text)
        self.ui_status.SetForegroundColour(wx.RED if error else wx.NullColour)
        self.Layout()

    def __show_selected(self):
        keys = self._selected
        editable = keys is not None and len(keys) >= 2 and not isinstance(self.__node(keys), dict)
        for ctrl in (self.ui_value, self.ui_apply, self.ui_revert):
            ctrl.Enable(editable)
        if keys is None:
            self.ui_name.SetLabel("")
            self.ui_kind.SetLabel("")
            self.ui_value.ChangeValue("")
            return
        value = self.__node(keys)
        self.ui_name.SetLabel(".".join(keys))
        self.ui_kind.SetLabel("group" if isinstance(value, dict) else _kind(value))
        self.ui_value.ChangeValue("" if isinstance(value, dict) else format_value(value))

    def __apply_pending(self):
        """Apply an edit left in the value field; False when it is invalid."""
        keys = self._selected
        if keys is None or not self.ui_value.IsEnabled():
            return True
        text = self.ui_value.GetValue()
        if text == format_value(self.__node(keys)):
            return True
        try:
            self.set_value(keys, text)
        except ValueError as e:
            self.__status(str(e), error=True)
            return False
        self.__status("%s changed (not saved yet)" % ".".join(keys))
        return True

    def __on_select(self, event):
        item = event.GetItem()
        keys = self.ui_tree.GetItemData(item) if item.IsOk() else None
        if keys == self._selected:
            return
        self.__apply_pending()
        self._selected = keys
        self.__show_selected()

    def __on_apply(self, event):
        self.__apply_pending()

    def __on_revert(self, event):
        if self._selected is not None:
            self.__show_selected()

    def __on_save(self, event):
        if not self.__apply_pending():
            return
        try:
            written = self.save()
        except (OSError, ValueError, TypeError) as e:
            self.__status("Saving failed: %s" % e, error=True)
            return
        self.__status("Saved %d file(s)" % len(written))
        self.EndModal(wx.ID_OK)
