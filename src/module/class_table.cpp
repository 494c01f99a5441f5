// The classes of the module in creation order, with their bases and the
// order in which each class declares its members.
#include "module/class_table.h"

namespace ats {

// Nested classes are created while their outer class's namespace is filled.
const ClassSpec kTickerBlocker = {
    "ATSFrame.TickerBlocker", "", nullptr, "__init__ __enter__ __exit__"};

// Like most specs here, it has a null third field and a last field of space-separated member names
// in the order the class declares them.
const ClassSpec kManualOperationDialog = {"ManualOperationDialog", "ManualDlg", nullptr, "__init__"};

// The member names begin with the three class attributes, and their order matches the Member array
// that assertion.cpp registers for Assertion.
const ClassSpec kAssertion = {
    "Assertion", "", nullptr,
    "OK_STR NG_STR TBD_STR __init__ export_config update report_needed name get_name "
    "result get_result get_result_as_bool value get_value get_lower get_upper lower upper "
    "unit get_unit set_unit is_ok is_ng is_tbd set_elapse_time get_elapse_time"};

const ClassSpec kTestItem = {"TestItem", "", nullptr, "__init__ name"};

const ClassSpec kUUT = {
    "UUT", "", nullptr,
    "__init__ cell_number done_event begin_time serial_number end_time assertions done "
    "elapse is_ok is_ng summer append_assertion first_ng_item_name first_ng "
    "get_assertion_by_name"};

// The second field can name a class other than the one being described, as here and in the frame
// and cell specs that follow.
const ClassSpec kTestDataViewerPanel = {
    "TestDataViewerPanel", "_TestDataViewerPanel", nullptr,
    "__init__ get_uut_list append extend _update_uut_summer _uut_done_event_handler "
    "__get_selected_uut on_view_uut_detail _show_an_assertion __get_all_assertions_by_name "
    "__clear_single_item_info __analyze_single_test_item __on_select_test_item "
    "on_refresh_statistics_analizer __generate_test_report on_save_single_uut_test_data "
    "on_cell_filter_changed clear on_clear_data on_import_data on_export_data"};

const ClassSpec kTestDataViewerFrame = {
    "TestDataViewerFrame", "_TestDataViewerFrame", nullptr,
    "__init__ on_close_window get_uut_list append extend clear"};

// All three exception specs name Exception in their second field and list only __init__, matching
// the three initialisers registered in call_info.cpp.
const ClassSpec kDoneException = {"_DoneException", "Exception", nullptr, "__init__"};
const ClassSpec kUserAbortException = {"_UserAbortException", "Exception", nullptr, "__init__"};
const ClassSpec kNGException = {"_NGException", "Exception", nullptr, "__init__"};

// The only spec in this table whose third field is not null; that field is given as escaped bytes
// with ASCII text mixed in.
const ClassSpec kCallUserFunctionInfo = {
    "CallUserFunctionInfo", "",
    "\xe6\xad\xa4\xe7\xb1\xbb\xe4\xbf\x9d\xe5\xad\x98\xe9\x9c\x80\xe8\xa6\x81\xe5\x9c\xa8UI"
    "\xe7\xba\xbf\xe7\xa8\x8b\xe4\xb8\xad\xe6\x89\xa7\xe8\xa1\x8c\xe7\x9a\x84\xe5\x87\xbd"
    "\xe6\x95\xb0\xe7\x9a\x84\xe7\x9b\xb8\xe5\x85\xb3\xe5\x86\x85\xe5\xae\xb9",
    "__init__ __call__ wait"};

const ClassSpec kStatistics = {
    "Statistics", "", nullptr,
    "__init__ get_total get_ok get_ng get_ok_percent get_ng_percent clear increase"};

// The second field may be a dotted name, as here and for the nested TickerBlocker's qualname.
const ClassSpec kStatisticsUpdateEvent = {
    "StatisticsUpdateEvent", "wx.PyCommandEvent", nullptr, "__init__ get_result"};

// The longest list: every name is a separate word, so a name added here must be separated from its
// neighbours by a space.
const ClassSpec kCellRunnerBase = {
    "CellRunnerBase", "ABC", nullptr,
    "__init__ cell_config get_shared_obj set_shared_obj app_config runner_class_name "
    "abort_event uut run cleanup no_ng_item is_ok get_assertions get_elapse_time append "
    "update_elapse_begin_time paused pause debug_pause abort check_abort abortable "
    "is_aborted has_done done sleep call_user_function call_user_function_delay_wait "
    "call_user_function_no_wait ask_true_or_false notice_box input_text get_serial_number "
    "set_serial_number get_cell_name cell_name cell_number script print debug_print "
    "update_percentage increase_percentage set_prompt assert_equal assert_limits try_limits "
    "assert_percent_limits _to_bool assert_true assert_false assert_result append_ok "
    "append_ng"};

// Each concatenated piece ends in a space so that the last name of one piece does not run into the
// first name of the next. The list opens with three class attributes before __init__.
const ClassSpec kCell = {
    "Cell", "_Cell", nullptr,
    "CellStateStop CellStateBusy DefaultColumnInfo "
    "__init__ cell_config load_assertion_configs set_assertion_config_file runner_class_name "
    "script uut_type uut export_assertion_config main_frame "
    "_show_statistics _update_statistics clear_statistics "
    "_reset_state "
    "no_ng_item is_ok get_assertions "
    "has_done "
    "get_elapse_time append "
    "start _clear_last_test_data _do_start _handle_start_request on_start_cell_test "
    "on_abort_cell_test on_browse_script "
    "block_ticker unblock_ticker update_elapse_begin_time is_running is_paused is_busy "
    "is_ready is_in_cell_test_thread check_pause check_abort pause debug_pause resume abort "
    "done pausable abortable is_aborted sleep "
    "_make_uut_done _do_run_script _run_script "
    "call_user_function call_user_function_delay_wait call_user_function_no_wait "
    "get_cell_name cell_number _do_ask_true_or_false ask_true_or_false notice_box "
    "_do_input_text input_text get_serial_number set_serial_number print debug_print "
    "_do_increase_percentage increase_percentage update_percentage set_prompt "
    "assert_with_limits try_limits assert_with_percent_limits assert_with_result "
    "_update_prompt on_blink_timer_event _fetch_an_assertion _show_an_assertion "
    "_append_to_history on_refresh_timer_event"};

// TickerBlocker appears among the members here; nested.cpp registers it as a nested member of
// ATSFrame, and its own spec is kTickerBlocker.
const ClassSpec kATSFrame = {
    "ATSFrame", "_Frame", nullptr,
    "__init__ app_config reload_app_config on_edit_test_parameters on_reload_test_parameters "
    "on_export_assertion_config "
    "cell_start_event __on_start_cell_text on_show_test_data_window set_shared_obj "
    "get_shared_obj ok_str ng_str is_in_ui_thread is_in_debug_mode on_change_debug_mode "
    "clear_statistics _update_statistics_event_handler "
    "startup_initializer on_trigger_initializer "
    "get_cell_count start_cell "
    "block_ticker unblock_ticker is_ticker_blocked TickerBlocker ticker_blocker "
    "is_running "
    "exit_finalizer on_close_app "
    "on_show_manual_operation_dialog "
    "on_clear_statistics on_show_about_dialog "
    "stop_ticker ticker_function on_ticker_timer_event start_ticker on_start_ticker "
    "on_start_all on_abort_all"};

// Only specs listed here can be found by find_nested_spec; a new nested class needs its spec added
// to this array.
const ClassSpec* const kNestedClasses[] = {&kTickerBlocker};

// Compares full qualified names one spec at a time: "ATSFrame.TickerBlocker" returns
// &kTickerBlocker, but "TickerBlocker" alone returns nullptr. qualname must not be null, since a
// string_view is built from it.
const ClassSpec* find_nested_spec(const char* qualname) {
    for (const ClassSpec* s : kNestedClasses) {
        if (std::string_view(s->qualname) == qualname) return s;
    }
    return nullptr;
}

}  // namespace ats
