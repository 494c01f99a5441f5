// The stored fields of a UUT under their mangled names, for the records and
// the viewer's kept rows, which read them directly.
#pragma once

#define FLD_BEGIN_TIME ID("_UUT__begin_time")
#define FLD_END_TIME ID("_UUT__end_time")
#define FLD_SERIAL_NUMBER ID("_UUT__serial_number")
#define FLD_DONE ID("_UUT__done")
#define FLD_ASSERTIONS ID("_UUT__assertions")
#define FLD_LOCK ID("_UUT__lock")
#define FLD_DONE_EVENT ID("_UUT__done_event")
#define FLD_CELL_NUMBER ID("_UUT__cell_number")
