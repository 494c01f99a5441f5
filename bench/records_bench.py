"""Times the record operations on the path of every test step against the
same operations on plain Python classes with the same fields, in one run.

    /usr/bin/python3 bench/records_bench.py [build-dir]

Prints, per operation, the time of each and the ratio module / Python
(below 1 means the module is faster)."""
import os
import sys
import threading
import time
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("OXU_ATS_BUILD_DIR", os.path.join(ROOT, "build"))
sys.path[:0] = [os.path.join(ROOT, "siblings"), BUILD]

import oxu_ats  # noqa: E402


class PyAssertion:
    OK_STR, NG_STR, TBD_STR = "OK", "NG", "TBD"

    def __init__(self, name="", value=None, lower=None, upper=None, unit="", result=None,
                 assert_time=None, report_needed=True):
        self.__name = name
        self.__value = value
        self.__lower = lower
        self.__upper = upper
        self.__unit = unit
        self.__result = None
        self.__assert_time = time.time() if assert_time is None else assert_time
        self.__elapse_time = None
        self.__report_needed = report_needed
        self.update(value=value, lower=lower, upper=upper, unit=unit, result=result,
                    assert_time=assert_time)

    def update(self, value=None, lower=None, upper=None, unit=None, result=None, assert_time=None):
        if value is not None:
            self.__value = value
        if lower is not None:
            self.__lower = lower
        if upper is not None:
            self.__upper = upper
        if unit is not None:
            self.__unit = unit
        if result is not None:
            if isinstance(result, str):
                r = result.lower() == "ok" or result.lower() == "pass"
            else:
                r = bool(result)
        elif value is not None:
            r = True
            if lower is not None:
                r &= value >= lower
            if upper is not None:
                r &= value <= upper
        else:
            r = None
        self.__result = r
        self.__assert_time = time.time() if assert_time is None else assert_time

    def is_ng(self):
        return False if self.__result is None else not self.__result

    def is_tbd(self):
        return self.__result is None


class PyUUT:
    def __init__(self, serial_number="", cell_number=1):
        self.__begin_time = time.time()
        self.__end_time = 0
        self.__serial_number = serial_number
        self.__done = False
        self.__assertions = []
        self.__lock = threading.Lock()
        self.__cell_number = cell_number

    @property
    def done(self):
        return self.__done

    @done.setter
    def done(self, value):
        if value:
            self.__done = True
            self.__end_time = time.time()

    @property
    def is_ng(self):
        for a in self.__assertions:
            if a.is_ng():
                return True
        return False

    @property
    def summer(self):
        if self.is_ng:
            return PyAssertion.NG_STR
        if len(self.__assertions) == 0 or not self.done:
            return PyAssertion.TBD_STR
        return PyAssertion.OK_STR

    def append_assertion(self, assertion):
        with self.__lock:
            if self.__done:
                raise ValueError("UUT has done, no assertion could be added.")
            self.__assertions.append(assertion)


def best(stmt, number, repeat=7):
    return min(timeit.repeat(stmt, number=number, repeat=repeat)) / number


def bench(A, U):
    build = best(lambda: A("vbat", 3.3, 3.0, 3.6, "V"), 20000)

    items = [A("item%d" % i, i, 0, 2000, "V") for i in range(1000)]

    def fill():
        u = U("SN", 1)
        for a in items:
            u.append_assertion(a)

    append = best(fill, 50) / len(items)

    full = U("SN", 1)
    for a in items:
        full.append_assertion(a)
    full.done = True
    assert full.summer == "OK"
    summer = best(lambda: full.summer, 200)
    return build, append, summer


def main():
    results = {}
    for _ in range(2):  # interleaved runs; the best of each is kept
        for label, A, U in (("module", oxu_ats.Assertion, oxu_ats.UUT), ("python", PyAssertion, PyUUT)):
            got = bench(A, U)
            prev = results.get(label)
            results[label] = got if prev is None else tuple(min(x, y) for x, y in zip(prev, got))
    names = ("build and judge an Assertion", "append to a UUT (per assertion)",
             "summer over 1,000 assertions")
    print("%-34s %12s %12s %8s" % ("operation", "module", "python", "ratio"))
    for i, name in enumerate(names):
        m, p = results["module"][i], results["python"][i]
        print("%-34s %10.3f us %10.3f us %8.2f" % (name, m * 1e6, p * 1e6, m / p))


if __name__ == "__main__":
    main()
