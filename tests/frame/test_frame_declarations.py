"""The window's members as a station sees them: their order, their
parameters and defaults, and the binding errors of a wrong call."""
import inspect

import pytest

import oxu_ats
from oxu_ats import ATSFrame

ORDER = ("__init__ app_config reload_app_config on_edit_test_parameters on_reload_test_parameters "
         "on_export_assertion_config cell_start_event _ATSFrame__on_start_cell_text "
         "on_show_test_data_window set_shared_obj get_shared_obj ok_str ng_str is_in_ui_thread "
         "is_in_debug_mode on_change_debug_mode clear_statistics _update_statistics_event_handler "
         "startup_initializer on_trigger_initializer get_cell_count start_cell block_ticker "
         "unblock_ticker is_ticker_blocked TickerBlocker ticker_blocker is_running exit_finalizer "
         "on_close_app on_show_manual_operation_dialog on_clear_statistics on_show_about_dialog "
         "stop_ticker ticker_function on_ticker_timer_event start_ticker on_start_ticker "
         "on_start_all on_abort_all").split()


def test_members_in_declared_order():
    members = [k for k in vars(ATSFrame) if k not in ("__module__", "__qualname__", "__doc__")]
    assert members == ORDER
    assert list(vars(ATSFrame.TickerBlocker))[1:4] == ["__init__", "__enter__", "__exit__"]


@pytest.mark.parametrize("owner, name, parameters", [
    (ATSFrame, "block_ticker", [("timeout", -1.0)]),
    (ATSFrame, "ticker_blocker", [("timeout", -1)]),
    (ATSFrame, "is_running", [("cell_number", None)]),
    (ATSFrame, "start_ticker", [("interval", inspect.Parameter.empty)]),
    (ATSFrame.TickerBlocker, "__init__", [("frame", inspect.Parameter.empty), ("timeout", -1)]),
    (ATSFrame.TickerBlocker, "__exit__", [(n, inspect.Parameter.empty) for n in ("exc_type", "exc_val", "exc_tb")]),
])
def test_parameters_and_defaults(owner, name, parameters):
    params = list(inspect.signature(getattr(owner, name)).parameters.values())[1:]
    assert [(p.name, p.default) for p in params] == parameters
    assert all(type(p.default) is type(d) for p, (_, d) in zip(params, parameters))


@pytest.mark.parametrize("call, message", [
    (lambda f: f.stop_ticker(1), "stop_ticker() takes exactly one argument (2 given)"),
    (lambda f: f.unblock_ticker(timeout=1), "unblock_ticker() takes no keyword arguments"),
    (lambda f: f.on_start_all(), "on_start_all() takes exactly 2 positional arguments (1 given)"),
    (lambda f: f.start_ticker(), "start_ticker() takes exactly 2 positional arguments (1 given)"),
    (lambda f: f.is_running(1, 2), "is_running() takes at most 2 positional arguments (3 given)"),
    (lambda f: f.block_ticker(delay=1), "block_ticker() got an unexpected keyword argument 'delay'"),
    (lambda f: oxu_ats.ATSFrame.TickerBlocker(f).__enter__(1),
     "__enter__() takes exactly one argument (2 given)"),
])
def test_a_wrong_call_is_refused_before_anything_runs(station, call, message):
    frame = station.frame()
    with pytest.raises(TypeError) as info:
        call(frame)
    assert str(info.value) == message
    assert frame._ticker_lock_count == 0 and frame._run_ticker is False
