// The main window: start-up, its handler's clauses, shutdown.
#include <algorithm>

#include "controls/controls.h"
#include "core/clauses.h"
#include "core/core.h"
#include "core/mainwin.h"
#include "panes/panes.h"
#include "tree/tree.h"

namespace core {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::MenuItem;
using plat::Rect;
using plat::Term;

namespace {

const char* const data_file_name = "brisklane.dat";
const char* const log_file_name = "brisklane.log";

// One toolbar button: its child id, its place in the main window, its picture, the state it starts
// in and the menu command it stands for.
struct ButtonRow {
    int id;
    Rect rect;
    int bitmap;
    ButtonState state;
    int command;
};

// on_create reads the table twice, first for the records and then for the windows. Buttons of a
// group touch and groups lie 6 apart: the third ends at 75 and the fourth begins at 81. The ids
// must stay clear of the panes' 20000 and 20500.
const ButtonRow button_table[] = {
    {20001, {0, 5, 25, 35}, 10281, ButtonState::up, 10208},
    {20002, {25, 5, 50, 35}, 10282, ButtonState::disabled, 10211},
    {20003, {50, 5, 75, 35}, 10283, ButtonState::disabled, 10212},
    {20004, {81, 5, 106, 35}, 10265, ButtonState::disabled, 10216},
    {20005, {106, 5, 131, 35}, 10263, ButtonState::disabled, 10217},
    {20006, {137, 5, 162, 35}, 10299, ButtonState::disabled, 10218},
    {20007, {162, 5, 187, 35}, 10298, ButtonState::disabled, 10219},
    {20008, {187, 5, 212, 35}, 10264, ButtonState::disabled, 10220},
    {20009, {212, 5, 237, 35}, 10285, ButtonState::disabled, 10221},
    {20010, {243, 5, 268, 35}, 10284, ButtonState::up, 10213},
    {20011, {268, 5, 293, 35}, 10295, ButtonState::up, 10261},
    {20012, {293, 5, 318, 35}, 10294, ButtonState::up, 10214},
};

// The caption comes from the controls' own item table; an id that is not in it gets an empty
// caption.
MenuItem owner(int id) {
    auto info = controls::menu_item_info(id);
    return MenuItem::owner(id, info ? info->caption : std::string());
}
MenuItem text(int id, const char* caption, plat::Menu sub = {}) { return MenuItem::item(id, caption, std::move(sub)); }
MenuItem sep() { return MenuItem::separator(); }

// Logging can itself throw, and nothing may leave a handler that is called because of an error, so
// a failure here is dropped.
void error_handler(Win, int code) {
    try {
        log_message("`05Hard program error: " + std::to_string(code));
    } catch (...) {
    }
}

// A log file that does not open ends here too, with the same message. The window is destroyed on
// return, so on_create must leave at once.
void data_file_error(Win w) {
    plat::message_box(w, "Error accessing data file!", "Error", plat::Icon::stop, plat::Buttons::ok);
    plat::destroy(w);
}

// Mode 0700 gives only the owner access. An exception is dropped, so start-up goes on even without
// the folder.
void temp_folder_create() {
    try {
        plat::make_dir(temp_folder(), 0700);
    } catch (...) {
    }
}

// Reads back what main_rect_save wrote: a term rct of four integers in the order left, top, right,
// bottom. Another name, count or argument type gives none.
std::optional<Rect> rect_from_text(const std::string& text) {
    auto t = Term::parse(text);
    if (!t || !t->is("rct", 4)) return std::nullopt;
    for (const auto& a : t->args)
        if (!a.is_int()) return std::nullopt;
    return Rect{static_cast<int>(t->args[0].i), static_cast<int>(t->args[1].i), static_cast<int>(t->args[2].i),
                static_cast<int>(t->args[3].i)};
}

bool on_some_screen(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return false;
    // Overlap is strict, so touching edges do not count: on a screen from 0 to 1920, a window
    // whose left is 1920 is not on it.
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
    // The stored rectangle is the outer one, but the client area is what gets set, so frame,
    // caption and menu are taken off. With a frame of 4, a caption of 20 and a menu of 19, the
    // outer rectangle 100, 100, 900, 700 gives the client area 104, 143, 896, 696.
    int fx = plat::metric(plat::Metric::frame_x), fy = plat::metric(plat::Metric::frame_y);
    int cy = plat::metric(plat::Metric::caption_y), my = plat::metric(plat::Metric::menu_y);
    plat::set_client_screen_rect(w, Rect{r->l + fx, r->t + fy + cy + my, r->r - fx, r->b - fy});
}

void main_rect_save(Win w) {
    auto& store = data();
    // The old rectangle goes before the maximised test. A window closed maximised therefore leaves
    // none behind, and main_rect_restore maximises it at the next start.
    for (const auto& rec : store.walk("_other_"))
        if (rec.term.is("cfg", 2) && rec.term.args[0].is_text() && rec.term.args[0].s == "rct") store.remove(rec.ref);
    if (plat::show_state(w) == plat::Show::maximized) return;
    // A minimised window stores the rectangle it has when restored.
    Rect r = plat::outer_rect(w);
    Term t = Term::Comp("rct", {Term::Int(r.l), Term::Int(r.t), Term::Int(r.r), Term::Int(r.b)});
    store.append("_other_", cfg("rct", t.to_text()));
}

// An item with no integer setting keeps the check mark it has; a setting other than 1 clears it.
void view_menu_checks() {
    for (const auto& vi : view_items)
        for (const auto& rec : data().walk("_view_"))
            if (rec.term.is("cfgi", 2) && rec.term.args[0].is_text() && rec.term.args[0].s == vi.key &&
                rec.term.args[1].is_int())
                plat::menu_check(g().main, vi.id, rec.term.args[1].i == 1);
}

// Must run before on_create makes its children, which name MYLB and MYBUTTON as their classes.
void register_classes() {
    controls::vctl_register_classes();
    plat::register_class("CHECKBOX", controls::checkbox_eh);
    plat::register_class("MYBUTTON", controls::button_eh);
    plat::register_class("MYLB", listbox_eh);
    plat::register_class("MYPROGRESS", progress_eh);
    plat::register_class("TIME_CONTROL", controls::time_control_eh);
    plat::register_class("HYPER_LINK", controls::hyper_link_eh);
}

// Start-up in an order that matters: the two files first, since the later steps read settings and
// write log lines, then the classes, the children, the stored settings and the first site
// selection. When a file does not open, the window is already destroyed on return.
Answer on_create(Win w) {
    auto& gl = g();
    // Set before anything else because helpers called from here, such as view_menu_checks, reach
    // the window through the globals.
    gl.main = w;
    std::string folder = plat::program_folder();
    try {
        gl.data = plat::Store::open(plat::path_join(folder, data_file_name));
    } catch (const plat::RunError&) {
        data_file_error(w);
        return Answer::declined();
    }
    if (!gl.log.open_append(plat::path_join(folder, log_file_name))) {
        // The store opened just above is let go again, so a start that fails at the log does not
        // keep the data file.
        gl.data.reset();
        data_file_error(w);
        return Answer::declined();
    }
    plat::set_error_handler(error_handler);
    temp_folder_create();
    // The sink looks the log up at each call and writes nothing once it is closed. Write failures
    // are ignored here, unlike in log_message, which warns once.
    plat::set_output_sink([](std::string_view text) {
        auto& l = g().log;
        if (l.is_open()) {
            l.write(text);
            l.flush();
        }
    });
    register_classes();

    // The dialog font, which the main window, the site list and the status line use.
    plat::Font dialog_font{"MS Sans Serif", 8, plat::fs_none};
    plat::set_font(w, dialog_font);

    // The tiny rectangles of these children are only placeholders; a size event of the main window
    // goes to layout_clause.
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

    // Comes after the children are made, so that a size event raised by the new rectangle finds
    // them.
    main_rect_restore(w);

    // The records are complete before the first button window exists, so a button's earliest
    // events can already find its record.
    for (const auto& b : button_table)
        gl.button_characteristics.add(ButtonCharacteristics{b.id, b.bitmap, 0, b.state, b.command, ""});

    for (const auto& b : button_table) plat::create_class(w, "MYBUTTON", b.id, b.rect, "", 0);

    site_list_fill();
    status_text_set("");
    view_menu_checks();
    plat::set_native_delivery(w, true);

    log_message("`08Program started");

    auto select = cfgi_get("_options_", "idc_behavior_select");
    if (!select) return Answer::declined();
    // A setting of 0 starts with no site selected (-1); another value selects the first line of
    // the list.
    plat::list_select(gl.site_list, *select == 0 ? -1 : 0);
    // Sends the event that a user's choice would give, so site_list_clauses also handles the
    // starting selection. The menu states are refreshed after it, when the selection has taken
    // effect.
    plat::send(w, Event::control(id_site_list, gl.site_list, plat::Note::selchanged));
    menu_states_refresh();

    gl.main_timer = plat::timer_start(w, 60000);

    // A missing setting is not equal to 1, so it means no tray icon.
    if (cfgi_get("_options_", "idc_behavior_tray") == 1) {
        tray_icon(0);
        return Answer::done();
    }
    return Answer::declined();
}

// Shuts down in the reverse sense of on_create: connection, window rectangle, pictures, data file,
// log, temporary folder, window. A step that fails returns declined and leaves the later ones
// undone, the tray icon excepted.
Answer on_closerequest(Win w) {
    // Work in progress is stopped first; the close comes when it has returned.
    if (close_must_wait(w)) return Answer::done();
    auto& gl = g();
    // The tray icon goes whatever happens to the steps before it.
    struct TrayGuard {
        // Runs on each return below this point, but not on the early one above, where the program
        // goes on working. An exception leaving a destructor would end the process, so it is
        // swallowed.
        ~TrayGuard() {
            try {
                tray_icon(2);
            } catch (...) {
            }
        }
    } tray_guard;

    // Disconnect (10217) and the selection event go out while the data file and the log are still
    // open for their handlers.
    plat::send(w, Event::menu(10217));
    plat::send(w, Event::control(id_site_list, gl.site_list, plat::Note::selchanged));
    if (gl.data) main_rect_save(w);
    pictures_destroy_all();
    try {
        if (gl.data) gl.data->close();
        gl.data.reset();
    } catch (const plat::RunError&) {
        // The store is let go even when closing it failed, so gl.data is empty on both ways out.
        gl.data.reset();
        return Answer::declined();
    }
    // The result is only kept here and tested after close has been called, so a failed write still
    // lets the log file be closed.
    bool log_ok = gl.log.write("\n");
    // Taken away before the log closes, so that no output is sent to a closing file.
    plat::set_output_sink(nullptr);
    if (!gl.log.close() || !log_ok) return Answer::declined();
    // The files go before the folder that holds them; the window is destroyed only once the folder
    // is gone.
    temp_folder_empty();
    if (!plat::remove_dir(temp_folder())) return Answer::declined();
    plat::destroy(w);
    return Answer::done();
}

}  // namespace

// The numbers are those of enum Cmd in core/ids.h and come back in command_clauses. Items made by
// owner take their captions from the controls' table, so their wording is changed there, not here.
plat::Menu main_menu() {
    return {
        text(10207, "Site", {owner(10208), text(10211, "Edit"), owner(10212), sep(), owner(10213), sep(), text(10214, "Exit")}),
        text(10215, "Start...",
             {owner(10216), text(10217, "Disconnect"), sep(), owner(10218), owner(10219),
              text(10220, "Synchronize and update"), owner(10221)}),
        text(10222, "File",
             {text(10223, "Status", {owner(10224), owner(10225), owner(10226), owner(10227)}), text(10228, "Upload"),
              owner(10229), text(10230, "Execute local file"), sep(),
              text(10231, "Make all files in this folder..", {owner(10232), owner(10233)}),
              text(10234, "Make all files in this folder and all subfolders..", {owner(10235), owner(10236)}),
              owner(10237), owner(10238), sep(), text(10239, "Download"), text(10240, "Rename remote file"),
              owner(10241), text(10242, "Execute remote file"), text(10243, "Create remote subdir"), owner(10244)}),
        text(10249, "View",
             {text(10250, "Local folder tree"), text(10251, "Remote folder tree"), sep(), text(10252, "Logbox"),
              text(10253, "Logbox detalization",
                   {text(10254, "Show sent FTP commands"), text(10255, "Show received FTP responses"),
                    text(10256, "Show NOOP command send/receive")})}),
        text(10260, "Help", {text(10261, "Help"), text(10181, "Tip of the day"), text(10262, "About")}),
    };
}

// The shortcuts carry the same ids as menu items: Alt+N gives 10208, as Site's first item does. An
// id changed in main_menu must change here and in button_table too.
std::vector<plat::Accel> main_accelerators() {
    return {{'N', plat::mod_alt, 10208}, {'D', plat::mod_alt, 10212}, {'O', plat::mod_alt, 10213},
            {'C', plat::mod_alt, 10216}, {'U', plat::mod_alt, 10218}, {'S', plat::mod_alt, 10219}};
}

// Only sorts the events by kind; the clause functions do the work. Of the child controls, the site
// list alone is answered here, and kinds not named go to mainwin_sys_clauses.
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
    plat::app_init();
    // The empty rectangle is no real size: main_rect_restore sets the place or maximises the
    // window during on_create.
    return plat::create_top("Brisklane", Rect{}, plat::st_clip_siblings, main_menu(), main_accelerators(), task_win_eh);
}

void main_goal() {
    Win w = main_window_create();
    plat::message_loop(w);
}

// local_own_temp_file compares paths with this text character by character, so paths of temporary
// files must be built from it.
std::string temp_folder() { return plat::path_join(plat::program_folder(), "_temp"); }

void temp_folder_empty() {
    auto entries = plat::list_dir(temp_folder());
    if (!entries) return;
    // Subfolders are left alone, and a file that cannot be removed does not stop the others unless
    // the removal throws.
    for (const auto& f : *entries)
        if (!f.is_dir) plat::remove_file(plat::path_join(temp_folder(), f.name));
}

bool int_member(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool str_member(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Compares the exact text and gives the first match. The -1 for an unknown site is also the value
// on_create passes to list_select for no selection.
int site_list_index(const std::string& site) {
    Win list = g().site_list;
    for (int i = 0, n = plat::list_count(list); i < n; ++i)
        if (plat::list_item(list, i) == site) return i;
    return -1;
}

}  // namespace core
