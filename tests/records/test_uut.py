"""UUT: fields, verdict scans, done rules, notification, argument rules."""
import threading
import time

import pytest

import oxu_ats
from oxu_ats import Assertion, UUT

OK, NG, TBD = (lambda n="ok": Assertion(n, result=True),
               lambda n="ng": Assertion(n, result=False),
               lambda n="tbd": Assertion(n))


def unit(*assertions, done=False):
    u = UUT("SN1", 2)
    for a in assertions:
        u.append_assertion(a)
    if done:
        u.done = True
    return u


def test_new_unit():
    before = time.time()
    u = UUT()
    assert before <= u.begin_time <= time.time()
    assert u._UUT__end_time == 0 and type(u._UUT__end_time) is int
    assert (u.serial_number, u.cell_number, u.done, u.assertions) == ("", 1, False, [])
    assert (u.summer, u.is_ok, u.is_ng, u.first_ng, u.first_ng_item_name()) == ("TBD", False, False, None, "")
    t1 = u.end_time
    assert before <= t1 <= time.time()
    e1 = u.elapse
    time.sleep(0.01)
    assert u.end_time > t1 and u.elapse > e1
    assert isinstance(u._UUT__lock, type(threading.Lock()))
    assert isinstance(u.done_event, oxu_ats._Callback) and u.done_event is u.done_event


@pytest.mark.parametrize(
    "make, done, summer, is_ok, is_ng",
    [
        (lambda: [OK()], True, "OK", True, False),
        (lambda: [OK()], False, "TBD", False, False),
        (lambda: [NG()], False, "NG", False, True),
        (lambda: [OK(), NG()], True, "NG", False, True),
        (lambda: [NG(), TBD()], False, "NG", False, True),
        (lambda: [OK(), TBD()], False, "TBD", False, False),
        (lambda: [Assertion("v", 0, 0, 0), Assertion("w", 1, upper=2)], True, "OK", True, False),
    ],
)
def test_verdict(make, done, summer, is_ok, is_ng):
    u = unit(*make(), done=done)
    assert (u.summer, u.is_ok, u.is_ng) == (summer, is_ok, is_ng)


def test_first_ng_and_lookup_by_name():
    a, b, c, d = OK("x"), NG("first"), NG("second"), OK("x")
    u = unit(a, b, c, d)
    assert u.first_ng is b and u.first_ng_item_name() == "first"
    assert u.get_assertion_by_name("x") is a
    assert u.get_assertion_by_name("second") is c
    assert u.get_assertion_by_name("nothing") is None
    assert unit(NG(None)).first_ng_item_name() is None


def test_assertions_is_the_units_own_list():
    u = unit(OK())
    u.assertions.append(NG())
    assert u.is_ng and len(u.assertions) == 2
    u.assertions.clear()
    assert u.summer == "TBD"


@pytest.mark.parametrize(
    "items, message",
    [
        ([], "At least one assertion is needed when an UUT is done."),
        ([OK(), TBD("t1"), TBD("t2")], 'Assertion "t1" is still in "TBD" state.'),
        ([TBD(None)], 'Assertion "None" is still in "TBD" state.'),
    ],
)
def test_done_refused(items, message):
    u = unit(*items)
    calls = []
    u.done_event.subscribe(calls.append)
    with pytest.raises(ValueError) as err:
        u.done = True
    assert str(err.value) == message
    assert (u.done, u._UUT__end_time, calls) == (False, 0, [])


def test_tbd_message_does_not_follow_tbd_text(monkeypatch):
    monkeypatch.setattr(Assertion, "TBD_STR", "??")
    u = unit(TBD("x"))
    with pytest.raises(ValueError, match='^Assertion "x" is still in "TBD" state.$'):
        u.done = True


def test_done_notifies_once_and_fixes_end_time():
    u = unit(OK(), NG())
    calls = []
    u.done_event.subscribe(calls.append)
    before = time.time()
    u.done = True
    end = u.end_time
    assert calls == [u] and u.done is True and before <= end <= time.time()
    time.sleep(0.01)
    u.done = 1
    assert calls == [u] and u.end_time == end
    assert u.elapse == end - u.begin_time


@pytest.mark.parametrize("value", [0, None, "", False, []])
def test_false_done(value):
    u = unit(OK())
    u.done = value
    assert u.done is False
    u.done = True
    with pytest.raises(ValueError, match="^Once an UUT is done, it could not be converted to not done.$"):
        u.done = value
    assert u.done is True


@pytest.mark.parametrize("value", [1, "yes", [0]])
def test_true_done(value):
    u = unit(OK())
    u.done = value
    assert u.done is True


def test_done_with_emptied_list_refused_before_already_done():
    u = unit(OK(), done=True)
    u.assertions.clear()
    with pytest.raises(ValueError, match="^At least one assertion is needed when an UUT is done.$"):
        u.done = True


def test_append_to_done_unit():
    u = unit(OK(), done=True)
    with pytest.raises(ValueError, match="^UUT has done, no assertion could be added.$"):
        u.append_assertion(OK())
    assert len(u.assertions) == 1
    assert u._UUT__lock.acquire(blocking=False)  # released after the refusal


def test_failing_notification_leaves_unit_done():
    u = unit(OK())

    def boom(_):
        raise RuntimeError("subscriber")

    u.done_event.subscribe(boom)
    with pytest.raises(RuntimeError, match="subscriber"):
        u.done = True
    assert u.done is True and u._UUT__end_time != 0


def test_end_time_assignment():
    u = unit(OK(), done=True)
    u.end_time = 7
    assert u.end_time == 7.0 and type(u.end_time) is float
    for bad in (None, "abc"):
        with pytest.raises(TypeError):
            u.end_time = bad
        assert u.end_time == 7.0
    u.end_time = 0
    assert abs(u.end_time - time.time()) < 1 and u.done is True


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda: UUT(serial_number=5),
         "Argument 'serial_number' has incorrect type (expected str, got int)"),
        (lambda: setattr(UUT(), "serial_number", 5.0),
         "Argument 'value' has incorrect type (expected str, got float)"),
        (lambda: UUT().append_assertion(),
         "append_assertion() takes exactly 2 positional arguments (1 given)"),
        (lambda: UUT(nope=1), "__init__() got an unexpected keyword argument 'nope'"),
        (lambda: UUT("a", 1, 2), "__init__() takes at most 3 positional arguments (4 given)"),
    ],
)
def test_argument_errors(action, message):
    with pytest.raises(TypeError) as err:
        action()
    assert str(err.value) == message


def test_argument_forms():
    assert UUT(serial_number=None).serial_number is None
    assert UUT(cell_number="3").cell_number == "3"
    u = UUT(cell_number=2, serial_number="x")
    u.serial_number = "y"
    u.cell_number = [4]
    assert (u.serial_number, u.cell_number) == ("y", [4])


@pytest.mark.parametrize("name", ["begin_time", "done_event", "assertions", "is_ok", "is_ng",
                                  "summer", "first_ng", "elapse"])
def test_read_only_properties(name):
    with pytest.raises(AttributeError):
        setattr(UUT(), name, 1)


def test_derived_unit_overrides_take_effect():
    class Never(UUT):
        @property
        def done(self):
            return False

    u = Never(serial_number="s", cell_number=1)
    u.append_assertion(OK())
    u._UUT__done = True
    assert (u.is_ok, u.summer) == (False, "TBD")

    class AlwaysNG(UUT):
        is_ng = True

    assert AlwaysNG().summer == "NG"

    class Fixed(UUT):
        end_time = 100.0
        begin_time = 40.0

    assert Fixed().elapse == 60.0


def test_scans_honour_replaced_assertion_members(monkeypatch):
    a, b = OK("a"), OK("b")
    u = unit(a, b, done=True)
    b.is_ng = lambda: True          # shadowed on the instance
    b.get_name = lambda: "shadow"
    assert (u.summer, u.is_ok, u.first_ng_item_name()) == ("NG", False, "shadow")
    del b.is_ng
    monkeypatch.setattr(Assertion, "is_ng", lambda self: self.get_name() == "a")
    assert (u.summer, u.first_ng) == ("NG", a)
    monkeypatch.undo()

    v = unit(TBD("t"))
    v.assertions[0].is_tbd = lambda: False
    v.done = True
    assert v.done

    class Named(Assertion):
        @property
        def name(self):
            return "other"

    w = unit(Named("x", result=True))
    assert w.get_assertion_by_name("other") is w.assertions[0]
    assert w.get_assertion_by_name("x") is None


def test_list_of_other_objects():
    class Fake:
        def is_ng(self):
            return True

        def get_name(self):
            return "fake"

    u = unit(Fake())
    assert (u.is_ng, u.first_ng_item_name()) == (True, "fake")
    u2 = unit(object())
    with pytest.raises(AttributeError):
        u2.is_ng


def test_concurrent_appends():
    u = UUT()

    def work():
        for i in range(500):
            u.append_assertion(i)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(u.assertions) == 2000


def test_member_order():
    names = [k for k in UUT.__dict__ if k == "__init__" or not k.startswith("__")]
    assert names == [
        "__init__", "cell_number", "done_event", "begin_time", "serial_number", "end_time",
        "assertions", "done", "elapse", "is_ok", "is_ng", "summer", "append_assertion",
        "first_ng_item_name", "first_ng", "get_assertion_by_name"]
