// TestDataViewerFrame: the viewer's top-level window; it hosts one panel and
// forwards the history operations to it.
#include "runtime/runtime.h"

namespace ats {
namespace {

py::object panel_of(py::handle self) { return getattr(self, ID("test_data_viewer_panel")); }

// Runs the base window's initialiser with the parent as a keyword, sets the title, then builds the
// panel from `viewer_class` with this frame as its parent. The panel is stored before it is added,
// since every forwarding method reads it through that attribute.
py::object init(Args a) {
    py::handle self = a[0], parent = a[1], title = a[2], viewer_class = a[3];
    call_kw(getattr(g(ID("_TestDataViewerFrame")), ID("__init__")), {self}, {{ID("parent"), parent}});
    call_method(self, ID("SetTitle"), {title});
    py::object panel = call(viewer_class, {self});
    setattr(self, ID("test_data_viewer_panel"), panel);
    py::object wxm = g(ID("wx"));
    // The host's `wx.EXPAND | wx.ALL`, so the panel fills its sizer slot with no border.
    py::object flags = own(PyNumber_Or(getattr(wxm, ID("EXPAND")).ptr(), getattr(wxm, ID("ALL")).ptr()));
    call_method(getattr(self, ID("ui_root_sizer")), ID("Add"), {panel, integer(1), flags, integer(0)});
    call(g(ID("window_fit_layout")), {self});
    return none();
}

// Closing only hides: the history lives as long as the main window.
py::object on_close_window(Args a) {
    call_method(a[0], ID("Hide"));
    return none();
}

// Gives back whatever the panel's `get_uut_list` returns.
py::object get_uut_list(Args a) { return call_method(panel_of(a[0]), ID("get_uut_list")); }

py::object append(Args a) {
    call_method(panel_of(a[0]), ID("append"), {a[1]});
    return none();
}

py::object extend(Args a) {
    call_method(panel_of(a[0]), ID("extend"), {a[1]});
    return none();
}

py::object clear(Args a) {
    call_method(panel_of(a[0]), ID("clear"));
    return none();
}

// Host-visible signatures: `title` and `viewer_class` take their defaults when the caller omits
// them.
const Member kMembers[] = {
    def("__init__(self, parent, title=\"测试数据历史纪录\", viewer_class=TestDataViewerPanel)", init),
    def("on_close_window(self, event)", on_close_window),
    def("get_uut_list(self) -> _List[UUT]", get_uut_list),
    def("append(self, uut: UUT)", append),
    def("extend(self, uuts: _List[UUT])", extend),
    def("clear(self)", clear),
};
ATS_MEMBERS("TestDataViewerFrame", kMembers);

}  // namespace
}  // namespace ats
