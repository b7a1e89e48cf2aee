// The dialog resources of the settings dialogs, in dialog units: the site
// dialog's frame and its five pages, the Type dialog, the Options dialog and
// its three sheets.
#pragma once

#include "platform/dialogs.h"
#include "settings/site_fields.h"

namespace settings {

inline constexpr const char* list_edit_class = "VLISTEDIT";
inline constexpr const char* time_field_class = "TIME_CONTROL";

plat::DlgTemplate site_frame_layout();     // 10159
plat::DlgTemplate site_general_layout();   // 10145
plat::DlgTemplate site_server_layout();    // 10125
plat::DlgTemplate site_connection_layout();  // 10010
plat::DlgTemplate site_management_layout();  // 10161
plat::DlgTemplate site_advanced_layout();  // 10106
plat::DlgTemplate type_layout();           // 10062
plat::DlgTemplate options_frame_layout();  // 10104
plat::DlgTemplate options_general_layout();  // 10173
plat::DlgTemplate options_defaults_layout();  // 10086
plat::DlgTemplate options_log_layout();    // 10000

// Ids the dialogs share.
inline constexpr int id_ok = 1, id_cancel = 2, id_help = 3;
inline constexpr int id_site_tabs = 10160, id_options_tabs = 10105;
// The Management page's nine boxes in the record's order, and the three
// scheduled tasks' box, action list and time field.
inline constexpr int management_ids[9] = {
    site_id::manage_replace_local, site_id::manage_confirm_replace, site_id::manage_backup_local,
    site_id::manage_delete_remote, site_id::manage_confirm_delete,  site_id::manage_confirm_replace_byolder,
    site_id::manage_safe,          site_id::manage_backup_remote,   site_id::manage_lowercase};
inline constexpr int task_boxes[3] = {site_id::task1_enabled, site_id::task2_enabled, site_id::task3_enabled};
inline constexpr int task_lists[3] = {site_id::task1_action, site_id::task2_action, site_id::task3_action};
inline constexpr int task_times[3] = {site_id::task1_time, site_id::task2_time, site_id::task3_time};

}  // namespace settings
