"""The unit's lock: taken as a context manager around the test and the append only."""
import pytest

import oxu_ats
from oxu_ats import Assertion, UUT


class RecordingLock:
    """A lock usable only through `with`, recording what it guarded."""

    log = []

    def __init__(self, suppress=False):
        self.suppress = suppress
        self.held = False

    def __enter__(self):
        self.held = True
        self.log.append("enter")
        return self

    def __exit__(self, kind, value, tb):
        self.held = False
        self.log.append(("exit", kind, str(value) if value else None))
        return self.suppress


@pytest.fixture
def lock_log(monkeypatch):
    RecordingLock.log = []
    monkeypatch.setattr(oxu_ats, "_Lock", RecordingLock)
    return RecordingLock.log


def test_append_holds_the_lock_as_a_context_manager(lock_log):
    u = UUT()
    assert isinstance(u._UUT__lock, RecordingLock)

    class Probe(Assertion):
        pass

    u.append_assertion(Probe("a", result=True))
    assert lock_log == ["enter", ("exit", None, None)]
    # readers and the done setter take no lock
    lock_log.clear()
    held = []
    u.done_event.subscribe(lambda unit: held.append(unit._UUT__lock.held))
    assert (u.summer, u.is_ok, u.first_ng_item_name()) == ("TBD", False, "")
    u.done = True
    assert lock_log == [] and held == [False]
    with pytest.raises(ValueError, match="^UUT has done, no assertion could be added.$"):
        u.append_assertion(Assertion("b"))
    assert lock_log == ["enter", ("exit", ValueError, "UUT has done, no assertion could be added.")]
    assert len(u.assertions) == 1 and not u._UUT__lock.held


def test_lock_that_swallows_the_error(monkeypatch):
    monkeypatch.setattr(oxu_ats, "_Lock", lambda: RecordingLock(suppress=True))
    u = UUT()
    u.append_assertion(Assertion("a", result=True))
    u.done = True
    assert u.append_assertion(Assertion("b")) is None   # as `with` does
    assert len(u.assertions) == 1


def test_real_lock_released_after_refusal():
    u = UUT()
    u.append_assertion(Assertion("a", result=True))
    u.done = True
    with pytest.raises(ValueError):
        u.append_assertion(Assertion("b"))
    assert not u._UUT__lock.locked()


class StaticEnter:
    """Special methods bound the way `with` binds them."""

    entered = []

    @classmethod
    def __enter__(cls):
        cls.entered.append(cls)

    @staticmethod
    def __exit__(*exc):
        return None


def test_lock_methods_bound_as_with_binds_them(monkeypatch):
    monkeypatch.setattr(oxu_ats, "_Lock", StaticEnter)
    u = UUT()
    u.append_assertion(Assertion("a"))
    assert StaticEnter.entered == [StaticEnter] and len(u.assertions) == 1
    u._UUT__lock = object()
    with pytest.raises(TypeError, match="does not support the context manager protocol"):
        u.append_assertion(Assertion("b"))
    assert len(u.assertions) == 1
