"""The assertion list of the selected unit, and the grids' selection as the
handlers read it after a mouse or keyboard choice."""
import pytest
import wx
import wx.grid

from oxu_ats import Assertion, UUT


@pytest.fixture
def texts():
    saved = (Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR)
    yield
    Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR = saved


def listed(panel):
    grid = panel.ui_assertions
    return [[grid.GetCellValue(r, c) for c in range(6)] for r in range(grid.GetNumberRows())]


def show(panel, row):
    panel.ui_history.SelectRow(row)
    panel.on_view_uut_detail(None)


def unit_of(*assertions, cell=1, serial="SN"):
    uut = UUT(serial, cell)
    for a in assertions:
        uut.append_assertion(a)
    return uut


def untested(name, value):
    """An assertion holding a value but judged again without one: undecided."""
    a = Assertion(name, value, 0, 10)
    a.update()
    return a


@pytest.mark.parametrize("assertion, cells", [
    (Assertion("Vout", 5, 4.5, 5.5, "V"), ["Vout", "5", "4.5", "5.5", "V", "OK"]),
    (Assertion("Fan"), ["Fan", "", "None", "None", "", "TBD"]),
    (Assertion("Ripple", 0.1, None, 1), ["Ripple", "0.1", "None", "1", "", "OK"]),
    (Assertion("Current", 3, 0.0, 2.0, "A"), ["Current", "3", "0.0", "2.0", "A", "NG"]),
    (Assertion("Firmware", "v1.2", result="pass"), ["Firmware", "v1.2", "None", "None", "", "OK"]),
    (Assertion("Door", True, result=False, unit=None), ["Door", "True", "None", "None", "None", "NG"]),
    (untested("Held", 7), ["Held", "7", "0", "10", "", "TBD"]),
])
def test_assertion_row_texts(panel, assertion, cells):
    panel.append(unit_of(assertion))
    show(panel, 0)
    assert listed(panel) == [cells]


def test_only_the_result_cell_of_an_ng_assertion_is_red(panel):
    panel.append(unit_of(Assertion("a", 1, 0, 2), Assertion("b", 5, 0, 2), Assertion("c")))
    show(panel, 0)
    grid = panel.ui_assertions
    plain = grid.GetDefaultCellBackgroundColour()
    colours = {(r, c): grid.GetCellBackgroundColour(r, c) for r in range(3) for c in range(6)}
    assert colours.pop((1, 5)) == wx.Colour("red")
    assert all(c == plain for c in colours.values())


def test_relisting_leaves_no_colour_behind(panel):
    panel.append(unit_of(Assertion("a", 5, 0, 2)))
    panel.append(unit_of(Assertion("a", 1, 0, 2)))
    show(panel, 0)
    show(panel, 1)
    grid = panel.ui_assertions
    assert grid.GetCellBackgroundColour(0, 5) == grid.GetDefaultCellBackgroundColour()


def test_select_event_without_a_selected_row_changes_nothing(panel, helpers):
    panel.append(unit_of(Assertion("a", 1, 0, 2)))
    show(panel, 0)
    panel.ui_history.ClearSelection()
    panel.ui_history.SetCellValue(0, 3, "mark")
    panel.on_view_uut_detail(None)
    assert len(listed(panel)) == 1 and helpers.rows(panel)[0][3] == "mark"


def test_unit_without_assertions_empties_the_list_and_rewrites_its_row(panel, helpers):
    panel.append(unit_of(Assertion("a", 1, 0, 2)))
    panel.append(unit_of(serial="empty"))
    show(panel, 0)
    panel.ui_history.SetCellValue(1, 3, "mark")
    show(panel, 1)
    assert listed(panel) == []
    assert helpers.rows(panel)[1][2:4] == ["empty", "TBD"]


def test_running_unit_listed_again_shows_what_was_recorded_since(panel, helpers):
    uut = unit_of(Assertion("a", 1, 0, 2))
    panel.append(uut)
    show(panel, 0)
    uut.append_assertion(Assertion("b", 5, 0, 2))
    uut.append_assertion(Assertion("c", 1))
    show(panel, 0)
    assert [r[0] for r in listed(panel)] == ["a", "b", "c"]
    assert helpers.rows(panel)[0][3:] == ["NG", "b"]


def test_new_ok_text_is_listed(panel, texts):
    a = Assertion("a", 1, 0, 2)
    panel.append(unit_of(a))
    Assertion.OK_STR = "PASS"
    show(panel, 0)
    assert listed(panel)[0][5] == "PASS"


def test_unit_of_the_filtered_row(panel, helpers):
    panel.extend([unit_of(Assertion("one"), cell=1), unit_of(Assertion("two"), cell=2),
                  unit_of(Assertion("three"), cell=2)])
    helpers.choose(panel, "2")
    show(panel, 1)
    assert [r[0] for r in listed(panel)] == ["three"]


class Reading:
    """Not an Assertion: `lower` is missing, so its get_lower() is shown."""
    name, value, upper, unit, result = "r", 2, 3, "mm", "OK"

    def get_lower(self):
        return "from get_lower"

    def is_ng(self):
        return True


def test_a_missing_attribute_shows_its_get_method(panel):
    panel._show_an_assertion(Reading())
    assert listed(panel) == [["r", "2", "from get_lower", "3", "mm", "OK"]]
    assert panel.ui_assertions.GetCellBackgroundColour(0, 5) == wx.Colour("red")


def test_column_information_is_read_at_each_use(panel, monkeypatch):
    import oxu_ats
    monkeypatch.setattr(oxu_ats, "_DefaultColumnInfo",
                        [("Name", 10), ("Shown", 10, "Unit"), ("x", 1, "value")])
    panel._show_an_assertion(Assertion("a", 4, unit="V"))
    assert listed(panel)[0][:3] == ["a", "V", "4"]


def key_down(grid, code=wx.WXK_DOWN):
    target = grid.GetGridWindow()
    event = wx.KeyEvent(wx.wxEVT_KEY_DOWN)
    event.SetKeyCode(code)
    event.SetEventObject(target)
    target.GetEventHandler().ProcessEvent(event)


def test_keyboard_choice_in_the_history_lists_the_unit_moved_to(panel):
    panel.extend([unit_of(Assertion("first")), unit_of(Assertion("second")), unit_of(Assertion("third"))])
    history = panel.ui_history
    history.SetGridCursor(0, 0)
    history.SelectRow(0)
    key_down(history)
    assert list(history.GetSelectedRows()) == [1]
    assert [r[0] for r in listed(panel)] == ["second"]
    key_down(history, wx.WXK_UP)
    assert [r[0] for r in listed(panel)] == ["first"]


def test_keyboard_choice_in_the_assertions_analyses_the_item_moved_to(panel):
    panel.extend([unit_of(Assertion("a", 1), Assertion("b", 7)), unit_of(Assertion("a", 2), Assertion("b", 9))])
    show(panel, 1)
    grid = panel.ui_assertions
    grid.SetGridCursor(0, 0)
    key_down(grid)
    assert list(grid.GetSelectedRows()) == [1]
    assert panel.ui_single_item_max.GetValue() == "9"
    assert panel.ui_single_item_min.GetValue() == "7"


def test_select_event_of_a_row_already_selected_keeps_the_selection(panel):
    panel.extend([unit_of(Assertion("a")), unit_of(Assertion("b")), unit_of(Assertion("c"))])
    history = panel.ui_history
    history.SelectRow(0)
    history.SelectRow(2, True)
    event = wx.grid.GridEvent(history.GetId(), wx.grid.wxEVT_GRID_SELECT_CELL, history, 2, 0)
    history.GetEventHandler().ProcessEvent(event)
    assert list(history.GetSelectedRows()) == [0, 2]
    assert [r[0] for r in listed(panel)] == ["a"]


@pytest.mark.parametrize("call", [
    lambda p: p._show_an_assertion(),
    lambda p: p.on_view_uut_detail(),
])
def test_operations_take_exactly_their_arguments(panel, call):
    with pytest.raises(TypeError, match="takes exactly"):
        call(panel)
