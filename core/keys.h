// The keys of the data file's settings items, cfg(Key, Text) and
// cfgi(Key, Int): every reader and writer names them from here, so that a
// misspelt key does not compile. The options record "_options_" holds the
// behavior_, defaults_ and log_ keys; a site's record N + "_config" the
// general_, ftp_, manage_, connection_ and advanced_ ones and tab; the
// history chain "_history_" the folders, host and user typed before, and
// type_mask.
#pragma once

#include <string>

namespace core::key {

// ---- "_options_" ----
inline constexpr const char* behavior_tray = "idc_behavior_tray";
inline constexpr const char* behavior_animation = "idc_behavior_animation";
inline constexpr const char* behavior_show = "idc_behavior_show";
inline constexpr const char* behavior_select = "idc_behavior_select";
inline constexpr const char* behavior_confirm_dnd = "idc_behavior_confirm_dnd";
inline constexpr const char* behavior_confirm_selchanged = "idc_behavior_confirm_selchanged";
inline constexpr const char* defaults_localdir = "idc_defaults_localdir";
inline constexpr const char* defaults_remotedir = "idc_defaults_remotedir";
inline constexpr const char* defaults_types = "idc_defaults_types";  // one item per type row
inline constexpr const char* log_clear_logbox = "idc_log_clear_logbox";
inline constexpr const char* log_logbox = "idc_log_logbox";
inline constexpr const char* log_clear_logfile = "idc_log_clear_logfile";
inline constexpr const char* log_logfile = "idc_log_logfile";
// The data file's own id, under which the secret service keeps its sites'
// passwords; old_keys is 1 while entries that older versions kept under the
// bare site name still wait to be moved to this id.
inline constexpr const char* datafile_id = "idc_datafile_id";
inline constexpr const char* datafile_old_keys = "idc_datafile_old_keys";

// ---- a site's record: the General and Server pages ----
inline constexpr const char* general_localdir = "idc_general_localdir";
inline constexpr const char* general_include_subdirs = "idc_general_include_subdirs";
inline constexpr const char* general_types = "idc_general_types";  // one item per type row
inline constexpr const char* ftp_remotedir = "idc_ftp_remotedir";
inline constexpr const char* ftp_host = "idc_ftp_host";
inline constexpr const char* ftp_username = "idc_ftp_username";
inline constexpr const char* ftp_password = "idc_ftp_password";  // never the password itself
inline constexpr const char* ftp_password_remember = "idc_ftp_password_remember";
inline constexpr const char* ftp_port = "idc_ftp_port";
inline constexpr const char* ftp_timeout = "idc_ftp_timeout";
inline constexpr const char* ftp_retries = "idc_ftp_retries";
inline constexpr const char* ftp_passive = "idc_ftp_passive";
inline constexpr const char* ftp_proxy_use = "idc_ftp_proxy_use";
inline constexpr const char* ftp_proxy_host = "idc_ftp_proxy_host";
inline constexpr const char* ftp_proxy_port = "idc_ftp_proxy_port";
inline constexpr const char* tab = "idc_tab";  // the page the site dialog last showed

// ---- the Management page ----
inline constexpr const char* manage_replace_local = "idc_manage_replace_local";
inline constexpr const char* manage_confirm_replace = "idc_manage_confirm_replace";
inline constexpr const char* manage_backup_local = "idc_manage_backup_local";
inline constexpr const char* manage_delete_remote = "idc_manage_delete_remote";
inline constexpr const char* manage_confirm_delete = "idc_manage_confirm_delete";
inline constexpr const char* manage_confirm_replace_byolder = "idc_manage_confirm_replace_byolder";
inline constexpr const char* manage_safe = "idc_manage_safe";
inline constexpr const char* manage_backup_remote = "idc_manage_backup_remote";
inline constexpr const char* manage_lowercase = "idc_manage_lowercase";

// ---- the Connection page ----
inline constexpr const char* connection_update_disconnect = "idc_connection_update_disconnect";
inline constexpr const char* connection_noop = "idc_connection_noop";
inline constexpr const char* connection_explore_connect = "idc_connection_explore_connect";
inline constexpr const char* connection_cache = "idc_connection_cache";
inline constexpr const char* connection_refresh = "idc_connection_refresh";
inline constexpr const char* connection_dialup = "idc_connection_dialup";
inline constexpr const char* connection_account = "idc_connection_account";
inline constexpr const char* connection_attempts = "idc_connection_attempts";
inline constexpr const char* connection_delay = "idc_connection_delay";
inline constexpr const char* connection_hangup = "idc_connection_hangup";

// ---- the Advanced page ----
inline constexpr const char* advanced_ftp_everytime = "idc_advanced_ftp_everytime";
inline constexpr const char* advanced_ftp_tdiff = "idc_advanced_ftp_tdiff";
inline constexpr const char* advanced_ftp_switch = "idc_advanced_ftp_switch";
// Task n (1 to 3) of the scheduler: scheduler + n is on or off, then its
// task_action and task_time.
inline constexpr const char* advanced_scheduler = "idc_advanced_scheduler";
inline constexpr const char* task_action = "_action";
inline constexpr const char* task_time = "_time";
inline std::string task_key(int n, const char* part = "") { return advanced_scheduler + std::to_string(n) + part; }

// ---- "_history_" ----
// The folders, host and user keep their site keys; the Type dialog's masks:
inline constexpr const char* type_mask = "idc_type_mask";

}  // namespace core::key
