// CallUserFunctionInfo, a call handed to the GUI thread and waited for, and
// the control-flow exceptions that end a test run early.
#include "records/records.h"

namespace ats {
namespace {

// __init__(self, function, wait, *arg, **kwarg)
py::object init(Args a) {
    py::handle self = a[0];
    setattr(self, ID("function"), a[1]);
    setattr(self, ID("arg"), a[3]);
    setattr(self, ID("kwarg"), a[4]);
    setattr(self, ID("event"), truth(a[2]) ? call(g(ID("_Event"))) : none());
    setattr(self, ID("result"), none());
    return none();
}

// Runs on the GUI thread. The event is set however the call ends, so a waiter
// is never left blocked by a function that raised; `result` then keeps its
// earlier value and the error goes on to the caller of the record.
py::object call_record(Args a) {
    py::handle self = a[0];
    try {
        py::object function = getattr(self, ID("function"));
        py::object arg = getattr(self, ID("arg"));
        py::object kwarg = getattr(self, ID("kwarg"));
        if (!PyTuple_CheckExact(arg.ptr())) arg = own(PySequence_Tuple(arg.ptr()));
        if (!PyDict_CheckExact(kwarg.ptr())) kwarg = call(reinterpret_cast<PyObject*>(&PyDict_Type), {kwarg});
        py::object result = call_star(function, arg, kwarg);
        setattr(self, ID("result"), result);
    } catch (...) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyObject* event = PyObject_GetAttr(self.ptr(), ID("event").ptr());
        if (!event) {
            PyErr_WriteUnraisable(self.ptr());
        } else {
            if (event != Py_None) {
                PyObject* r = PyObject_CallMethodNoArgs(event, ID("set").ptr());
                if (r) Py_DECREF(r);
                else PyErr_WriteUnraisable(event);
            }
            Py_DECREF(event);
        }
        PyErr_Restore(type, value, tb);
        throw;
    }
    py::object event = getattr(self, ID("event"));
    if (!is_none(event)) call_method(event, ID("set"));
    return none();
}

py::object wait(Args a) {
    py::object event = getattr(a[0], ID("event"));
    if (is_none(event)) raise(PyExc_TypeError, "Not a waitable object");
    call_method(event, ID("wait"));
    return none();
}

const Member kCallInfo[] = {
    def("__init__(self, function: _Callable, wait: bool, *arg, **kwarg)", init,
        "参数 wait 指示是否等待函数 function 执行完毕返回后才继续执行\n"
        "\t\t如果 wait 是 True，本线程将等待 function 在UI主线程运行完毕后再继续运行\n"
        "\t\t如果 wait 是 False，本线程不等待 function 返回"),
    def("__call__(self)", call_record),
    def("wait(self)", wait),
};
ATS_MEMBERS("CallUserFunctionInfo", kCallInfo);

// The exceptions initialise their base as their own class's super() would.
py::object done_init(Args a) {
    records::super_init("_DoneException", a[0], {});
    return none();
}
py::object abort_init(Args a) {
    records::super_init("_UserAbortException", a[0], {});
    return none();
}
py::object ng_init(Args a) {
    records::super_init("_NGException", a[0], {a[1]});
    return none();
}

const Member kDone[] = {def("__init__(self)", done_init)};
ATS_MEMBERS("_DoneException", kDone);
const Member kAbort[] = {def("__init__(self)", abort_init)};
ATS_MEMBERS("_UserAbortException", kAbort);
const Member kNG[] = {def("__init__(self, description)", ng_init)};
ATS_MEMBERS("_NGException", kNG);

}  // namespace
}  // namespace ats
