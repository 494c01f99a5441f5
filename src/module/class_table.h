/*
 * Declares the class specs defined in class_table.cpp and the lookup that finds a nested class's
 * spec by its dotted qualified name.
 */
#pragma once
#include <string_view>

#include "runtime/runtime.h"

namespace ats {
extern const ClassSpec kManualOperationDialog, kAssertion, kTestItem, kUUT,
    kTestDataViewerPanel, kTestDataViewerFrame, kDoneException, kUserAbortException,
    kNGException, kCallUserFunctionInfo, kStatistics, kStatisticsUpdateEvent,
    kCellRunnerBase, kCell, kATSFrame, kTickerBlocker;
const ClassSpec* find_nested_spec(const char* qualname);
}  // namespace ats
