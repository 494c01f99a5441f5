"""The GUI-thread call record, the control-flow exceptions and TestItem."""
import threading

import pytest

import oxu_ats
from oxu_ats import Assertion, CallUserFunctionInfo

Item = oxu_ats.TestItem  # a name pytest does not collect
from wxpump import pump


def test_documentation_texts():
    assert CallUserFunctionInfo.__doc__ == "此类保存需要在UI线程中执行的函数的相关内容"
    assert CallUserFunctionInfo.__init__.__doc__ == (
        "参数 wait 指示是否等待函数 function 执行完毕返回后才继续执行\n"
        "\t\t如果 wait 是 True，本线程将等待 function 在UI主线程运行完毕后再继续运行\n"
        "\t\t如果 wait 是 False，本线程不等待 function 返回")
    assert [k for k in CallUserFunctionInfo.__dict__ if k in ("__init__", "__call__", "wait")] == [
        "__init__", "__call__", "wait"]


def test_record_fields_and_call():
    seen = []

    def f(*args, **kw):
        seen.append((args, kw))
        return "r"

    rec = CallUserFunctionInfo(f, True, 1, 2, x=3)
    assert (rec.function, rec.arg, rec.kwarg, rec.result) == (f, (1, 2), {"x": 3}, None)
    assert not rec.event.is_set()
    assert rec() is None
    assert seen == [((1, 2), {"x": 3})] and rec.result == "r" and rec.event.is_set()
    assert rec.wait() is None
    rec.function = lambda: None
    rec.arg, rec.kwarg = (), {}
    rec()
    assert rec.result is None


@pytest.mark.parametrize("wait, waitable", [(True, True), (1, True), ("x", True),
                                            (False, False), (0, False), (None, False)])
def test_waitable_by_truth_value(wait, waitable):
    rec = CallUserFunctionInfo(function=lambda: 5, wait=wait)
    assert (rec.event is not None) == waitable and (rec.arg, rec.kwarg) == ((), {})
    rec()
    assert rec.result == 5
    if waitable:
        rec.wait()
    else:
        with pytest.raises(TypeError, match="^Not a waitable object$"):
            rec.wait()


def test_event_is_the_threading_event():
    assert isinstance(CallUserFunctionInfo(print, True).event, type(threading.Event()))
    with pytest.raises(TypeError):
        CallUserFunctionInfo(print)


def wait_in_thread(rec):
    out = {}

    def waiter():
        rec.wait()
        out["result"] = rec.result

    t = threading.Thread(target=waiter)
    t.start()
    return t, out


def test_waiter_released_when_function_raises():
    def bad():
        raise KeyError("boom")

    rec = CallUserFunctionInfo(bad, True)
    t, out = wait_in_thread(rec)
    with pytest.raises(KeyError):
        rec()
    t.join(5)
    assert not t.is_alive() and out == {"result": None}

    rec.function = lambda: "first"
    rec()
    rec.function = bad
    with pytest.raises(KeyError):
        rec()
    assert rec.result == "first"


def test_call_after_from_another_thread(wxapp):
    import wx
    ran_on = []

    def on_gui(a, b=0):
        ran_on.append(threading.current_thread())
        return a + b

    rec = CallUserFunctionInfo(on_gui, True, 2, b=3)
    out = {}

    def worker():
        wx.CallAfter(rec)
        rec.wait()
        out["result"] = rec.result

    t = threading.Thread(target=worker)
    t.start()
    assert pump(until=lambda: "result" in out, timeout=5)
    t.join(5)
    assert out["result"] == 5 and ran_on == [threading.main_thread()]


@pytest.mark.parametrize("name", ["_DoneException", "_UserAbortException"])
def test_plain_control_flow_exceptions(name):
    cls = getattr(oxu_ats, name)
    assert cls.__bases__ == (Exception,) and cls.__module__ == "oxu_ats"
    e = cls()
    assert (str(e), e.args) == ("", ())
    for args in ((1,), ("x", "y")):
        with pytest.raises(TypeError, match="takes exactly one argument"):
            cls(*args)
    with pytest.raises(cls):
        raise cls()


def test_ng_exception():
    cls = oxu_ats._NGException
    assert cls.__bases__ == (Exception,)
    e = cls("vbat")
    assert (str(e), e.args) == ("vbat", ("vbat",))
    assert cls(description=None).args == (None,)
    for args in ((), ("a", "b")):
        with pytest.raises(TypeError, match=r"__init__\(\) takes exactly 2 positional arguments"):
            cls(*args)
    try:
        raise cls("x")
    except Exception as caught:   # a script catching every error catches it too
        assert caught.args == ("x",)


def test_test_item():
    calls = []
    a = Assertion("x")
    item = Item("x", a, calls.append)
    assert item.name == "x" and calls == []
    stored = [getattr(item, "_TestItem__" + f) for f in
              ("name", "assertion", "test_func", "before_test", "after_test", "retry_count", "retry_interval")]
    assert stored == ["x", a, calls.append, None, None, 0, 0.0]
    item = Item(None, 1, 2, before_test=3, after_test=4, retry_count="5", retry_interval=2)
    assert item.name is None and item._TestItem__retry_interval == 2.0
    assert type(item._TestItem__retry_interval) is float and item._TestItem__retry_count == "5"
    with pytest.raises(AttributeError):
        item.name = "y"
    assert [k for k in Item.__dict__ if k in ("__init__", "name")] == ["__init__", "name"]


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((5, None, None), {}, "Argument 'name' has incorrect type (expected str, got int)"),
        (("x", None), {}, "__init__() takes at least 4 positional arguments (3 given)"),
        (("x", None, None), {"retry_interval": "2"}, None),
    ],
)
def test_test_item_refusals(args, kwargs, message):
    with pytest.raises(TypeError) as err:
        Item(*args, **kwargs)
    if message:
        assert str(err.value) == message
