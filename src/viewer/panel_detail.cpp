// TestDataViewerPanel: the assertions of the selected unit.
#include "runtime/runtime.h"

namespace ats {
namespace {

// Listing the selected unit's assertions comes with the detail grid.
py::object on_view_uut_detail(Args) { return none(); }

const Member kMembers[] = {
    def("on_view_uut_detail(self, event)", on_view_uut_detail),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
