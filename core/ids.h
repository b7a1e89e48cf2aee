// Ids of the main window's children.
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

}  // namespace core
