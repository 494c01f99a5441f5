// TestItem: the description of one planned test item, for scripts that use it.
#include "records/records.h"

namespace ats {
namespace {

// __init__(self, name, assertion, test_func, before_test, after_test, retry_count, retry_interval)
py::object init(Args a) {
    static const char* const kFields[] = {
        "_TestItem__name",        "_TestItem__assertion",   "_TestItem__test_func",
        "_TestItem__before_test", "_TestItem__after_test",  "_TestItem__retry_count",
        "_TestItem__retry_interval"};
    for (int i = 0; i < 7; ++i) {
        if (PyObject_SetAttrString(a[0].ptr(), kFields[i], a[i + 1].ptr()) < 0) throw_pending();
    }
    return none();
}

py::object name(Args a) { return getattr(a[0], ID("_TestItem__name")); }

const Member kMembers[] = {
    def("__init__(self, name: str, assertion: Assertion, test_func: _Callable, "
        "before_test: _Callable = None, after_test: _Callable = None, retry_count: int = 0, "
        "retry_interval: float = 0.0)",
        init),
    prop("name(self)", name),
};
ATS_MEMBERS("TestItem", kMembers);

}  // namespace
}  // namespace ats
