// Statistics (OK and NG counters) and StatisticsUpdateEvent, the command event
// a cell sends for each counted run.
#include "records/records.h"

namespace ats {
namespace {

// The counters are ordinary instance attributes `_ok` and `_ng`. Every member reads and writes
// them through getattr and setattr, so whatever the object's own attribute lookup yields is what
// gets counted.
#define STAT_OK ID("_ok")
#define STAT_NG ID("_ng")

// Converts as int() does, so 2.7 is stored as 2 and "3" as 3. A value with no integer form raises
// at construction time instead of later in get_total.
py::object to_int(py::handle v) { return own(PyNumber_Long(v.ptr())); }

// __init__(self, ok, ng)
py::object init(Args a) {
    setattr(a[0], STAT_OK, to_int(a[1]));
    setattr(a[0], STAT_NG, to_int(a[2]));
    return none();
}

py::object get_total(Args a) {
    py::object ok = getattr(a[0], STAT_OK);
    py::object ng = getattr(a[0], STAT_NG);
    // Adds whatever the two attributes hold at this moment, so a counter set directly on the
    // object to a float makes the total a float too.
    return own(PyNumber_Add(ok.ptr(), ng.ptr()));
}
py::object get_ok(Args a) { return getattr(a[0], STAT_OK); }
py::object get_ng(Args a) { return getattr(a[0], STAT_NG); }

// Divides first, then multiplies by 100; an empty total gives the integer 0.
py::object percent(py::handle self, py::handle field) {
    // Goes through the method lookup, so a get_total replaced on the class or instance decides the
    // total. A total equal to 0, including 0.0, returns the integer 0 rather than dividing.
    py::object total = call_method(self, ID("get_total"));
    py::object zero = integer(0);
    int empty = PyObject_RichCompareBool(total.ptr(), zero.ptr(), Py_EQ);
    if (empty < 0) throw_pending();
    if (empty) return zero;
    py::object count = getattr(self, field);
    py::object share = own(PyNumber_TrueDivide(count.ptr(), total.ptr()));
    // Example: ok=3, ng=1 gives a total of 4, then 3 / 4 = 0.75 and 0.75 * 100 = 75.0.
    return own(PyNumber_Multiply(share.ptr(), integer(100).ptr()));
}
py::object get_ok_percent(Args a) { return percent(a[0], STAT_OK); }
py::object get_ng_percent(Args a) { return percent(a[0], STAT_NG); }

py::object clear(Args a) {
    setattr(a[0], STAT_OK, integer(0));
    setattr(a[0], STAT_NG, integer(0));
    return none();
}

py::object increase(Args a) {
    // Any truthy argument counts an OK and any falsy one counts an NG. For example, increase(0)
    // raises `_ng` by one.
    py::handle field = truth(a[1]) ? STAT_OK : STAT_NG;
    py::object count = getattr(a[0], field);
    setattr(a[0], field, own(PyNumber_Add(count.ptr(), integer(1).ptr())));
    return none();
}

// The signatures carry the Python defaults, so Statistics() starts at ok=0 and ng=0.
const Member kStatistics[] = {
    def("__init__(self, ok: int = 0, ng: int = 0)", init),
    def("get_total(self) -> int", get_total),
    def("get_ok(self) -> int", get_ok),
    def("get_ng(self) -> int", get_ng),
    def("get_ok_percent(self) -> float", get_ok_percent),
    def("get_ng_percent(self) -> float", get_ng_percent),
    def("clear(self)", clear),
    def("increase(self, ok: bool = True)", increase),
};
ATS_MEMBERS("Statistics", kStatistics);

// __init__(self, evt_type, evt_id, result)
py::object event_init(Args a) {
    // Passes evt_type and evt_id to the `__init__` that follows StatisticsUpdateEvent in the
    // instance's MRO. `_result` is set afterwards and is stored exactly as given, with no bool
    // conversion.
    records::super_init("StatisticsUpdateEvent", a[0], {a[1], a[2]});
    setattr(a[0], ID("_result"), a[3]);
    return none();
}

py::object event_get_result(Args a) { return getattr(a[0], ID("_result")); }

const Member kEvent[] = {
    def("__init__(self, evt_type, evt_id, result: bool)", event_init),
    def("get_result(self) -> bool", event_get_result),
};
ATS_MEMBERS("StatisticsUpdateEvent", kEvent);

}  // namespace
}  // namespace ats
