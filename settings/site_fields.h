// The site dialog's field ids: its layouts, rules, checks and saving name
// them from here. Each keeps its number on its line, so a search for the
// number lands here. A radio group's choice is stored in the site's record
// as the id of its chosen button (the end of a run, exploring, the time
// difference), so the engine and the panes compare with these too. Labels
// and groups that nothing refers to keep their number in the layout.
#pragma once

namespace settings::site_id {

enum : int {
    // ---- General ----
    name = 10155,
    localdir = 10156,
    localdir_browse = 10148,
    include_subdirs = 10149,
    types = 10150,
    type_add = 10151,
    type_change = 10152,
    type_delete = 10153,
    types_chmod_head = 10154,

    // ---- Server ----
    host = 10133,
    user = 10134,
    password = 10135,
    remember = 10131,
    remotedir = 10136,
    port = 10137,
    retries = 10138,
    timeout = 10139,
    passive = 10130,
    proxy_use = 10144,
    proxy_host_label = 10140,
    proxy_port_label = 10141,
    proxy_host = 10142,
    proxy_port = 10143,

    // ---- Connection ----
    refresh = 10019,
    cache = 10018,
    explore_connect = 10015,  // exploring the remote tree: connect and refresh,
    explore_cache = 10016,    // use the internal cache,
    explore_ask = 10017,      // or ask
    end_disconnect = 10011,   // when a run is over: disconnect,
    end_keep = 10012,         // keep the connection alive,
    end_ask = 10013,          // or ask
    noop = 10014,
    dialup = 10020,
    account_label = 10025,
    account = 10021,
    attempts_label = 10026,
    attempts = 10022,
    delay_label = 10027,
    delay = 10024,
    delay_unit = 10028,
    hangup = 10023,

    // ---- Management ----
    manage_replace_local = 10162,
    manage_confirm_replace = 10164,
    manage_backup_local = 10163,
    manage_delete_remote = 10165,
    manage_confirm_delete = 10166,
    manage_confirm_replace_byolder = 10167,
    manage_safe = 10170,
    manage_backup_remote = 10168,
    manage_lowercase = 10169,

    // ---- Advanced ----
    task1_enabled = 10114,
    task1_action = 10113,
    task1_time = 10115,
    task2_enabled = 10117,
    task2_action = 10118,
    task2_time = 10119,
    task3_enabled = 10121,
    task3_action = 10122,
    task3_time = 10123,
    tdiff_auto = 10107,   // the time difference: calculated,
    tdiff_field = 10108,  // or taken from the field
    tdiff = 10111,
    tdiff_switch = 10112,
};

}  // namespace settings::site_id
