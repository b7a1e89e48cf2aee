// The main window: start-up, its handler's clauses, shutdown.
#include <algorithm>

#include "app/app.h"
#include "app/clauses_internal.h"
#include "app/mainwin.h"
#include "controls/controls.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/work.h"
#include "core/log.h"
#include "core/pictures.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "panes/panes.h"
#include "platform/scope_guard.h"
#include "platform/signals.h"
#include "settings/passwords.h"
#include "settings/settings.h"
#include "transfer/transfer.h"
#include "tree/tree.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::MenuItem;
using plat::Rect;
using plat::Term;

namespace {

// on_create joins this to the program's folder, so the data file lies beside the program.
const char* const data_file_name = "brisklane.dat";

// One tool button. The id ties the button window to its entry in the button characteristics, and
// the state is only the one it starts with.
struct ButtonRow {
    int id;
    Rect rect;
    int bitmap;
    ButtonState state;
    int command;
};

// The buttons are 25 wide, and a gap of 6 parts the groups, as between 75 and 81. Those that start
// disabled wait for the state rules to enable them. Layout does not move these buttons, so the
// rectangles here are final.
const ButtonRow button_table[] = {
    {20001, {0, 5, 25, 35}, 10281, ButtonState::up, cmd_site_new},
    {20002, {25, 5, 50, 35}, 10282, ButtonState::disabled, cmd_site_edit},
    {20003, {50, 5, 75, 35}, 10283, ButtonState::disabled, cmd_site_delete},
    {20004, {81, 5, 106, 35}, 10265, ButtonState::disabled, cmd_connect},
    {20005, {106, 5, 131, 35}, 10263, ButtonState::disabled, cmd_disconnect},
    {20006, {137, 5, 162, 35}, 10299, ButtonState::disabled, cmd_update},
    {20007, {162, 5, 187, 35}, 10298, ButtonState::disabled, cmd_synchronize},
    {20008, {187, 5, 212, 35}, 10264, ButtonState::disabled, cmd_synchronize_update},
    {20009, {212, 5, 237, 35}, 10285, ButtonState::disabled, cmd_stop},
    {20010, {243, 5, 268, 35}, 10284, ButtonState::up, cmd_options},
    {20011, {268, 5, 293, 35}, 10295, ButtonState::up, cmd_help},
    {20012, {293, 5, 318, 35}, 10294, ButtonState::up, cmd_exit},
};

// An id without menu item information gets an empty caption.
MenuItem owner(int id) {
    auto info = controls::menu_item_info(id);
    return MenuItem::owner(id, info ? info->caption : std::string());
}
MenuItem text(int id, const char* caption, plat::Menu sub = {}) { return MenuItem::item(id, caption, std::move(sub)); }
MenuItem sep() { return MenuItem::separator(); }

// Logging can itself fail; the error is then dropped, so that no exception leaves the handler.
void error_handler(Win, int code) {
    try {
        log_at(LogLevel::error, "Hard program error: " + std::to_string(code));
    } catch (...) {
    }
}

void data_file_error(Win w) {
    plat::message_box(w, "Error accessing data file!", "Error", plat::Icon::stop, plat::Buttons::ok);
    plat::destroy(w);
}

// Reads what main_rect_save writes. The name and the count of four are checked before the
// arguments are touched, and a single one that is no integer spoils the whole rectangle.
std::optional<Rect> rect_from_text(const std::string& text) {
    auto t = Term::parse(text);
    if (!t || !t->is("rct", 4)) return std::nullopt;
    for (const auto& a : t->args)
        if (!a.is_int()) return std::nullopt;
    return Rect{static_cast<int>(t->args[0].i), static_cast<int>(t->args[1].i), static_cast<int>(t->args[2].i),
                static_cast<int>(t->args[3].i)};
}

// An overlap of one pixel is enough, but touching edges are not: on a screen from 0 to 1920, a
// rectangle starting at 1920 is off it.
bool on_some_screen(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return false;
    for (const Rect& s : plat::screen_rects())
        if (r.l < s.r && r.r > s.l && r.t < s.b && r.b > s.t) return true;
    return false;
}

void main_rect_restore(Win w) {
    std::optional<Rect> r;
    if (auto text = cfg_get("_other_", "rct")) r = rect_from_text(*text);
    // A rectangle that reads badly or lies on no screen counts as none.
    if (!r || !on_some_screen(*r)) {
        plat::set_show_state(w, plat::Show::maximized);
        return;
    }
    int fx = plat::metric(plat::Metric::frame_x), fy = plat::metric(plat::Metric::frame_y);
    int cy = plat::metric(plat::Metric::caption_y), my = plat::metric(plat::Metric::menu_y);
    // The stored rectangle is the outer one, while this call wants the client area. With frames of
    // 4 and a caption and menu of 19 each, 100, 100, 900, 700 becomes 104, 142, 896, 696.
    plat::set_client_screen_rect(w, Rect{r->l + fx, r->t + fy + cy + my, r->r - fx, r->b - fy});
}

// The old record is removed in any case. A maximised window stores none, and main_rect_restore
// takes a missing record as maximised.
void main_rect_save(Win w) {
    cfg_remove_all("_other_", "rct");
    if (plat::show_state(w) == plat::Show::maximized) return;
    // A minimised window stores the rectangle it has when restored.
    Rect r = plat::outer_rect(w);
    Term t = Term::Comp("rct", {Term::Int(r.l), Term::Int(r.t), Term::Int(r.r), Term::Int(r.b)});
    data().append("_other_", cfg("rct", t.to_text()));
}

// Sets the marks once at start-up; later cmd_view changes the mark of the item it flips. A missing
// item leaves its mark as it is.
void view_menu_checks() {
    for (const auto& vi : view_items)
        if (auto v = cfgi_get("_view_", vi.key)) plat::menu_check(global_facts().main, vi.id, *v == 1);
}

// Must run before the parts are made, since the log box and the tool buttons are created by these
// class names.
void register_classes() {
    controls::vctl_register_classes();
    plat::register_class("CHECKBOX", controls::checkbox_eh);
    plat::register_class("MYBUTTON", controls::button_eh);
    plat::register_class("MYLB", listbox_eh);
    plat::register_class("MYPROGRESS", progress_eh);
    plat::register_class("TIME_CONTROL", controls::time_control_eh);
    plat::register_class("HYPER_LINK", controls::hyper_link_eh);
}

// The main window's children, buttons and site list, from the data file.
void window_parts_create(Win w) {
    auto& gl = global_facts();
    register_classes();

    // The dialog font, which the main window, the site list and the status line use.
    plat::Font dialog_font{"MS Sans Serif", 8, plat::fs_none};
    // Set before the log box is created, because listbox_eh copies its parent's font while it is
    // being created.
    plat::set_font(w, dialog_font);

    // The rectangles of these children are placeholders until layout_clause places them.
    gl.site_list = plat::create_control(w, plat::Ctl::combo_list, id_site_list, Rect{0, 0, 1, 1}, "", 0);
    plat::create_class(w, "MYLB", id_log_box, Rect{1, 1, 2, 2}, "", 0);
    plat::create_child(w, id_hborder, Rect{3, 3, 4, 4}, "", 0, borderline_eh);
    plat::create_child(w, id_vborder, Rect{3, 3, 4, 4}, "", 0, borderline_eh);
    gl.status_line = plat::create_child(w, id_status_line, Rect{2, 2, 3, 3}, "", 0, statusline_eh);
    plat::timer_start(gl.status_line, 100);
    plat::set_font(gl.status_line, dialog_font);
    plat::set_font(gl.site_list, dialog_font);
    plat::create_child(w, id_local_pane, Rect{0, 0, 1, 1}, "Local folder", 0, panes::treewin_eh);
    plat::create_child(w, id_remote_pane, Rect{0, 0, 1, 1}, "Remote folder", 0, panes::treewin_eh);

    // Done once the children exist, so that a layout following the new size finds them.
    main_rect_restore(w);

    // The whole table is recorded before the first button is created, so a button that looks for
    // its own entry finds it.
    for (const auto& b : button_table)
        gl.button_characteristics.add(ButtonCharacteristics{b.id, b.bitmap, 0, b.state, b.command, ""});

    for (const auto& b : button_table) plat::create_class(w, "MYBUTTON", b.id, b.rect, "", 0);

    site_list_fill();
    status_text_set("");
    view_menu_checks();
    plat::set_native_delivery(w, true);
}

// The site the options name shown with its trees; false when the options
// name none.
bool site_first_select(Win w) {
    // Row -1 clears the selection and row 0 is the first site. The selchanged event is sent by
    // hand, so site_list_clauses does the same work as for a user's choice.
    auto& gl = global_facts();
    auto select = cfgi_get("_options_", core::key::behavior_select);
    if (!select) return false;
    plat::list_select(gl.site_list, *select == 0 ? -1 : 0);
    plat::send(w, Event::control(id_site_list, gl.site_list, plat::Note::selchanged));
    menu_states_show();
    return true;
}

// Opens the data file, builds the window from it, and only then opens the log, makes the temporary
// folder and starts the timer. The answer is done only when the program starts in the tray; the
// other paths answer declined, a good start with a visible window included.
Answer on_create(Win w) {
    auto& gl = global_facts();
    // Set first, because the code called below finds the main window through the global facts.
    gl.main = w;
    plat::set_icon(w, program_icon(0, true), program_icon(0, false));
    // These links let the core reach the window's functions. They are in place before anything
    // below can log or change a state.
    gl.link.log_box_add = log_box_append;
    gl.link.menu_states_refresh = menu_states_show;
    gl.link.tray_change = [](TrayChange c) { tray_icon(c == TrayChange::add ? 0 : 2); };
    gl.link.save_shown_trees = pane_trees_save;
    settings::site_link().renamed = transfer::sending_site_renamed;
    auto refused = [&] {
        // The store goes before the message box opens, so a size event that arrives meanwhile
        // finds no data file and layout_clause declines it.
        gl.data.reset();
        data_file_error(w);
        return Answer::declined();
    };
    std::string folder = plat::program_folder();
    try {
        gl.data = plat::Store::open_checking(plat::path_join(folder, data_file_name));
    } catch (const plat::RunError&) {
        return refused();
    }
    // The window's parts are made and the first site's trees shown while the
    // data file's records are read beside them; nothing outside the window
    // and the data file's open changes before they all passed. A handler's
    // error meanwhile is told in the log box.
    plat::set_error_handler(error_handler);
    bool selected = false;
    try {
        window_parts_create(w);
        selected = site_first_select(w);
        // Waits for the reading begun by open_checking. An error from here and one from building
        // the window end in the same refusal.
        gl.data->wait_checked();
    } catch (const plat::RunError&) {
        return refused();
    }
    // A log that does not open ends the start just as a bad data file does.
    if (!gl.log.open_append(log_file_path())) return refused();
    temp_folder_create();
    // Looks the log up on each call and drops the text when it is not open. Each piece is flushed
    // at once instead of waiting in a buffer.
    plat::set_output_sink([](std::string_view text) {
        auto& l = global_facts().log;
        if (l.is_open()) {
            l.write(text);
            l.flush();
        }
    });

    log_at(LogLevel::info, "Program started");
    // The keyring's answers come while the program runs: a service that does
    // not answer holds neither the window nor the scheduler.
    settings::passwords_migrate_start();

    // Without the select option the start ends here: no main timer, no scheduler and no tray icon.
    if (!selected) return Answer::declined();

    // One tick a minute, the step in which the scheduler looks at its tasks.
    gl.main_timer = plat::timer_start(w, 60000);
    scheduler_start();

    if (cfgi_get("_options_", core::key::behavior_tray) == 1) {
        tray_icon(0);
        return Answer::done();
    }
    return Answer::declined();
}

// Takes the program down in the reverse direction: connection, trees and window place, data file,
// log, temporary folder, window. A step that fails answers declined, and the destroy at the end is
// not reached.
Answer on_closerequest(Win w) {
    // Work in progress is stopped first; the close comes when it has returned.
    if (close_must_wait(w)) return Answer::done();
    auto& gl = global_facts();
    // The tray icon goes whatever happens to the steps before it.
    plat::ScopeGuard tray_guard([] { tray_icon(2); });

    // First of the steps, because do_disconnect still reads the site's settings and writes to the
    // log.
    plat::send(w, Event::menu(cmd_disconnect));
    // Saved directly: a flag left over must not keep the trees from the data file.
    if (gl.data) pane_trees_save();
    if (gl.data) main_rect_save(w);
    pictures_destroy_all();
    try {
        if (gl.data) gl.data->close();
        gl.data.reset();
    } catch (const plat::RunError&) {
        // A store that fails to close is let go all the same, so later events find no data file.
        gl.data.reset();
        return Answer::declined();
    }
    // The result is only remembered here, so the log is closed even when this write fails.
    bool log_ok = gl.log.write("\n");
    // The sink writes to the log, so it is taken away before the log is closed.
    plat::set_output_sink(nullptr);
    if (!gl.log.close() || !log_ok) return Answer::declined();
    // The folder has to be empty before it can be removed.
    temp_folder_empty();
    if (!plat::remove_dir(temp_folder())) return Answer::declined();
    plat::destroy(w);
    return Answer::done();
}

}  // namespace

// The ids are the link to the rest: command_clauses acts on them, the tool buttons send the same
// ones, and the View items must match view_items for their check marks to be set.
plat::Menu main_menu() {
    return {
        text(menu_site, "Site", {owner(cmd_site_new), text(cmd_site_edit, "Edit"), owner(cmd_site_delete), sep(), owner(cmd_options), sep(), text(cmd_exit, "Exit")}),
        text(menu_start, "Start...",
             {owner(cmd_connect), text(cmd_disconnect, "Disconnect"), sep(), owner(cmd_update), owner(cmd_synchronize),
              text(cmd_synchronize_update, "Synchronize and update"), owner(cmd_stop)}),
        text(menu_file, "File",
             {text(menu_status, "Status", {owner(cmd_status_new), owner(cmd_status_held), owner(cmd_status_uploaded), owner(cmd_status_downloaded)}), text(cmd_upload, "Upload"),
              owner(cmd_delete_local), text(cmd_execute_local, "Execute local file"), sep(),
              text(menu_make_folder, "Make all files in this folder..", {owner(cmd_make_folder_new), owner(cmd_make_folder_held)}),
              text(menu_make_all, "Make all files in this folder and all subfolders..", {owner(cmd_make_all_new), owner(cmd_make_all_held)}),
              owner(cmd_refresh_local), owner(cmd_information), sep(), text(cmd_download, "Download"), text(cmd_rename_remote, "Rename remote file"),
              owner(cmd_delete_remote), text(cmd_execute_remote, "Execute remote file"), text(cmd_create_remote_dir, "Create remote subdir"), owner(cmd_refresh_remote)}),
        text(menu_view, "View",
             {text(cmd_view_local_tree, "Local folder tree"), text(cmd_view_remote_tree, "Remote folder tree"), sep(), text(cmd_view_logbox, "Logbox"),
              text(menu_logbox_detail, "Logbox detalization",
                   {text(cmd_view_commands, "Show sent FTP commands"), text(cmd_view_responses, "Show received FTP responses"),
                    text(cmd_view_noop, "Show NOOP command send/receive")})}),
        text(menu_help, "Help", {text(cmd_help, "Help"), text(cmd_tip_of_the_day, "Tip of the day"), text(cmd_about, "About")}),
    };
}

// Each key gives a command that the menu has too, so both end in command_clauses.
std::vector<plat::Accel> main_accelerators() {
    return {{'N', plat::mod_alt, cmd_site_new}, {'D', plat::mod_alt, cmd_site_delete}, {'O', plat::mod_alt, cmd_options},
            {'C', plat::mod_alt, cmd_connect}, {'U', plat::mod_alt, cmd_update}, {'S', plat::mod_alt, cmd_synchronize}};
}

// Routes the main window's events to the modules' clauses. Control events count only when they
// come from the site list, and kinds not named here go to mainwin_sys_clauses.
Answer task_win_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: return on_create(w);
        case Ev::closerequest: return on_closerequest(w);
        case Ev::timer: return main_timer_clauses(w, e);
        case Ev::size: return layout_clause(w);
        case Ev::control:
            if (e.id == id_site_list) return site_list_clauses(w, e);
            return Answer::declined();
        case Ev::menu: return command_clauses(w, e);
        default: return mainwin_sys_clauses(w, e);
    }
}

Win main_window_create() {
    // Each main window starts with fresh facts, its modules' too.
    globals_reset();
    plat::core_files_off();
    plat::app_init();
    // on_create runs inside this call and fills the global facts, so the reset above has to come
    // first.
    return plat::create_top("Brisklane", Rect{}, plat::st_clip_siblings, main_menu(), main_accelerators(), task_win_eh);
}

void main_goal() {
    Win w = main_window_create();
    plat::close_on_signals(w);
    plat::message_loop(w);
}

// Compares whole names exactly and gives the first row that matches, counted from 0. Rows shift
// when the list is refilled, so an index should not be kept across site_list_fill.
int site_list_index(const std::string& site) {
    Win list = global_facts().site_list;
    for (int i = 0, n = plat::list_count(list); i < n; ++i)
        if (plat::list_item(list, i) == site) return i;
    return -1;
}

}  // namespace app
