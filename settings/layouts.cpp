/*
 * Builds the templates of the site, options and Type dialogs in code, each layout function
 * returning a fresh DlgTemplate. Small helpers turn a position and size into an item; larger ones
 * give the empty page, the tabbed frame and the block around a list of type rows. A page layout
 * takes the empty page, assigns its own items and only then appends a shared block, because the
 * assignment replaces the whole item list. Control ids tie these items to the code that works the
 * dialogs, so an id must not change here alone.
 */
#include "settings/layouts_internal.h"

#include <string>
#include <utility>

#include "platform/dlgpkg.h"
#include "settings/site_fields.h"

namespace settings {

using plat::Ctl;
using plat::DlgItem;
using plat::DlgTemplate;
using plat::Rect;

namespace {

// Callers write sizes while Rect holds edges: at(10, 20, 30, 5) gives 10, 20, 40 and 25.
Rect at(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

DlgItem label(int id, int x, int y, int w, int h, std::string text) {
    return DlgItem{Ctl::static_text, "", id, at(x, y, w, h), std::move(text), plat::is_none};
}
// The kind stays static_text whatever the class, so cls alone tells a checkbox from an edit field.
// A style passed in replaces the default instead of adding to it, so it has to name is_tabstop
// again to keep the tab stop.
DlgItem own(const char* cls, int id, int x, int y, int w, int h, std::string text = "",
            unsigned style = plat::is_tabstop) {
    return DlgItem{Ctl::static_text, cls, id, at(x, y, w, h), std::move(text), style};
}
DlgItem std_ctl(Ctl kind, int id, int x, int y, int w, int h, std::string text = "",
                unsigned style = plat::is_tabstop) {
    return DlgItem{kind, "", id, at(x, y, w, h), std::move(text), style};
}
DlgItem check(int id, int x, int y, int w, std::string text, unsigned style = plat::is_tabstop) {
    return own("CHECKBOX", id, x, y, w, 10, std::move(text), style);
}
DlgItem group(int id, int x, int y, int w, int h, std::string text = "") {
    return own("VGROUPBOX", id, x, y, w, h, std::move(text), plat::is_none);
}
DlgItem radio(int id, int x, int y, int w, std::string text, bool first) {
    // Only the first button of a set carries is_group. The set runs on to the next item with that
    // flag, so the control after the last button needs the flag too.
    return std_ctl(Ctl::radio_button, id, x, y, w, 10, std::move(text),
                   plat::is_tabstop | (first ? unsigned(plat::is_group) : 0u));
}
// h leaves room for the opened list, not just the closed box: type_layout gives 45 to boxes that
// stand only 16 apart.
DlgItem drop_down(int id, int x, int y, int w, int h, unsigned style = plat::is_tabstop) {
    return std_ctl(Ctl::combo_list, id, x, y, w, h, "", style);
}

DlgTemplate page(std::string caption) {
    DlgTemplate t;
    // The size fits the tab control of tabbed_frame: the same width of 280, and 150 of its 160 in
    // height. A page that grows needs the frame to grow with it.
    t.r = at(0, 0, 280, 150);
    t.title = std::move(caption);
    // A page carries neither the title nor the system-menu flag that the frame has.
    t.style = 0;
    return t;
}

// The frame of a tabbed dialog: the tab control and the button row.
DlgTemplate tabbed_frame(int tab_id, const char* ok, const char* help, const char* cancel, unsigned extra) {
    DlgTemplate t;
    t.r = at(0, 0, 300, 200);
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    // The buttons are centred: 70 before the first, 20 between them, and 300 - 230 = 70 after the
    // last. The extra style reaches only the OK button.
    t.items = {
        own(plat::tab_control_class(), tab_id, 10, 10, 280, 160, "", plat::is_none),
        std_ctl(Ctl::push_button, id_ok, 70, 180, 40, 12, ok, plat::is_tabstop | extra),
        std_ctl(Ctl::push_button, id_help, 130, 180, 40, 12, help),
        std_ctl(Ctl::push_button, id_cancel, 190, 180, 40, 12, cancel),
    };
    return t;
}

// The heads above a list of type rows, and its Add, Change and Del buttons.
void type_list(DlgTemplate& t, int y, int list_id, int list_h, int add, int change, int del, int chmod_head) {
    // The heads follow the column stops of the drawn rows. Counted from the list's left edge at
    // 21, the stops 50, 80 and 115 in type_list_stops give 71, 101 and 136, close to the heads at
    // 70, 101 and 137, so move a head and its stop together. The first four ids are the same for
    // each caller; only the CHMOD head has its own.
    t.items.push_back(label(10095, 21, y, 50, 8, "Mask"));
    t.items.push_back(label(10096, 70, y, 30, 8, "Update"));
    t.items.push_back(label(10097, 101, y, 35, 8, "Synch"));
    t.items.push_back(label(10098, 137, y, 28, 8, "Mode"));
    t.items.push_back(label(chmod_head, 170, y, 32, 8, "CHMOD"));
    t.items.push_back(std_ctl(Ctl::listbox, list_id, 21, y + 10, 192, list_h, "", plat::is_tabstop | plat::is_border | plat::is_ownerdraw));
    t.items.push_back(std_ctl(Ctl::push_button, add, 220, y + 10, 40, 10, "Add"));
    // Change and Del start disabled because no row is selected yet; type_list_clauses enables them
    // on selchanged.
    t.items.push_back(std_ctl(Ctl::push_button, change, 220, y + 27, 40, 10, "Change", plat::is_tabstop | plat::is_disabled));
    t.items.push_back(std_ctl(Ctl::push_button, del, 220, y + 45, 40, 10, "Del", plat::is_tabstop | plat::is_disabled));
}

}  // namespace

// The title stays empty here, whereas the options frame sets its own.
DlgTemplate site_frame_layout() { return tabbed_frame(id_site_tabs, "&OK", "&Help", "&Cancel", plat::is_default); }

DlgTemplate site_general_layout() {
    // The browse button has no text because it is owner-drawn. It ends at 245 + 15 = 260, level
    // with the right edge of the name field above.
    DlgTemplate t = page("general");
    t.items = {
        label(10146, 35, 10, 50, 10, "Name:"),
        own("VEDIT", site_id::name, 90, 10, 170, 12),
        group(10157, 10, 28, 260, 37),
        label(10147, 35, 35, 50, 10, "Local folder:"),
        own(list_edit_class, site_id::localdir, 90, 35, 150, 12),
        std_ctl(Ctl::push_button, site_id::localdir_browse, 245, 35, 15, 12, "", plat::is_tabstop | plat::is_ownerdraw),
        check(site_id::include_subdirs, 90, 51, 120, "Include subdirs"),
        group(10158, 10, 70, 260, 70, "File types:"),
    };
    // The list runs from 80 + 10 = 90 to 135, inside the group that ends at 140. The ids go in as
    // add, change, delete; all are plain numbers, so a swapped pair would still compile.
    type_list(t, 80, site_id::types, 45, site_id::type_add, site_id::type_change, site_id::type_delete,
              site_id::types_chmod_head);
    return t;
}

DlgTemplate site_server_layout() {
    // The two proxy labels have named ids, unlike the other labels on this page, so code can
    // address them along with their fields.
    DlgTemplate t = page("ftp");
    t.items = {
        label(10044, 10, 5, 80, 10, "Host:"),
        own(list_edit_class, site_id::host, 10, 15, 120, 12),
        label(10127, 10, 30, 80, 10, "User name:"),
        own(list_edit_class, site_id::user, 10, 42, 120, 12),
        group(300, 10, 56, 260, 27, "Password"),
        own("VEDIT", site_id::password, 15, 66, 80, 12),
        check(site_id::remember, 100, 67, 80, "Remember password"),
        label(10126, 150, 5, 80, 10, "Remote dir:"),
        own(list_edit_class, site_id::remotedir, 150, 15, 120, 12),
        label(10128, 150, 31, 30, 10, "Port:"),
        own("VEDITDIGIT", site_id::port, 150, 42, 36, 12),  // five digits beside the arrows
        label(10132, 190, 31, 30, 10, "Retries:"),
        own("VEDITDIGIT", site_id::retries, 190, 42, 30, 12),
        label(10129, 230, 31, 30, 10, "Timeout:"),
        own("VEDITDIGIT", site_id::timeout, 230, 42, 30, 12),
        check(site_id::passive, 10, 88, 80, "Passive transfer"),
        check(site_id::proxy_use, 10, 100, 85, "Use proxy"),
        group(301, 100, 100, 170, 35),
        label(site_id::proxy_host_label, 105, 106, 40, 10, "Proxy host:"),
        own("VEDIT", site_id::proxy_host, 145, 105, 115, 12),
        label(site_id::proxy_port_label, 105, 121, 40, 10, "Proxy port:"),
        own("VEDITDIGIT", site_id::proxy_port, 145, 120, 36, 12),
    };
    return t;
}

DlgTemplate site_connection_layout() {
    // Two radio sets share this page. The first ends where "Disconnect" starts the second with
    // is_group, and the second ends at the NOOP field, which carries is_group for that reason
    // alone. Without it the field would count as part of the "When site processing is completed"
    // set.
    DlgTemplate t = page("Connection");
    t.items = {
        group(119, 10, 10, 130, 65, "Exploring remote folder:"),
        check(site_id::refresh, 15, 20, 115, "remote directory auto refresh"),
        check(site_id::cache, 15, 30, 115, "cache remote folder"),
        radio(site_id::explore_connect, 15, 40, 77, "Connect and refresh", true),
        radio(site_id::explore_cache, 15, 50, 73, "Use internal cache", false),
        radio(site_id::explore_ask, 15, 60, 48, "Ask", false),
        group(100, 145, 10, 130, 45, "When site processing is completed:"),
        radio(site_id::end_disconnect, 150, 20, 48, "Disconnect", true),
        radio(site_id::end_keep, 150, 30, 84, "Keep connection alive", false),
        radio(site_id::end_ask, 150, 40, 48, "Ask", false),
        label(111, 146, 63, 80, 10, "NOOP command period:"),
        own("VEDITDIGIT", site_id::noop, 229, 62, 30, 12, "", plat::is_tabstop | plat::is_group),
        label(114, 260, 63, 15, 10, "sec"),
        group(309, 10, 80, 265, 62, "Dial-up"),
        check(site_id::dialup, 15, 90, 250, "Try to set dial-up connection with Internet when connecting to site"),
        label(site_id::account_label, 15, 102, 110, 10, "Using connection:"),
        drop_down(site_id::account, 15, 112, 110, 60),
        label(site_id::attempts_label, 135, 102, 55, 10, "Redial attempts:"),
        own("VEDITDIGIT", site_id::attempts, 135, 112, 30, 12),
        label(site_id::delay_label, 195, 102, 75, 10, "Delay between redials:"),
        own("VEDITDIGIT", site_id::delay, 195, 112, 30, 12),
        label(site_id::delay_unit, 226, 113, 25, 10, "sec"),
        check(site_id::hangup, 15, 127, 198, "Hang up when disconnecting from site"),
    };
    return t;
}

DlgTemplate site_management_layout() {
    DlgTemplate t = page("management");
    // These boxes are created greyed out; is_tabstop is repeated because the style replaces the
    // default of check. The groups follow the direction of transfer, so manage_confirm_replace is
    // about local files and manage_confirm_replace_byolder about remote ones.
    const unsigned off = plat::is_tabstop | plat::is_disabled;
    t.items = {
        group(10171, 15, 7, 250, 45, "Synchronize (remote server -> local folder)"),
        check(site_id::manage_replace_local, 21, 16, 180, "Replace local files by newer remote files"),
        check(site_id::manage_confirm_replace, 21, 26, 180, "Confirm replacing local files"),
        check(site_id::manage_backup_local, 21, 36, 180, "Create backup (*.bak) of local files", off),
        group(10172, 15, 65, 250, 75, "Update (local foldre -> remote server)"),
        check(site_id::manage_delete_remote, 21, 73, 180, "Delete remote files which do not exist locally"),
        check(site_id::manage_confirm_delete, 21, 83, 180, "Confirm deleting remote files"),
        check(site_id::manage_confirm_replace_byolder, 21, 93, 180, "Confirm replacing remote files by older files"),
        check(site_id::manage_safe, 21, 103, 180, "Safe uploads (a little slower)", off),
        check(site_id::manage_backup_remote, 21, 113, 180, "Create backup (*.bak) of remote files", off),
        check(site_id::manage_lowercase, 21, 123, 180, "Convert uploaded filenames to lowercase", off),
    };
    return t;
}

DlgTemplate site_advanced_layout() {
    // The task rows are 15 apart, with labels and checkboxes one unit below the drop-down and time
    // field beside them: 21 against 20, 36 against 35, 51 against 50. The time difference field
    // carries is_group to close the two-button radio set before it.
    DlgTemplate t = page("advanced");
    t.items = {
        group(313, 10, 10, 260, 58, "Scheduler"),
        label(10116, 20, 21, 25, 10, "Task 1:"),
        check(site_id::task1_enabled, 55, 21, 50, "Enabled"),
        drop_down(site_id::task1_action, 120, 20, 70, 45),
        own(time_field_class, site_id::task1_time, 210, 20, 50, 10),
        label(10120, 20, 36, 25, 10, "Task 2:"),
        check(site_id::task2_enabled, 55, 36, 50, "Enabled"),
        drop_down(site_id::task2_action, 120, 35, 70, 45),
        own(time_field_class, site_id::task2_time, 210, 35, 50, 10),
        label(10124, 20, 51, 25, 10, "Task 3:"),
        check(site_id::task3_enabled, 55, 51, 50, "Enabled"),
        drop_down(site_id::task3_action, 120, 50, 70, 45),
        own(time_field_class, site_id::task3_time, 210, 50, 50, 10),
        group(302, 10, 78, 260, 65),
        label(10109, 20, 83, 90, 10, "Time difference:"),
        radio(site_id::tdiff_auto, 20, 94, 100, "Calculate automatically", true),
        radio(site_id::tdiff_field, 20, 106, 60, "take from field:", false),
        own("VEDITDIGIT", site_id::tdiff, 90, 105, 40, 12, "", plat::is_tabstop | plat::is_group),
        label(10110, 134, 106, 16, 10, "min."),
        check(site_id::tdiff_switch, 20, 127, 176, "switch to \"take from field\" when calculated"),
    };
    return t;
}

DlgTemplate type_layout() {
    // This dialog has no tabs, so it lays out its own button row, centred with 30 on either side.
    // The permission boxes are numbered row by row from 10073, three to a row: Write for Group is
    // 10073 + 3 + 1 = 10077. Keep that order if code reaches them by counting. Mask is a
    // combo_edit, which accepts typed text, while the other three choices are limited to their
    // lists.
    DlgTemplate t;
    t.r = at(0, 0, 220, 175);
    t.title = "Type";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    t.items = {
        label(10063, 10, 11, 70, 10, "Mask"),
        std_ctl(Ctl::combo_edit, 10069, 85, 9, 125, 60),
        label(10065, 10, 27, 70, 10, "Mode"),
        drop_down(10064, 85, 25, 70, 45),
        label(10066, 10, 43, 70, 10, "Update action"),
        drop_down(10067, 85, 41, 70, 45),
        label(10083, 10, 59, 70, 10, "Synchronize action"),
        drop_down(10084, 85, 57, 70, 45),
        check(10068, 10, 77, 90, "Permission (CHMOD)"),
        own("VEDIT", 10085, 105, 76, 40, 12),
        group(10082, 10, 93, 200, 52),
        label(10070, 18, 102, 35, 10, "Owner:"),
        check(10073, 60, 102, 45, "Read"),
        check(10074, 105, 102, 45, "Write"),
        check(10075, 150, 102, 50, "Execute"),
        label(10071, 18, 116, 35, 10, "Group:"),
        check(10076, 60, 116, 45, "Read"),
        check(10077, 105, 116, 45, "Write"),
        check(10078, 150, 116, 50, "Execute"),
        label(10072, 18, 130, 35, 10, "Other:"),
        check(10079, 60, 130, 45, "Read"),
        check(10080, 105, 130, 45, "Write"),
        check(10081, 150, 130, 50, "Execute"),
        std_ctl(Ctl::push_button, id_ok, 30, 155, 40, 12, "&OK", plat::is_tabstop | plat::is_default),
        std_ctl(Ctl::push_button, id_help, 90, 155, 40, 12, "&Help"),
        std_ctl(Ctl::push_button, id_cancel, 150, 155, 40, 12, "&Cancel"),
    };
    return t;
}

DlgTemplate options_frame_layout() {
    // The same frame as the site dialog, but with button texts that have no & and so no access
    // keys.
    DlgTemplate t = tabbed_frame(id_options_tabs, "Ok", "Help", "Cancel", plat::is_default);
    t.title = "Options";
    return t;
}

DlgTemplate options_general_layout() {
    // The ids do not follow the order on screen: the second row is 10176 and the third 10175.
    // Match a box by its id, not by its place.
    DlgTemplate t = page("Behavior");
    t.items = {
        group(10177, 10, 8, 260, 100),
        check(10174, 20, 20, 240, "Put icon on system tray"),
        check(10176, 20, 34, 240, "Animation is statusline"),
        check(10175, 20, 48, 240, "Show \"tip of the day\" on startup"),
        check(10178, 20, 62, 240, "Select first site on startup"),
        check(10179, 20, 76, 240, "Confirm processing drag-n-dropped files"),
        check(10180, 20, 90, 240, "Confirm changing selected site when connected"),
    };
    return t;
}

DlgTemplate options_defaults_layout() {
    // The opening text is built as a bare DlgItem because label always passes is_none and this one
    // needs is_left.
    DlgTemplate t = page("");
    t.items = {
        DlgItem{Ctl::static_text, "", 10094, at(10, 4, 260, 16),
                "Here you define the default values for some fields which will appear when you add a new site",
                plat::is_left},
        group(10101, 10, 22, 260, 42, "Directories"),
        label(10089, 18, 32, 90, 10, "Default local directory"),
        own("VEDIT", 10102, 110, 31, 130, 12),
        std_ctl(Ctl::push_button, 10087, 245, 31, 15, 12, "", plat::is_tabstop | plat::is_ownerdraw),
        label(10090, 18, 47, 90, 10, "Default remote directory"),
        own("VEDIT", 10103, 110, 46, 130, 12),
        group(10100, 10, 68, 260, 76, "Default file types:"),
    };
    // The list runs from 78 + 10 = 88 to 143, just inside the group that ends at 144, so there is
    // no room to make it taller without enlarging the group.
    type_list(t, 78, 10088, 55, 10091, 10092, 10093, 10099);
    return t;
}

DlgTemplate options_log_layout() {
    // Odd ids belong to the logbox row and even ids to the logfile row: limit 10003 goes with
    // switch 10001 and button 10007, limit 10004 with 10002 and 10008. The limits also differ in
    // unit, items for the first and kb for the second.
    DlgTemplate t = page("");
    t.items = {
        check(10001, 15, 16, 120, "Clear logbox when it reachs:"),
        own("VEDITDIGIT", 10003, 140, 15, 45, 12),
        label(10005, 190, 16, 30, 10, "items"),
        std_ctl(Ctl::push_button, 10007, 225, 15, 45, 12, "Clear now"),
        check(10002, 15, 36, 120, "Clear logfile when it reachs:"),
        own("VEDITDIGIT", 10004, 140, 35, 45, 12),
        label(10006, 190, 36, 30, 10, "kb"),
        std_ctl(Ctl::push_button, 10008, 225, 35, 45, 12, "Clear now"),
    };
    return t;
}

}  // namespace settings
