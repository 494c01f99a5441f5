"""The viewer's shortcuts give what the generic path gives when host code
changes what they rely on: the numeric array through whatever `_np` is, the
counts after host code ran in a value read, members of the module renamed or
made anew in place; and no argument to any of the panel's functions, the
hidden ones included, crashes the process."""
import types

import numpy as np
import pytest

import oxu_ats
from childrun import run_child
from oxu_ats import Assertion, UUT

FIELDS = ("max", "min", "average", "middle", "variance", "std_deviation", "ok_count", "ng_count", "yield")


def fields(panel):
    return [getattr(panel, "ui_single_item_" + s).GetValue() for s in FIELDS]


def analyse(panel, name="v"):
    found = panel._TestDataViewerPanel__get_all_assertions_by_name(name)
    panel._TestDataViewerPanel__analyze_single_test_item(found)
    return found


def fill(panel, values, cls=Assertion):
    for i, v in enumerate(values):
        uut = UUT("SN", 1)
        uut.append_assertion(cls("v", v, result=i % 3 != 2))
        panel.append(uut)


def plain_tally(found):
    """The counts and values as the analysis describes them, in plain Python."""
    ok = ng = 0
    values = []
    for a in found:
        v = a.value
        if isinstance(v, (int, float)):
            values.append(v)
        if a.is_ok():
            ok += 1
        elif a.is_ng():
            ng += 1
    return str(ok), str(ng), values


VALUES = [[3, 1, 2, 4], [1, 2.5, -7], [True, False, True], [True, 3], [2 ** 63 - 1, -2 ** 63], [0.1, 2 ** 60]]


class Recorder:
    """An `_np` offering only what the analysis names, recording its calls."""

    def __init__(self):
        self.calls = []

    def array(self, values):
        self.calls.append(("array", list(values)))
        self.made = np.array(values)
        return self.made

    def _stat(self, name):
        def stat(a):
            assert a is self.made  # the sorted array itself
            self.calls.append((name, list(a)))
            return getattr(np, name)(a)
        return stat

    def __getattr__(self, name):
        if name in ("mean", "var", "std"):
            return self._stat(name)
        raise AttributeError(name)


@pytest.mark.parametrize("values", VALUES)
def test_numeric_array_through_what_np_is_bound_to(panel, monkeypatch, values):
    fill(panel, values)
    analyse(panel)
    expected = fields(panel)
    shim = types.SimpleNamespace(array=np.array, mean=np.mean, var=np.var, std=np.std)
    monkeypatch.setattr(oxu_ats, "_np", shim)
    analyse(panel)
    assert fields(panel) == expected
    recorder = Recorder()
    monkeypatch.setattr(oxu_ats, "_np", recorder)
    analyse(panel)
    assert fields(panel) == expected
    in_order = sorted(values)
    assert recorder.calls == [("array", values), ("mean", in_order), ("var", in_order), ("std", in_order)]


def test_numpys_array_replaced_in_numpy_is_called(panel, monkeypatch):
    fill(panel, [3, 1, 2])
    made = []
    real = np.array

    def array(values, *a, **k):
        ours = type(values) is list and all(type(v) is int for v in values) and values == [3, 1, 2]
        if not ours:
            return real(values, *a, **k)
        made.append(values)
        return real(values, *a, **k).astype(float)

    monkeypatch.setattr(np, "array", array)
    analyse(panel)
    assert made == [[3, 1, 2]]
    assert fields(panel)[:4] == ["3.0", "1.0", "2.0", "2.0"]


@pytest.mark.parametrize("own_dict", [False, True])
def test_host_code_in_a_value_read_renews_the_counts_decision(panel, monkeypatch, own_dict):
    fill(panel, [5, 6, 7])
    if own_dict:  # asked for: the attributes move to a dictionary of their own
        for u in panel.get_uut_list():
            vars(u.assertions[0])

    def value(self):
        # Read from the class's new member: every later is_ok() says no.
        monkeypatch.setattr(Assertion, "is_ok", lambda self: False)
        return self._Assertion__value

    monkeypatch.setattr(Assertion, "value", property(value))
    found = analyse(panel)
    monkeypatch.undo()
    fill_ok, fill_ng = fields(panel)[6:8]
    # Plain Python over the same class, made to behave the same way again.
    monkeypatch.setattr(Assertion, "value", property(value))
    ok, ng, values = plain_tally(found)
    assert (fill_ok, fill_ng) == (ok, ng) == ("0", "1")


RENAMED = """
import wx
app = wx.App(False)
import oxu_ats
from oxu_ats import Assertion, UUT

def rename(cls, source, target):
    member = cls.__dict__[source]
    fn = member.fget if isinstance(member, property) else member
    fn.__qualname__ = "%%s.%%s" %% (cls.__name__, target)
    setattr(cls, target, member)

panel = oxu_ats.TestDataViewerFrame(None).test_data_viewer_panel
for i, v in enumerate([4, 1, 9]):
    uut = UUT(str(i + 1), 1 + i %% 2)
    uut.append_assertion(Assertion("v", v, i, 5, "v"))
    uut.append_assertion(Assertion("w", None, 0, 5, "v"))
    panel.append(uut)
rename(%s, %r, %r)
panel.ui_cell_filter.Append(%r)
panel.ui_cell_filter.SetStringSelection(%r)
found = panel._TestDataViewerPanel__get_all_assertions_by_name("v")
panel._TestDataViewerPanel__analyze_single_test_item(found)
print(repr([a.name for a in found]))
print(repr([getattr(panel, "ui_single_item_" + f).GetValue() for f in ("max", "ok_count", "ng_count")]))
"""


@pytest.mark.parametrize("cls, source, target, shown", [
    ("Assertion", "is_ng", "is_ok", "all"),
    ("Assertion", "is_tbd", "is_ng", "all"),
    ("Assertion", "lower", "value", "all"),
    ("Assertion", "unit", "name", "all"),
    ("UUT", "done", "cell_number", "0"),      # open units: False == 0
    ("UUT", "serial_number", "cell_number", "1"),  # texts: no unit is of cell 1
])
def test_renamed_member_is_not_the_member_it_is_named_after(panel, cls, source, target, shown):
    got = run_child(RENAMED % (cls, source, target, shown, shown))
    # What the members read, written out in plain Python over the same history.
    cls = {"Assertion": Assertion, "UUT": UUT}[cls]
    member = cls.__dict__[source]
    expected = None
    with pytest.MonkeyPatch.context() as mp:
        mp.setattr(cls, target, member)
        units = []
        for i, v in enumerate([4, 1, 9]):
            uut = UUT(str(i + 1), 1 + i % 2)
            uut.append_assertion(Assertion("v", v, i, 5, "v"))
            uut.append_assertion(Assertion("w", None, 0, 5, "v"))
            units.append(uut)
        try:
            shown_units = [u for u in units if shown == "all" or u.cell_number == int(shown)]
            found = [a for u in shown_units for a in u.assertions if a.name == "v"]
            ok, ng, values = plain_tally(found)
            counts = [ok, ng] if found else ["", ""]  # nothing found: the fields are emptied
            expected = [repr([a.name for a in found]), repr([str(max(values)) if values else ""] + counts)]
        except Exception as e:  # the module must fail alike
            expected = type(e).__name__
    if isinstance(expected, str):
        pytest.fail("plain Python raised %s; the module gave %r" % (expected, got))
    assert got == expected


def test_name_property_made_anew_in_place(panel):
    fill(panel, [1, 2])
    assert len(analyse(panel)) == 2
    prop = Assertion.name
    old = (prop.fget, prop.fset, prop.fdel, prop.__doc__)
    prop.__init__(lambda self: "renamed")
    try:
        assert analyse(panel, "v") == []
        assert len(analyse(panel, "renamed")) == 2
    finally:
        prop.__init__(*old)
    assert len(analyse(panel)) == 2


FUZZ = r'''
import itertools
import wx
app = wx.App(False)
import oxu_ats
from oxu_ats import Assertion, UUT


class Stub:
    """Answers every method with what it was made with."""
    def __init__(self, answer):
        self.answer = answer
    def __getattr__(self, name):
        return lambda *a, **k: self.answer


oxu_ats.MB = Stub(None)
frame = oxu_ats.TestDataViewerFrame(None)
panel = frame.test_data_viewer_panel
uut = UUT("s", 1)
uut.append_assertion(Assertion("v", 1, 0, 2))
panel.append(uut)

import gc
hidden = [o for o in gc.get_objects() if type(o) is type(Assertion.is_ok) and o.__name__ == "_select_chosen_row"]
assert hidden, "row selector not found"
odd = [None, 42, -1, 2 ** 80, "x", 1.5, [], [1], (1, 2), {}, object(), Stub(None), Stub(2 ** 80), Stub("x"),
       Stub(Stub(-5)), Stub([1, 2]), uut, panel, Assertion("v", 1), UUT.__new__(UUT), Assertion.__new__(Assertion)]
functions = []
for cls in (oxu_ats.TestDataViewerPanel, UUT, Assertion):
    for name, member in vars(cls).items():
        if name.startswith("__") and (name != "__init__" or cls is oxu_ats.TestDataViewerPanel):
            continue
        if isinstance(member, property):
            functions += [f for f in (member.fget, member.fset) if f is not None]
        elif callable(member) and type(member) is type(Assertion.is_ok):
            functions.append(member)
functions += hidden
calls = 0
for fn in functions:
    n = fn.__code__.co_argcount
    for k, first in enumerate(itertools.islice(itertools.product(odd, repeat=min(n, 2)), 0, None, 3)):
        args = first + tuple(odd[(k + i) % len(odd)] for i in range(n - len(first)))
        try:
            fn(*args)
        except Exception:
            pass
        calls += 1
print(calls > 100)
'''


def test_no_argument_crashes_a_function_of_the_panel_or_the_records():
    assert run_child(FUZZ) == ["True"]
