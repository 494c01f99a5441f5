"""Runs a piece of code in a fresh interpreter with this process's module
path, for cases that could bring the interpreter down: the test sees the
exit status and what the child printed, never a crash of its own."""
import textwrap

from childrun import spawn

# What the children define before the case: a cell stand-in that carries
# only what the recording and the refresh tick read, with the module's own
# Cell members bound to it, so no window is needed.
PRELUDE = '''
import queue, threading, time, collections, functools
import oxu_ats
from oxu_ats import Assertion, UUT

class Config:
    def get(self, key, default=None):
        return {"stop_if_ng": False, "none_unit": ""}.get(key, default)

class Recorder:
    def __init__(self):
        self.calls = []
    def __getattr__(self, name):
        return lambda *a: self.calls.append((name,) + a)

class PlainQueue(queue.Queue):
    pass

class Key:
    # A dictionary key that hashes as `name`; the first comparison with it
    # (once armed) runs `action`: host code in the middle of a lookup.
    def __init__(self, name, action):
        self.name, self.action, self.armed = name, action, False
    def __hash__(self):
        return hash(self.name)
    def __eq__(self, other):
        if self.armed and other == self.name:
            self.armed = False
            self.action()
        return False

class FakeCell:
    append = oxu_ats.Cell.append
    pausable = oxu_ats.Cell.pausable
    abortable = oxu_ats.Cell.abortable
    _fetch_an_assertion = oxu_ats.Cell._fetch_an_assertion
    on_refresh_timer_event = oxu_ats.Cell.on_refresh_timer_event

    def __init__(self, q=None):
        self._Cell__cell_config = Config()
        self.uut = UUT()
        self._assertion_queue = queue.Queue() if q is None else q
        self._assertion_category = {"all": []}
        self._ng_items = []
        self.shown = []
        self.elapsed = 0
        self.ui_refresh_timer = Recorder()
        self.ui_start = Recorder()
        self.ui_elapse_time = Recorder()
        self.printed = []

    def _show_an_assertion(self, a):
        self.shown.append(a.name)

    def has_done(self):
        return False

    def is_busy(self):
        return True

    def get_elapse_time(self):
        return self.elapsed

    def print(self, message, end="\\n"):
        self.printed.append(message)

    def check_pause(self):
        pass

    def check_abort(self):
        pass

def use(c, op):
    # One use of the cell's queue: a recording (put), a fetch (get) or a
    # refresh tick (empty, then get); what it gave.
    if op == "put":
        c.append(Assertion("a", result=True))
        return None
    if op == "get":
        return c._fetch_an_assertion().name
    c.on_refresh_timer_event(None)
    return c.shown
'''


def run_child(code, timeout=60):
    """Runs PRELUDE and then `code`; returns the finished process."""
    return spawn(PRELUDE + textwrap.dedent(code), timeout)
