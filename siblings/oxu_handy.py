"""Small helpers shared by the test station: a notification object, the text
of the exception being handled, and time-stamp texts."""
import sys
import time
import traceback

__all__ = ["Callback", "format_exception", "timestamp", "timestamp_as_filename"]


class Callback:
    """A notification: `subscribe(fn)` registers a subscriber; calling the
    object calls every subscriber, in subscription order, with the call's
    arguments. A subscriber that raises stops the delivery and the error
    reaches the caller."""

    def __init__(self):
        self._subscribers = []

    def subscribe(self, fn):
        if not callable(fn):
            raise TypeError("Callback.subscribe() needs a callable, not %r" % type(fn).__name__)
        self._subscribers.append(fn)
        return fn

    def __call__(self, *args, **kwargs):
        # Deliver to a snapshot: a subscriber may subscribe further functions.
        for fn in list(self._subscribers):
            fn(*args, **kwargs)


def format_exception(skip_level=0):
    """The exception being handled as a list of text lines, each carrying its
    line end, in the usual traceback form. `skip_level` is how many levels of
    the handler itself to leave out: traceback entries, from the outermost on,
    whose frame is the caller of this function or one of its own callers, at
    most `skip_level` of them. A handler written in Python thus hides its own
    frame, while the frames of the code that failed are always shown (a
    handler in the extension module has no frame of its own to hide).
    Chained exceptions are shown in full. An empty list when no exception is
    being handled."""
    etype, value, tb = sys.exc_info()
    if value is None:
        return []
    skip = max(int(skip_level or 0), 0)
    handler_frames = set()
    frame = sys._getframe(1)
    while frame is not None and len(handler_frames) < skip:
        handler_frames.add(id(frame))
        frame = frame.f_back
    skipped = 0
    while tb is not None and skipped < skip and id(tb.tb_frame) in handler_frames:
        tb = tb.tb_next
        skipped += 1
    te = traceback.TracebackException(etype, value, tb)
    # TracebackException.format() may yield chunks holding several lines:
    # split them so that every item is one line with its line end.
    lines = []
    for chunk in te.format():
        lines.extend(chunk.splitlines(keepends=True))
    return lines


def timestamp(t=None):
    """A moment (seconds since the epoch; now when None) as local display
    text, e.g. "2024-03-05 14:07:09"."""
    if t is None:
        t = time.time()
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(t))


def timestamp_as_filename(t=None):
    """The same moment as text fit for a file name, e.g. "20240305_140709"."""
    if t is None:
        t = time.time()
    return time.strftime("%Y%m%d_%H%M%S", time.localtime(t))
