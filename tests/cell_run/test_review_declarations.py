"""Declared signatures of the start, hand-over and script-interface members:
annotations, defaults, documentation texts and the runner's member order."""
import pytest

import oxu_ats
from oxu_ats import Assertion, Cell, CellRunnerBase, UUT

S, F, B = str, float, bool
CALLABLE = oxu_ats._Callable


def plain(cls, name):
    f = cls.__dict__[name]
    return getattr(f, "__func__", f)


@pytest.mark.parametrize("name, annotations, defaults", [
    ("start", {"serial_number": S}, ("",)),
    ("_handle_start_request", {"serial_number": S}, ("",)),
    ("_do_start", {"serial_number": S}, None),
    ("_clear_last_test_data", {}, None),
    ("_run_script", {}, None),
    ("_do_run_script", {"script": S}, None),
    ("_make_uut_done", {}, None),
    ("on_start_cell_test", {}, None),
    ("on_abort_cell_test", {}, None),
    ("on_browse_script", {}, None),
    ("call_user_function", {"function": CALLABLE}, None),
    ("call_user_function_delay_wait", {"function": CALLABLE}, None),
    ("call_user_function_no_wait", {"function": CALLABLE}, None),
    ("get_cell_name", {}, None),
    ("_do_ask_true_or_false", {}, None),
    ("ask_true_or_false", {"question": S, "true": S, "false": S}, ("Yes", "no")),
    ("notice_box", {"message": S}, None),
    ("_do_input_text", {"prompt": S, "title": S}, None),
    ("input_text", {}, None),
    ("get_serial_number", {"return": S}, None),
    ("set_serial_number", {"value": S}, None),
    ("print", {}, ("\n",)),
    ("debug_print", {}, ("\n",)),
    ("_do_increase_percentage", {}, None),
    ("increase_percentage", {}, None),
    ("update_percentage", {}, None),
    ("set_prompt", {}, None),
])
def test_cell_declarations(name, annotations, defaults):
    f = plain(Cell, name)
    assert (f.__annotations__, f.__defaults__) == (annotations, defaults)


@pytest.mark.parametrize("name, annotations, defaults", [
    ("__init__", {}, None),
    ("get_shared_obj", {"name": S}, None),
    ("set_shared_obj", {"name": S}, None),
    ("run", {}, None),
    ("cleanup", {}, None),
    ("no_ng_item", {"return": B}, None),
    ("is_ok", {"return": B}, None),
    ("get_assertions", {"category": S, "return": oxu_ats._List[Assertion]}, ("all",)),
    ("get_elapse_time", {}, None),
    ("append", {"assertion": Assertion, "stop_if_ng": B}, (None,)),
    ("update_elapse_begin_time", {}, (None,)),
    ("paused", {"return": B}, None),
    ("pause", {}, None),
    ("debug_pause", {}, None),
    ("abort", {"description": S}, ("",)),
    ("check_abort", {}, None),
    ("abortable", {}, None),
    ("is_aborted", {"return": B}, None),
    ("has_done", {"return": B}, None),
    ("done", {}, None),
    ("sleep", {"seconds": F, "check_interval": F}, (0.1,)),
    ("call_user_function", {"function": CALLABLE}, None),
    ("call_user_function_delay_wait", {"function": CALLABLE}, None),
    ("call_user_function_no_wait", {"function": CALLABLE}, None),
    # The answer is not declared boolean, unlike the run-state predicates.
    ("ask_true_or_false", {"question": S, "true": S, "false": S}, ("Yes", "No")),
    ("notice_box", {}, None),
    ("input_text", {}, None),
    ("get_serial_number", {"return": S}, None),
    ("set_serial_number", {"serial_number": S}, None),
    ("get_cell_name", {}, None),
    ("print", {}, ("\n",)),
    ("debug_print", {}, ("\n",)),
    ("update_percentage", {"percent": F}, None),
    ("increase_percentage", {"increment": F}, None),
    ("set_prompt", {"prompt": S}, None),
    ("assert_equal", {"name": S, "unit": S, "stop_if_ng": B, "category": S}, (None, None, "all")),
    ("assert_limits", {"name": S, "unit": S, "stop_if_ng": B, "category": S}, (None, None, "all")),
    ("try_limits", {"name": S, "unit": S, "return": Assertion}, ("", None)),
    ("assert_percent_limits", {"name": S, "value": F, "mean": F, "percent": F, "unit": S,
                               "stop_if_ng": B, "category": S}, (None, None, "all")),
    ("_to_bool", {}, None),
    ("assert_true", {"name": S, "stop_if_ng": B, "category": S}, (None, "all")),
    ("assert_false", {"name": S, "stop_if_ng": B, "category": S}, (None, "all")),
    ("assert_result", {"name": S, "unit": S, "stop_if_ng": B, "category": S},
     ("N/A", None, None, None, "all")),
    ("append_ok", {"name": S, "stop_if_ng": B, "category": S}, (None, "all")),
    ("append_ng", {"name": S, "stop_if_ng": B, "category": S}, (None, "all")),
])
def test_runner_declarations(name, annotations, defaults):
    f = plain(CellRunnerBase, name)
    assert (f.__annotations__, f.__defaults__) == (annotations, defaults)


RUNNER_ORDER = (
    "__init__ cell_config get_shared_obj set_shared_obj app_config runner_class_name abort_event "
    "uut run cleanup no_ng_item is_ok get_assertions get_elapse_time append "
    "update_elapse_begin_time paused pause debug_pause abort check_abort abortable is_aborted "
    "has_done done sleep call_user_function call_user_function_delay_wait "
    "call_user_function_no_wait ask_true_or_false notice_box input_text get_serial_number "
    "set_serial_number get_cell_name cell_name cell_number script print debug_print "
    "update_percentage increase_percentage set_prompt assert_equal assert_limits try_limits "
    "assert_percent_limits _to_bool assert_true assert_false assert_result append_ok append_ng"
).split()


def test_runner_members_kinds_and_texts():
    members = [n for n in CellRunnerBase.__dict__ if not n.startswith("__") or n == "__init__"]
    assert [n for n in members if n != "_abc_impl"] == RUNNER_ORDER
    props = {n: v for n, v in CellRunnerBase.__dict__.items() if isinstance(v, property)}
    assert list(props) == ["cell_config", "app_config", "runner_class_name", "abort_event", "uut",
                           "cell_name", "cell_number", "script"]
    assert [n for n, p in props.items() if p.fset] == ["runner_class_name", "script"]
    returns = {n: p.fget.__annotations__.get("return") for n, p in props.items()}
    assert returns == {"cell_config": None, "app_config": None, "runner_class_name": str,
                       "abort_event": oxu_ats._Callback, "uut": UUT, "cell_name": str,
                       "cell_number": int, "script": str}
    assert props["runner_class_name"].fset.__annotations__ == {"value": str}
    assert props["script"].fset.__annotations__ == {"script_path": str}
    assert isinstance(CellRunnerBase.__dict__["_to_bool"], staticmethod)
    assert CellRunnerBase.__abstractmethods__ == frozenset({"run", "cleanup"})
    assert CellRunnerBase.run.__doc__ is None
    assert CellRunnerBase.cleanup.__doc__ == (
        "cleanup 函数是在测试脚本执行完毕后自动调用的最后一个函数。\n"
        "通常把一些清理工作放在此函数中，例如给产品断电、关闭仪器设备句柄，等等。")
    assert CellRunnerBase.uut.__doc__ == "本轮测试脚本在测试的产品对象\n:return: 在测产品对象"
    assert Cell.cell_number.fget.__annotations__ == {"return": int}


@pytest.mark.parametrize("call, message", [
    (lambda f: f(value=0), "_to_bool() takes no keyword arguments"),
    (lambda f: f(1, value=0), "_to_bool() takes no keyword arguments"),
    (lambda f: f(), "_to_bool() takes exactly one argument (0 given)"),
    (lambda f: f(1, 2), "_to_bool() takes exactly one argument (2 given)"),
])
def test_to_bool_takes_its_value_by_position_only(call, message):
    with pytest.raises(TypeError) as e:
        call(CellRunnerBase._to_bool)
    assert str(e.value) == message
    # Reached through a runner's class as a plain function, without self.
    assert CellRunnerBase.__dict__["_to_bool"].__func__(0.0) is False
