"""The cell's recording and refresh tick use its assertion queue exactly as
the queue's own put, get and empty would: a queue of the standard class
gives what an empty subclass of it gives, call for call, when its members
are replaced, when host code runs in the middle of a lookup, and when
another thread changes the queue while a recording waits for its lock.
Cases that could crash run in a child process."""
import json

import pytest

from child_kit import run_child

# ---- another thread changes the queue while the cell waits for its lock -------------

RACE = '''
import json, sys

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
    got = use(c, op)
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
    got = use(c, op)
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


# ---- members of the queue and its conditions replaced ----------------------------------

CHANGES = r"""
import json, types

calls = []

def logged(cls, name):
    original = getattr(cls, name)
    @functools.wraps(original)
    def wrapper(*a, **k):
        calls.append(name)
        return original(*a, **k)
    return wrapper

class LoggedCondition(threading.Condition):
    def notify(self, n=1):
        calls.append("notify")
        return super().notify(n)

class LoggedDeque(collections.deque):
    def __len__(self):
        calls.append("len")
        return super().__len__()

def assign(obj, name, value):
    # Returns what undoes the assignment.
    missing = object()
    old = obj.__dict__.get(name, missing) if isinstance(obj, type) else getattr(obj, name, missing)
    setattr(obj, name, value)
    return lambda: delattr(obj, name) if old is missing else setattr(obj, name, old)

def on_class(cls, name):
    return lambda q: assign(cls, name, logged(cls, name))

def new_code(fn, source):
    scope = {}
    exec(source, scope)
    return lambda q: assign(fn, "__code__", scope[fn.__name__].__code__)

def put_replaced_while_the_class_is_checked(q):
    import gc
    namespace = gc.get_referents(queue.Queue.__dict__)[0]
    original = namespace["put"]
    key = Key("_get", lambda: setattr(queue.Queue, "put", logged(queue.Queue, "put")))
    # Compared in the check of the class that the first recording makes.
    get_ = namespace.pop("_get")
    namespace[key] = 0  # compared when the class is checked, after put
    namespace["_get"] = get_
    queue.Queue.changed = True  # a new version of the class: it is checked again
    key.armed = True
    def undo():
        del namespace[key], queue.Queue.changed
        queue.Queue.put = original
    return undo

CHANGES = {
    "put wrapped": on_class(queue.Queue, "put"),
    "_put wrapped": on_class(queue.Queue, "_put"),
    "get wrapped": on_class(queue.Queue, "get"),
    "_qsize wrapped": on_class(queue.Queue, "_qsize"),
    "empty wrapped": on_class(queue.Queue, "empty"),
    "notify wrapped": on_class(threading.Condition, "notify"),
    "enter wrapped": on_class(threading.Condition, "__enter__"),
    "exit wrapped": on_class(threading.Condition, "__exit__"),
    "is_owned wrapped": on_class(threading.Condition, "_is_owned"),
    "_put code": new_code(queue.Queue._put, "def _put(self, item): self.queue.appendleft(item)"),
    "get defaults": lambda q: assign(queue.Queue.get, "__defaults__", (True, -1)),
    "len shadowed": lambda q: assign(queue, "len", lambda q: 0),
    "condition class assigned": lambda q: assign(q.not_empty, "__class__", LoggedCondition),
    "waiters replaced": lambda q: assign(q.not_empty, "_waiters", LoggedDeque()),
    "other lock entered": lambda q: assign(q.not_full, "_lock", threading.Lock()),
    "deque with a length limit": lambda q: assign(q, "queue", collections.deque(maxlen=1)),
    "put shadowed": lambda q: assign(q, "put", lambda item: calls.append("own put")),
    "dictionary replaced": lambda q: assign(q, "__dict__", dict(vars(q), _qsize=lambda: 0)),
    "class changed while checked": put_replaced_while_the_class_is_checked,
}

def run(change, cls):
    c = FakeCell(cls())
    c.append(Assertion("warm", result=True))
    c.on_refresh_timer_event(None)
    undo = CHANGES[change](c._assertion_queue)
    try:
        del calls[:]
        errors = []
        for name in ("a", "b"):
            try:
                c.append(Assertion(name, result=True))
            except RuntimeError as e:
                errors.append(str(e))
        c.on_refresh_timer_event(None)
    finally:
        undo()
    printed = [m.strip().splitlines()[-1] for m in c.printed]
    return [list(calls), c.shown, [a.name for a in c._assertion_queue.queue], printed, errors]

print(json.dumps({change: [run(change, cls) for cls in (queue.Queue, PlainQueue)] for change in CHANGES}))
"""

CHANGE_NAMES = [
    "put wrapped", "_put wrapped", "get wrapped", "_qsize wrapped", "empty wrapped", "notify wrapped",
    "enter wrapped", "exit wrapped", "is_owned wrapped", "_put code", "get defaults", "len shadowed",
    "condition class assigned", "waiters replaced", "other lock entered", "deque with a length limit",
    "put shadowed", "dictionary replaced",
]


@pytest.fixture(scope="module")
def changed_runs():
    """Every change, each made after the queue was used once (so that
    nothing found out about the queue then may be taken for granted), on
    the standard queue and on a derived one; in one child process."""
    done = run_child(CHANGES)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


@pytest.mark.parametrize("change", CHANGE_NAMES)
def test_changed_members_take_effect_as_on_a_derived_queue(changed_runs, change):
    standard, derived = changed_runs[change]
    assert standard == derived
    calls, shown, left, printed, errors = standard
    assert calls or shown != ["warm", "a", "b"] or printed or errors  # the change was seen at all


def test_a_class_changed_while_it_is_checked_is_checked_again(changed_runs):
    # The check of the queue's class ran host code that replaced its put: no
    # answer of that check may stand, so both recordings call the new put.
    standard, _ = changed_runs["class changed while checked"]
    assert standard[0] == ["put", "put"] and standard[1] == ["warm", "a", "b"]
