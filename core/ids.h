// Ids of the main window's children and of its menu commands.
#pragma once

namespace core {

enum ChildId : int {
    id_site_list = 17000,
    id_log_box = 18000,
    id_status_line = 19000,
    id_status_text = 19001,
    id_progress = 19002,
    id_speed = 19003,
    id_hborder = 19502,
    id_vborder = 19503,
    id_local_pane = 20000,
    id_remote_pane = 20500,
};

// Main menu command ids (the scheduler and the engine post them like the
// user); each keeps its number on its line, so a search for the number lands here.
enum Cmd : int {
    cmd_tip_of_the_day = 10181,
    menu_site = 10207,
    cmd_site_new = 10208,
    cmd_synchronize_update_image = 10209,
    cmd_site_edit = 10211,
    cmd_site_delete = 10212,
    cmd_options = 10213,
    cmd_exit = 10214,
    menu_start = 10215,
    cmd_connect = 10216,
    cmd_disconnect = 10217,
    cmd_update = 10218,
    cmd_synchronize = 10219,
    cmd_synchronize_update = 10220,
    cmd_stop = 10221,
    menu_file = 10222,
    menu_status = 10223,
    cmd_status_new = 10224,
    cmd_status_held = 10225,
    cmd_status_uploaded = 10226,
    cmd_status_downloaded = 10227,
    cmd_upload = 10228,
    cmd_delete_local = 10229,
    cmd_execute_local = 10230,
    menu_make_folder = 10231,
    cmd_make_folder_new = 10232,
    cmd_make_folder_held = 10233,
    menu_make_all = 10234,
    cmd_make_all_new = 10235,
    cmd_make_all_held = 10236,
    cmd_refresh_local = 10237,
    cmd_information = 10238,
    cmd_download = 10239,
    cmd_rename_remote = 10240,
    cmd_delete_remote = 10241,
    cmd_execute_remote = 10242,
    cmd_create_remote_dir = 10243,
    cmd_refresh_remote = 10244,
    menu_view = 10249,
    cmd_view_local_tree = 10250,
    cmd_view_remote_tree = 10251,
    cmd_view_logbox = 10252,
    menu_logbox_detail = 10253,
    cmd_view_commands = 10254,
    cmd_view_responses = 10255,
    cmd_view_noop = 10256,
    menu_help = 10260,
    cmd_help = 10261,
    cmd_about = 10262,
};

}  // namespace core
