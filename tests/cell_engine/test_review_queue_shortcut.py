"""The cell's recording and refresh tick use its assertion queue exactly as
the queue's own put, get and empty would: a queue of the standard class
gives what an empty subclass of it gives, call for call, when its members
are replaced, when host code runs in the middle of a lookup, and when
another thread changes the queue while a recording waits for its lock.
Cases that could crash run in a child process."""
import functools
import json
import queue
import threading

import pytest

from oxu_ats import Assertion

from child_kit import run_child

# ---- another thread changes the queue while the cell waits for its lock -------------

RACE = '''
import json, sys

class PlainQueue(queue.Queue):
    pass

def race(cls, op):
    q = cls()
    if op == "get":
        q.put(Assertion("old", result=True))
    c = FakeCell(q)
    held = threading.Event()

    def other():
        with q.mutex:
            held.set()
            time.sleep(0.3)  # the cell waits for the lock meanwhile
            q.queue = collections.deque([] if op == "put" else [Assertion("new", result=True)])

    t = threading.Thread(target=other)
    t.start()
    held.wait()
    if op == "put":
        c.append(Assertion("a", result=True))
        got = None
    elif op == "get":
        got = c._fetch_an_assertion().name
    else:
        c.on_refresh_timer_event(None)
        got = c.shown
    t.join()
    return [got, [a.name for a in q.queue], q.unfinished_tasks, c.printed]

print(json.dumps([race(cls, sys.argv[1]) for cls in (queue.Queue, PlainQueue)]))
'''


@pytest.mark.parametrize("op, expected", [
    ("put", [None, ["a"], 1, []]),
    ("get", ["new", [], 1, []]),
    ("empty", [["new"], [], 0, []]),
])
def test_a_deque_rebound_while_the_cell_waits_for_the_lock(op, expected):
    done = run_child(RACE.replace("sys.argv[1]", repr(op)))
    assert done.returncode == 0, done.stderr[-2000:]
    standard, derived = json.loads(done.stdout)
    assert standard == derived == expected


# ---- host code in a lookup of the queue's attribute dictionary -------------------------

KEY = '''
import json

class PlainQueue(queue.Queue):
    pass

class Key:
    """Hashes as `name`; the first comparison with it runs `action`."""
    def __init__(self, name, action):
        self.name, self.action, self.armed = name, action, False
    def __hash__(self):
        return hash(self.name)
    def __eq__(self, other):
        if self.armed and other == self.name:
            self.armed = False
            self.action()
        return False

def case(cls, op, name, rebind):
    q = cls()
    if op != "put":
        q.put(Assertion("old", result=True))
    c = FakeCell(q)
    def action():
        if rebind == "queue":
            q.queue = collections.deque([Assertion("new", result=True)] if op != "put" else [])
        else:
            setattr(q, rebind, threading.Condition(q.mutex))
    d = vars(q)
    key = Key(name, action)
    value = d.pop(name, None)
    d[key] = 0  # probed before the entry itself
    if value is not None:
        d[name] = value
    key.armed = True
    if op == "put":
        c.append(Assertion("a", result=True))
        got = None
    elif op == "get":
        got = c._fetch_an_assertion().name
    else:
        c.on_refresh_timer_event(None)
        got = c.shown
    return [got, [a.name for a in q.queue], q.unfinished_tasks, key.armed, c.printed]

print(json.dumps([case(cls, *ARGS) for cls in (queue.Queue, PlainQueue)]))
'''


@pytest.mark.parametrize("args, expected", [
    (("put", "maxsize", "queue"), [None, ["a"], 1, False, []]),
    (("put", "put", "not_empty"), [None, ["a"], 1, False, []]),
    (("get", "not_full", "not_full"), ["old", [], 1, False, []]),
    (("get", "_get", "queue"), ["new", [], 1, False, []]),
    (("empty", "_qsize", "queue"), [["new"], [], 1, False, []]),
])
def test_host_code_in_a_lookup_of_the_queues_attributes(args, expected):
    done = run_child(KEY.replace("ARGS", repr(args)))
    assert done.returncode == 0, done.stderr[-2000:]
    standard, derived = json.loads(done.stdout)
    assert standard == derived == expected


# ---- members of the queue and its conditions replaced --------------------------------------

class PlainQueue(queue.Queue):
    pass


class FakeCell:
    """What the recording and the refresh tick read of a cell."""
    from oxu_ats import Cell as _Cell
    append = _Cell.append
    _fetch_an_assertion = _Cell._fetch_an_assertion
    on_refresh_timer_event = _Cell.on_refresh_timer_event

    def __init__(self, q):
        from oxu_ats import UUT
        self._Cell__cell_config = {}
        self.uut = UUT()
        self._assertion_queue = q
        self._assertion_category = {"all": []}
        self._ng_items = []
        self.shown, self.printed = [], []
        self.ui_refresh_timer = self.ui_start = self.ui_elapse_time = self

    def __getattr__(self, name):  # the controls: calls are dropped
        return lambda *a: None

    def _show_an_assertion(self, a):
        self.shown.append(a.name)

    def has_done(self):
        return False

    def get_elapse_time(self):
        return 0

    def print(self, message, end="\n"):
        self.printed.append(message.strip().splitlines()[-1])


calls = []


def logged(cls, name):
    original = getattr(cls, name)

    @functools.wraps(original)
    def wrapper(*a, **k):
        calls.append(name)
        return original(*a, **k)

    return wrapper


def replace_code(fn, source):
    scope = {}
    exec(source, scope)
    fn.__code__ = scope[fn.__name__].__code__


PATCHES = {
    "put wrapped": lambda mp: mp.setattr(queue.Queue, "put", logged(queue.Queue, "put")),
    "_put wrapped": lambda mp: mp.setattr(queue.Queue, "_put", logged(queue.Queue, "_put")),
    "get wrapped": lambda mp: mp.setattr(queue.Queue, "get", logged(queue.Queue, "get")),
    "_qsize wrapped": lambda mp: mp.setattr(queue.Queue, "_qsize", logged(queue.Queue, "_qsize")),
    "empty wrapped": lambda mp: mp.setattr(queue.Queue, "empty", logged(queue.Queue, "empty")),
    "notify wrapped": lambda mp: mp.setattr(threading.Condition, "notify", logged(threading.Condition, "notify")),
    "enter wrapped": lambda mp: mp.setattr(threading.Condition, "__enter__",
                                           logged(threading.Condition, "__enter__")),
    "exit wrapped": lambda mp: mp.setattr(threading.Condition, "__exit__",
                                          logged(threading.Condition, "__exit__")),
    "is_owned wrapped": lambda mp: mp.setattr(threading.Condition, "_is_owned",
                                              logged(threading.Condition, "_is_owned")),
    "_put code": lambda mp: (mp.setattr(queue.Queue._put, "__code__", queue.Queue._put.__code__),
                             replace_code(queue.Queue._put, "def _put(self, item): self.queue.appendleft(item)")),
    "get defaults": lambda mp: mp.setattr(queue.Queue.get, "__defaults__", (True, -1)),
    "len shadowed": lambda mp: mp.setattr(queue, "len", lambda q: 0, raising=False),
}


@pytest.mark.parametrize("patch", sorted(PATCHES))
def test_replaced_members_take_effect_as_on_a_derived_queue(monkeypatch, patch):
    PATCHES[patch](monkeypatch)
    seen = []
    for cls in (queue.Queue, PlainQueue):
        del calls[:]
        c = FakeCell(cls())
        for name in ("a", "b"):
            c.append(Assertion(name, result=True))
        c.on_refresh_timer_event(None)
        seen.append((list(calls), c.shown, [a.name for a in c._assertion_queue.queue], c.printed))
    assert seen[0] == seen[1]
    assert seen[0][0] or seen[0][1] != ["a", "b"] or seen[0][3]  # the patch was seen at all
