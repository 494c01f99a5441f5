"""The argument and result rules shared by every exposed operation, shown
through the records' own members."""
import pytest

import oxu_ats
from oxu_ats import Assertion, Statistics, UUT


class Text(str):
    pass


def type_error(fn, *args, **kwargs):
    with pytest.raises(TypeError) as info:
        fn(*args, **kwargs)
    return str(info.value)


ARG_TYPE = "Argument '%s' has incorrect type (expected str, got %s)"


@pytest.mark.parametrize("call, text", [
    (lambda: UUT(serial_number=5), ARG_TYPE % ("serial_number", "int")),
    (lambda: UUT(Text("A1")), ARG_TYPE % ("serial_number", "Text")),
    (lambda: UUT().append_assertion(), "append_assertion() takes exactly 2 positional arguments (1 given)"),
    (lambda: UUT().append_assertion(1, 2), "append_assertion() takes exactly 2 positional arguments (3 given)"),
    (lambda: UUT("a", 1, 2), "__init__() takes at most 3 positional arguments (4 given)"),
    (lambda: UUT.append_assertion(), "append_assertion() takes exactly 2 positional arguments (0 given)"),
    (lambda: UUT(bogus=1), "__init__() got an unexpected keyword argument 'bogus'"),
    (lambda: UUT("a", serial_number="b"), "__init__() got multiple values for keyword argument 'serial_number'"),
    (lambda: Statistics().get_total(1), "get_total() takes exactly one argument (2 given)"),
    (lambda: Statistics.get_total(), "get_total() takes exactly one argument (0 given)"),
    (lambda: Statistics().get_total(self=1), "get_total() takes no keyword arguments"),
    (lambda: UUT().get_assertion_by_name(b"x"), ARG_TYPE % ("name", "bytes")),
])
def test_binding_errors(call, text):
    assert type_error(call) == text


def test_required_parameter_missing_counts_what_was_bound_before_it():
    u = UUT()
    # given by keyword only: nothing positional, self bound by position
    assert type_error(UUT.append_assertion, u) == \
        "append_assertion() takes exactly 2 positional arguments (1 given)"
    assert type_error(UUT.append_assertion, assertion=1) == \
        "append_assertion() takes exactly 2 positional arguments (0 given)"


def test_keywords_bind_by_name_and_defaults_fill_the_rest():
    u = UUT(cell_number=4, serial_number="SN9")
    assert (u.serial_number, u.cell_number) == ("SN9", 4)
    assert UUT(serial_number=None).serial_number is None
    assert UUT(cell_number="3").cell_number == "3"
    assert UUT().serial_number == "" and UUT().cell_number == 1


def test_float_conversion_and_setter_rules():
    u = UUT()
    u.end_time = 7
    assert u.end_time == 7.0 and type(u.end_time) is float
    u.end_time = True
    assert u.end_time == 1.0
    for bad in (None, "12"):
        with pytest.raises(TypeError):
            u.end_time = bad
        assert u.end_time == 1.0
    with pytest.raises(TypeError) as info:
        u.serial_number = 5
    assert str(info.value) == ARG_TYPE % ("value", "int")
    with pytest.raises(AttributeError):
        u.begin_time = 1.0
    with pytest.raises(AttributeError):
        del u.serial_number


def test_float_conversion_comes_before_the_text_checks():
    # name (text) comes first, value (real number) second: the conversion is reported,
    # and nothing of the body runs, so any object may stand in for the cell.
    fn = oxu_ats.Cell.assert_with_percent_limits
    with pytest.raises(TypeError) as info:
        fn(object(), 5, "not a number", 10.0, 5.0)
    assert "must be real number, not str" in str(info.value)
    with pytest.raises(TypeError) as info:
        fn(object(), 5, 1.0, 10.0, 5.0)
    assert str(info.value) == ARG_TYPE % ("name", "int")


def test_text_result_is_checked():
    u = UUT("SN")
    u._UUT__serial_number = 42
    with pytest.raises(TypeError) as info:
        u.serial_number
    assert str(info.value) == "Expected unicode, got int"
    u._UUT__serial_number = Text("x")
    with pytest.raises(TypeError):
        u.serial_number


def test_functions_bind_like_python_functions():
    fn = UUT.__dict__["append_assertion"]
    assert UUT.append_assertion is fn
    u = UUT()
    bound = u.append_assertion
    assert bound.__self__ is u and bound.__func__ is fn
    assert (fn.__name__, fn.__qualname__, fn.__module__) == \
        ("append_assertion", "UUT.append_assertion", "oxu_ats")
    fn.note = "extra"
    assert fn.note == "extra" and fn.__dict__["note"] == "extra"
    blocker = oxu_ats.ATSFrame.TickerBlocker
    if "__enter__" in vars(blocker):
        assert blocker.__enter__.__qualname__ == "ATSFrame.TickerBlocker.__enter__"


def test_introspection_sees_the_parameters():
    import inspect
    sig = inspect.signature(Assertion.__init__)
    assert list(sig.parameters) == ["self", "name", "value", "lower", "upper", "unit",
                                    "result", "assert_time", "report_needed"]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in sig.parameters.values())
    assert (sig.parameters["unit"].annotation, sig.parameters["unit"].default) == (str, "")
    sig = inspect.signature(oxu_ats.CallUserFunctionInfo.__init__)
    assert [p.kind for p in sig.parameters.values()][-2:] == \
        [inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.VAR_KEYWORD]
    assert str(inspect.signature(UUT().get_assertion_by_name)).startswith("(name: str)")


def test_defaults_are_made_once():
    fn = Assertion.__init__
    assert fn.__defaults__ is fn.__defaults__
    assert fn.__defaults__[0] == ""


def test_overrides_reach_the_systems_own_calls():
    class Loud(UUT):
        @property
        def done(self):
            return True
    u = Loud("SN")
    u.append_assertion(Assertion("x", result=True))
    assert u.is_ok is True and u.summer == Assertion.OK_STR


def test_class_attributes_are_read_at_each_use(monkeypatch):
    monkeypatch.setattr(Assertion, "NG_STR", "FAIL")
    u = UUT()
    u.append_assertion(Assertion("x", 3, 0, 1))
    assert u.summer == "FAIL"


def test_abstract_methods_block_instantiation():
    class OnlyRun(oxu_ats.CellRunnerBase):
        def run(self):
            pass
    with pytest.raises(TypeError):
        OnlyRun()
    assert oxu_ats.CellRunnerBase.run.__isabstractmethod__ is True


def test_static_methods_take_no_instance():
    raw = vars(oxu_ats.CellRunnerBase)["_to_bool"]
    assert isinstance(raw, staticmethod)
    to_bool = oxu_ats.CellRunnerBase._to_bool
    assert to_bool("pass") is True and to_bool(0.0) is False
    assert to_bool.__qualname__ == "CellRunnerBase._to_bool"
    assert isinstance(vars(oxu_ats.Cell)["load_assertion_configs"], staticmethod)
    with pytest.raises(TypeError) as info:
        oxu_ats.Cell.load_assertion_configs(5)
    assert str(info.value) == ARG_TYPE % ("filename", "int")


def test_private_members_are_mangled():
    names = vars(oxu_ats.ATSFrame)
    assert "_ATSFrame__on_start_cell_text" in names and "__on_start_cell_text" not in names
    fn = names["_ATSFrame__on_start_cell_text"]
    assert (fn.__name__, fn.__qualname__) == ("__on_start_cell_text",
                                              "ATSFrame.__on_start_cell_text")
    assert "_TestDataViewerPanel__get_selected_uut" in vars(oxu_ats.TestDataViewerPanel)
