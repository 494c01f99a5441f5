// TestDataViewerPanel: the report workbook of one unit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "viewer/viewer_common.h"
#include "workbook/cell_writing.h"

namespace ats {
namespace {

using namespace viewer;

// Values are shown as numbers where a spreadsheet computes with them.
void put_row(py::handle sheet, long long row, const std::vector<py::object>& values) {
    workbook::write_row(sheet, row, values, workbook::Limits::shown);
}

py::object labelled(const char* format, py::handle value) {
    return own(PyUnicode_Format(text(format).ptr(), py::make_tuple(value).ptr()));
}

// __generate_test_report(uut: UUT, filename: str), static
py::object generate_test_report(Args a) {
    py::handle uut = a[0], filename = a[1];
    py::object book = call(g(ID("_Book")));
    py::object sheet = getattr(book, ID("active"));
    py::object timestamp = g(ID("_timestamp"));
    put_row(sheet, 1, {labelled("Begin : %s", call(timestamp, {getattr(uut, ID("begin_time"))}))});
    put_row(sheet, 2, {labelled("End   : %s", call(timestamp, {getattr(uut, ID("end_time"))}))});
    put_row(sheet, 3, {labelled("Result: %s", getattr(uut, ID("summer")))});
    std::vector<py::object> values;
    for (const char* header : {"Test Item Name", "Value", "Limit Low", "Limit Up", "Unit", "Result"})
        values.push_back(text(header));
    put_row(sheet, 4, values);

    // A running unit's list grows on its test thread: take it as it stands
    // now, in one step, so the rows show one state of it.
    py::object list = getattr(uut, ID("assertions"));
    py::object rows = PyList_Check(list.ptr()) ? own(PyList_GetSlice(list.ptr(), 0, PY_SSIZE_T_MAX))
                                               : own(PySequence_List(list.ptr()));
    py::handle readers[] = {ID("get_name"), ID("get_value"), ID("get_lower"),
                            ID("get_upper"), ID("get_unit"),  ID("get_result")};
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(rows.ptr()); ++k) {
        py::object assertion = ref(PyList_GET_ITEM(rows.ptr(), k));
        values.clear();
        for (py::handle reader : readers) values.push_back(call_method(assertion, reader));
        try {
            put_row(sheet, 5 + k, values);
        } catch (py::error_already_set& e) {
            // The operator learns which item keeps the report from being saved.
            if (!e.matches(PyExc_Exception)) throw;
            raise_obj(PyExc_ValueError,
                      own(PyUnicode_FromFormat("test item %.200R (row %zd): %U", values[0].ptr(), 5 + k,
                                               workbook::reason_of(e.value()).ptr())));
        }
    }
    call_method(book, ID("save"), {filename});
    return none();
}

// Whether `c` can stand in a file name in the file system's encoding (a
// lone surrogate from bytes decoded with surrogateescape cannot: the file
// dialog refuses it).
bool encodable(Py_UCS4 c, py::handle encoding) {
    if (c < 0x80) return true;
    py::object one = own(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &c, 1));
    PyObject* bytes = PyUnicode_AsEncodedString(one.ptr(), PyUnicode_AsUTF8(encoding.ptr()), "strict");
    if (bytes) {
        Py_DECREF(bytes);
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) throw_pending();
    PyErr_Clear();
    return false;
}

// A scanned serial names the report but never chooses its folder: path
// separators and what no file name may hold (NUL and the other control
// characters, <>:"|?*, refused by Windows, where reports are often copied,
// and what the file system's encoding cannot write) become "_", and so does
// a name of dots alone ("." and "..").
py::object file_name_of(py::handle serial) {
    py::object name = own(PyObject_Str(serial.ptr()));
    py::object encoding = call(getattr(own(PyImport_ImportModule("sys")), ID("getfilesystemencoding")));
    Py_ssize_t length = PyUnicode_GET_LENGTH(name.ptr());
    std::vector<Py_UCS4> chars(static_cast<size_t>(length));
    bool only_dots = true;
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ_CHAR(name.ptr(), i);
        only_dots = only_dots && c == '.';
        bool refused = c < 0x20 || (c < 0x80 && std::strchr("/\\<>:\"|?*", static_cast<int>(c))) || !encodable(c, encoding);
        chars[static_cast<size_t>(i)] = refused ? Py_UCS4('_') : c;
    }
    if (only_dots) std::fill(chars.begin(), chars.end(), Py_UCS4('_'));
    return own(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, chars.data(), length));
}

py::object proposed_file(py::handle uut) {
    py::object serial = getattr(uut, ID("serial_number"));
    if (is_none(serial) || equal(serial, ID(""))) {
        return labelled("%s.xlsx", call(g(ID("_timestamp_as_filename")), {getattr(uut, ID("begin_time"))}));
    }
    return labelled("%s.xlsx", file_name_of(serial));
}

// The path the operator confirmed, or None.
py::object ask_path(py::handle self, py::handle proposed) {
    py::object wxm = g(ID("wx"));
    py::object style = own(PyNumber_Or(getattr(wxm, ID("FD_SAVE")).ptr(), getattr(wxm, ID("FD_OVERWRITE_PROMPT")).ptr()));
    py::object dialog = call(getattr(wxm, ID("FileDialog")),
                             {self, text("Give a file name to save"), text(""), proposed,
                              text("Excel File(*.xlsx)|*.xlsx"), style});
    py::object path = none();
    try {
        py::object answer = call_method(dialog, ID("ShowModal"));
        if (equal(answer, getattr(wxm, ID("ID_OK")))) path = call_method(dialog, ID("GetPath"));
    } catch (...) {
        call_method(dialog, ID("Destroy"));
        throw;
    }
    call_method(dialog, ID("Destroy"));
    return path;
}

// on_save_single_uut_test_data(self, event)
py::object on_save_single_uut_test_data(Args a) {
    py::handle self = a[0];
    py::object rows = selected_rows(getattr(self, ID("ui_history")));
    Py_ssize_t count = PyObject_Length(rows.ptr());
    if (count < 0) throw_pending();
    if (count != 1) {
        call(getattr(g(ID("MB")), ID("Notice")), {text("Please select one and only one UUT first.")});
        return none();
    }
    py::object uut, row;
    unpack_pair(call_method(self, ID("_TestDataViewerPanel__get_selected_uut")), uut, row);
    if (is_none(uut)) return none();
    py::object path = ask_path(self, proposed_file(uut));
    if (is_none(path)) return none();
    py::object writer = getattr(g(ID("TestDataViewerPanel")), ID("_TestDataViewerPanel__generate_test_report"));
    try {
        call(writer, {uut, path});
    } catch (py::error_already_set& e) {
        // A report that could not be written must not pass for saved.
        if (!e.matches(PyExc_Exception)) throw;
        py::object message = own(PyUnicode_FromFormat("Cannot save the report to \"%S\":\n%U", path.ptr(),
                                                       workbook::reason_of(e.value()).ptr()));
        call(getattr(g(ID("MB")), ID("Error")), {message});
    }
    return none();
}

const Member kMembers[] = {
    staticmethod("__generate_test_report(uut: UUT, filename: str)", generate_test_report),
    def("on_save_single_uut_test_data(self, event)", on_save_single_uut_test_data),
};
ATS_MEMBERS("TestDataViewerPanel", kMembers);

}  // namespace
}  // namespace ats
