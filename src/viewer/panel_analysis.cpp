// TestDataViewerPanel: analysis of one test item over the shown history.
#include "runtime/runtime.h"

namespace ats {
namespace {

const char* const kResultFields[] = {
    "ui_single_item_max",      "ui_single_item_min",           "ui_single_item_average",
    "ui_single_item_middle",   "ui_single_item_variance",      "ui_single_item_std_deviation",
    "ui_single_item_ok_count", "ui_single_item_ng_count",      "ui_single_item_yield",
};

py::object clear_single_item_info(Args a) {
    for (const char* name : kResultFields) {
        py::object field = own(PyObject_GetAttrString(a[0].ptr(), name));
        call_method(field, ID("SetValue"), {text("")});
    }
    return none();
}

// The analysis itself comes with the test-item analysis.
py::object on_select_test_item(Args) { return none(); }

const Member kMembers[] = {
    def("__clear_single_item_info(self)", clear_single_item_info),
    def("__on_select_test_item(self, _event)", on_select_test_item),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
