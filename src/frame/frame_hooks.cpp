// ATSFrame's hooks around the window's life: the start-up hook run once the
// event loop runs, and the close request, which runs the exit hook and ends
// the process.
#include "frame/frame_common.h"

namespace ats {
namespace {

using frame::compare;
using frame::wx_attr;

void error_box(py::handle message) { call_method(g(ID("MB")), ID("Error"), {message}); }

py::object startup_initializer(Args) { return none(); }

py::object on_trigger_initializer(Args a) {
    py::handle self = a[0];
    frame::guard([&] { call_method(self, ID("startup_initializer")); },
                 [&](py::error_already_set& e) { error_box(frame::format_error(e, 1)); });
    return none();
}

py::object exit_finalizer(Args) { return none(); }

// What the exit hook closes (the station's hardware) must not be touched by
// the ticker afterwards, also not from the event loop its error box runs.
void stop_ticker_for_exit(py::handle self) {
    setattr(self, ID("_run_ticker"), boolean(false));
    call_method(getattr(self, ID("ui_ticker_timer")), ID("Stop"));
}

py::object on_close_app(Args a) {
    py::handle self = a[0], event = a[1];
    py::object yes = wx_attr(ID("YES"));
    py::object ret = yes;
    if (truth(call_method(self, ID("is_running")))) {
        py::object style = own(PyNumber_Or(wx_attr(ID("YES_NO")).ptr(), wx_attr(ID("ICON_QUESTION")).ptr()));
        ret = call_kw(wx_attr(ID("MessageBox")),
                      {text("Test is still running...\nAre you sure to exit?"), text("Info")},
                      {{ID("style"), style}});
    }
    if (!compare(ret, yes, Py_EQ)) {
        call_method(event, ID("Veto"));
        return none();
    }
    stop_ticker_for_exit(self);
    frame::guard([&] { call_method(self, ID("exit_finalizer")); },
                 [&](py::error_already_set& e) {
                     py::object what = own(PyObject_Str(e.value().ptr()));
                     py::object message = own(PyUnicode_FromFormat(
                         "Exit finalizer function raise exception: %U. Exit anyway.", what.ptr()));
                     // The box names no type, file or line: the log gets the trace.
                     frame::to_stderr(own(PyUnicode_Concat(message.ptr(), text("\n").ptr())));
                     frame::to_stderr(frame::format_error(e, 1));
                     error_box(message);
                 });
    call_method(self, ID("Destroy"));
    // Test threads still running end with the process.
    call(getattr(g(ID("os")), ID("_exit")), {integer(0)});
    return none();
}

const Member kMembers[] = {
    def("startup_initializer(self)", startup_initializer),
    def("on_trigger_initializer(self, event)", on_trigger_initializer,
        "ATS 启动，执行初始化函数 “startup_initializer”。"),
    def("exit_finalizer(self)", exit_finalizer),
    def("on_close_app(self, event)", on_close_app),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
