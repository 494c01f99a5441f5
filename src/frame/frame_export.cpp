// ATSFrame limits export: the assertions of a cell's last unit written as a
// limits workbook that the cell can read back.
#include "frame/frame_dialogs.h"
#include "runtime/runtime.h"
#include "workbook/cell_writing.h"

namespace ats {
namespace {

const char* const kNoCell =
    "要导出测试项设置参数，必须要有一个测试工位（Cell），并且执行了测试（最好执行了完整的全部测试内容）。";
const char* const kNoUnit = "要导出测试项设置参数，必须要先执行一次测试，最好是执行了完整的、全部的测试内容。";
const char* const kAskCell = "请输入测试工位号（Cell Number）:";
const char* const kAskFile = "请输入设置参数保存的文件名";
const char* const kWildcard = "Excel File(*.xlsx)|*.xlsx";
const char* const kSaveFailed = "保存测试项参数设置到文件时发生异常：";
const char* const kSaved = "保存测试项参数设置成功。";
const char* const kLeftOut =
    "These test items are not in the workbook, so their scripts' own limits apply to them:";

const char* const kHeaders[] = {"Test Item Name", "Default Value", "Lower Limit", "Upper Limit",
                                "Unit",           "Variable Name", "Type"};
// The record attribute written under each header, in column order.
const char* const kColumns[] = {"desc", "value", "low", "up", "unit", "name", "type"};

void message_box(const char* kind, py::handle message) {
    call_method(g(ID("MB")), py::str(kind), {message});
}

// The cell to export, or None when there is none or the operator cancelled.
py::object choose_cell(py::handle self) {
    py::object cells = getattr(self, ID("_cells"));
    Py_ssize_t count = PyObject_Length(cells.ptr());
    if (count < 0) throw_pending();
    if (count == 1) return own(PySequence_GetItem(cells.ptr(), 0));
    if (count == 0) {
        message_box("Error", text(kNoCell));
        return none();
    }
    py::object number = call_kw(g(ID("input_integer")), {self},
                                {{ID("minimum"), integer(1)},
                                 {ID("maximum"), integer(count)},
                                 {ID("message"), text(kAskCell)}});
    if (is_none(number)) return none();
    py::object index = own(PyNumber_Subtract(number.ptr(), integer(1).ptr()));
    return own(PyObject_GetItem(cells.ptr(), index.ptr()));
}

// The path the operator chose in the save dialog, or None when cancelled.
py::object ask_path(py::handle self, py::handle cell) {
    py::object config = getattr(cell, ID("cell_config"));
    py::object proposed = call_method_kw(config, ID("get"), {text("assertion_config_file")},
                                         {{ID("default"), text("limits.xlsx")}});
    py::object split = call(getattr(getattr(g(ID("os")), ID("path")), ID("split")), {proposed});
    py::object directory = own(PySequence_GetItem(split.ptr(), 0));
    py::object file = own(PySequence_GetItem(split.ptr(), 1));
    if (!truth(directory)) directory = text(".");

    py::object wx = g(ID("wx"));
    py::object style = own(PyNumber_Or(getattr(wx, ID("FD_SAVE")).ptr(),
                                       getattr(wx, ID("FD_OVERWRITE_PROMPT")).ptr()));
    py::object dlg = call_kw(getattr(wx, ID("FileDialog")), {self},
                             {{ID("message"), text(kAskFile)},
                              {ID("defaultDir"), directory},
                              {ID("defaultFile"), file},
                              {ID("wildcard"), text(kWildcard)},
                              {ID("style"), style}});
    py::object path;
    py::object answer = frame::show_then_destroy(dlg, [&] {
        py::object result = call_method(dlg, ID("ShowModal"));
        path = call_method(dlg, ID("GetPath"));
        return result;
    });
    int ok = PyObject_RichCompareBool(answer.ptr(), getattr(wx, ID("ID_OK")).ptr(), Py_EQ);
    if (ok < 0) throw_pending();
    return ok ? path : none();
}

// An error naming the test item whose row could not be written.
[[noreturn]] void fail_for_item(py::handle name, py::error_already_set& e) {
    py::object message = own(PyUnicode_FromFormat("test item %.200R: %U", name.ptr(),
                                                   workbook::reason_of(e.value()).ptr()));
    raise_obj(PyExc_ValueError, message);
}

bool differs_by_blanks_from(py::handle name, py::handle stripped_names) {
    if (!PyUnicode_Check(name.ptr())) return false;
    int r = PySet_Contains(stripped_names.ptr(), call_method(name, ID("strip")).ptr());
    if (r < 0) throw_pending();
    return r == 1;
}

// A new workbook whose active sheet holds the header row and one row per
// limit record; a missing attribute becomes an empty cell. The limits are
// written so that the workbook can be given back, also after a spreadsheet
// program saved it; the rows of an item whose limits cannot be are left out
// (so the script's own limits apply to it), and `left_out` gets a line for
// each.
py::object build_workbook(py::handle cell, py::list& left_out) {
    py::object records = own(PySequence_List(call_method(cell, ID("export_assertion_config")).ptr()));
    py::object book = call(g(ID("_Book")));
    py::object sheet = getattr(book, ID("active"));
    std::vector<py::object> values;
    for (const char* header : kHeaders) values.push_back(text(header));
    workbook::write_row(sheet, 1, values, workbook::Limits::read_back);

    struct Row {
        std::vector<py::object> values;
        py::object name, left_out;
    };
    std::vector<Row> rows;
    py::dict refused;  // name -> why its limits cannot be written
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(records.ptr()); ++k) {
        py::object record = ref(PyList_GET_ITEM(records.ptr(), k));
        Row row;
        for (const char* column : kColumns) row.values.push_back(getattr(record, py::str(column)));
        row.name = row.values[5];
        if (!workbook::reads_back_as_text(row.name)) {
            bool empty = is_none(row.name) || !truth(call_method(row.name, ID("strip")));
            row.left_out = text(empty ? "its name is empty, and a row is found by its name"
                                      : "its name has no cell form that reads back as it");
        } else {
            workbook::ExportedLimits limits = workbook::export_limits(row.values[2], row.values[3], row.values[6]);
            row.values[2] = limits.low;
            row.values[3] = limits.up;
            row.values[6] = limits.type;
            row.left_out = limits.left_out;
        }
        if (!is_none(row.left_out) && !refused.contains(row.name)) refused[row.name] = row.left_out;
        for (py::object& value : row.values)
            if (is_none(value)) value = text("");
        rows.push_back(std::move(row));
    }
    // Every row of a name left out goes, and so does one that differs from
    // it only by blanks at its ends, which the name would be found under.
    py::set stripped;
    for (auto item : refused)
        if (PyUnicode_Check(item.first.ptr())) stripped.add(call_method(item.first, ID("strip")));
    py::set told;
    long long written = 2;
    for (Row& row : rows) {
        py::object why;
        if (refused.contains(row.name)) {
            why = refused[row.name];
        } else if (differs_by_blanks_from(row.name, stripped)) {
            why = text("its name differs only by blanks at its ends from that of an item left out");
        }
        if (why) {
            if (!told.contains(row.name)) {
                told.add(row.name);
                left_out.append(own(PyUnicode_FromFormat("%.200R: %U", row.name.ptr(), why.ptr())));
            }
            continue;
        }
        try {
            workbook::write_row(sheet, written, row.values, workbook::Limits::read_back);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            fail_for_item(row.name, e);
        }
        ++written;
    }
    return book;
}

// The error box names the failure: one the workbook cannot hold (a value of
// a kind a cell cannot store) as well as one of the save itself.
void show_failure(py::error_already_set& e) {
    py::object reason = workbook::reason_of(e.value());
    message_box("Error", own(PyNumber_Add(text(kSaveFailed).ptr(), reason.ptr())));
}

py::object on_export_assertion_config(Args a) {
    py::handle self = a[0];
    py::object cell = choose_cell(self);
    if (is_none(cell)) return none();
    if (is_none(getattr(cell, ID("uut")))) {
        message_box("Error", text(kNoUnit));
        return none();
    }
    py::object path = ask_path(self, cell);
    if (is_none(path)) return none();

    py::object book;
    py::list left_out;
    try {
        book = build_workbook(cell, left_out);
        call_method(book, ID("save"), {path});
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        show_failure(e);
        return none();
    }
    if (left_out.empty()) {
        message_box("Notice", text(kSaved));
        return none();
    }
    py::object lines = call_method(text("\n"), ID("join"), {left_out});
    message_box("Notice", own(PyUnicode_FromFormat("%s\n%s\n%U", kSaved, kLeftOut, lines.ptr())));
    return none();
}

const Member kMembers[] = {
    def("on_export_assertion_config(self, event)", on_export_assertion_config),
};
ATS_MEMBERS("ATSFrame", kMembers);

}  // namespace
}  // namespace ats
