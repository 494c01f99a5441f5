"""Statistics counters and the statistics event."""
import pytest

import oxu_ats
from oxu_ats import Statistics, StatisticsUpdateEvent


def counts(s):
    return s.get_ok(), s.get_ng(), s.get_total(), s.get_ok_percent(), s.get_ng_percent()


def test_new_and_cleared_statistics_give_integer_zero():
    s = Statistics()
    assert counts(s) == (0, 0, 0, 0, 0)
    assert type(s.get_ok_percent()) is int and type(s.get_ng_percent()) is int
    s.increase()
    s.increase(False)
    assert s.clear() is None
    assert counts(s) == (0, 0, 0, 0, 0) and type(s.get_ok_percent()) is int


def test_percentages_divide_first():
    s = Statistics()
    s.increase()
    s.increase()
    assert s.increase(False) is None
    assert counts(s) == (2, 1, 3, 66.66666666666666, 33.33333333333333)
    assert "%.02f%%" % s.get_ok_percent() == "66.67%"
    assert Statistics(1, 2).get_ok_percent() == 33.33333333333333


@pytest.mark.parametrize("value, ok", [(0, False), (None, False), ("", False), ("no", True),
                                       (True, True), (2, True), ([], False)])
def test_increase_by_truth_value(value, ok):
    s = Statistics()
    s.increase(value)
    assert (s.get_ok(), s.get_ng()) == ((1, 0) if ok else (0, 1))


@pytest.mark.parametrize("args, ok, ng", [((2.9, "4"), 2, 4), ((True,), 1, 0), ((), 0, 0),
                                          ((-1, 2.7), -1, 2)])
def test_constructor_converts_to_integers(args, ok, ng):
    s = Statistics(*args)
    assert (s._ok, s._ng) == (ok, ng) and type(s._ok) is int and type(s._ng) is int


@pytest.mark.parametrize("args, error", [(("x",), ValueError), ((None,), TypeError),
                                         ((1, "1.5"), ValueError)])
def test_constructor_conversion_errors(args, error):
    with pytest.raises(error):
        Statistics(*args)


def test_derived_total_changes_both_percentages():
    class Doubled(Statistics):
        def get_total(self):
            return 2 * (self._ok + self._ng)

    s = Doubled(1, 1)
    assert (s.get_ok_percent(), s.get_ng_percent()) == (25.0, 25.0)

    class Empty(Statistics):
        def get_total(self):
            return 0

    assert Empty(3, 3).get_ok_percent() == 0


def test_statistics_member_order():
    assert [k for k in Statistics.__dict__ if k == "__init__" or not k.startswith("__")] == [
        "__init__", "get_total", "get_ok", "get_ng", "get_ok_percent", "get_ng_percent",
        "clear", "increase"]


def test_event_carries_result(wxapp):
    import wx
    t = oxu_ats._EVT_STATISTICS_UPDATE_EVENT
    e = StatisticsUpdateEvent(t, 42, 1)
    assert isinstance(e, wx.PyCommandEvent) and StatisticsUpdateEvent.__bases__ == (wx.PyCommandEvent,)
    assert (e.GetEventType(), e.GetId(), e.get_result(), e._result) == (t, 42, 1, 1)
    sentinel = object()
    assert StatisticsUpdateEvent(t, 1, sentinel).get_result() is sentinel


@pytest.mark.parametrize("args", [(1, 2), (1, 2, 3, 4)])
def test_event_takes_exactly_three_arguments(args):
    with pytest.raises(TypeError, match="exactly 4 positional arguments"):
        StatisticsUpdateEvent(*args)


def test_event_reaches_bound_handler(wxapp):
    import wx
    frame = wx.Frame(None)
    panel = wx.Panel(frame)
    got = []
    frame.Bind(oxu_ats.EVT_STATISTICS_UPDATE_EVENT, lambda evt: got.append(evt.get_result()), panel)
    try:
        evt = StatisticsUpdateEvent(oxu_ats._EVT_STATISTICS_UPDATE_EVENT, panel.GetId(), True)
        panel.GetEventHandler().ProcessEvent(evt)
        assert got == [True]
    finally:
        frame.Destroy()
