"""Notification object, exception text and time stamps."""
import re
import time

import pytest

from oxu_handy import Callback, format_exception, timestamp, timestamp_as_filename


def test_callback_calls_every_subscriber_in_order_with_the_arguments():
    seen = []
    cb = Callback()
    cb()  # no subscriber: nothing happens
    cb.subscribe(lambda *a, **k: seen.append(("first", a, k)))
    cb.subscribe(lambda *a, **k: seen.append(("second", a, k)))
    cb("unit", kind="done")
    assert seen == [("first", ("unit",), {"kind": "done"}), ("second", ("unit",), {"kind": "done"})]


def test_callback_subscriber_added_during_a_call_is_called_from_the_next_call():
    seen = []
    cb = Callback()

    def first(x):
        seen.append(("first", x))
        cb.subscribe(lambda y: seen.append(("late", y)))

    cb.subscribe(first)
    cb(1)
    assert seen == [("first", 1)]
    cb(2)
    assert seen[1:] == [("first", 2), ("late", 2)]


def test_callback_error_of_a_subscriber_reaches_the_caller():
    cb = Callback()
    cb.subscribe(lambda: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        cb()
    with pytest.raises(TypeError):
        cb.subscribe("not callable")


def _outer():
    _inner()


def _inner():
    raise ValueError("broken fixture")


def _handler(skip):
    try:
        _outer()
    except ValueError:
        return format_exception(skip)


@pytest.mark.parametrize("skip, frames", [(0, ["_handler", "_outer", "_inner"]),
                                           (1, ["_outer", "_inner"]),
                                           (5, ["_outer", "_inner"])])
def test_format_exception_leaves_out_the_handlers_own_levels(skip, frames):
    lines = _handler(skip)
    assert all(line.endswith("\n") for line in lines)
    assert lines[-1] == "ValueError: broken fixture\n"
    shown = re.findall(r'File ".*", line \d+, in (\w+)', "".join(lines))
    # The frames of the failing code are never left out, whatever the level.
    assert shown == frames


def test_format_exception_keeps_frames_of_finished_calls():
    # A handler outside Python (like the cell's test body) has no frame in the
    # traceback: every frame shown belongs to the code that failed.
    try:
        _outer()
    except ValueError as e:
        caught = e
    def later():
        try:
            raise caught
        except ValueError:
            return format_exception(1)
    shown = re.findall(r'File ".*", line \d+, in (\w+)', "".join(later()))
    assert shown[-2:] == ["_outer", "_inner"]


def test_format_exception_keyword_and_chained_cause():
    try:
        try:
            _inner()
        except ValueError as e:
            raise RuntimeError("outer") from e
    except RuntimeError:
        text = "".join(format_exception(skip_level=0))
    assert "ValueError: broken fixture" in text
    assert "direct cause" in text
    assert text.endswith("RuntimeError: outer\n")


def test_format_exception_without_exception_is_empty():
    assert format_exception(0) == []


def test_timestamps():
    t = time.mktime((2024, 3, 5, 14, 7, 9, 0, 0, -1)) + 0.75
    assert timestamp(t) == "2024-03-05 14:07:09"
    name = timestamp_as_filename(t)
    assert name == "20240305_140709"
    assert re.fullmatch(r"[0-9_]+", name)
