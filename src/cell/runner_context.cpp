// CellRunnerBase: construction on the cell's test thread, the two hooks, the
// context properties and the shared objects.
#include "runtime/runtime.h"

namespace ats {
namespace {

// Every property below reads the cell or frame that __init__ stored, on each access, so each one
// works only after __init__ has run on a cell's test thread.
py::object cell_of(py::handle self) { return getattr(self, ID("_cell")); }
py::object frame_of(py::handle self) { return getattr(self, ID("_frame")); }

// Binds the runner to the cell whose test thread builds it: _do_run_script sets `cell_proxy` on
// its current thread before it loads the script module and instantiates the runner class.
py::object init(Args a) {
    py::handle self = a[0];
    // Only a cell's test thread carries `cell_proxy`; elsewhere this raises
    // the host's AttributeError.
    py::object cell = getattr(call(g(ID("_current_thread"))), ID("cell_proxy"));
    setattr(self, ID("_cell"), cell);
    // The frame is read once here, so shared objects and app_config go to this stored frame, not
    // to whatever the cell's main_frame later holds.
    setattr(self, ID("_frame"), getattr(cell, ID("main_frame")));
    // The abort_event property returns this value as it stands, so it is None until something sets
    // it.
    setattr(self, ID("_abort_event"), Py_None);
    return none();
}

py::object cell_config(Args a) { return getattr(cell_of(a[0]), ID("cell_config")); }

// Shared objects live on the main frame, not on the runner; both accessors pass their arguments
// straight through and return the frame's result.
py::object get_shared_obj(Args a) { return call_method(frame_of(a[0]), ID("get_shared_obj"), {a[1]}); }

py::object set_shared_obj(Args a) {
    return call_method(frame_of(a[0]), ID("set_shared_obj"), {a[1], a[2]});
}

py::object app_config(Args a) { return getattr(frame_of(a[0]), ID("app_config")); }

py::object get_runner_class_name(Args a) { return getattr(cell_of(a[0]), ID("runner_class_name")); }

// Writes to the cell, not the runner: _do_run_script reads runner_class_name on the cell's next
// run to pick the class it instantiates.
py::object set_runner_class_name(Args a) {
    setattr(cell_of(a[0]), ID("runner_class_name"), a[1]);
    return none();
}

py::object abort_event(Args a) { return getattr(a[0], ID("_abort_event")); }

py::object uut(Args a) { return getattr(cell_of(a[0]), ID("uut")); }

py::object run(Args a) {
    py::object name = call_method(a[0], ID("get_cell_name"));
    call_method(a[0], ID("print"), {own(PyNumber_Remainder(text("Hello, this is %s.").ptr(), name.ptr()))});
    return none();
}

// _do_run_script calls cleanup whenever a runner was constructed, whether run returned or raised;
// an error here only posts an error box.
py::object cleanup(Args) { return none(); }

py::object cell_name(Args a) { return call_method(cell_of(a[0]), ID("get_cell_name")); }

py::object cell_number(Args a) { return getattr(cell_of(a[0]), ID("cell_number")); }

py::object get_script(Args a) { return getattr(cell_of(a[0]), ID("script")); }

// _do_start checks this path and runs it on the cell's next start.
py::object set_script(Args a) {
    setattr(cell_of(a[0]), ID("script"), a[1]);
    return none();
}

const char kUutDoc[] = "本轮测试脚本在测试的产品对象\n:return: 在测产品对象";

const char kAbortEventDoc[] =
    "测试脚本的中止事件（脚本出错或调用 abort 时触发），脚本可向其订阅处理函数\n:return: 中止事件对象";

const char kCleanupDoc[] =
    "cleanup 函数是在测试脚本执行完毕后自动调用的最后一个函数。\n"
    "通常把一些清理工作放在此函数中，例如给产品断电、关闭仪器设备句柄，等等。";

// A read-only property whose getter carries a documentation text.
constexpr Member documented_prop(const char* sig, BodyFn get, const char* doc) {
    return {MemberKind::Property, sig, get, nullptr, nullptr, doc};
}

const Member kMembers[] = {
    def("__init__(self)", init),
    prop("cell_config(self)", cell_config),
    def("get_shared_obj(self, name: str)", get_shared_obj),
    def("set_shared_obj(self, name: str, obj)", set_shared_obj),
    prop("app_config(self)", app_config),
    prop("runner_class_name(self) -> str", get_runner_class_name, "runner_class_name(self, value: str)",
         set_runner_class_name),
    documented_prop("abort_event(self) -> _Callback", abort_event, kAbortEventDoc),
    documented_prop("uut(self) -> UUT", uut, kUutDoc),
    abstract("run(self)", run),
    abstract("cleanup(self)", cleanup, kCleanupDoc),
    prop("cell_name(self) -> str", cell_name),
    prop("cell_number(self) -> int", cell_number),
    prop("script(self) -> str", get_script, "script(self, script_path: str)", set_script),
};
ATS_MEMBERS("CellRunnerBase", kMembers);

}  // namespace
}  // namespace ats
