// What a panel keeps of each finished unit of its history, besides the unit
// itself: the texts of its summary row, made once when it ended, and the
// unit's records that the collector need not walk while they are kept.
//
// A full collection walks every tracked object and holds every thread
// meanwhile; a history of many thousand units is mostly their assertions.
// An assertion that holds plain values only (texts, numbers, None: nothing
// the collector walks) cannot close a cycle, so while it is kept it is not
// tracked. The store holds each such record itself, so whatever a script
// later stores into one by a way that does not make it walked again (plain
// attribute stores; its own members do make it walked again) stays alive
// with it, never collected by mistake, and is walked again when the history
// is cleared or the panel ends: then a cycle through it is collected as any.
#pragma once

#include "runtime/runtime.h"

namespace ats::viewer {

// The summary texts of a unit's row, as the panel's own summary writes them.
struct RowTexts {
    py::object begin, end, serial, first_ng;
    py::handle verdict;  // ID("OK_STR") ...: the text is read when written
};

// Remembers `uut`, which has just been written into its row and is in the
// panel's history, once it is a finished unit of the class as made: its row
// texts and its records of plain values, which stop being walked.
void keep_finished(py::handle panel, py::handle uut);

// Whether the panel keeps texts for `uut`.
bool is_kept(py::handle panel, py::handle uut);

// The texts kept for `uut` when the unit still reads as it did when they
// were made; false otherwise (the caller then writes the row the usual way).
bool kept_texts(py::handle panel, py::handle uut, RowTexts& out);

// Everything kept for the panel is given up; its records are walked again.
void forget_kept(py::handle panel);

// What a clear lets go, given up a slice at a time by let_go_some(), so that
// the window never waits for all of it at once: the units of `units` (a
// list; null for none) and everything kept for the panel, each unit's
// records walked again just before the unit itself is let go. Until then
// they are held as while kept.
void let_go_later(py::handle panel, py::handle units);

// Gives up what was let go, for about `seconds`; true when some is left.
bool let_go_some(double seconds);

}  // namespace ats::viewer
