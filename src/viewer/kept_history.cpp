// The kept rows of the history and the records that rest meanwhile.
#include "viewer/kept_history.h"

#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "records/assertion.h"
#include "records/records.h"
#include "records/uut_fields.h"
#include "runtime/fast.h"
#include "runtime/function.h"
#include "viewer/stored_field.h"
#include "viewer/viewer_common.h"

namespace ats::viewer {
namespace {

using records::OwnMember;

OwnMember own_begin("UUT", "begin_time", false);
OwnMember own_end("UUT", "end_time", false);
OwnMember own_serial("UUT", "serial_number", false);
OwnMember own_summer("UUT", "summer", false);
OwnMember own_done("UUT", "done", false);
OwnMember own_assertions("UUT", "assertions", false);
OwnMember own_first_ng("UUT", "first_ng_item_name", true);

struct KeptRow {
    py::object unit;
    // The unit's fields the texts were made from, as stored then.
    py::object begin, end, serial, done, list;
    Py_ssize_t length = 0;
    unsigned long long writes = 0;  // the count of stores into resting records then
    // Texts are kept (a unit of the class as made) and every item they were
    // made from rested then, so that any later store into one is logged.
    bool texts_known = false;
    RowTexts texts;
    std::vector<py::object> resting;  // records the collector does not walk
};

void walk_again(KeptRow& row) {
    for (py::object& r : row.resting) {
        if (!PyObject_GC_IsTracked(r.ptr())) PyObject_GC_Track(r.ptr());
    }
}

struct PanelKept {
    py::object watch;  // a weak reference to the panel, whose end gives everything up
    std::unordered_map<PyObject*, KeptRow> rows;  // by unit, each held by its row

    ~PanelKept();
};

// Walked again before anything is let go: letting go may free them.
PanelKept::~PanelKept() {
    for (auto& entry : rows) walk_again(entry.second);
    // A record another panel's row was made from may rest no longer, and
    // stores into it are then not logged.
    if (!rows.empty()) records::forget_resting_writes();
}

std::unordered_map<PyObject*, std::unique_ptr<PanelKept>>& panels() {
    // Never destroyed: its references outlive the interpreter at exit.
    static auto* all = new std::unordered_map<PyObject*, std::unique_ptr<PanelKept>>();
    return *all;
}

// Takes the panel's store out of the table before it is destroyed, since
// what its destruction frees may run code that keeps units again.
void drop(std::unordered_map<PyObject*, std::unique_ptr<PanelKept>>::iterator it) {
    std::unique_ptr<PanelKept> gone = std::move(it->second);
    panels().erase(it);
    gone.reset();
}

py::object panel_ended(Args a) {
    auto& all = panels();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->second->watch.ptr() == a[0].ptr()) {
            drop(it);
            break;
        }
    }
    return none();
}

PanelKept* store_of(py::handle panel, bool create) {
    auto& all = panels();
    auto it = all.find(panel.ptr());
    if (it != all.end()) return it->second.get();
    if (!create) return nullptr;
    static PyObject* ended =
        make_function("_kept_history_ended(ref)", panel_ended, "TestDataViewerPanel", nullptr).release().ptr();
    PyObject* watch = PyWeakref_NewRef(panel.ptr(), ended);
    if (!watch) {
        // A panel that cannot be watched keeps nothing: its rows are made anew.
        PyErr_Clear();
        return nullptr;
    }
    auto kept = std::make_unique<PanelKept>();
    kept->watch = py::reinterpret_steal<py::object>(watch);
    PanelKept* p = kept.get();
    all.emplace(panel.ptr(), std::move(kept));
    return p;
}

// A unit of the class as made, with every member the texts are read by its
// own, finished for good: its row reads the same while its fields do.
bool finished_as_made(py::handle uut) {
    if (!own_begin.holds(uut) || !own_end.holds(uut) || !own_serial.holds(uut) || !own_summer.holds(uut) ||
        !own_done.holds(uut) || !own_assertions.holds(uut) || !own_first_ng.holds(uut))
        return false;
    py::object done = records::field(uut, FLD_DONE);
    py::object end = records::field(uut, FLD_END_TIME);
    py::object list = records::field(uut, FLD_ASSERTIONS);
    // A stored end time of 0 reads the current time: such a row is never the same.
    return done.ptr() == Py_True && PyFloat_CheckExact(end.ptr()) && PyFloat_AS_DOUBLE(end.ptr()) != 0.0 &&
           PyList_CheckExact(list.ptr());
}

// Not walked by the collector: not a kind it walks, or one that rests.
bool unwalked(PyObject* v) { return !PyObject_IS_GC(v) || !PyObject_GC_IsTracked(v); }

// The one place that decides whether a unit's kept texts still hold.
//
// They were made from the unit's stored fields and from its items, each of
// which rested then. The fields are compared by identity (the setters store
// new objects), the list by identity and length. An item is read by its own
// members only, and each of them notes its store into a resting record (and
// walks it again for a value the collector walks): the texts hold while no
// item has been stored into since, and every item still rests. A row whose
// items did not all rest (a value the collector walks, a class of one's
// own, re-judged through its own update) cannot be known so, and is made
// again each time.
bool row_holds(py::handle uut, KeptRow& row) {
    if (!row.texts_known || !finished_as_made(uut)) return false;
    if (records::field(uut, FLD_BEGIN_TIME).ptr() != row.begin.ptr() ||
        records::field(uut, FLD_END_TIME).ptr() != row.end.ptr() ||
        records::field(uut, FLD_SERIAL_NUMBER).ptr() != row.serial.ptr() ||
        records::field(uut, FLD_DONE).ptr() != row.done.ptr() ||
        records::field(uut, FLD_ASSERTIONS).ptr() != row.list.ptr() || PyList_GET_SIZE(row.list.ptr()) != row.length)
        return false;
    unsigned long long now = records::resting_writes();
    if (row.writes == now) return true;
    PyObject* list = row.list.ptr();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject* a = PyList_GET_ITEM(list, i);
        if (!unwalked(a) || records::stored_into_since(a, row.writes)) return false;
    }
    // None of its items was stored into: known to hold up to now.
    row.writes = now;
    return true;
}

// Every attribute in the object's own values array is unwalked.
bool values_unwalked(PyObject* obj) {
#if ATS_INLINE_VALUES
    PyObject** values = stored_field_detail::values_of(obj);
    if (!values) return false;
    bool plain = true;
    stored_field_detail::each_set_position(values, [&](Py_ssize_t i) {
        if (values[i] && !unwalked(values[i])) plain = false;
    });
    return plain;
#else
    (void)obj;
    return false;
#endif
}

bool items_unwalked(PyObject* list) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        if (!unwalked(PyList_GET_ITEM(list, i))) return false;
    }
    return true;
}

// The panel's own done handler bound to the panel: it refers to nothing
// else, and the panel stays as long as its history.
bool own_handler_of(PyObject* m, py::handle panel) {
    return Py_TYPE(m) == &PyMethod_Type && PyMethod_GET_SELF(m) == panel.ptr() &&
           function_body(PyMethod_GET_FUNCTION(m)) != nullptr;
}

void rest(KeptRow& row, py::handle obj) {
    row.resting.push_back(ref(obj));
    PyObject_GC_UnTrack(obj.ptr());
}

// What of the unit need not be walked stops being walked, held by the row,
// from the bottom up: an object rests only when all it refers to is
// unwalked. Its assertions of plain values; their list; the host's own
// lock; the done notification with its subscribers when they are this
// panel's handler only; then the unit itself, when it is of the class as
// made (one of a class of one's own may hold anything and stays walked).
void rest_records(KeptRow& row, py::handle panel, bool unit_too) {
    PyObject* list = row.list.ptr();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        py::handle a = PyList_GET_ITEM(list, i);
        if (!unwalked(a.ptr()) && assertion_is_plain_record(a) && values_unwalked(a.ptr())) rest(row, a);
    }
    if (!unwalked(list) && items_unwalked(list)) rest(row, list);

    py::object lock = records::field(row.unit, FLD_LOCK);
    if (fast::is_plain_lock(lock.ptr()) && !unwalked(lock.ptr())) rest(row, lock);

    py::object event = records::field(row.unit, FLD_DONE_EVENT);
    if (Py_TYPE(event.ptr()) == reinterpret_cast<PyTypeObject*>(g(ID("_Callback")).ptr()) && !unwalked(event.ptr())) {
        PyObject* subscribers = nullptr;
#if ATS_INLINE_VALUES
        if (PyObject** values = stored_field_detail::values_of(event.ptr())) {
            stored_field_detail::each_set_position(values, [&](Py_ssize_t i) {
                if (values[i] && PyList_CheckExact(values[i])) subscribers = values[i];
            });
        }
#endif
        if (subscribers && !unwalked(subscribers)) {
            bool own_only = true;
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(subscribers); ++i)
                own_only = own_only && own_handler_of(PyList_GET_ITEM(subscribers, i), panel);
            if (own_only) {
                for (Py_ssize_t i = 0; i < PyList_GET_SIZE(subscribers); ++i) {
                    py::handle m = PyList_GET_ITEM(subscribers, i);
                    if (!unwalked(m.ptr())) rest(row, m);
                }
                rest(row, subscribers);
            }
        }
        if (values_unwalked(event.ptr())) rest(row, event);
    }
    if (unit_too && !unwalked(row.unit.ptr()) && values_unwalked(row.unit.ptr())) rest(row, row.unit);
}

// A unit of a class of one's own (derived from UUT), finished: its row is
// written the usual way, while its records rest as a unit's of the class as
// made do.
bool finished_of_own_class(py::handle uut) {
    PyTypeObject* t = created_class("UUT");
    if (!t || Py_TYPE(uut.ptr()) == t || !PyObject_TypeCheck(uut.ptr(), t)) return false;
    return records::field(uut, FLD_DONE).ptr() == Py_True &&
           PyList_CheckExact(records::field(uut, FLD_ASSERTIONS).ptr());
}

void rest_own_class(py::handle panel, py::handle uut) {
    py::object list = records::field(uut, FLD_ASSERTIONS);
    PanelKept* store = store_of(panel, true);
    if (!store || !PyList_CheckExact(list.ptr())) return;
    KeptRow& row = store->rows[uut.ptr()];
    row.unit = ref(uut);
    row.list = list;
    row.texts_known = false;
    rest_records(row, panel, false);
}

}  // namespace

void keep_finished(py::handle panel, py::handle uut) {
    if (!finished_as_made(uut)) {
        if (finished_of_own_class(uut)) {
            rest_own_class(panel, uut);
            return;
        }
        PanelKept* store = store_of(panel, false);
        if (!store) return;
        auto found = store->rows.find(uut.ptr());
        if (found == store->rows.end()) return;
        walk_again(found->second);
        records::forget_resting_writes();
        KeptRow gone = std::move(found->second);
        store->rows.erase(found);
        return;
    }
    // The texts the panel's own summary writes for this unit. An assertion
    // of another class may run host code here, so the store is found after.
    RowTexts texts;
    texts.begin = moment_text(getattr(uut, ID("begin_time")));
    texts.end = moment_text(getattr(uut, ID("end_time")));
    py::object serial = getattr(uut, ID("serial_number"));
    texts.serial = is_none(serial) ? text("") : serial;
    texts.verdict = records::unit_verdict_key(uut);
    texts.first_ng = call_method(uut, ID("first_ng_item_name"));
    if (!finished_as_made(uut)) return;
    PanelKept* store = store_of(panel, true);
    if (!store) return;
    KeptRow& row = store->rows[uut.ptr()];
    row.unit = ref(uut);
    row.begin = records::field(uut, FLD_BEGIN_TIME);
    row.end = records::field(uut, FLD_END_TIME);
    row.serial = records::field(uut, FLD_SERIAL_NUMBER);
    row.done = records::field(uut, FLD_DONE);
    row.list = records::field(uut, FLD_ASSERTIONS);
    row.length = PyList_GET_SIZE(row.list.ptr());
    row.texts = texts;
    row.writes = records::resting_writes();
    rest_records(row, panel, true);
    row.texts_known = items_unwalked(row.list.ptr());
}

bool is_kept(py::handle panel, py::handle uut) {
    PanelKept* store = store_of(panel, false);
    return store && store->rows.count(uut.ptr());
}

bool kept_texts(py::handle panel, py::handle uut, RowTexts& out) {
    PanelKept* store = store_of(panel, false);
    if (!store) return false;
    auto found = store->rows.find(uut.ptr());
    if (found == store->rows.end()) return false;
    if (!row_holds(uut, found->second)) return false;
    out = found->second.texts;
    return true;
}

void forget_kept(py::handle panel) {
    auto& all = panels();
    auto it = all.find(panel.ptr());
    if (it != all.end()) drop(it);
}

namespace {

struct LettingGo {
    std::unique_ptr<PanelKept> store;  // may be null
    std::deque<py::object> units;
};

std::deque<LettingGo>& letting_go() {
    // Never destroyed: its references outlive the interpreter at exit.
    static auto* all = new std::deque<LettingGo>();
    return *all;
}

bool letting_go_now = false;

}  // namespace

void let_go_later(py::handle panel, py::handle units) {
    LettingGo gone;
    auto& all = panels();
    auto it = all.find(panel.ptr());
    if (it != all.end()) {
        gone.store = std::move(it->second);
        all.erase(it);
    }
    if (units && PyList_CheckExact(units.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(units.ptr()); ++i)
            gone.units.push_back(ref(PyList_GET_ITEM(units.ptr(), i)));
    }
    if (gone.store || !gone.units.empty()) letting_go().push_back(std::move(gone));
}

bool let_go_some(double seconds) {
    // Letting go may run host code (a finaliser) that clears a panel again:
    // that clear only adds to the queue, which this call goes on emptying.
    if (letting_go_now) return true;
    letting_go_now = true;
    struct Done {
        ~Done() { letting_go_now = false; }
    } done;
    auto& queue = letting_go();
    const auto start = std::chrono::steady_clock::now();
    for (unsigned step = 1; !queue.empty(); ++step) {
        if (step % 16 == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            return true;
        LettingGo& front = queue.front();
        py::object unit;
        std::unordered_map<PyObject*, KeptRow>::node_type row;
        if (!front.units.empty()) {
            unit = std::move(front.units.front());
            front.units.pop_front();
            if (front.store) {
                auto found = front.store->rows.find(unit.ptr());
                if (found != front.store->rows.end()) {
                    walk_again(found->second);
                    records::forget_resting_writes();
                    row = front.store->rows.extract(found);
                }
            }
        } else if (front.store && !front.store->rows.empty()) {
            auto first = front.store->rows.begin();
            walk_again(first->second);
            records::forget_resting_writes();
            row = front.store->rows.extract(first);
        } else {
            LettingGo gone = std::move(front);
            queue.pop_front();
        }
        // The row and then the unit are let go here, after the queue was
        // last touched.
    }
    return false;
}

}  // namespace ats::viewer
