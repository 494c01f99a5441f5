"""Assertion: judgement rules, accessors, argument rules, verdict texts."""
import time

import pytest

import oxu_ats
from oxu_ats import Assertion, UUT


@pytest.fixture
def texts():
    """Restores the verdict texts a test rebinds."""
    saved = (Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR)
    yield
    Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR = saved


class Ordered:
    """A value whose comparisons return the given objects and are counted."""

    def __init__(self, ge, le):
        self.ge, self.le, self.calls = ge, le, []

    def __ge__(self, other):
        self.calls.append(("ge", other))
        return self.ge

    def __le__(self, other):
        self.calls.append(("le", other))
        return self.le


class Text(str):
    pass


@pytest.mark.parametrize(
    "kwargs, verdict",
    [
        (dict(value=5, lower=5, upper=5), "OK"),
        (dict(value=5), "OK"),
        (dict(value=5, upper=4), "NG"),
        (dict(value=5, lower=6), "NG"),
        (dict(value=0, lower=0), "OK"),
        (dict(value=0.0, upper=0), "OK"),
        (dict(value=False, lower=0, upper=0), "OK"),
        (dict(value="b", lower="a", upper="c"), "OK"),
        (dict(value="d", lower="a", upper="c"), "NG"),
        (dict(value=None, lower=0, upper=10), "TBD"),
        (dict(), "TBD"),
        # an explicit result comes first
        (dict(value=100, lower=0, upper=5, result="pass"), "OK"),
        (dict(value=1, lower=0, upper=5, result="NG"), "NG"),
        (dict(result="PaSs"), "OK"),
        (dict(result="OK"), "OK"),
        (dict(result="ok"), "OK"),
        (dict(result="okay"), "NG"),
        (dict(result=" ok"), "NG"),
        (dict(result=""), "NG"),
        (dict(result=0), "NG"),
        (dict(result=False), "NG"),
        (dict(result=[]), "NG"),
        (dict(result=1), "OK"),
        (dict(result=[0]), "OK"),
        (dict(result=Text("PASS")), "OK"),
        (dict(result=Text("fail")), "NG"),
    ],
)
def test_judgement(kwargs, verdict):
    a = Assertion("item", **kwargs)
    assert a.result == verdict
    assert a.get_result() == verdict
    assert (a.is_ok(), a.is_ng(), a.is_tbd()) == (
        verdict == "OK", verdict == "NG", verdict == "TBD")
    assert a.get_result_as_bool() is {"OK": True, "NG": False, "TBD": None}[verdict]


def test_limits_combined_by_bitwise_and_with_both_comparisons_made():
    # 1 & 2 == 0: a logical "and" would pass this value
    v = Ordered(ge=1, le=2)
    a = Assertion("x", v, 10, 20)
    assert v.calls == [("ge", 10), ("le", 20)]
    assert a.get_result_as_bool() == 0 and a.result == "NG"
    assert a.is_ok() == 0 and a.is_ng() is True

    v = Ordered(ge=False, le=True)
    Assertion("x", v, 10, 20)
    assert [c[0] for c in v.calls] == ["ge", "le"]


def test_unorderable_upper_raises_after_failed_lower():
    with pytest.raises(TypeError):
        Assertion("x", 5, 9, "x")


def test_update_uses_only_its_own_arguments():
    a = Assertion("x", 9, 0, 5)
    assert a.result == "NG"
    assert a.update(value=7) is None
    assert a.result == "OK"                      # judged without the stored limits
    assert (a.lower, a.upper, a.value) == (0, 5, 7)
    a.update()
    assert a.is_tbd() and a.value == 7           # nothing cleared
    a.update(lower=8)
    assert a.is_tbd() and a.lower == 8
    a.update(result=True, unit="V")
    assert a.result == "OK" and a.unit == "V"


def test_failed_update_keeps_verdict_and_time_but_replaces_fields():
    a = Assertion("x", 3, 0, 10, assert_time=1.5)
    with pytest.raises(TypeError):
        a.update(value="s", lower=1, unit="A")
    assert (a.value, a.lower, a.unit) == ("s", 1, "A")
    assert a.result == "OK"
    assert a._Assertion__assert_time == 1.5


def test_failed_constructor_builds_nothing():
    made = []

    class Mine(Assertion):
        def __init__(self, *args):
            super().__init__(*args)
            made.append(self)

    with pytest.raises(TypeError):
        Mine("x", "text", 0)
    assert made == []


def test_assert_time():
    before = time.time()
    a = Assertion("x", 1)
    assert before <= a._Assertion__assert_time <= time.time()
    b = Assertion("x", 1, assert_time="then")
    assert b._Assertion__assert_time == "then"
    b.update(assert_time=7)
    assert b._Assertion__assert_time == 7
    b.update()
    assert isinstance(b._Assertion__assert_time, float)


def test_constructor_stores_fields_unchanged():
    flag = object()
    a = Assertion("n", [1], None, None, "mm", report_needed=flag)
    assert a._Assertion__name == "n"
    assert a._Assertion__value == [1] and a._Assertion__unit == "mm"
    assert a._Assertion__elapse_time is None
    assert a.report_needed is flag
    a.report_needed = 0
    assert a.report_needed == 0
    assert Assertion().report_needed is True
    a.set_elapse_time("t")
    assert a.get_elapse_time() == "t"
    assert Assertion().get_elapse_time() is None


@pytest.mark.parametrize(
    "args, value, get_value, lower, get_lower, upper, get_upper",
    [
        ((), "", "", None, "", None, ""),
        ((0, 0, 0), 0, 0, 0, 0, 0, 0),
        ((1.5, None, 2), 1.5, 1.5, None, "", 2, 2),
        (("", "", ""), "", "", "", "", "", ""),
    ],
)
def test_missing_value_and_limits_read_two_ways(args, value, get_value, lower, get_lower, upper, get_upper):
    a = Assertion("x", *args)
    got = (a.value, a.get_value(), a.lower, a.get_lower(), a.upper, a.get_upper())
    assert got == (value, get_value, lower, get_lower, upper, get_upper)
    assert [type(x) for x in got] == [type(x) for x in (value, get_value, lower, get_lower, upper, get_upper)]


def test_defaults_and_names():
    a = Assertion()
    assert a.name == "" and a.get_name() == "" and a.unit == "" and a.get_unit() == ""
    b = Assertion(name=None, unit=None)
    assert b.name is None and b.unit is None and b.get_unit() is None


@pytest.mark.parametrize(
    "action, param",
    [
        (lambda: Assertion(name=3), "name"),
        (lambda: Assertion("x", unit=1.0), "unit"),
        (lambda: Assertion(Text("x")), "name"),
        (lambda: Assertion("x").update(unit=b"V"), "unit"),
        (lambda: Assertion("x").set_unit(5), "unit"),
        (lambda: setattr(Assertion("x"), "unit", 5), "unit"),
    ],
)
def test_text_arguments_refused(action, param):
    with pytest.raises(TypeError, match=r"^Argument '%s' has incorrect type \(expected str, got " % param):
        action()


def test_unit_setter():
    a = Assertion("x", 1, unit="V")
    a.unit = "mV"
    assert a.unit == "mV"
    assert a.set_unit(None) is None and a.get_unit() is None


@pytest.mark.parametrize("name", ["name", "result", "value", "lower", "upper"])
def test_read_only_properties(name):
    a = Assertion("x", 1)
    with pytest.raises(AttributeError):
        setattr(a, name, 2)
    with pytest.raises(AttributeError):
        delattr(a, name)


def test_unit_cannot_be_deleted():
    with pytest.raises(AttributeError):
        del Assertion("x").unit


def test_verdict_texts_read_at_every_use(texts):
    old_ok, old_ng = Assertion("a", result=True), Assertion("b", result=False)
    Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR = "合格", "Fail", "?"
    new_ok = Assertion("c", 1, 0, 2)
    assert (old_ok.result, new_ok.get_result(), old_ng.result) == ("合格", "合格", "Fail")
    assert Assertion("d").result == "?"
    u = UUT("s")
    u.append_assertion(old_ok)
    u.done = True
    assert u.summer == "合格"
    u2 = UUT("t")
    u2.append_assertion(old_ng)
    assert u2.summer == "Fail"


@pytest.mark.parametrize("value", [1, b"OK", None])
def test_non_text_verdict_text(texts, value):
    Assertion.OK_STR = value
    a = Assertion("a", result="ok")
    if value is None:
        assert a.result is None
        return
    message = "Expected unicode, got %s" % type(value).__name__
    with pytest.raises(TypeError, match=message):
        a.result
    with pytest.raises(TypeError, match=message):
        a.get_result()
    u = UUT()
    u.append_assertion(a)
    u.done = True
    with pytest.raises(TypeError, match=message):
        u.summer


class Recorder:
    def __init__(self, *args):
        self.args = args


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        (("v", 1.5, 1, 2, "V"), {}, ("v", "v", 1.5, 1, 2, "V", "float")),
        (("n", 3, None, 5), {}, ("n", "n", 3, None, 5, "", "int")),
        (("b", True), {}, ("b", "b", True, None, None, "", "bool")),
        (("s", "abc"), {"unit": None}, ("s", "s", "abc", None, None, None, "str")),
        ((), {}, ("", "", "", None, None, "", "str")),
    ],
)
def test_export_config(monkeypatch, args, kwargs, expected):
    monkeypatch.setattr(oxu_ats, "Parameter", Recorder)
    record = Assertion(*args, **kwargs).export_config()
    assert isinstance(record, Recorder) and record.args == expected


def test_export_config_builds_a_parameter():
    p = Assertion("vbat", 3.3, 3.0, 3.6, "V").export_config()
    assert isinstance(p, oxu_ats.Parameter)
    assert (p.value, p.low, p.up, p.unit, p.type) == (3.3, 3.0, 3.6, "V", "float")
    assert {p.name, p.desc} == {"vbat"}


def test_derived_class_members_take_effect(monkeypatch):
    class Scaled(Assertion):
        judged = []

        def update(self, value=None, lower=None, upper=None, unit=None, result=None, assert_time=None):
            self.judged.append((value, lower, upper, unit, result, assert_time))
            super().update(value, lower, upper, unit, result, assert_time)

        @property
        def value(self):
            return "v!"

        @property
        def result(self):
            return "R"

        @property
        def unit(self):
            return self.__dict__.get("u", "U")

        @unit.setter
        def unit(self, u):
            self.__dict__["u"] = "set:%s" % u

    a = Scaled("x", 1, 0, 2, "V", None, 5)
    assert Scaled.judged == [(1, 0, 2, "V", None, 5)]
    assert a.get_value() == "v!" and a.get_result() == "R"
    a.set_unit("A")
    assert a.get_unit() == "set:A"
    monkeypatch.setattr(oxu_ats, "Parameter", Recorder)
    assert a.export_config().args == ("x", "x", "v!", 0, 2, "set:A", "str")


def test_member_order():
    names = [k for k in Assertion.__dict__ if k == "__init__" or not k.startswith("__")]
    assert names == [
        "OK_STR", "NG_STR", "TBD_STR", "__init__", "export_config", "update", "report_needed",
        "name", "get_name", "result", "get_result", "get_result_as_bool", "value", "get_value",
        "get_lower", "get_upper", "lower", "upper", "unit", "get_unit", "set_unit", "is_ok",
        "is_ng", "is_tbd", "set_elapse_time", "get_elapse_time"]
    assert (Assertion.OK_STR, Assertion.NG_STR, Assertion.TBD_STR) == ("OK", "NG", "TBD")
    assert Assertion.__bases__ == (object,) and Assertion.__doc__ is None


FIELDS = ["_Assertion__" + f for f in ("name", "value", "lower", "upper", "unit", "result",
                                        "assert_time", "elapse_time", "report_needed")]


def test_constructor_judges_through_the_class_update(monkeypatch):
    class Derived(Assertion):
        pass

    for cls in (Assertion, Derived):
        assert list(vars(cls("x", 1, 0, 2))) == FIELDS
    seen = []
    original = Assertion.update

    def update(self, **kw):
        seen.append(kw)
        original(self, **kw)

    monkeypatch.setattr(Assertion, "update", update)
    a = Assertion("x", 3, 0, 2, "V")
    assert a.result == "NG" and list(vars(a)) == FIELDS
    assert seen == [dict(value=3, lower=0, upper=2, unit="V", result=None, assert_time=None)]
