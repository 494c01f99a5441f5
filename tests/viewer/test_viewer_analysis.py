"""The analysis of one test item over the shown history: the nine fields,
the plot, and the collection of the item by name."""
import math

import numpy as np
import pytest

import oxu_ats
from oxu_ats import Assertion, UUT

FIELDS = ("max", "min", "average", "middle", "variance", "std_deviation", "ok_count", "ng_count", "yield")
NO_STATS = ["", "", "", "", "", ""]


def fields(panel):
    return [getattr(panel, "ui_single_item_" + s).GetValue() for s in FIELDS]


def plot_of(panel):
    return panel._TestDataViewerPanel__matplot_panel


def plotted(panel):
    axes = plot_of(panel).figure.axes
    if not axes:
        return None
    line = axes[0].lines[-1]
    return list(line.get_xdata()), list(line.get_ydata())


def judged(value, verdict):
    """An assertion of item "v" with `value` and the verdict OK, NG or TBD."""
    if verdict == "TBD":
        a = Assertion("v", value, 0, 10)
        a.update()
        return a
    return Assertion("v", value, result=verdict == "OK")


def history(panel, *units, cell=1):
    for assertions in units:
        uut = UUT("SN", cell)
        for a in assertions:
            uut.append_assertion(a)
        panel.append(uut)


def analyse(panel, name="v"):
    found = panel._TestDataViewerPanel__get_all_assertions_by_name(name)
    panel._TestDataViewerPanel__analyze_single_test_item(found)
    return found


CASES = [
    # (value, verdict) per unit -> the nine fields, the plotted values
    ([(5, "OK")], ["5", "5", "5.0", "5", "0.0", "0.0", "1", "0", "100.00%"], [5]),
    ([(3, "OK"), (1, "OK"), (2, "OK"), (4, "OK")],
     ["4", "1", "2.5", "3", "1.25", repr(math.sqrt(1.25)), "4", "0", "100.00%"], [3, 1, 2, 4]),
    ([(1, "OK"), (2.5, "OK")], ["2.5", "1.0", "1.75", "2.5", "0.5625", "0.75", "2", "0", "100.00%"], [1, 2.5]),
    ([(True, "OK"), (False, "NG"), (True, "OK")],
     ["True", "False", repr(2 / 3), "True", str(np.var([True, False, True])),
      str(np.std([True, False, True])), "2", "1", "66.67%"], [True, False, True]),
    ([(True, "OK"), (3, "OK")], ["3", "1", "2.0", "3", "1.0", "1.0", "2", "0", "100.00%"], [True, 3]),
    ([(True, "OK"), (2.5, "OK")], ["2.5", "1.0", "1.75", "2.5", "0.5625", "0.75", "2", "0", "100.00%"], [True, 2.5]),
    ([(1, "OK"), (9, "NG")], ["9", "1", "5.0", "9", "16.0", "4.0", "1", "1", "50.00%"], [1, 9]),
    ([(1, "OK"), (9, "NG"), (4, "TBD")], ["9", "1", "4.666666666666667", "4", str(np.var([1, 4, 9])),
                                          str(np.std([1, 4, 9])), "1", "1", "50.00%"], [1, 9, 4]),
    ([(None, "TBD"), (None, "TBD")], NO_STATS + ["0", "0", "0.00%"], None),
    ([("abc", "OK"), ("x", "NG")], NO_STATS + ["1", "1", "50.00%"], None),
    ([("abc", "OK"), (7, "NG"), (None, "TBD")], ["7", "7", "7.0", "7", "0.0", "0.0", "1", "1", "50.00%"], [7]),
    ([(-0.5, "NG"), (2 ** 70, "OK")], [str(float(2 ** 70)), "-0.5", str(np.mean([-0.5, 2.0 ** 70])),
                                       str(float(2 ** 70)), str(np.var([-0.5, 2.0 ** 70])),
                                       str(np.std([-0.5, 2.0 ** 70])), "1", "1", "50.00%"], [-0.5, 2 ** 70]),
]


@pytest.mark.parametrize("units, expected, values", CASES)
def test_analysis_fields_and_plot(panel, units, expected, values):
    history(panel, *[[judged(v, r)] for v, r in units])
    plot_of(panel).subplots()[1].plot([0], [99])  # an earlier plot
    analyse(panel)
    assert fields(panel) == expected
    if values is None:
        assert plotted(panel) is None
    else:
        assert plotted(panel) == (list(range(len(values))), values)


def test_yield_of_two_thirds(panel):
    history(panel, [judged(1, "OK")], [judged(2, "OK")], [judged(3, "NG")])
    analyse(panel)
    assert fields(panel)[6:] == ["2", "1", "66.67%"]


def test_whole_numbers_beyond_a_machine_word(panel):
    history(panel, [judged(2 ** 70, "OK")], [judged(1, "OK")])
    analyse(panel)
    assert fields(panel)[:4] == [str(2 ** 70), "1", str(np.mean(np.array([1, 2 ** 70]))), str(2 ** 70)]


def test_item_recorded_twice_and_letter_case(panel):
    history(panel, [Assertion("v", 1), Assertion("V", 50), Assertion("v", 3)], [Assertion("v ", 7), Assertion("v", 2)])
    found = analyse(panel)
    assert [a.value for a in found] == [1, 3, 2]
    assert plotted(panel) == ([0, 1, 2], [1, 3, 2])


@pytest.mark.parametrize("shown, values", [("all", [1, 10, 3]), ("1", [1, 3]), ("2", [10])])
def test_only_the_units_the_filter_shows(panel, helpers, shown, values):
    history(panel, [Assertion("v", 1)], cell=1)
    history(panel, [Assertion("v", 10)], cell=2)
    history(panel, [Assertion("v", 3)], cell=1)
    helpers.choose(panel, shown)
    assert [a.value for a in analyse(panel)] == values


def test_empty_collection_clears_the_fields_and_keeps_the_plot(panel):
    for s in FIELDS:
        getattr(panel, "ui_single_item_" + s).SetValue("7")
    plot_of(panel).subplots()[1].plot([0, 1], [4, 5])
    drawn = []
    plot_of(panel).draw = lambda: drawn.append(1)
    panel._TestDataViewerPanel__analyze_single_test_item([])
    assert fields(panel) == [""] * 9
    assert plotted(panel) == ([0, 1], [4, 5]) and drawn == []


@pytest.mark.parametrize("value", [5, "text"])
def test_the_plot_is_drawn_last(panel, value):
    history(panel, [judged(value, "OK")])
    seen = []
    plot_of(panel).draw = lambda: seen.append(fields(panel))
    analyse(panel)
    assert seen == [fields(panel)] and seen[0][6] == "1"


def test_running_unit_contributes_what_it_recorded(panel):
    running = UUT("run", 1)
    running.append_assertion(Assertion("v", 4))
    panel.append(running)
    assert [a.value for a in analyse(panel)] == [4]
    running.append_assertion(Assertion("v", 6))
    assert [a.value for a in analyse(panel)] == [4, 6]
    assert fields(panel)[:2] == ["6", "4"]


def select(panel, history_row, assertion_row):
    panel.ui_history.SelectRow(history_row)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.SelectRow(assertion_row)
    panel._TestDataViewerPanel__on_select_test_item(None)


def test_selecting_an_assertion_analyses_its_item(panel, helpers):
    history(panel, [Assertion("a", 1), Assertion("b", 10)], [Assertion("b", 30), Assertion("a", 2)], cell=1)
    history(panel, [Assertion("b", 20)], cell=2)
    select(panel, 1, 0)
    assert fields(panel)[:2] == ["30", "10"] and plotted(panel)[1] == [10, 30, 20]
    helpers.choose(panel, "1")
    select(panel, 0, 0)
    assert fields(panel)[:2] == ["2", "1"]


def test_selecting_without_rows_changes_nothing(panel):
    history(panel, [Assertion("a", 1)])
    panel.ui_history.SelectRow(0)
    panel.on_view_uut_detail(None)
    panel.ui_assertions.ClearSelection()
    panel._TestDataViewerPanel__on_select_test_item(None)
    assert fields(panel) == [""] * 9
    panel.ui_assertions.SelectRow(0)
    panel.ui_history.ClearSelection()
    panel._TestDataViewerPanel__on_select_test_item(None)
    assert fields(panel) == [""] * 9


class Derived(Assertion):
    pass


class Renamed(Assertion):
    @property
    def name(self):
        return "v"


class Revalued(Assertion):
    @property
    def value(self):
        return 42

    def is_ok(self):
        return False

    def is_ng(self):
        return True


def test_derived_assertions_are_read_through_their_members(panel):
    history(panel, [Assertion("v", 1), Derived("v", 2, result=False), Renamed("other", 3), Revalued("v", 4)])
    found = analyse(panel)
    assert [type(a) for a in found] == [Assertion, Derived, Renamed, Revalued]
    assert plotted(panel)[1] == [1, 2, 3, 42]
    assert fields(panel)[6:] == ["2", "2", "50.00%"]


def test_instance_and_class_changes_are_honoured(panel, monkeypatch):
    a, b, c = Assertion("v", 1), Assertion("v", 2), Assertion("w", 3)
    vars(b)  # its attributes now live in a dictionary
    b.is_ok = lambda: False
    history(panel, [a, b, c])
    analyse(panel)
    assert fields(panel)[6:] == ["1", "0", "100.00%"]
    monkeypatch.setattr(Assertion, "name", property(lambda self: "v"))
    assert [x.value for x in analyse(panel)] == [1, 2, 3]
    monkeypatch.setattr(Assertion, "value", property(lambda self: 8))
    analyse(panel)
    assert fields(panel)[0] == "8"


def test_a_stored_name_that_is_not_text_is_refused_as_the_property_refuses_it(panel):
    bad = Assertion("v", 1)
    bad._Assertion__name = 5
    history(panel, [Assertion("v", 2), bad])
    with pytest.raises(TypeError, match="Expected unicode, got int"):
        analyse(panel)


@pytest.mark.parametrize("call, message", [
    (lambda p: p._TestDataViewerPanel__get_all_assertions_by_name(5), "Argument 'name' has incorrect type"),
    (lambda p: p._TestDataViewerPanel__analyze_single_test_item(), "takes exactly"),
    (lambda p: p._TestDataViewerPanel__clear_single_item_info(1), "takes exactly"),
    (lambda p: p.on_refresh_statistics_analizer(), "takes exactly"),
])
def test_operations_take_exactly_their_arguments(panel, call, message):
    with pytest.raises(TypeError, match=message):
        call(panel)


def test_refresh_command_changes_nothing(panel):
    history(panel, [Assertion("v", 3)])
    analyse(panel)
    before = (fields(panel), plotted(panel))
    panel.on_refresh_statistics_analizer(None)
    assert (fields(panel), plotted(panel)) == before
    assert oxu_ats.TestDataViewerPanel.on_refresh_statistics_analizer.__qualname__ == \
        "TestDataViewerPanel.on_refresh_statistics_analizer"


class OtherUUT(UUT):
    pass


class Listless(UUT):
    """Keeps its assertions in a tuple."""

    @property
    def assertions(self):
        return tuple(super().assertions)


@pytest.mark.parametrize("shown", ["all", "2"])
def test_long_mixed_history_is_collected_in_order(panel, helpers, shown):
    # Enough units for the scan to take them in several runs, with units and
    # assertions of other kinds in between.
    kinds = [UUT, UUT, OtherUUT, UUT, Listless]
    made = []
    for i in range(300):
        uut = kinds[i % 5]("SN%d" % i, i % 3 + 1)
        for k in range(7):
            cls = Derived if (i + k) % 11 == 0 else Assertion
            uut.append_assertion(cls("v" if k % 3 == 0 else "w%d" % k, i * 10 + k))
        if i % 13 == 0:
            vars(uut.assertions[0])
        made.append(uut)
    panel.extend(made)
    helpers.choose(panel, shown)
    expected = [a for u in made if shown == "all" or u.cell_number == int(shown)
                for a in u.assertions if a.name == "v"]
    found = panel._TestDataViewerPanel__get_all_assertions_by_name("v")
    assert len(found) == len(expected) and all(x is y for x, y in zip(found, expected))


def test_host_code_met_during_the_scan_is_seen_by_what_follows(panel):
    later = UUT("later", 1)
    later.append_assertion(Assertion("v", 2))

    class Meddling(Assertion):
        @property
        def name(self):
            later.append_assertion(Assertion("v", 3))
            return "v"

    first = UUT("first", 1)
    first.append_assertion(Meddling("v", 1))
    panel.get_uut_list().extend([first, later])
    found = panel._TestDataViewerPanel__get_all_assertions_by_name("v")
    assert [a.value for a in found] == [1, 2, 3]


def plain_collect(panel, name):
    """The collection as a for loop over the shown list makes it."""
    shown = panel.ui_cell_filter.GetStringSelection()
    units = panel._uut_list if shown == "all" else [u for u in panel._uut_list if u.cell_number == int(shown)]
    return [a for u in units for a in u.assertions if a.name == name]


def plain_counts(found):
    ok = sum(1 for a in found if a.is_ok())
    ng = sum(1 for a in found if not a.is_ok() and a.is_ng())
    values = [a.value for a in found if isinstance(a.value, (int, float))]
    return [str(ok), str(ng)], values


def dictionaries(made, _):
    for a in made[::3]:
        vars(a)


def crowded(made, _):
    for a in made[1::4]:
        for k in range(40):  # more attributes than the class's shared key table holds
            setattr(a, "extra%d" % k, k)


def class_changed_after(made, monkeypatch):
    monkeypatch.setattr(Assertion, "_Assertion__name", "v", raising=False)  # for instances without their own
    for a in made[::5]:
        del a._Assertion__name


def class_reassigned(made, _):
    for a in made[::3]:
        a.__class__ = Derived
    for a in made[1::3]:
        a.__class__ = Derived
        a.__class__ = Assertion


def shadowed(made, _):
    for a in made[::7]:
        a.is_ok = lambda: False
        a.is_ng = lambda: True


def name_is_the_unit(made, _):
    for a in made:
        a.unit = a.name  # the very same object in two fields


@pytest.mark.parametrize("storage", [None, dictionaries, crowded, class_changed_after, class_reassigned,
                                     shadowed, name_is_the_unit])
@pytest.mark.parametrize("inline", [False, True])
def test_collection_and_counts_as_a_plain_loop_gives_them(panel, helpers, monkeypatch, storage, inline):
    if inline:
        # Made while the class differs from its own, the instances keep
        # their attributes beside the object instead of in a dictionary.
        monkeypatch.setattr(Assertion, "is_tbd", lambda self: self._Assertion__result is None)
    made = []
    for i in range(150):
        uut = UUT("SN%d" % i, i % 2 + 1)
        for k in range(4):
            a = Assertion("v" if k % 2 == 0 else "w", [i, i + 0.5, "t", None][k], result=[True, False, None][i % 3])
            uut.append_assertion(a)
            made.append(a)
        panel.append(uut)
    monkeypatch.undo()
    if storage:
        storage(made, monkeypatch)
    for shown in ("all", "2"):
        helpers.choose(panel, shown)
        for name in ("v", "w"):
            expected = plain_collect(panel, name)
            found = analyse(panel, name)
            assert len(found) == len(expected) and all(x is y for x, y in zip(found, expected))
            counts, values = plain_counts(expected)
            assert fields(panel)[6:8] == counts
            assert plotted(panel)[1] == values


def test_a_unit_dropped_by_host_code_during_the_scan_is_not_collected(panel):
    first, dropped, last = UUT("first", 1), UUT("dropped", 1), UUT("last", 1)

    class Dropping(Assertion):
        @property
        def name(self):
            if dropped in panel.get_uut_list():
                panel.get_uut_list().remove(dropped)
            return "v"

    first.append_assertion(Dropping("v", 1))
    dropped.append_assertion(Assertion("v", 2))
    last.append_assertion(Assertion("v", 3))
    panel.get_uut_list().extend([first, dropped, last])
    assert [a.value for a in analyse(panel)] == [1, 3]


UNUSUAL_KEY = r'''
import sys
sys.path[:0] = %r
import wx
app = wx.App(False)
import oxu_ats
from oxu_ats import Assertion, UUT

frame = oxu_ats.TestDataViewerFrame(None)
panel = frame.test_data_viewer_panel
uut = UUT("s", 1)
for i in range(3):
    uut.append_assertion(Assertion("v", i, result=True))
panel.append(uut)
target = [uut.assertions[1]]
armed = []


class Key:
    """Compares equal to nothing; the first comparison drops the assertion
    whose dictionary holds it from its unit and gives it a new dictionary."""

    def __hash__(self):
        return hash(%r)

    def __eq__(self, other):
        if armed:
            armed.clear()
            victim = target.pop()
            del uut._UUT__assertions[1]
            victim.__dict__ = {k: v for k, v in vars(victim).items() if type(k) is str}
            del victim
            junk = [bytearray(64) for _ in range(2000)]
        return False


a = target[0]
for k in range(40):
    setattr(a, "extra%%d" %% k, k)
d = vars(a)
del a.%s
d[Key()] = 1
setattr(a, %r, %s)
del a, d
armed.append(1)
found = panel._TestDataViewerPanel__get_all_assertions_by_name("v")
panel._TestDataViewerPanel__analyze_single_test_item(found)
print(len(found), panel.ui_single_item_ok_count.GetValue())
'''


@pytest.mark.parametrize("field, value, printed", [
    ("_Assertion__name", '"v"', ["2", "2"]),  # dropped while its name is read: collected as a loop would
    ("_Assertion__result", "True", ["3", "3"]),  # dropped from its unit while counted: still counted
])
def test_an_instance_dictionary_with_unusual_keys_cannot_crash_the_scan(field, value, printed):
    # The comparison of such a key runs host code in the middle of a lookup.
    import os
    import subprocess
    import sys
    import oxu_handy
    paths = [os.path.dirname(oxu_handy.__file__), os.path.dirname(oxu_ats.__file__)]
    script = UNUSUAL_KEY % (paths, field, field, field, value)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == printed
