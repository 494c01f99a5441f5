"""Host code run in the middle of a record's shortcut: a key of an instance
dictionary compared in a lookup, a property made anew in place, a function of
the module renamed. The module's classes must give what the generic path
(an empty derived class) or plain Python gives, and never crash."""
import textwrap
from contextlib import contextmanager

import pytest

import oxu_ats
from childrun import run_child
from oxu_ats import Assertion, UUT

class PlainAssertion(Assertion):
    pass


class PlainUUT(UUT):
    pass


# A key with the hash of the member's name: the instance dictionary's lookup
# of the member compares it, which runs its __eq__ in the middle of the lookup.
UNUSUAL_KEY = """
import oxu_ats
from oxu_ats import Assertion, UUT

class PlainAssertion(Assertion):
    pass

# A replaced update leaves the exact class's first shortcut to the member check.
update = Assertion.update
Assertion.update = lambda self, **kw: update(self, **kw)

class Key:
    armed = True
    def __hash__(self):
        return hash({member!r})
    def __eq__(self, other):
        if Key.armed:
            Key.armed = False
            {action}
            junk.extend(bytes(n) for n in range(200) for _ in range(20))
        return False

junk = []
cls = {cls}
u = UUT("s", 1)
a = cls("x", 5, 0, 1)
u.append_assertion(a)
vars(a)[Key()] = 1
del a
def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:
        return ("error", type(e).__name__, str(e).replace("PlainAssertion", "Assertion"))
for read in ({reads}):
    Key.armed = True
    print(repr(outcome(read)))
"""

READS = "lambda: u.summer, lambda: u.first_ng is not None, lambda: u.first_ng_item_name(), lambda: u.is_ng"


@pytest.mark.parametrize("action", [
    "del Assertion.is_ng",
    "Assertion.is_ng = lambda self: False",
    "Assertion.is_ng = lambda self: 1 / 0",
])
def test_member_dropped_during_its_lookup(action):
    seen = [run_child(UNUSUAL_KEY.format(member="is_ng", action=action, cls=cls, reads=READS))
            for cls in ("Assertion", "PlainAssertion")]
    assert seen[0] == seen[1]
    assert len(seen[0]) == 4


@contextmanager
def made_anew(prop, fget, fset=None):
    """Runs property.__init__ again on the class's own property, then puts it back."""
    old = (prop.fget, prop.fset, prop.fdel, prop.__doc__)
    prop.__init__(fget, fset)
    try:
        yield
    finally:
        prop.__init__(*old)


def test_assertion_name_made_anew_in_place():
    for cls in (Assertion, PlainAssertion):
        u = UUT("s", 1)
        a = cls("stored", 1, 0, 2)
        u.append_assertion(a)
        assert u.get_assertion_by_name("stored") is a  # the shortcut learns its member first
        with made_anew(Assertion.name, lambda self: "other"):
            assert a.name == "other"
            assert u.get_assertion_by_name("other") is a
            assert u.get_assertion_by_name("stored") is None
        assert u.get_assertion_by_name("stored") is a


@pytest.mark.parametrize("prop, fget, read", [
    ("is_ng", lambda self: True, lambda u: u.summer),
    ("done", lambda self: True, lambda u: (u.summer, u.is_ok)),
])
def test_unit_property_made_anew_in_place(prop, fget, read):
    seen = []
    for cls in (UUT, PlainUUT):
        u = cls("s", 1)
        u.append_assertion(Assertion("x", 1, 0, 2))
        read(u)
        with made_anew(getattr(UUT, prop), fget):
            seen.append(read(u))
    assert seen[0] == seen[1]


RENAMED = """
from oxu_ats import Assertion, UUT

class PlainAssertion(Assertion):
    pass

def rename(cls, source, target):
    member = cls.__dict__[source]
    fn = member.fget if isinstance(member, property) else member
    fn.__qualname__ = "%s.%s" % (cls.__name__, target)
    setattr(cls, target, member)

"""


@pytest.mark.parametrize("code", [
    # is_ng() is now is_ok(): the OK assertion is the first NG one.
    """
    rename(Assertion, "is_ok", "is_ng")
    for cls in (Assertion, PlainAssertion):
        u = UUT("s", 1)
        ok, ng = cls("first", 1, 0, 2), cls("second", 5, 0, 2)
        u.append_assertion(ok)
        u.append_assertion(ng)
        assert next(a for a in u.assertions if a.is_ng()) is ok
        assert u.is_ng is True and u.first_ng is ok and u.first_ng_item_name() == "first"
        assert u.summer == Assertion.NG_STR
    """,
    # UUT.is_ng reads whether the unit is done.
    """
    rename(UUT, "done", "is_ng")
    u = UUT("s", 1)
    u.append_assertion(Assertion("x", 5, 0, 2))
    assert u.is_ng is False and u.summer == Assertion.TBD_STR and u.is_ok is False
    """,
    # get_name() reads the unit, name the value.
    """
    rename(Assertion, "get_unit", "get_name")
    rename(Assertion, "unit", "name")
    u = UUT("s", 1)
    u.append_assertion(Assertion("x", 5, 0, 2, "V"))
    assert u.first_ng_item_name() == "V"
    assert u.get_assertion_by_name("V") is u.assertions[0]
    u.append_assertion(Assertion("y", None))
    try:
        u.done = True
    except ValueError as e:
        assert str(e) == 'Assertion "" is still in "TBD" state.', e
    """,
    # A cell's append is now its get_assertions: the recording calls it as it is.
    """
    import queue
    from oxu_ats import Cell
    rename(Cell, "get_assertions", "append")
    cell = Cell.__new__(Cell)
    cell._assertion_configs = None
    cell._Cell__uut = UUT("s", 1)
    cell._assertion_queue = queue.Queue()
    cell._assertion_category = {"all": []}
    cell._ng_items = []
    errors = []
    for step in (lambda: cell.assert_with_limits("x", 1, 0, 2, "V"),
                 lambda: cell.get_assertions(Assertion("x", 1), None, "all")):
        try:
            step()
        except TypeError as e:
            errors.append(str(e))
    assert len(errors) == 2 and errors[0] == errors[1], errors
    assert cell._Cell__uut.assertions == []
    """,
], ids=["assertion-is_ng", "unit-is_ng", "assertion-name", "cell-append"])
def test_renamed_member_is_not_the_member_it_is_named_after(code):
    run_child(RENAMED + textwrap.dedent(code))


@pytest.mark.parametrize("args", [("x", 1, 0, 2), ("x", "text", None, None, "V")])
def test_clock_that_replaces_update_is_followed(monkeypatch, args):
    seen = []
    for cls in (Assertion, PlainAssertion):
        calls = []
        update = Assertion.update

        class Clock:
            def time(self):
                def recorded(self, **kw):
                    calls.append(sorted(kw))
                    return update(self, **kw)
                monkeypatch.setattr(Assertion, "update", recorded)
                return float(len(calls))

        monkeypatch.setattr(oxu_ats, "_time", Clock())
        a = cls(*args)
        seen.append((calls, vars(a)))
        monkeypatch.undo()
    assert seen[0] == seen[1]
    assert len(seen[0][0]) == 1
