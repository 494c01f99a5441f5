"""The records' own classes and trivially derived ones behave alike.

Every case runs once on the module's class and once on a class derived from it
without changes; results, stored fields and the clock calls must match.
"""
import pytest

import oxu_ats
from oxu_ats import Assertion, UUT


class PlainAssertion(Assertion):
    pass


class PlainUUT(UUT):
    pass


class Clock:
    """Stands in for the module's time binding: each call gives the next second."""

    def __init__(self):
        self.calls = 0

    def time(self):
        self.calls += 1
        return float(self.calls)


@pytest.fixture
def clock(monkeypatch):
    c = Clock()
    monkeypatch.setattr(oxu_ats, "_time", c)
    return c


def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:  # the error is part of what is compared
        return ("error", type(e), str(e))


ASSERTION_CASES = [
    ("x", 1, 0, 2),
    ("x", 5, 9, "x"),                 # raises on the second comparison
    ("x", "s", 0),                     # raises on the first
    ("x", None, 0, 1, "V", "pass", 7.5),
    ("x", 3, None, None, "", None, "t", 0),
    (),
]


@pytest.mark.parametrize("args", ASSERTION_CASES)
def test_constructor_alike(clock, args):
    seen = []
    for cls in (Assertion, PlainAssertion):
        clock.calls = 0
        box = []
        got = outcome(lambda: box.append(cls(*args)))
        seen.append((got, [vars(a) for a in box], clock.calls))
    assert seen[0] == seen[1]


@pytest.mark.parametrize("args", ASSERTION_CASES)
def test_constructor_called_again_alike(clock, args):
    seen = []
    for cls in (Assertion, PlainAssertion):
        a = cls("old", 1, 0, 2, "A", None, 1.0, "flag")
        a.set_elapse_time(9)
        clock.calls = 0
        got = outcome(lambda: a.__init__(*args))
        seen.append((got, vars(a), clock.calls))
    assert seen[0] == seen[1]


def make_unit(unit_cls, assertion_cls, spec, notified):
    u = unit_cls(serial_number="s", cell_number=2)
    u.done_event.subscribe(notified.append)
    for name, result in spec:
        u.append_assertion(assertion_cls(name, result=result) if result != "tbd" else assertion_cls(name))
    return u


UNIT_SPECS = [
    [],
    [("a", True)],
    [("a", True), ("b", False), ("c", False)],
    [("a", True), ("t1", "tbd"), ("t2", "tbd")],
    [(None, "tbd")],
    [("x", True), ("x", False)],
]


def unit_reads(u):
    names = [a.name for a in u.assertions]
    return (
        outcome(lambda: u.summer),
        outcome(lambda: u.is_ok),
        outcome(lambda: u.is_ng),
        outcome(lambda: names.index(u.first_ng.name) if u.first_ng is not None else None),
        outcome(lambda: u.first_ng_item_name()),
        outcome(lambda: [names.index(n) if u.get_assertion_by_name(n) is not None else None
                         for n in ("x", "a", "zz")]),
    )


@pytest.mark.parametrize("spec", UNIT_SPECS)
@pytest.mark.parametrize("assertion_cls", [Assertion, PlainAssertion])
def test_unit_alike(clock, spec, assertion_cls):
    seen = []
    for unit_cls in (UUT, PlainUUT):
        clock.calls = 0
        notified = []
        u = make_unit(unit_cls, assertion_cls, spec, notified)
        before = unit_reads(u)
        done = outcome(lambda: setattr(u, "done", True))
        again = outcome(lambda: setattr(u, "done", 1))
        fields = {k: v for k, v in vars(u).items() if k not in ("_UUT__lock", "_UUT__done_event",
                                                                "_UUT__assertions")}
        seen.append((before, done, again, unit_reads(u), fields, len(notified), clock.calls))
    assert seen[0] == seen[1]


def test_mixed_assertions_in_one_unit(clock):
    u = UUT()
    u.append_assertion(Assertion("a", result=True))
    u.append_assertion(PlainAssertion("b", result=False))
    u.append_assertion(Assertion("c", result=False))
    assert (u.summer, u.first_ng_item_name(), u.get_assertion_by_name("c").name) == ("NG", "b", "c")


def test_class_members_replaced_on_the_module_classes(monkeypatch):
    # the exact classes follow a member replaced on the class itself
    a, t = Assertion("a", result=True), Assertion("t")
    u = UUT()
    u.append_assertion(a)
    u.append_assertion(t)
    monkeypatch.setattr(Assertion, "is_tbd", lambda self: False)
    monkeypatch.setattr(Assertion, "get_name", lambda self: "renamed")
    monkeypatch.setattr(Assertion, "name", property(lambda self: "prop"))
    monkeypatch.setattr(Assertion, "is_ng", lambda self: self is t)
    assert u.get_assertion_by_name("prop") is a
    assert u.first_ng is t and u.first_ng_item_name() == "renamed"
    monkeypatch.setattr(UUT, "done", property(lambda self: True, UUT.done.fset))
    monkeypatch.setattr(UUT, "is_ng", property(lambda self: False))
    assert (u.is_ok, u.summer) == (False, "OK")   # is_ok scans itself, summer asks is_ng
    monkeypatch.undo()
    assert (u.is_ok, u.summer, u.first_ng) == (False, "TBD", None)
    with pytest.raises(ValueError, match='^Assertion "t" is still in "TBD" state.$'):
        u.done = True


def test_instance_shadowing_update_in_constructor(monkeypatch):
    seen = []

    class Shadow(Assertion):
        pass

    original = Assertion.update

    def update(self, **kw):
        seen.append(type(self).__name__)
        original(self, **kw)

    monkeypatch.setattr(Assertion, "update", update)
    Assertion("x", 1)
    Shadow("x", 1)
    assert seen == ["Assertion", "Shadow"]
    monkeypatch.undo()
    a = Assertion("x", 1)
    a.update = lambda **kw: seen.append("instance")
    a.__init__("x", 2, 3)
    assert seen[-1] == "instance" and a.result == "TBD"


def test_attribute_hook_on_the_module_classes(monkeypatch):
    u = UUT()
    a = Assertion("a", result=True)
    u.append_assertion(a)

    def unit_hook(self, name):
        return True if name == "done" else object.__getattribute__(self, name)

    def assertion_hook(self, name):
        return "hooked" if name == "name" else object.__getattribute__(self, name)

    monkeypatch.setattr(UUT, "__getattribute__", unit_hook)
    monkeypatch.setattr(Assertion, "__getattribute__", assertion_hook)
    assert (u.is_ok, u.summer) == (True, "OK")
    assert u.get_assertion_by_name("hooked") is a


# ---- the unit's lock -------------------------------------------------------------

class CountingLock:
    """A lock of another type: `with` reaches it through its own methods."""

    def __init__(self):
        import threading
        self.inner = threading.Lock()
        self.calls = []

    def __enter__(self):
        self.calls.append("enter")
        return self.inner.__enter__()

    def __exit__(self, *exc):
        self.calls.append(("exit", exc[0]))
        return self.inner.__exit__(*exc)


@pytest.mark.parametrize("done", [False, True])
def test_append_with_a_plain_lock_and_with_another_lock(done):
    import threading
    seen = []
    for lock in (threading.Lock(), CountingLock(), threading.RLock()):
        u = UUT("s")
        u._UUT__lock = lock
        u.append_assertion(Assertion("a", result=True))
        if done:
            u.done = True
        got = outcome(lambda: u.append_assertion(Assertion("b", result=True)))
        held = lock.inner.locked() if isinstance(lock, CountingLock) else not lock.acquire(blocking=False)
        if not held and not isinstance(lock, CountingLock):
            lock.release()
        seen.append((got, [a.name for a in u.assertions], held))
        if isinstance(lock, CountingLock):
            assert lock.calls[-2:] == ["enter", ("exit", ValueError if done else None)]
    assert seen[0] == seen[1] == seen[2] and seen[0][2] is False


def test_append_waits_for_a_lock_held_elsewhere():
    import threading
    u = UUT()
    lock = u._UUT__lock
    lock.acquire()
    appended = threading.Event()
    t = threading.Thread(target=lambda: (u.append_assertion(Assertion("a", result=True)), appended.set()))
    t.start()
    assert not appended.wait(0.2) and u.assertions == []
    lock.release()
    assert appended.wait(5) and len(u.assertions) == 1
    t.join(5)
    assert not lock.locked()


def test_append_with_an_unlocked_lock_released_inside():
    # a list whose append releases the unit's lock: the exit then fails as `with` does
    u = UUT()
    lock = u._UUT__lock

    class Sneaky(list):
        def append(self, item):
            lock.release()
            super().append(item)

    u._UUT__assertions = Sneaky()
    with pytest.raises(RuntimeError, match="release unlocked lock"):
        u.append_assertion(Assertion("a", result=True))
    assert not lock.locked() and len(u.assertions) == 1


# ---- judging and the clock ------------------------------------------------------

class Num:
    """A number of its own: the comparisons go through its methods."""

    def __init__(self, v):
        self.v = v

    def __ge__(self, other):
        return self.v >= other

    def __le__(self, other):
        return self.v <= other


NAN = float("nan")
BIG = 2 ** 60


@pytest.mark.parametrize("value, lower, upper", [
    (5, 5, 5), (5.0, 5, 5.0), (4.999, 5, 6), (6, 5, 5.5), (NAN, 0, 1), (0.5, NAN, 1), (0, -0.0, 0.0),
    (BIG, BIG - 1, BIG + 1), (BIG + 1, 0.0, float(BIG)), (2 ** 53 + 1, 0, float(2 ** 53)), (True, 0, 1),
    (1, None, 0), (1, 2, None), (-3, None, None), (3, 1.5, 2 ** 70),
])
def test_verdict_of_plain_numbers_is_the_hosts(value, lower, upper):
    expected = True
    if lower is not None:
        expected &= value >= lower
    if upper is not None:
        expected &= value <= upper
    for cls in (Assertion, PlainAssertion):
        a = cls("x", value, lower, upper)
        assert a.get_result_as_bool() is expected
        assert a.get_result_as_bool() is cls("x", Num(value), lower, upper).get_result_as_bool()


def test_a_clock_module_of_its_own_is_read(monkeypatch):
    import types
    fake = types.ModuleType("fake_time")
    ticks = iter(range(100, 200))
    fake.time = lambda: float(next(ticks))
    monkeypatch.setattr(oxu_ats, "_time", fake)
    a = Assertion("x", 1)
    assert vars(a)["_Assertion__assert_time"] == 101.0
    fake.time = lambda: 7.5
    assert UUT().begin_time == 7.5
    del fake.time
    with pytest.raises(AttributeError):
        Assertion("x", 1)


@pytest.mark.parametrize("patch", [
    ("_Assertion__value", property(lambda self: "class", lambda self, v: None)),
    ("update", lambda self, **kw: None),
    ("is_ng", lambda self: True),
])
def test_class_attribute_added_after_use_takes_effect(monkeypatch, patch):
    Assertion("warm", 1, 0, 2)  # the class has been used as it was made
    monkeypatch.setattr(Assertion, *patch, raising=False)
    a = Assertion("x", 5, 0, 2)
    u = UUT()
    u.append_assertion(a)
    if patch[0] == "_Assertion__value":
        assert a.value == "class" and "_Assertion__value" not in vars(a)
    elif patch[0] == "update":
        assert a.result == "TBD"
    else:
        assert u.is_ng and u.summer == "NG"
