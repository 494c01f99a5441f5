// ATSFrame nests its ticker-block scope guard.
#include "runtime/runtime.h"

namespace {
const ats::Member kMembers[] = {ats::nested("TickerBlocker")};
ATS_MEMBERS("ATSFrame", kMembers);
}  // namespace
