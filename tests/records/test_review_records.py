"""Module-level names read at each use, and refused calls that change nothing."""
import pytest

import oxu_ats
from oxu_ats import Assertion, CallUserFunctionInfo, UUT


def test_verdict_texts_follow_the_module_binding_of_assertion(monkeypatch):
    ok, ng, tbd = Assertion("a", result=True), Assertion("b", result=False), Assertion("c")

    class Words:
        OK_STR, NG_STR, TBD_STR = "pass!", "fail!", "open!"

    done = UUT()
    done.append_assertion(ok)
    done.done = True
    failed = UUT()
    failed.append_assertion(ng)
    monkeypatch.setattr(oxu_ats, "Assertion", Words)
    assert (ok.result, ng.get_result(), tbd.result) == ("pass!", "fail!", "open!")
    assert (done.summer, failed.summer, UUT().summer) == ("pass!", "fail!", "open!")


def test_notification_and_event_types_taken_at_construction(monkeypatch):
    old = UUT()
    made = []

    class Notify:
        def __init__(self):
            made.append(self)
            self.got = []

        def subscribe(self, fn):
            pass

        def __call__(self, unit):
            self.got.append(unit)

    class Flag:
        def __init__(self):
            self.state = False

        def set(self):
            self.state = True

        def wait(self):
            assert self.state

    monkeypatch.setattr(oxu_ats, "_Callback", Notify)
    monkeypatch.setattr(oxu_ats, "_Event", Flag)
    u = UUT()
    assert made == [u.done_event] and type(old.done_event) is not Notify
    u.append_assertion(Assertion("a", result=True))
    u.done = True
    assert u.done_event.got == [u]
    rec = CallUserFunctionInfo(lambda: 3, True)
    assert type(rec.event) is Flag
    rec()
    rec.wait()
    assert rec.event.state and rec.result == 3


def test_refused_constructor_call_leaves_the_unit_unchanged():
    u = UUT("s", 4)
    u.append_assertion(Assertion("a", result=True))
    before = dict(vars(u))
    with pytest.raises(TypeError, match=r"^Argument 'serial_number' has incorrect type \(expected str, got int\)$"):
        u.__init__(serial_number=5)
    assert vars(u) == before and len(u.assertions) == 1

    made = []

    class Mine(UUT):
        def __init__(self, serial_number="", cell_number=1):
            super().__init__(serial_number=serial_number, cell_number=cell_number)
            made.append(self)

    with pytest.raises(TypeError):
        Mine(serial_number=5)
    assert made == []


@pytest.mark.parametrize("bad", ["x", None])
def test_real_number_checked_before_text(bad):
    # name (text) comes first, but the conversion of retry_interval is reported
    with pytest.raises(TypeError) as err:
        oxu_ats.TestItem(5, None, None, retry_interval=bad)
    assert "name" not in str(err.value)


def test_test_item_calls_none_of_its_functions():
    calls = []
    f = lambda *a: calls.append(a)  # noqa: E731
    item = oxu_ats.TestItem("x", Assertion("x"), f, f, f, 3, 0.5)
    assert calls == [] and item.name == "x"
    assert list(vars(item)) == ["_TestItem__" + n for n in (
        "name", "assertion", "test_func", "before_test", "after_test", "retry_count", "retry_interval")]


@pytest.mark.parametrize(
    "make, fields",
    [
        (lambda: UUT(), ["_UUT__begin_time", "_UUT__end_time", "_UUT__serial_number", "_UUT__done",
                         "_UUT__assertions", "_UUT__lock", "_UUT__done_event", "_UUT__cell_number"]),
        (lambda: oxu_ats.Statistics(), ["_ok", "_ng"]),
        (lambda: CallUserFunctionInfo(print, True, 1, k=2), ["function", "arg", "kwarg", "event", "result"]),
        (lambda: CallUserFunctionInfo(print, False), ["function", "arg", "kwarg", "event", "result"]),
    ],
)
def test_fields_in_construction_order(make, fields):
    assert list(vars(make())) == fields
