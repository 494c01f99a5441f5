"""Plain-Python versions of the station's hot paths, written as a Python
developer would write the same classes: the records, the recording path of a
cell and the script facade in front of it, and the toolkit's own cost of the
assertion rows. The benchmarks compare the module against these in one run."""
import queue
import threading
import time


class PyNGException(Exception):
    pass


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

    @property
    def name(self):
        return self.__name

    def get_name(self):
        return self.__name

    @property
    def result(self):
        if self.__result is None:
            return PyAssertion.TBD_STR
        return PyAssertion.OK_STR if self.__result else PyAssertion.NG_STR

    @property
    def value(self):
        return "" if self.__value is None else self.__value

    @property
    def lower(self):
        return self.__lower

    @property
    def upper(self):
        return self.__upper

    @property
    def unit(self):
        return self.__unit

    @unit.setter
    def unit(self, unit):
        self.__unit = unit

    def get_unit(self):
        return self.unit

    def set_unit(self, unit):
        self.unit = unit

    def is_ok(self):
        return False if self.__result is None else self.__result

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
            for a in self.__assertions:
                if a.is_tbd():
                    raise ValueError('Assertion "%s" is still in "TBD" state.' % a.get_name())
            self.__done = True
            self.__end_time = time.time()

    @property
    def is_ng(self):
        for a in self.__assertions:
            if a.is_ng():
                return True
        return False

    @property
    def is_ok(self):
        if not self.done:
            return False
        for a in self.__assertions:
            if a.is_ng():
                return False
        return True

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


class PyCell:
    """The recording operations of a cell, on the plain records."""

    def __init__(self, cell_config, assertion_configs=None):
        self.__cell_config = cell_config
        self.__uut = None
        self._assertion_configs = assertion_configs
        self._assertion_queue = queue.Queue()
        self._assertion_category = {"all": []}
        self._ng_items = []

    @property
    def uut(self):
        return self.__uut

    def begin(self, serial_number="SN"):
        self._ng_items.clear()
        self._assertion_category.clear()
        self._assertion_category["all"] = []
        self.__uut = PyUUT(serial_number=serial_number, cell_number=1)

    def assert_with_limits(self, name, value, lower, upper, unit="N/A", result=None, stop_if_ng=None,
                           category="all"):
        if self._assertion_configs is not None:
            record = self._assertion_configs.get(name, None)
            if record is not None:
                lower, upper = record.low, record.up
        assertion = PyAssertion(name, value, lower, upper, unit, result)
        self.append(assertion, stop_if_ng, category)
        return assertion

    def append(self, assertion, stop_if_ng=None, category="all"):
        if assertion.get_unit() is None:
            assertion.set_unit(self.__cell_config.get("none_unit", ""))
        self.uut.append_assertion(assertion)
        self._assertion_queue.put(assertion)
        if category is not None:
            if category not in self._assertion_category:
                self._assertion_category[category] = []
            if category != "all":
                self._assertion_category["all"].append(assertion)
            self._assertion_category[category].append(assertion)
        if assertion.is_ng():
            self._ng_items.append(assertion)
            if stop_if_ng is None:
                stop_if_ng = self.__cell_config.get("stop_if_ng", True)
            if stop_if_ng:
                raise PyNGException(assertion.get_name())


class PyRunner:
    """The script facade: built on a thread that carries its cell."""

    def __init__(self):
        self._cell = threading.current_thread().cell_proxy

    def assert_limits(self, name, value, lower, upper, unit=None, stop_if_ng=None, category="all"):
        return self._cell.assert_with_limits(name, value, lower, upper, unit, None, stop_if_ng, category)


def draw_rows(grid, rows):
    """The toolkit's own cost of assertion rows: append, a text and a
    background per cell, scroll, in one batch. `rows` holds (texts, colour)."""
    grid.BeginBatch()
    for texts, colour in rows:
        row = grid.GetNumberRows()
        grid.AppendRows(1)
        for col, value in enumerate(texts):
            grid.SetCellValue(row, col, value)
            grid.SetCellBackgroundColour(row, col, colour)
        grid.MakeCellVisible(row, 0)
    grid.EndBatch()


ANALYSIS_FIELDS = ("max", "min", "average", "middle", "variance", "std_deviation", "ok_count", "ng_count", "yield")


def analyse_item(found, plot, field):
    """One test item's analysis over its assertions `found`, in plain Python:
    the nine fields (`field` by name) and the plot of the sorted values."""
    import numpy as np

    if not found:
        for s in ANALYSIS_FIELDS:
            field[s].SetValue("")
        return
    ok = ng = 0
    values = []
    for a in found:
        v = a.value
        if isinstance(v, (int, float)):
            values.append(v)
        if a.is_ok():
            ok += 1
        elif a.is_ng():
            ng += 1
    field["ok_count"].SetValue(str(ok))
    field["ng_count"].SetValue(str(ng))
    judged = ok + ng
    field["yield"].SetValue("%.02f%%" % (ok / judged * 100 if judged else 0))
    if values:
        array = np.array(values)
        array.sort()
        n = len(array)
        field["max"].SetValue(str(array[-1]))
        field["min"].SetValue(str(array[0]))
        field["middle"].SetValue(str(array[n // 2]))
        field["average"].SetValue(str(np.mean(array)))
        field["variance"].SetValue(str(np.var(array)))
        field["std_deviation"].SetValue(str(np.std(array)))
        _, axes = plot.subplots()
        axes.plot(np.arange(n), values)
    else:
        for s in ("std_deviation", "variance", "average", "middle", "min", "max"):
            field[s].SetValue("")
        plot.clear()
    plot.draw()
