"""The operator's keyboard and screen under a window manager, each on a
display of its own: a menu shortcut pressed in a serial-number field does
what its menu item does and starts no unit, only Enter starts the cell;
stations of up to three rows of cells on a 1920x1080 screen and up to two
on 1366x768 show every cell whole with at least five item rows, and the
toolkit complains of nothing on standard error."""
import json
import os
import subprocess
import sys

import pytest

from childrun import PATHS, display_with_window_manager
from wxpump import pump

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = PATHS[0]


def station(tmp_path, screen, *args):
    with display_with_window_manager(tools=("xdotool",), screen=screen) as env:
        pump(timeout=0.5)  # let the window manager take the screen
        run = subprocess.run([sys.executable, os.path.join(HERE, "screen_child.py"), ROOT, BUILD,
                              str(tmp_path)] + [str(a) for a in args],
                             env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr[-3000:]
    return [json.loads(line) for line in run.stdout.splitlines()], run.stderr


def test_shortcuts_in_a_serial_field_start_no_unit(tmp_path):
    # Ctrl+M is the Manual Operation shortcut and the character of Enter in a
    # text field; Ctrl+J is a line feed. Enter itself starts the cell.
    seen, _ = station(tmp_path, "1600x1000x24", "keys", "ctrl+m", "ctrl+j", "Return")
    assert seen == [["ctrl+m", False, ["ManualOperationDialog"]],
                    ["ctrl+j", False, []],
                    ["Return", True, []]]


def test_the_menu_shows_the_manual_operation_shortcut():
    import oxu_atsui
    accels = {handler: accel for handler, _, _, _, _, accel in oxu_atsui.FRAME_COMMANDS}
    assert accels["on_show_manual_operation_dialog"] == "Ctrl+M"


@pytest.mark.parametrize("screen, cells, columns", [
    ("1920x1080x24", 6, 2),
    ("1920x1080x24", 9, 3),
    ("1920x1080x24", 12, 4),
    ("1366x768x24", 4, 2),
    ("1366x768x24", 8, 4),
])
def test_every_cell_shows_five_item_rows(tmp_path, screen, cells, columns):
    seen, stderr = station(tmp_path, screen, "layout", cells, columns)
    assert [s[0] for s in seen] == list(range(1, cells + 1))
    for number, whole, rows, pages, ok in seen:
        assert whole, "cell %d lies outside the window" % number
        assert rows >= 5, "cell %d shows %.1f item rows" % (number, rows)
        assert min(pages) == max(pages), pages
        assert ok
    assert "Gtk-" not in stderr and "GLib" not in stderr, stderr[-3000:]


def test_beyond_three_rows_the_cell_area_scrolls(tmp_path):
    seen, stderr = station(tmp_path, "1920x1080x24", "layout", 8, 2)
    assert [whole for _, whole, _, _, _ in seen] == [True] * 6 + [False] * 2
    assert all(rows >= 5 for _, _, rows, _, _ in seen)
    assert "Gtk-" not in stderr, stderr[-3000:]
